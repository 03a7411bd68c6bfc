// Practice across files: the tree's and the File menu's entries, what a folder
// session holds and says, who owns its questions, and that reading never
// stops the event loop.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "api.h"
#include "mainWindow/mainWindow.h"
#include "menuText.h"
#include "readFile.h"
#include "stdoutCapture.h"
#include "temporaryHome.h"
#include "training/folderSession.h"
#include "training/trainInternal.h"

namespace {

namespace fs = std::filesystem;

// A folder of question files and other entries, below a temporary directory.
class Folder {
  public:
    explicit Folder(const QTemporaryDir& root, const std::string& name)
        : base(fs::path(root.path().toStdString()) / name) {
        fs::create_directories(base);
    }
    QString path() const { return QString::fromStdString(base.native()); }
    std::string at(const std::string& name) const { return (base / name).native(); }

    const Folder& file(const std::string& name, const std::string& text) const {
        fs::create_directories((base / name).parent_path());
        std::ofstream(at(name), std::ios::binary) << text;
        return *this;
    }
    const Folder& fifo(const std::string& name) const {
        if (mkfifo(at(name).c_str(), 0600) != 0) {
            qFatal("cannot make the pipe %s", name.c_str());
        }
        return *this;
    }
    const Folder& link(const std::string& name, const std::string& target) const {
        fs::create_symlink(target, at(name));
        return *this;
    }
    // A file of `size` bytes that takes no room on disk.
    const Folder& sparse(const std::string& name, uintmax_t size) const {
        std::ofstream(at(name), std::ios::binary).flush();
        fs::resize_file(at(name), size);
        return *this;
    }

  private:
    fs::path base;
};

// One regular question per text, each with the answer "answer".
std::string questionsText(std::initializer_list<const char*> texts) {
    std::string text;
    for (const char* question : texts) {
        text += fmt::format("- {} >\n\t- answer\n", question);
    }
    return text;
}

const std::string brokenText = "- Leaves at? >\n\t- 06:40\n";

QStringList practisedTexts() {
    QStringList texts;
    for (const Question* question : trainQuestions) {
        texts << QString::fromStdString(question->QuestionText);
    }
    return texts;
}

// Until the session is read, the question area stays empty.
bool waitForSession(int timeout = 10000) {
    return QTest::qWaitFor([] { return lQuestionText->isVisible(); }, timeout);
}

QAction* findAction(const QMenu* menu, const QString& text) {
    return findMenuAction(menu, text);
}

} // namespace

class FolderPracticeTest : public QObject {
    Q_OBJECT

    TemporaryHome home; // the settings stay in here

    QTemporaryDir root;
    std::unique_ptr<QMainWindow> window;

    void loadKrel(const std::string& path) {
        currentKrel = path;
        captured(reloadKrel);
    }

    // A real right-click on the tree's row for `path`: the menu it pops up.
    QMenu* contextMenuAt(const QString& path) {
        captured([&] { pickDirectory(root.path()); });
        const QModelIndex index = model->index(path);
        if (!QTest::qWaitFor([&] { return !krelList->visualRect(index).isEmpty(); })) {
            return nullptr;
        }
        QContextMenuEvent event(QContextMenuEvent::Mouse, krelList->visualRect(index).center());
        QApplication::sendEvent(krelList->viewport(), &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

  private slots:
    void initTestCase() {
        QVERIFY(home.isValid());
        QVERIFY(root.isValid());
        window = std::make_unique<QMainWindow>();
        makeMainWindow(*window);
        window->show();
        captured(openStartMemorybase);
    }

    void cleanupTestCase() {
        destroyMainWindow();
        window.reset();
    }

    void treeMenuPractisesAFolder() {
        Folder folder(root, "tree");
        folder.file("one.krel", questionsText({"T1", "T2"}));

        QMenu* menu = contextMenuAt(folder.path());
        QVERIFY(menu != nullptr);
        QAction* practise = findAction(menu, "Practise this folder");
        QVERIFY(practise != nullptr);
        practise->trigger();
        menu->close();
        QVERIFY(waitForSession());
        QCOMPARE(practisedTexts(), QStringList({"T1", "T2"}));
        QCOMPARE(lQuestionText->text(), QString("T1"));
        QVERIFY(trainWindow->isVisible());
        QCOMPARE(trainWindow->size(), QSize(600, 300));
        QCOMPARE(trainWindow->windowTitle(), QString::fromUtf8("Practice \u2013 tree"));

        // A file has no such entry.
        QMenu fileMenu;
        fillTreeMenu(&fileMenu, model->index(QString::fromStdString(folder.at("one.krel"))));
        QVERIFY(findAction(&fileMenu, "Practise this folder") == nullptr);
    }

    // A file's entry in the tree shows the file, as a double click does, and
    // practises it; File -> "Practise this file" (Ctrl+P) does what the Practice
    // button does. The title names the file.
    void practiseThisFile() {
        const std::string solo = (fs::path(root.path().toStdString()) / "solo.krel").native();
        std::ofstream(solo, std::ios::binary) << questionsText({"S1", "S2"});
        QMenu* menu = contextMenuAt(QString::fromStdString(solo));
        QVERIFY(menu != nullptr);
        QVERIFY(findAction(menu, "Practise this folder") == nullptr);
        QAction* practiseFile = findAction(menu, "Practise this file");
        QVERIFY(practiseFile != nullptr);
        captured([practiseFile] { practiseFile->trigger(); });
        menu->close();
        QCOMPARE(currentKrel, solo);
        QCOMPARE(questions.size(), size_t(2));
        QCOMPARE(practisedTexts(), QStringList({"S1", "S2"}));
        QVERIFY(trainWindow->isVisible());
        QCOMPARE(trainWindow->size(), QSize(600, 300));
        QCOMPARE(trainWindow->windowTitle(), QString::fromUtf8("Practice \u2013 solo.krel"));
        // A folder has no such entry.
        QMenu folderMenu;
        fillTreeMenu(&folderMenu, model->index(root.path()));
        QVERIFY(findAction(&folderMenu, "Practise this file") == nullptr);

        Folder folder(root, "keys");
        folder.file("k.krel", questionsText({"K1"}));
        loadKrel(folder.at("k.krel"));
        QMenu* fileMenu = window->menuBar()->actions().value(0)->menu();
        QAction* practise = findAction(fileMenu, "Practise this file");
        QVERIFY(practise != nullptr);
        QCOMPARE(practise->shortcut(), QKeySequence("Ctrl+P"));
        trainWindow->hide();
        trainWindow->resize(700, 700);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        captured([this] { QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier); });
        QVERIFY(trainWindow->isVisible());
        QCOMPARE(trainWindow->size(), QSize(600, 300));
        QCOMPARE(practisedTexts(), QStringList({"K1"}));
        QCOMPARE(trainWindow->windowTitle(), QString::fromUtf8("Practice \u2013 k.krel"));
        trainWindow->hide();
    }

    void fileMenuPractisesTheMemorybase() {
        Folder folder(root, "base");
        folder.file("x.krel", questionsText({"X1"})).file("y/z.krel", questionsText({"Z1"}));
        captured([&] { pickDirectory(folder.path()); });

        QMenu* fileMenu = window->menuBar()->actions().value(0)->menu();
        QAction* practise = findAction(fileMenu, "Practise the whole memorybase");
        QVERIFY(practise != nullptr);
        QCOMPARE(practise->shortcut(), QKeySequence("Ctrl+Shift+P"));

        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(waitForSession());
        QCOMPARE(practisedTexts(), QStringList({"X1", "Z1"}));
        QVERIFY(skippedFilesLabel->isHidden());
    }

    // Files of every sort, nested, named so that byte order differs from the
    // order a person or a locale would sort them in.
    void goodBrokenAndUnreadableFiles() {
        Folder folder(root, "mixed");
        folder.file("a.krel", questionsText({"A1", "A2"}))
            .file("B.krel", brokenText)
            .file("sub/c.krel", questionsText({"C1"}))
            .file("sub/deeper/d.krel", questionsText({"D1"}))
            .file("sub-x.krel", questionsText({"S1"}))
            .file("dir.krel/e.krel", questionsText({"E1"}))
            .file("empty.krel", "")
            .file("notes.txt", questionsText({"never"}))
            .fifo("fifo.krel")
            .link("dangling.krel", "nowhere.krel")
            .sparse("big.krel", uintmax_t(maxQuestionFileBytes) + 1);

        practiseFolder(folder.path());
        QVERIFY(waitForSession());
        QCOMPARE(practisedTexts(), QStringList({"A1", "A2", "E1", "S1", "C1", "D1"}));
        QCOMPARE(lQuestionText->text(), QString("A1"));

        const Result<ParseInfo> broken = transpileSilently(brokenText);
        QVERIFY(!broken.error.empty());
        const QString line = QString::fromStdString(
            fmt::format("Skipped 4 files with errors: B.krel ({}:{}), big.krel (unreadable), "
                        "dangling.krel (unreadable), fifo.krel (unreadable)",
                        broken.row, broken.column));
        QCOMPARE(skippedFilesLabel->text(), line);
        QVERIFY(skippedFilesLabel->isVisible());
        QCOMPARE(skippedFilesLabel->objectName(), QString("practiceSkipped"));
        // Wrapped and whole, however long.
        QTRY_VERIFY(skippedFilesLabel->height() >=
                    skippedFilesLabel->heightForWidth(skippedFilesLabel->width()));
        QVERIFY(skippedFilesLabel->heightForWidth(skippedFilesLabel->width()) >
                skippedFilesLabel->fontMetrics().lineSpacing() * 3 / 2);
        QVERIFY(trainWidget->rect().contains(
            QRect(skippedFilesLabel->mapTo(trainWidget, QPoint()), skippedFilesLabel->size())));
        // It sits above the question.
        QVERIFY(skippedFilesLabel->mapTo(trainWidget, QPoint()).y() <
                lQuestionText->mapTo(trainWidget, QPoint()).y());
        QVERIFY(trainWindow->width() <= 600);

        // The session is practised like any other.
        QVERIFY(btnTriggerAnswer->isVisible());
        btnTriggerAnswer->click();
        QVERIFY(answerText->isVisible());
        btnNext->click();
        QCOMPARE(lQuestionText->text(), QString("A2"));
    }

    void oneSkippedFileAndEmptySessions_data() {
        // "name=text", text "@broken", "@fifo"; "@missing" and "@slash" change the path given
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<QString>("message");
        const std::string position = [] {
            Result<ParseInfo> broken = transpileSilently(brokenText);
            return fmt::format("{}:{}", broken.row, broken.column);
        }();
        QTest::newRow("one skipped") << QStringList({"good.krel=- Q1 >\n\t- a\n", "p.krel=@fifo"})
                                     << "Skipped 1 file with errors: p.krel (unreadable)"
                                     << "Q1";
        QTest::newRow("no question files")
            << QStringList({"notes.txt=text"}) << "" << noQuestionFilesText;
        QTest::newRow("only empty files")
            << QStringList({"empty.krel=", "sub/empty.krel="}) << "" << noFolderQuestionsText;
        QTest::newRow("only broken files")
            << QStringList({"x/bad.krel=@broken", "empty.krel="})
            << QString::fromStdString("Skipped 1 file with errors: x/bad.krel (" + position + ")")
            << noFolderQuestionsText;
        QTest::newRow("missing folder") << QStringList({"@missing"}) << "" << folderUnreadableText;
        // The names below a folder given as "folder/" lose no letter to a second slash.
        QTest::newRow("path ending in a slash")
            << QStringList({"@slash", "good.krel=- Q1 >\n\t- a\n", "broken.krel=@broken",
                            "sub/bad.krel=@broken"})
            << QString::fromStdString("Skipped 2 files with errors: broken.krel (" + position +
                                      "), sub/bad.krel (" + position + ")")
            << "Q1";
    }
    void oneSkippedFileAndEmptySessions() {
        QFETCH(QStringList, files);
        QFETCH(QString, skipped);
        QFETCH(QString, message);
        Folder folder(root, QTest::currentDataTag());
        QString path = folder.path();
        for (const QString& entry : files) {
            const std::string name = entry.section('=', 0, 0).toStdString();
            const std::string text = entry.section('=', 1).toStdString();
            if (name == "@missing") {
                path += "/missing";
            } else if (name == "@slash") {
                path += "/";
            } else if (text == "@fifo") {
                folder.fifo(name);
            } else {
                folder.file(name, text == "@broken" ? brokenText : text);
            }
        }
        practiseFolder(path);
        QVERIFY(waitForSession());
        QCOMPARE(lQuestionText->text(), message);
        QCOMPARE(skippedFilesLabel->isVisible(), !skipped.isEmpty());
        if (!skipped.isEmpty()) {
            QCOMPARE(skippedFilesLabel->text(), skipped);
        }
        if (message != "Q1") {
            QVERIFY(trainQuestions.empty());
            QVERIFY(btnPrev->isHidden() && btnTriggerAnswer->isHidden() && btnNext->isHidden());
        }
    }

    // Under the sanitizers a question used after it was freed, or never freed,
    // fails the test.
    void theSessionOwnsItsQuestions() {
        Folder mainFiles(root, "own-main");
        mainFiles.file("m.krel", questionsText({"M1", "M2"}));
        Folder first(root, "own-first");
        first.file("f.krel", questionsText({"F1", "F2"})).file("bad.krel", brokenText);
        Folder second(root, "own-second");
        second.file("s.krel", questionsText({"S1"}));
        loadKrel(mainFiles.at("m.krel"));

        // Reloading the main window's file leaves a folder session alone.
        practiseFolder(first.path());
        QVERIFY(waitForSession());
        captured([] { load->click(); });
        captured([] { load->click(); });
        QCOMPARE(practisedTexts(), QStringList({"F1", "F2"}));
        QVERIFY(skippedFilesLabel->isVisible());
        btnTriggerAnswer->click();
        btnNext->click();
        QCOMPARE(lQuestionText->text(), QString("F2"));

        // So does a reload while the session is still being read; a newer
        // folder replaces one that is being read.
        practiseFolder(first.path());
        practiseFolder(second.path());
        captured([] { load->click(); });
        QVERIFY(practisesFolderSession());
        QVERIFY(waitForSession());
        QCOMPARE(practisedTexts(), QStringList({"S1"}));
        QVERIFY(skippedFilesLabel->isHidden());

        // "Practice" replaces the folder session with the main window's questions,
        // and then a reload lets go of them as before.
        QTest::mouseClick(practice, Qt::LeftButton);
        QVERIFY(!practisesFolderSession());
        QCOMPARE(trainQuestions, questions);
        captured([] { load->click(); });
        QVERIFY(trainQuestions.empty());

        // "Practice" while a folder is read cancels the reading for good.
        captured([] { load->click(); });
        practiseFolder(first.path());
        QTest::mouseClick(practice, Qt::LeftButton);
        QTest::qWait(300);
        QCOMPARE(practisedTexts(), QStringList({"M1", "M2"}));
        QVERIFY(skippedFilesLabel->isHidden() && readingFilesLabel->isHidden());

        // A folder session replaces the borrowed questions; a reload then
        // changes nothing in the training window.
        practiseFolder(second.path());
        QVERIFY(waitForSession());
        captured([] { load->click(); });
        QCOMPARE(practisedTexts(), QStringList({"S1"}));
        btnTriggerAnswer->click();
    }

    // A folder with one large file among small ones: the count of files read
    // shows while the large one is transpiled, and a 1 ms timer keeps ticking.
    void readingKeepsTheEventLoopTurning() {
        Folder folder(root, "large");
        for (int i = 0; i < 9; ++i) {
            folder.file(fmt::format("small{}.krel", i), questionsText({"small"}));
        }
        std::string large = "- Large >\n\t- ";
        large.append(size_t(60) << 20, 'x');
        folder.file("large.krel", large + "\n");
        large.clear();

        int ticks = 0;
        QStringList shown;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            ++ticks;
            if (readingFilesLabel->isVisible() && !shown.contains(readingFilesLabel->text())) {
                shown << readingFilesLabel->text();
            }
        });
        probe.start(1);

        readingIndicatorDelay = 0;
        practiseFolder(folder.path());
        const bool read = waitForSession(60000);
        readingIndicatorDelay = 500;
        probe.stop();
        QVERIFY(read);
        QCOMPARE(trainQuestions.size(), size_t(10));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(!shown.isEmpty());
        for (const QString& text : shown) {
            QVERIFY2(QRegularExpression("^Reading \\d+ of 10 files$").match(text).hasMatch(),
                     qPrintable(text));
        }
        QVERIFY(readingFilesLabel->isHidden());

        // A short reading shows no count at all.
        shown.clear();
        probe.start(1);
        practiseFolder(QString::fromStdString(folder.at("../tree")));
        QVERIFY(waitForSession());
        probe.stop();
        QVERIFY(shown.isEmpty());
    }
};

QTEST_MAIN(FolderPracticeTest)
#include "folderPractice_test.moc"
