/*
 * Runs the main window as a user would and checks what it shows, prints and writes to disk. A
 * typical test writes a small krel file into a temporary directory, loads it with loadKrel, which
 * sets currentKrel and captures what reloadKrel prints, and then compares the global widgets with
 * what the text should give. The window is built once, and the widgets, questions and paths are
 * globals that live through the whole run, so each test starts from what the one before it left.
 * Qt Test runs the slots in the order they are declared, and startUpState has to come first
 * because later tests create the windows and cards it expects to be absent.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>
#include <fmt/core.h>
#include <fstream>
#include <memory>
#include <sstream>

#include "api.h"
#include "fileEditor/questionFileEditor.h"
#include "mainWindow/mainWindow.h"
#include "mainWindowTestSupport.h"
#include "menuText.h"
#include "stdoutCapture.h"
#include "trainWindow.h"

// Holds the state that outlives a single test: the settings' home, the working directory and the
// window. The members declared first are destroyed last, so both directories are still there when
// the window goes.
class MainWindowTest : public QObject {
    Q_OBJECT

    TemporaryHome home; // the settings stay in here

    // Serves as the working directory, so the relative savePath lands here beside the krel files
    // the tests write. QTemporaryDir deletes it with its contents when the test object is
    // destroyed.
    QTemporaryDir dir;
    std::unique_ptr<QMainWindow> window;
    // What the first opening printed. The opening happens in initTestCase, but its output is
    // checked in startUpState.
    std::string startOutput;

    // Writes a file into the temporary directory and returns its full path. A second call with the
    // same name replaces the content, and since writeFile works in binary mode a "\r\n" reaches
    // the disk unchanged.
    std::string fixture(const std::string& name, const std::string& text) {
        std::string path = QDir(dir.path()).filePath(QString::fromStdString(name)).toStdString();
        writeFile(path, text);
        return path;
    }

  private slots:
    // A check that fails here makes Qt Test skip the test functions, so the directories are
    // verified before anything is built on them.
    void initTestCase() {
        QVERIFY(home.isValid());
        QVERIFY(dir.isValid());
        // "Save" writes into the working directory.
        QVERIFY(QDir::setCurrent(dir.path()));
        window = std::make_unique<QMainWindow>();
        makeMainWindow(*window);
        // isVisible() is true only when the parents are shown too, so the visibility checks in the
        // tests need the window on screen.
        window->show();
        startOutput = captured(openStartMemorybase);
    }

    // destroyMainWindow runs while the QMainWindow still exists; the window itself is deleted
    // after it.
    void cleanupTestCase() {
        destroyMainWindow();
        window.reset();
    }

    // Has to stay the first test: the null checks on editorWindow, trainWindow and fileDialog hold
    // only until a later test clicks Edit, Practice or "Open memorybase", and the empty card list
    // only until the first good load.
    void startUpState() {
        QCOMPARE(QString::fromStdString(currentPath), QString(VANTLE_MEMORYBASE));
        // The second word is the name of the folder itself, so VANTLE_MEMORYBASE has to end in a
        // folder called memorybase.
        QCOMPARE(krelLabel->text(), QString("memorybase: memorybase"));
        // Plain text keeps a folder name with a '<' in it from being rendered as rich text.
        QCOMPARE(krelLabel->textFormat(), Qt::PlainText);
        QVERIFY(deckListLabel->text().isEmpty());
        QCOMPARE(deckListLabel->textFormat(), Qt::PlainText);
        // Opening a memorybase loads the empty path.
        QCOMPARE(countLines(startOutput, "Could not open the file: "), 1);
        QVERIFY(currentKrel.empty());
        QVERIFY(questions.empty());

        QCOMPARE(krelList->rootIndex(), model->index(VANTLE_MEMORYBASE));
        QVERIFY(!krelList->isColumnHidden(0));
        // The file system's own columns are hidden; the due counts after them show.
        const int dueColumn = model->columnCount() - 1;
        // With five columns, for example, dueColumn is 4 and the loop checks 1 to 3. Column 0,
        // checked above, holds the names and stays visible.
        for (int column = 1; column < dueColumn; ++column) {
            QVERIFY(krelList->isColumnHidden(column));
        }
        QVERIFY(!krelList->isColumnHidden(dueColumn));
        QCOMPARE(model->headerData(dueColumn, Qt::Horizontal).toString(), QString("Due"));
        // The file system model lists a folder in the background, so the rows appear only after
        // the event loop has run; QTRY_VERIFY keeps it running while it waits.
        QTRY_VERIFY(model->rowCount(krelList->rootIndex()) > 0);
        QVERIFY(model->index(QString(VANTLE_MEMORYBASE) + "/geography.krel").isValid());

        QVERIFY(krels.empty());
        // Cards and error boxes are made when a load first needs them, so the column starts with
        // nothing but its closing spacer.
        QCOMPARE(hKrelScroll->count(), 1);
        QCOMPARE(hKrelScroll->itemAt(0), krelSpacer);
        QCOMPARE(paginationButtons.size(), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(paginationButtons[i]->text(), QString::number(i + 1));
            // isHidden() asks for the button's own state, so this cannot pass merely because some
            // parent is not shown.
            QVERIFY(paginationButtons[i]->isHidden());
        }
        QVERIFY(visibleNavigation().isEmpty());
        QVERIFY(paginationLabel->text().isEmpty());

        QCOMPARE(save->text(), QString("Save"));
        QCOMPARE(load->text(), QString("Load"));
        QCOMPARE(practice->text(), QString("Practice"));
        QVERIFY(save->isVisible() && load->isVisible() && practice->isVisible());
        // The editor window is made when Edit first needs it.
        QVERIFY(editorWindow == nullptr);
        // So is the training window, when Practice first needs it.
        QVERIFY(trainWindow == nullptr);

        QMenu* menu = window->menuBar()->actions().value(0)->menu();
        QVERIFY(menu != nullptr);
        QCOMPARE(shownText(menu->title()), QString("File"));
        QCOMPARE(shownText(menu->actions().first()), QString("Open memorybase"));
        QCOMPARE(shownText(menu->actions().last()), QString("Quit"));
        // The directory dialog is made when it is first needed.
        QVERIFY(fileDialog == nullptr);
        QVERIFY(lastTrainedLabel->text().isEmpty());
        // The cast gives null when the central widget is not a splitter, and the && below then
        // stops before count() is called.
        auto* splitter = qobject_cast<QSplitter*>(window->centralWidget());
        QVERIFY(splitter != nullptr && splitter->count() == 2);
    }

    // The loads build on one another: the box of the broken file has to stay through two paths
    // that cannot be read and go back to the pool with the next good load. Changing the order
    // changes the pool sizes expected below.
    void loadsGoodBrokenAndMissingFiles() {
        std::string good = fixture("good.krel", "- Capital of France? >\n\t- Paris\n"
                                                "- Capital of Spain? >\n\t- Madrid\n");
        std::string broken = fixture("broken.krel", "- Leaves at? >\n\t- 06:40\n");
        std::string missing = QDir(dir.path()).filePath("missing.krel").toStdString();

        std::string out = loadKrel(good);
        // The file has no header line with a time, and the load then reports 0.
        QCOMPARE(countLines(out, "Last trained at: 0"), 1);
        QCOMPARE(deckListLabel->text(), QString("krel: good.krel"));
        QCOMPARE(visibleCards().size(), size_t(2));
        QCOMPARE(krels[0]->wFrontText.text(), QString("Capital of France?"));
        QVERIFY(visibleErrorBoxes().empty());

        out = loadKrel(broken);
        // Transpiling the same text directly gives the expected message and position, so the test
        // does not repeat the transpiler's wording.
        Result<ParseInfo> expected = transpile(readFile(broken), false);
        // An empty error would mean that the broken file parses, and the comparisons below would
        // then prove nothing.
        QVERIFY(!expected.error.empty());
        QCOMPARE(countLines(out, "Compilation error: " + expected.error), 1);
        // Fifty boxes exist and the error on screen takes one from the pool: 50 - 1 = 49.
        QCOMPARE(countLines(out, "Acquired, current pool size: 49"), 1);
        QCOMPARE(deckListLabel->text(), QString("krel: broken.krel"));
        QVERIFY(visibleCards().empty());
        QVERIFY(questions.empty());
        QVERIFY(visibleNavigation().isEmpty() && visibleNumbers().isEmpty());
        QVERIFY(paginationLabel->text().isEmpty());
        std::vector<ErrorView*> shown = visibleErrorBoxes();
        QCOMPARE(shown.size(), size_t(1));
        // The box names only the file, not its folder, and ends with the row and column of the
        // error.
        QCOMPARE(shown[0]->label.text(), QString::fromStdString(fmt::format(
                                             "Error while transpiling broken.krel: {} ({}:{})",
                                             expected.error, expected.row, expected.column)));
        QCOMPARE(shown[0]->label.textFormat(), Qt::PlainText);
        QVERIFY(shown[0]->label.wordWrap());
        QVERIFY(shown[0]->box.height() >= 30);
        // Pooled boxes stay in the layout while hidden, so all 50 are counted here. The one in use
        // has to sit last, just above the spacer.
        QCOMPARE(errorBoxesInColumn(), 50);
        QCOMPARE(lastInColumn(), &shown[0]->box);

        // A file that cannot be read leaves the last error on screen.
        out = loadKrel(missing);
        QCOMPARE(countLines(out, "Could not open the file: " + missing), 1);
        QCOMPARE(deckListLabel->text(), QString("krel: missing.krel"));
        QCOMPARE(visibleErrorBoxes().size(), size_t(1));

        // So does a directory.
        out = loadKrel(dir.path().toStdString());
        QCOMPARE(countLines(out, "Could not open the file: " + dir.path().toStdString()), 1);
        QCOMPARE(visibleErrorBoxes().size(), size_t(1));

        out = loadKrel(good);
        // The good load puts the one used box back: 49 + 1 = 50.
        QCOMPARE(countLines(out, "Released, current pool size: 50"), 1);
        QVERIFY(visibleErrorBoxes().empty());
        QCOMPARE(visibleCards().size(), size_t(2));
        QCOMPARE(errorBoxesInColumn(), 50);

        // "Load" reads the file again from disk.
        writeFile(good, numberedQuestions(3));
        // currentKrel still names good.krel, so the button needs no new path. Three cards instead
        // of two show that the text was not kept from the earlier load.
        QTest::mouseClick(load, Qt::LeftButton);
        QCOMPARE(visibleCards().size(), size_t(3));
        QCOMPARE(krels[2]->wFrontText.text(), QString("Question 3"));
    }

    void reportsTheLastTrainedTime() {
        // The braces zero the other fields: no seconds, and tm_isdst says that daylight saving
        // time is not in force. mktime reads the fields as local time.
        std::tm header{};
        header.tm_mday = 3;
        // tm_mon counts from 0 and tm_year from 1900, so 3 is April and 124 is 2024.
        header.tm_mon = 3;
        header.tm_year = 124;
        header.tm_hour = 18;
        header.tm_min = 30;
        time_t expected = std::mktime(&header) + 7200;
        // The file holds "18\:30", since a bare ':' would be read as the end of a group heading.
        std::string out = loadKrel(fixture("dated.krel", "03.04.2024 18\\:30\n- q >\n\t- a\n"));
        QCOMPARE(countLines(out, fmt::format("Last trained at: {}", expected)), 1);
    }

    // Leaves the tree and currentPath on the temporary folder until
    // chooseMemorybaseThroughTheDialog picks another, so tests in between cannot count on the
    // built-in memorybase.
    void treeDoubleClickLoadsTheFile() {
        fixture("tree.krel", numberedQuestions(2));
        std::string out = captured([this] { pickDirectory(dir.path()); });
        // Picking a folder also loads the empty path, which prints this line once and clears the
        // cards checked below.
        QCOMPARE(countLines(out, "Could not open the file: "), 1);
        QCOMPARE(krelLabel->text(),
                 QString::fromStdString("memorybase: " + getFilename(dir.path().toStdString())));
        QVERIFY(visibleCards().empty());

        QModelIndex entry = model->index(dir.filePath("tree.krel"));
        // The rectangle stays empty until the model has listed the folder and the view has laid
        // out the row; a click before that would have no row to hit.
        QTRY_VERIFY(!krelList->visualRect(entry).isEmpty());
        // A double click arrives after the click of the same press.
        QPoint centre = krelList->visualRect(entry).center();
        out = captured([&] {
            QTest::mouseClick(krelList->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(krelList->viewport(), Qt::LeftButton, {}, centre);
        });
        QCOMPARE(QString::fromStdString(currentKrel), dir.filePath("tree.krel"));
        QCOMPARE(deckListLabel->text(), QString("krel: tree.krel"));
        QCOMPARE(visibleCards().size(), size_t(2));
    }

    // Each row gives the text of a file with one question, the front expected on its card and the
    // lines of its back once opened.
    void cardBacks_data() {
        QTest::addColumn<QString>("krel");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("regular") << "- Capital of France? >\n\t- Paris\n\t- (no other)\n"
                                 << "Capital of France?" << QStringList{"- Paris", "- (no other)"};
        QTest::newRow("multiple choice") << "- Which are prime? >\n\t+ 2\n\t- 4\n\t+ 5\n"
                                         << "Which are prime?" << QStringList{"+ 2", "- 4", "+ 5"};
        // The "-^" mark is replaced by the position in the file, so the first element reads "1.
        // Mercury" and the second "2. Venus".
        QTest::newRow("order") << "- Order the planets >\n\t-^ Mercury\n\t-^ Venus\n"
                               << "Order the planets" << QStringList{"1. Mercury", "2. Venus"};
        // Headings and their elements share one flat list of labels, two headings and three
        // elements making five lines. A heading keeps its colon and an element is indented by four
        // spaces.
        QTest::newRow("groups")
            << "- Sort >\n\t- Mammals:\n\t\t- dog\n\t\t- cat\n\t- Birds:\n\t\t- crow\n"
            << "Sort"
            << QStringList{"- Mammals:", "    - dog", "    - cat", "- Birds:", "    - crow"};
        // Text from a file is never read as markup.
        QTest::newRow("markup") << "- What does <b\\> do? >\n\t- Starts <i\\>bold</i\\> text\n"
                                << "What does <b> do?" << QStringList{"- Starts <i>bold</i> text"};
    }

    void cardBacks() {
        QFETCH(QString, krel);
        QFETCH(QString, front);
        QFETCH(QStringList, lines);
        loadKrel(fixture("card.krel", krel.toStdString()));
        QCOMPARE(visibleCards().size(), size_t(1));
        Krel* card = krels[0];
        QCOMPARE(card->wFrontText.text(), front);
        QCOMPARE(card->wFrontText.textFormat(), Qt::PlainText);
        // labelCount is the number of labels in use. backLabels can be longer, since a card keeps
        // the labels that an earlier, longer question needed.
        QCOMPARE(card->labelCount, int(lines.size()));
        QVERIFY(!card->wBack.isVisible());
        QCOMPARE(card->showButton.text(), QString("Show"));
        QCOMPARE(card->editButton.text(), QString("Edit"));
        // Card names count from 1 while krels counts from 0.
        QCOMPARE(card->wKrel.objectName(), QString("krel_1"));

        QTest::mouseClick(&card->showButton, Qt::LeftButton);
        QVERIFY(card->wBack.isVisible());
        QCOMPARE(card->showButton.text(), QString("Hide"));
        QCOMPARE(visibleBackLines(card), lines);
        // Covers the spare hidden labels as well, because a later question may put file text into
        // them.
        for (QLabel* label : card->backLabels) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }

        QTest::mouseClick(&card->showButton, Qt::LeftButton);
        QVERIFY(!card->wBack.isVisible());
        QCOMPARE(card->showButton.text(), QString("Show"));
    }

    // A card's labels grow with the longest question it has shown and never shrink here. The exact
    // 25 therefore also requires that no earlier test loads a first question with more than 25
    // lines.
    void longQuestionGrowsTheCardsLabels() {
        std::string many = "- Count to 25 >\n";
        for (int i = 1; i <= 25; ++i) {
            many += fmt::format("\t- n{}\n", i);
        }
        loadKrel(fixture("many.krel", many));
        QVERIFY(!krels.empty());
        Krel* card = krels[0];
        QCOMPARE(card->backLabels.size(), 25);
        // Each label has to be in the back's layout too, or it would exist without being placed.
        QCOMPARE(card->hBack.count(), 25);
        QTest::mouseClick(&card->showButton, Qt::LeftButton);
        QStringList lines = visibleBackLines(card);
        QCOMPARE(lines.size(), 25);
        QCOMPARE(lines.last(), QString("- n25"));

        loadKrel(fixture("few.krel", "- Four >\n\t- a\n\t- b\n\t- c\n\t- d\n"));
        // Four answers leave the 25 labels in place; 21 of them are hidden, so visibleBackLines
        // returns just the four.
        QCOMPARE(card->backLabels.size(), 25);
        QTest::mouseClick(&card->showButton, Qt::LeftButton);
        QCOMPARE(visibleBackLines(card), (QStringList{"- a", "- b", "- c", "- d"}));
        QTest::mouseClick(&card->showButton, Qt::LeftButton);
    }

    // A page holds 8 cards, so 50 questions make 7 pages, the last with 50 - 48 = 2 cards. The
    // numbered buttons cover the current page and up to two on either side, cut off at both ends:
    // page 4 gives 2 to 6, page 6 gives 4 to 7. The current page's own button gets its number but
    // stays hidden. The first question is (page - 1) * 8 + 1, which is 25 on page 4.
    void pageRow_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("caption");
        // Texts of the numbered buttons in use, and which of them are shown.
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QStringList>("shownNumbers");
        QTest::addColumn<QStringList>("navigation");
        QTest::addColumn<int>("firstQuestion");
        QTest::addColumn<int>("cards");

        QStringList all{"<<", "<", ">", ">>"};
        // No questions still make one page, just without cards; the 0 for the first question is
        // not compared, as there is no card to read it from.
        QTest::newRow("0") << 0 << QStringList{} << "Page: 1" << QStringList{"1"} << QStringList{}
                           << QStringList{} << 0 << 0;
        QTest::newRow("8") << 8 << QStringList{} << "Page: 1" << QStringList{"1"} << QStringList{}
                           << QStringList{} << 1 << 8;
        // Nine is the smallest count that needs a second page, and so the first that shows any
        // buttons.
        QTest::newRow("9") << 9 << QStringList{} << "Page: 1" << QStringList{"1", "2"}
                           << QStringList{"2"} << QStringList{">", ">>"} << 1 << 8;
        QTest::newRow("9, second page")
            << 9 << QStringList{">"} << "Page: 2" << QStringList{"1", "2"} << QStringList{"1"}
            << QStringList{"<<", "<"} << 9 << 1;
        QTest::newRow("20") << 20 << QStringList{} << "Page: 1" << QStringList{"1", "2", "3"}
                            << QStringList{"2", "3"} << QStringList{">", ">>"} << 1 << 8;
        QTest::newRow("50, fourth page")
            << 50 << QStringList{">", ">", ">"} << "Page: 4" << QStringList{"2", "3", "4", "5", "6"}
            << QStringList{"2", "3", "5", "6"} << all << 25 << 8;
        // Page 1 offers only 2 and 3, so number 5 is reached by way of page 3, whose buttons run
        // from 1 to 5.
        QTest::newRow("50, number 5")
            << 50 << QStringList{"3", "5"} << "Page: 5" << QStringList{"3", "4", "5", "6", "7"}
            << QStringList{"3", "4", "6", "7"} << all << 33 << 8;
        QTest::newRow("50, last page")
            << 50 << QStringList{">>"} << "Page: 7" << QStringList{"5", "6", "7"}
            << QStringList{"5", "6"} << QStringList{"<<", "<"} << 49 << 2;
        QTest::newRow("50, back one from the last")
            << 50 << QStringList{">>", "<"} << "Page: 6" << QStringList{"4", "5", "6", "7"}
            << QStringList{"4", "5", "7"} << all << 41 << 8;
        QTest::newRow("50, first again")
            << 50 << QStringList{">>", "<<"} << "Page: 1" << QStringList{"1", "2", "3"}
            << QStringList{"2", "3"} << QStringList{">", ">>"} << 1 << 8;
    }

    void pageRow() {
        QFETCH(int, count);
        QFETCH(QStringList, clicks);
        QFETCH(QString, caption);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, shownNumbers);
        QFETCH(QStringList, navigation);
        QFETCH(int, firstQuestion);
        QFETCH(int, cards);

        loadKrel(fixture("pages.krel", numberedQuestions(count)));
        for (const QString& text : clicks) {
            // clickPageButton finds only visible buttons, so a row also fails when a button it
            // needs is not on screen; the message then names that button.
            QVERIFY2(clickPageButton(text), qPrintable(text));
        }
        QCOMPARE(paginationLabel->text(), caption);
        // Only the buttons in use are compared. Those after them may carry any text, and
        // visibleNumbers() below shows that they are hidden.
        for (int i = 0; i < numbers.size(); ++i) {
            QCOMPARE(paginationButtons[i]->text(), numbers[i]);
        }
        QCOMPARE(visibleNumbers(), shownNumbers);
        QCOMPARE(visibleNavigation(), navigation);
        std::vector<Krel*> shown = visibleCards();
        QCOMPARE(int(shown.size()), cards);
        if (cards > 0) {
            QCOMPARE(shown[0]->wFrontText.text(), QString("Question %1").arg(firstQuestion));
            // Pages reuse the same cards from the front, so the first visible card is krels[0] on
            // whatever page is open.
            QCOMPARE(shown[0], krels[0]);
        }
    }

    // Hidden buttons can still be clicked from code; after a failed load the
    // page index still describes the earlier file. No click may switch then.
    void hiddenPageButtonsNeverSwitch() {
        loadKrel(fixture("twenty.krel", numberedQuestions(20)));
        // Twenty questions fill pages of 8, 8 and 4, so the last page has index 2.
        QVERIFY(clickPageButton(">>"));
        QCOMPARE(currentPage, 2);
        // After this load currentPage is still 2 from the earlier file while pages holds a single
        // entry, so a switch made now would start from an index outside the list.
        loadKrel(fixture("broken.krel", "- q >"));
        QList<QToolButton*> row = paginationButtons;
        row << firstButton << prevButton << nextButton << lastButton;
        for (QToolButton* button : row) {
            // click() fires for a hidden button as long as it is enabled, which a simulated mouse
            // click is not meant for.
            button->click();
        }
        QVERIFY(visibleCards().empty());
        QCOMPARE(int(pages.size()), 1);
        QVERIFY(visibleNavigation().isEmpty() && visibleNumbers().isEmpty());

        // Eight questions fill exactly one page, so there is no page to go to in either direction.
        loadKrel(fixture("eight.krel", numberedQuestions(8)));
        nextButton->click();
        prevButton->click();
        QCOMPARE(currentPage, 0);
        QCOMPARE(int(visibleCards().size()), 8);
    }

    void pageSwitchAndLoadCloseOpenBacks() {
        std::string path = fixture("backs.krel", numberedQuestions(20));
        loadKrel(path);
        QCOMPARE(visibleCards().size(), size_t(8));
        QTest::mouseClick(&krels[0]->showButton, Qt::LeftButton);
        // The first and the last card of a full page are opened, so closing only one end of the
        // list would be noticed.
        QTest::mouseClick(&krels[7]->showButton, Qt::LeftButton);
        QVERIFY(krels[0]->wBack.isVisible());
        clickPageButton(">");
        for (Krel* card : krels) {
            // isHidden() looks at the back's own state. isVisible() would be false anyway inside a
            // hidden card and would miss a back left open there.
            QVERIFY(card->wBack.isHidden());
            QCOMPARE(card->showButton.text(), QString("Show"));
        }
        // The last page shows four cards; the hidden ones keep no open back.
        QTest::mouseClick(&krels[3]->showButton, Qt::LeftButton);
        clickPageButton(">");
        QTest::mouseClick(&krels[0]->showButton, Qt::LeftButton);
        loadKrel(path);
        // The last page uses krels[0] to krels[3]; the loop also checks the four cards that were
        // hidden until this load.
        for (Krel* card : krels) {
            QVERIFY(card->wBack.isHidden());
            QCOMPARE(card->showButton.text(), QString("Show"));
        }
    }

    void editShowsTheQuestionAsText() {
        loadKrel(fixture("edit.krel", "- [2.5] Order >\n\t-^ a\n\t-^ b\n"
                                      "- Which? >\n\t+ x \\- y\n\t- z\n"
                                      "- Sort >\n\t- G:\n\t\t- e\n"));
        QCOMPARE(visibleCards().size(), size_t(3));
        for (int i = 0; i < 3; ++i) {
            // Makes the window if no Edit has done so yet, and hides it so that the visibility
            // check below depends on this click alone.
            ensureEditorWindow()->hide();
            QCOMPARE(editorWindow->windowTitle(), QString("QScintilla Simple Editor"));
            // Shows that Edit replaces the text instead of adding to it.
            editor->setText("left over");
            QTest::mouseClick(&krels[i]->editButton, Qt::LeftButton);
            // On the first page card i shows questions[i], and the expected text is that single
            // question written back in the file format.
            QCOMPARE(editor->text(), QString::fromStdString(outputKrel({questions[size_t(i)]})));
            QVERIFY(editorWindow->isVisible());
        }
        editorWindow->hide();
    }

    void editInFileOpensTheQuestionsLine_data() {
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("line"); // 0-based, as the editor counts
        QTest::newRow("first, below the header") << 0 << 1;
        QTest::newRow("after a question without elements") << 1 << 4;
        QTest::newRow("with a cooldown, after CRLF lines") << 2 << 6;
    }

    // The window of a card's Edit keeps nothing, and says so; its "Edit in
    // file" opens the file with the cursor on that question's line.
    void editInFileOpensTheQuestionsLine() {
        QFETCH(int, card);
        QFETCH(int, line);
        std::string path = fixture("lines.krel", "03.04.2024 18\\:30\n- First >\n\t- a\n"
                                                 "- Empty >\n- Second >\n\t- b\r\n"
                                                 "- [2.5] Third >\r\n\t+ c\n\t- d\n");
        loadKrel(path);
        QCOMPARE(visibleCards().size(), size_t(3));
        QTest::mouseClick(&krels[card]->editButton, Qt::LeftButton);
        // Collects the visible labels, so the comparison fails both when the notice is missing and
        // when another label joins it.
        QStringList texts;
        for (QLabel* label : editorWindow->findChildren<QLabel*>()) {
            if (label->isVisible()) {
                texts << label->text();
            }
        }
        QCOMPARE(texts,
                 QStringList{"Edits here are not saved. To change the question, edit its file:"});
        auto* editInFile = editorWindow->findChild<QToolButton*>("editInFile");
        QVERIFY(editInFile != nullptr && editInFile->isVisible());
        QCOMPARE(editInFile->text(), QString("Edit in file"));

        QTest::mouseClick(editInFile, Qt::LeftButton);
        QuestionFileEditor* fileEditor = QuestionFileEditor::find(QString::fromStdString(path));
        QVERIFY(fileEditor != nullptr && fileEditor->isVisible());
        // -1 is neither a line nor a column expected here, so values that were never filled in
        // cannot pass.
        int cursorLine = -1, cursorIndex = -1;
        fileEditor->textEdit()->getCursorPosition(&cursorLine, &cursorIndex);
        QCOMPARE(cursorLine, line);
        QCOMPARE(cursorIndex, 0);
        const QString shown = fileEditor->textEdit()->text(cursorLine);
        // Checks the text of the line as well, which catches a wrong number in the table above.
        QVERIFY2(shown.contains(QString::fromStdString(questions[size_t(card)]->QuestionText)),
                 qPrintable(shown));
        fileEditor->close();
        // The next row opens the same path, so the old editor has to be gone first or find() could
        // return it. Closing may need the event loop to finish, hence the wait.
        QTRY_VERIFY(QuestionFileEditor::find(QString::fromStdString(path)) == nullptr);
        editorWindow->hide();
    }

    void saveWritesEveryQuestion() {
        QFile::remove(savePath);
        loadKrel(fixture("save.krel", numberedQuestions(10)));
        std::string out = captured([] { QTest::mouseClick(save, Qt::LeftButton); });
        // A save that succeeds prints nothing.
        QVERIFY(out.empty());
        // All ten questions are written although the page shows only eight of them.
        QCOMPARE(readFile(savePath), outputKrel(questions));
        // The text goes to a temporary file that is then renamed to savePath, so none may be left
        // after a good save.
        QVERIFY(!QFile::exists(QString::fromStdString(saveTempPath())));
        // A second save replaces the file rather than adding to it.
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(readFile(savePath), outputKrel(questions));

        loadKrel(QDir(dir.path()).filePath("absent.krel").toStdString());
        QTest::mouseClick(save, Qt::LeftButton);
        // readFile also returns an empty string for a file that does not exist, so the existence
        // check has to come with it. The failed load emptied the question list, and saving that
        // list writes an empty file.
        QVERIFY(QFile::exists(savePath));
        QCOMPARE(readFile(savePath), std::string());
    }

    void saveFailures_data() {
        QTest::addColumn<bool>("blockTarget");
        // The directory stands at savePath: the temporary file can be written, but it cannot be
        // renamed over a directory.
        QTest::newRow("rename blocked") << true;
        // The directory stands at the temporary path, so the save fails before savePath is
        // touched.
        QTest::newRow("temporary file blocked") << false;
    }

    // A directory stands where a file must go: root is not stopped by
    // permissions, but nobody can open or replace a directory as a file.
    void saveFailures() {
        QFETCH(bool, blockTarget);
        // Clears what the earlier test left at savePath. remove() deals with a file and rmdir()
        // with an empty directory, and the one that does not fit just returns false.
        QFile::remove(savePath);
        QDir(dir.path()).rmdir(savePath);
        if (blockTarget) {
            QVERIFY(QDir(dir.path()).mkdir(savePath));
        } else {
            writeFile(savePath, "previous\n");
            QVERIFY(QDir(dir.path()).mkdir(QString::fromStdString(saveTempPath())));
        }
        loadKrel(fixture("fail.krel", numberedQuestions(2)));

        std::string out = captured([] { QTest::mouseClick(save, Qt::LeftButton); });
        // Both failures give the same system error text, and the message names the target file
        // even when the temporary one was blocked.
        std::string message = fmt::format("Could not save the file: {}/{}: Is a directory",
                                          QDir::currentPath().toStdString(), savePath);
        QCOMPARE(countLines(out, message), 1);
        QCOMPARE(countLines(out, "Acquired, current pool size: 49"), 1);
        std::vector<ErrorView*> shown = visibleErrorBoxes();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0]->label.text(), QString::fromStdString(message));
        QCOMPARE(lastInColumn(), &shown[0]->box);
        // A failed save leaves the loaded questions and their cards alone.
        QCOMPARE(visibleCards().size(), size_t(2));
        if (blockTarget) {
            QVERIFY(QFileInfo(savePath).isDir());
            // The temporary file was written before the rename failed, so the save has to delete
            // it again.
            QVERIFY(!QFile::exists(QString::fromStdString(saveTempPath())));
        } else {
            // The earlier save survives because the new text never goes straight into savePath.
            QCOMPARE(readFile(savePath), std::string("previous\n"));
        }

        out = loadKrel(fixture("fail.krel", numberedQuestions(2)));
        QCOMPARE(countLines(out, "Released, current pool size: 50"), 1);
        QVERIFY(visibleErrorBoxes().empty());
        // Frees both paths for the next row and the tests after it, whichever of them this row
        // blocked.
        QDir(dir.path()).rmdir(savePath);
        QDir(dir.path()).rmdir(QString::fromStdString(saveTempPath()));
        QFile::remove(savePath);
    }

    void practiceShowsTheTrainingWindow() {
        loadKrel(fixture("practice.krel", numberedQuestions(3)));
        QTest::mouseClick(practice, Qt::LeftButton);
        QVERIFY(trainWindow != nullptr && trainWindow->isVisible());
        QCOMPARE(trainWindow->size(), QSize(600, 300));
        // A size that differs from the default, so the next check shows that Practice sets the
        // size again each time it is clicked.
        trainWindow->resize(900, 900);
        QTest::mouseClick(practice, Qt::LeftButton);
        QCOMPARE(trainWindow->size(), QSize(600, 300));
        // A load while it is open frees the questions it was given: it must
        // have let go of them (under the sanitizer, a use would be caught).
        loadKrel(fixture("practice.krel", numberedQuestions(4)));
        captured([] {
            // findChildren returns a list of its own, so handlers may show or hide buttons during
            // the loop; visibility is asked just before each click.
            for (QToolButton* button : trainWindow->findChildren<QToolButton*>()) {
                if (button->isVisible()) {
                    QTest::mouseClick(button, Qt::LeftButton);
                }
            }
        });
        trainWindow->hide();
    }

    // Every kind practised and judged, then real loads of another file and of a
    // broken one free the questions; every button and shortcut of the training
    // window afterwards must touch none of them (the sanitizer build catches it).
    void practiceSurvivesLoads() {
        // One question of each kind: regular, multiple choice, order and groups.
        const std::string kinds = "- Capital of France? >\n\t- Paris\n"
                                  "- Primes? >\n\t+ 2\n\t- 4\n"
                                  "- In order >\n\t-^ one\n\t-^ two\n"
                                  "- Sort >\n\t- Birds:\n\t\t- owl\n\t- Cats:\n\t\t- lynx\n";
        // Goes through the buttons and then the shortcuts, four rounds over, so that later rounds
        // meet the states the earlier ones led to.
        auto pressEverything = [] {
            for (int round = 0; round < 4; ++round) {
                for (QToolButton* button : trainWindow->findChildren<QToolButton*>()) {
                    button->click(); // hidden ones too: their handlers must refuse
                }
                for (Qt::Key key : {Qt::Key_Space, Qt::Key_Right, Qt::Key_Left, Qt::Key_Right}) {
                    QTest::keyClick(trainWindow, key);
                }
            }
        };
        loadKrel(fixture("kinds.krel", kinds));
        QTest::mouseClick(practice, Qt::LeftButton);
        trainWindow->activateWindow();
        // Shortcuts are only delivered to the active window, so without this wait the key presses
        // could go nowhere.
        QVERIFY(QTest::qWaitForWindowActive(trainWindow));
        captured(pressEverything);

        // Practice is not clicked between this load and the next presses, so the window has to
        // cope with its questions having been freed.
        loadKrel(fixture("other.krel", kinds));
        captured(pressEverything);
        QTest::mouseClick(practice, Qt::LeftButton);
        captured(pressEverything);

        loadKrel(fixture("broken.krel", "- q >"));
        QVERIFY(questions.empty());
        captured(pressEverything);
        QTest::mouseClick(practice, Qt::LeftButton); // the empty list of the failed load
        captured(pressEverything);
        // With an empty list nothing may be offered. The check comes before hide(), since in a
        // hidden window no button counts as visible.
        for (QToolButton* button : trainWindow->findChildren<QToolButton*>()) {
            QVERIFY(!button->isVisible());
        }
        trainWindow->hide();
    }

    // Opens the dialog twice over: once cancelled, which must change nothing, and once with a
    // folder chosen.
    void chooseMemorybaseThroughTheDialog() {
        QAction* open = window->menuBar()->actions()[0]->menu()->actions()[0];
        std::string before = currentPath;
        open->trigger();
        QVERIFY(fileDialog->isVisible());
        QCOMPARE(fileDialog->fileMode(), QFileDialog::Directory);
        QCOMPARE(fileDialog->windowTitle(), QString("Open memorybase"));
        // It starts beside the memorybase, where another one most likely is.
        QCOMPARE(fileDialog->directory().absolutePath(),
                 QFileInfo(QString::fromStdString(currentPath)).absolutePath());
        fileDialog->reject();
        QCOMPARE(currentPath, before);

        QTemporaryDir chosen;
        QVERIFY(QDir(chosen.path()).mkdir("memorybase"));
        QString base = QDir(chosen.path()).filePath("memorybase");
        // Puts cards and questions on screen, so the checks that they are gone after the choice
        // mean something.
        loadKrel(fixture("shown.krel", numberedQuestions(2)));
        // Opening it three times must not connect the choice three times; the single "Could not
        // open" line below shows that it was handled once.
        open->trigger();
        open->trigger();
        open->trigger();
        // Stands in for the user's choice. Emitting the signal does not close the dialog, so
        // reject() does that afterwards.
        std::string out = captured([&] { emit fileDialog->fileSelected(base); });
        fileDialog->reject();
        QCOMPARE(countLines(out, "Could not open the file: "), 1);
        QCOMPARE(QString::fromStdString(currentPath), base);
        QCOMPARE(krelLabel->text(), QString("memorybase: memorybase"));
        QCOMPARE(krelList->rootIndex(), model->index(base));
        QVERIFY(currentKrel.empty());
        QVERIFY(questions.empty());
        QVERIFY(visibleCards().empty());
        QVERIFY(deckListLabel->text().isEmpty());
        // The next start opens it.
        QCOMPARE(rememberedMemorybase(), base);

        // The empty choice only clears the caption.
        out = captured([] { pickDirectory(QString()); });
        // An empty path, unlike a real folder, starts no load, so nothing is printed.
        QVERIFY(krelLabel->text().isEmpty());
        QVERIFY(out.empty());
        // Goes back to the built-in folder before chosen is destroyed and its directory deleted.
        captured([] { pickDirectory(VANTLE_MEMORYBASE); });
    }

    // Once the pools hold enough cards, labels and error boxes, paging and
    // loading only change texts and visibility.
    void pagingAndLoadingCreateNoWidget() {
        std::string twenty = fixture("twenty.krel", numberedQuestions(20));
        std::string other =
            fixture("other.krel", "- Kinds >\n\t- A:\n\t\t- a\n- Order >\n\t-^ x\n");
        std::string broken = fixture("bad.krel", "- q >\n\t- 1:2\n");
        // These two loads fill the pools first: a full page of eight cards, and the error boxes.
        // Without them the widgets made on first use would count as a failure when this test runs
        // alone.
        loadKrel(twenty);
        loadKrel(broken);
        QCOMPARE(krels.size(), 8);
        // Counts the widgets of the whole application, so a new one in any window would show.
        int widgets = QApplication::allWidgets().size();

        // The steps below cover the ways the page changes: by arrow, by number, with an open back,
        // and through other kinds of question, a broken file and a missing one.
        loadKrel(twenty);
        clickPageButton(">");
        clickPageButton(">>");
        clickPageButton("<<");
        clickPageButton("3");
        QTest::mouseClick(&krels[0]->showButton, Qt::LeftButton);
        loadKrel(other);
        loadKrel(broken);
        loadKrel(QDir(dir.path()).filePath("nothing.krel").toStdString());
        loadKrel(twenty);
        // An equal count means that the pools served these steps without growing or shrinking.
        QCOMPARE(QApplication::allWidgets().size(), widgets);
    }
};

// QTEST_MAIN creates the QApplication before the test object. The .moc include after it is needed
// because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(MainWindowTest)
#include "mainWindow_test.moc"
#include "temporaryHome.h"
