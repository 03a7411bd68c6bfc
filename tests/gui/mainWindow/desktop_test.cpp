#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>
#include <fmt/core.h>

#include "desktop/elidedLabel.h"
#include "mainWindowTestSupport.h"
#include "trainWindow.h"

namespace {

// Stands for a window with unsaved changes whose user answers Cancel.
class RefusingWindow : public QWidget {
  public:
    bool refuse = true;

  protected:
    void closeEvent(QCloseEvent* event) override {
        if (refuse) {
            event->ignore();
        }
    }
};

// The darkest grey of `area` in a picture of `widget`, 0 (black) to 255.
int darkestIn(QWidget* widget, QRect area) {
    QImage image = widget->grab().toImage();
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
        }
    }
    return darkest;
}

QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    dark.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    return dark;
}

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

    MainWindowFixture app;

    void activateMainWindow() {
        app.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
    }

  private slots:
    // A dark desktop theme from the start, as the widgets are made and
    // polished under it.
    void initTestCase() {
        QApplication::setPalette(darkPalette());
        app.start();
        app.window->resize(800, 600);
    }
    void cleanupTestCase() { app.stop(); }

    // A long question wraps on its card instead of pushing Edit and Show out
    // of sight, on its own card and on the others.
    void longQuestionKeepsTheButtonsInSight() {
        std::string words;
        for (int i = 0; i < 300; ++i) {
            words += fmt::format("word{} ", i);
        }
        const std::string shortQuestion = "Which header declares the vector type?";
        loadKrel(app.fixture("long.krel",
                             "- " + words + ">\n\t- a\n- " + shortQuestion + " >\n\t- b\n"));
        QCOMPARE(visibleCards().size(), size_t(2));
        auto* scroll = app.window->findChild<QScrollArea*>();
        QWidget* viewport = scroll->viewport();
        QTRY_VERIFY(krels[0]->wFrontText.height() > krels[1]->wFrontText.height());
        // Wrapping takes the row's room first: a question that fits stays on one line.
        QLabel& fitting = krels[1]->wFrontText;
        const int needed = fitting.heightForWidth(fitting.width());
        QVERIFY2(needed < 2 * fitting.fontMetrics().lineSpacing(),
                 qPrintable(QString("%1 px tall at %2 px").arg(needed).arg(fitting.width())));
        for (Krel* card : visibleCards()) {
            for (QToolButton* button : {&card->editButton, &card->showButton}) {
                QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
                QVERIFY2(viewport->rect().contains(shown.topRight()),
                         qPrintable(QString("%1 ends at %2 of %3")
                                        .arg(button->text())
                                        .arg(shown.right())
                                        .arg(viewport->width())));
            }
        }
    }

    // Edit and Practice bring a window that is already open to the front.
    void editAndPracticeBringTheirWindowForward() {
        loadKrel(app.fixture("two.krel", numberedQuestions(2)));
        QTest::mouseClick(&krels[0]->editButton, Qt::LeftButton);
        QTest::mouseClick(practice, Qt::LeftButton);
        QVERIFY(editorWindow->isVisible() && trainWindow->isVisible());

        activateMainWindow();
        QTest::mouseClick(&krels[1]->editButton, Qt::LeftButton);
        QTRY_VERIFY(editorWindow->isActiveWindow());
        activateMainWindow();
        QTest::mouseClick(practice, Qt::LeftButton);
        QTRY_VERIFY(trainWindow->isActiveWindow());
        editorWindow->hide();
        trainWindow->hide();
    }

    // On a dark desktop the cards and error boxes keep their light background,
    // so their text must stay dark.
    void darkPaletteKeepsTheTextReadable() {
        loadKrel(app.fixture("card.krel", "- Capital of France? >\n\t- Paris\n"));
        Krel* card = krels[0];
        QTest::mouseClick(&card->showButton, Qt::LeftButton);
        QApplication::processEvents();
        int front = darkestIn(&card->wFront, card->wFrontText.geometry());
        int back = darkestIn(&card->wBack, card->backLabels[0]->geometry());
        QTest::mouseClick(&card->showButton, Qt::LeftButton);

        loadKrel(app.fixture("broken.krel", "- q >"));
        ErrorView* box = visibleErrorBoxes().at(0);
        QApplication::processEvents();
        int error = darkestIn(&box->box, box->label.geometry());
        QVERIFY2(front < 100, qPrintable(QString::number(front)));
        QVERIFY2(back < 100, qPrintable(QString::number(back)));
        QVERIFY2(error < 100, qPrintable(QString::number(error)));
    }

    // The name column takes what the other columns leave, each of them as
    // wide as its contents, at any width of the window.
    void theNameColumnTakesTheLeftoverWidth() {
        QHeaderView* header = krelList->header();
        int before = 0;
        for (int width : {700, 1300}) {
            app.window->resize(width, 600);
            QTRY_COMPARE(app.window->width(), width);
            int others = 0;
            for (int column = 1; column < header->count(); ++column) {
                QCOMPARE(header->sectionResizeMode(column), QHeaderView::ResizeToContents);
                others += header->isSectionHidden(column) ? 0 : header->sectionSize(column);
            }
            QVERIFY(others > 0);
            QTRY_COMPARE(header->sectionSize(0) + others, krelList->viewport()->width());
            QVERIFY(header->sectionSize(0) > before);
            before = header->sectionSize(0);
        }
        app.window->resize(800, 600);
    }

    // A message longer than the bar is cut on one line with its whole text as
    // the tooltip; the window stays as wide as it was.
    void aLongStatusMessageIsCutOnOneLine() {
        app.window->resize(700, 400);
        QTRY_COMPARE(app.window->width(), 700);
        auto* message = app.window->findChild<ElidedLabel*>("statusMessage");
        QVERIFY(message != nullptr);
        const QString text = QString("Every word of this message counts. ").repeated(12).trimmed();
        showStatus(text, 0);
        QTRY_VERIFY(message->isVisible());
        QCOMPARE(message->text(), text);
        QVERIFY(message->isElided());
        QCOMPARE(message->toolTip(), text);
        QVERIFY(message->height() < 2 * message->fontMetrics().lineSpacing());
        QStatusBar* bar = app.window->statusBar();
        QVERIFY(bar->rect().contains(QRect(message->mapTo(bar, QPoint()), message->size())));
        QCOMPARE(app.window->width(), 700);
        // Drawn cut, with the sign.
        QCOMPARE(message->fontMetrics()
                     .elidedText(text, Qt::ElideRight, message->contentsRect().width())
                     .right(1),
                 QString("…"));

        showStatus("Saved", 0);
        QCOMPARE(message->toolTip(), QString());
        QVERIFY(!message->isElided());
        clearStatus();
        QTRY_VERIFY(message->isHidden());
        app.window->resize(800, 600);
    }

    // A window that refuses to close keeps every window open, the main one too.
    void aRefusalKeepsEverythingOpen() {
        RefusingWindow unsaved;
        unsaved.show();
        ensureEditorWindow()->show();
        trainWindow->show();
        QVERIFY(!app.window->close());
        for (QWidget* window :
             {static_cast<QWidget*>(app.window.get()), static_cast<QWidget*>(editorWindow),
              static_cast<QWidget*>(trainWindow), static_cast<QWidget*>(&unsaved)}) {
            QVERIFY(window->isVisible());
        }
        unsaved.refuse = false;
        unsaved.close();
    }

    void closingTheMainWindowEndsTheApplication_data() {
        QTest::addColumn<bool>("throughQuit");
        QTest::newRow("closed") << false;
        QTest::newRow("File, Quit") << true;
    }

    // Closing the main window closes the others and ends the event loop.
    void closingTheMainWindowEndsTheApplication() {
        QFETCH(bool, throughQuit);
        app.window->show();
        ensureEditorWindow()->show();
        trainWindow->show();
        QAction* quit = app.window->menuBar()->actions()[0]->menu()->actions().last();
        QMainWindow* window = app.window.get();
        if (throughQuit) {
            QTimer::singleShot(0, quit, &QAction::trigger);
        } else {
            QTimer::singleShot(0, window, &QWidget::close);
        }
        bool loopStuck = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            loopStuck = true;
            QApplication::quit();
        });
        guard.start(3000);
        QApplication::exec();
        QVERIFY(!loopStuck);
        QVERIFY(!window->isVisible());
        QVERIFY(!editorWindow->isVisible());
        QVERIFY(!trainWindow->isVisible());
    }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
