// The answers the main window keeps: what practice appends to the log, the
// next review after an answer, due practice, the due counts, the carries of a
// save, and what the window says when the log cannot be written.

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QtTest>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <functional>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>

#include "api.h"
#include "dates.h"
#include "environment.h"
#include "fileEditor/questionFileEditor.h"
#include "key.h"
#include "mainWindow/checkedModel.h"
#include "mainWindow/fileEditorEntries.h"
#include "mainWindowTestSupport.h"
#include "memorybaseIndex.h"
#include "menuText.h"
#include "privateMounts.h"
#include "replay.h"
#include "reviews/memoryKeeper.h"
#include "scratchFolder.h"
#include "seenFiles.h"
#include "statistics.h"
#include "training/folderSession.h"
#include "training/trainInternal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The inner run of the read-only case names its memorybase here.
constexpr char readOnlyVariable[] = "VANTLE_TEST_READ_ONLY_MEMORYBASE";

// The keys of a text's questions, in file order.
std::vector<uint64_t> keysOf(const std::string& text) {
    Result<ParseInfo> parsed = transpileSilently(text);
    std::vector<uint64_t> keys;
    for (const Question* question : parsed.value.questions) {
        keys.push_back(questionKey(*question));
    }
    ParseInfo owned = std::move(parsed.value);
    deleteQuestions(owned);
    return keys;
}

// The clock of the training window, moved by the tests.
int64_t testNow = 0;
UnixMs testClock() {
    return testNow;
}

// The lines of every log of the memorybase but the headers, in file order.
QStringList logLines(const fs::path& memorybase) {
    QStringList lines;
    const fs::path folder = memorybase / ".vantle/reviews";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const QString text = QString::fromStdString(readFile(entry.path().native()));
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith('#')) {
                lines << line;
            }
        }
    }
    return lines;
}

// The carry records among `lines`: a carry may go to a log of its own, read in
// any order.
QStringList carryLines(const QStringList& lines) {
    QStringList carries;
    for (const QString& line : lines) {
        if (line.section('\t', 2, 2) == "carry") {
            carries << line;
        }
    }
    return carries;
}

QString reviewLine(int64_t timeMs, uint64_t key, int grade, int ms, const char* path) {
    return QString::fromStdString(
        fmt::format("{}\t{}\t{}\t{}\t{}", logTimeText(timeMs), keyText(key), grade, ms, path));
}

QAction* findAction(const QMenu* menu, const QString& text) {
    return findMenuAction(menu, text);
}

QStringList practisedTexts() {
    QStringList texts;
    for (const Question* question : trainQuestions) {
        texts << QString::fromStdString(question->QuestionText);
    }
    return texts;
}

// Shows the answer of the plain question on screen and grades it, `ms` after it showed.
void answer(bool knewIt, int64_t ms) {
    testNow += ms;
    btnTriggerAnswer->click();
    (knewIt ? btnKnewIt : btnDidntKnow)->click();
}

const std::string twoQuestions =
    "- Capital of France? >\n\t- Paris\n- Capital of Spain? >\n\t- Madrid\n";

} // namespace

class MemoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<ScratchFolder> scratch;
    ScopedTimeZone zone{"UTC0"};

    // A fresh memorybase with `files`, opened in the window.
    fs::path openMemorybase(std::initializer_list<std::pair<const char*, std::string>> files) {
        scratch = std::make_unique<ScratchFolder>();
        const fs::path base = *scratch / "base";
        fs::create_directories(base);
        for (const auto& [name, text] : files) {
            scratch->write(fs::path("base") / name, text);
        }
        captured([&] { pickDirectory(QString::fromStdString(base.native())); });
        return base;
    }

    void practiseFile(const fs::path& file) {
        loadKrel(file.native());
        practice->click();
    }

  private slots:
    void initTestCase() {
        window = std::make_unique<QMainWindow>();
        makeMainWindow(*window);
        window->show();
        practiceClock = testClock;
        testNow = *parseLogTime("2024-05-01T10:00:00.000Z");
    }

    void cleanupTestCase() {
        destroyMainWindow();
        window.reset();
        practiceClock = unixMsNow;
    }

    void init() { testNow += 86400000; }

    void practisingAFileKeepsOneRecordPerQuestion() {
        const fs::path base = openMemorybase({{"a.krel", twoQuestions}});
        const std::vector<uint64_t> keys = keysOf(twoQuestions);
        practiseFile(base / "a.krel");
        QCOMPARE(practisedTexts(), QStringList({"Capital of France?", "Capital of Spain?"}));

        const int64_t start = testNow;
        answer(false, 1500);
        // A slip mended before leaving: the last grade counts.
        btnKnewIt->click();
        QCOMPARE(practiceNext->text(), QString("Next review in 2 days"));
        QVERIFY(practiceNext->isVisible());
        QVERIFY(logLines(base).isEmpty());
        btnNext->click();
        QVERIFY(practiceNext->isHidden());
        QCOMPARE(logLines(base),
                 QStringList({reviewLine(start + 1500, keys[0], 3, 1500, "a.krel")}));

        answer(false, 700);
        QCOMPARE(practiceNext->text(), QString("Next review in 1 day"));
        btnFinish->click();
        QCOMPARE(logLines(base),
                 QStringList({reviewLine(start + 1500, keys[0], 3, 1500, "a.krel"),
                              reviewLine(start + 2200, keys[1], 1, 700, "a.krel")}));
    }

    // Another file handed over ends the run: the answer on screen is kept
    // with the file it came from.
    void theAnswerOnScreenKeepsItsFileWhenAnotherIsPractised() {
        const fs::path base = openMemorybase({{"a.krel", twoQuestions}, {"b.krel", twoQuestions}});
        const std::vector<uint64_t> keys = keysOf(twoQuestions);
        practiseFile(base / "a.krel");
        const int64_t start = testNow;
        answer(true, 400);
        practiseFile(base / "b.krel");
        QCOMPARE(logLines(base), QStringList({reviewLine(start + 400, keys[0], 3, 400, "a.krel")}));
        answer(false, 400);
        onPractice();
        QCOMPARE(logLines(base).value(1), reviewLine(start + 800, keys[0], 1, 400, "b.krel"));
    }

    // A re-drill and "Start over" are runs of their own: each records again.
    void reDrillAndStartOverRecordAgain() {
        const fs::path base = openMemorybase({{"sub/b.krel", twoQuestions}});
        const std::vector<uint64_t> keys = keysOf(twoQuestions);
        practiseFile(base / "sub/b.krel");
        answer(true, 100);
        btnNext->click();
        answer(false, 100);
        btnFinish->click();
        QCOMPARE(logLines(base).size(), 2);

        const int64_t redrill = testNow;
        btnPractiseMissed->click();
        QCOMPARE(practisedTexts(), QStringList({"Capital of Spain?"}));
        answer(true, 300);
        btnFinish->click();
        QCOMPARE(logLines(base).value(2), reviewLine(redrill + 300, keys[1], 3, 300, "sub/b.krel"));

        btnStartOver->click();
        QCOMPARE(practisedTexts(), QStringList({"Capital of Spain?"}));
        answer(true, 50);
        btnFinish->click();
        QCOMPARE(logLines(base).size(), 4);
    }

    // The history of a question it replaces goes on with the edited one.
    void anEditSavedInTheEditorCarriesTheHistory() {
        const fs::path base = openMemorybase({{"a.krel", twoQuestions}});
        const std::vector<uint64_t> before = keysOf(twoQuestions);
        practiseFile(base / "a.krel");
        answer(true, 100);
        btnNext->click();
        answer(true, 100);
        btnFinish->click();

        const QString path = QString::fromStdString((base / "a.krel").native());
        editQuestionFile(path);
        QuestionFileEditor* editor = QuestionFileEditor::find(path);
        QVERIFY(editor != nullptr);
        const std::string edited =
            "- Capital of France? >\n\t- Paris\n- Capital of  Spain, the country? >\n\t- Madrid\n";
        editor->textEdit()->setText(QString::fromStdString(edited));
        QVERIFY(editor->save());
        const std::vector<uint64_t> after = keysOf(edited);

        // Decided off the GUI thread, on the whole history.
        QTRY_COMPARE(logLines(base).size(), 3);
        QTRY_VERIFY(!memoryKeeper->refreshing());
        const QStringList lines = logLines(base);
        const QStringList fields = lines[2].split('\t');
        QCOMPARE(fields.mid(1),
                 QStringList({QString::fromStdString(keyText(after[1])), "carry",
                              QString::fromStdString(keyText(before[1])), "a.krel"}));
        // Saved again unchanged: nothing more to carry.
        QVERIFY(editor->save());
        QTRY_VERIFY(!memoryKeeper->refreshing());
        QCOMPARE(logLines(base).size(), 3);
        editor->close();
    }

    // A save made while the memorybase is first read (a long log) is decided
    // on the whole history: the edited question keeps its own.
    void aSaveWhileTheMemorybaseIsFirstReadKeepsTheCarry() {
        const std::vector<uint64_t> before = keysOf(twoQuestions);
        std::string log = "# vantle reviews 1\n";
        // Another question's many answers, then Spain's.
        const int64_t start = nowMs() - int64_t(400) * 86400000;
        for (int64_t n = 0; n < 400000; ++n) {
            fmt::format_to(std::back_inserter(log), "{}\t0123456789abcdef\t3\t1000\tother.krel\n",
                           logTimeText(start + n * 60000));
        }
        log += reviewLine(nowMs() - 1000, before[1], 3, 1000, "a.krel").toStdString() + '\n';
        const fs::path base = openMemorybase(
            {{"a.krel", twoQuestions}, {".vantle/reviews/0000000000000001.tsv", log}});
        const QString path = QString::fromStdString((base / "a.krel").native());
        editQuestionFile(path);
        QuestionFileEditor* editor = QuestionFileEditor::find(path);
        QVERIFY(editor != nullptr);
        const std::string edited =
            "- Capital of France? >\n\t- Paris\n- Capital of Spain, the country? >\n\t- Madrid\n";
        editor->textEdit()->setText(QString::fromStdString(edited));
        QVERIFY(memoryKeeper->refreshing()); // still reading
        QVERIFY(editor->save());
        QTRY_VERIFY_WITH_TIMEOUT(!memoryKeeper->refreshing(), 30000);
        const QStringList lines = logLines(base);
        QCOMPARE(lines.size(), 400002);
        QCOMPARE(carryLines(lines).size(), 1);
        QCOMPARE(carryLines(lines)[0].split('\t').mid(1),
                 QStringList({QString::fromStdString(keyText(keysOf(edited)[1])), "carry",
                              QString::fromStdString(keyText(before[1])), "a.krel"}));
        editor->close();
    }

    // A typo mended in another program while the program runs: the question
    // keeps its history, carried with the time it was seen.
    void anEditMadeElsewhereCarriesTheHistory() {
        const std::vector<uint64_t> before = keysOf(twoQuestions);
        const std::string log =
            "# vantle reviews 1\n" +
            reviewLine(nowMs() - 1000, before[1], 3, 1000, "a.krel").toStdString() + "\n";
        const fs::path base = openMemorybase(
            {{"a.krel", twoQuestions}, {".vantle/reviews/0000000000000001.tsv", log}});
        auto* checked = static_cast<CheckedModel*>(model);
        const QModelIndex file = checked->index(QString::fromStdString((base / "a.krel").native()),
                                                checked->newColumn());
        QTRY_COMPARE_WITH_TIMEOUT(checked->data(file).toString(), QString("1"), 30000);
        // Settled also means the watch is in place.
        QTRY_VERIFY_WITH_TIMEOUT(!memoryKeeper->refreshing(), 30000);
        const std::string mended =
            "- Capital of France? >\n\t- Paris\n- Capital of Spian? >\n\t- Madrid\n";
        scratch->write("base/a.krel", mended);
        QTRY_COMPARE_WITH_TIMEOUT(logLines(base).size(), 2, 30000);
        QCOMPARE(carryLines(logLines(base)).size(), 1);
        QCOMPARE(carryLines(logLines(base))[0].split('\t').mid(1),
                 QStringList({QString::fromStdString(keyText(keysOf(mended)[1])), "carry",
                              QString::fromStdString(keyText(before[1])), "a.krel"}));
        // Still one new question: the mended one goes on with its history.
        QTRY_VERIFY(!memoryKeeper->refreshing());
        QCOMPARE(checked->data(file).toString(), QString("1"));
    }

    // Edits made while the program was closed, compared at the next start
    // with what it saw last: a typo keeps the history, an unrelated question
    // starts afresh, and a store that does not read carries nothing and says
    // so once.
    void anEditMadeWhileClosedIsSeenAtTheNextStart_data() {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<bool>("corruptStore");
        QTest::addColumn<bool>("carries");
        const QString mended =
            "- Capital of France? >\n\t- Paris\n- Capital of Spian? >\n\t- Madrid\n";
        QTest::newRow("a typo") << mended << false << true;
        QTest::newRow("an unrelated question")
            << "- Capital of France? >\n\t- Paris\n- Largest planet? >\n\t- Jupiter\n"
            << false << false;
        QTest::newRow("a corrupt store") << mended << true << false;
    }
    void anEditMadeWhileClosedIsSeenAtTheNextStart() {
        QFETCH(QString, edited);
        QFETCH(bool, corruptStore);
        QFETCH(bool, carries);
        const std::vector<uint64_t> before = keysOf(twoQuestions);
        const std::string log =
            "# vantle reviews 1\n" +
            reviewLine(nowMs() - 1000, before[1], 3, 1000, "a.krel").toStdString() + "\n";
        const fs::path base = openMemorybase(
            {{"a.krel", twoQuestions}, {".vantle/reviews/0000000000000001.tsv", log}});
        QTRY_VERIFY(!memoryKeeper->refreshing());
        const std::string store = seenFilesPath(base.native());
        QVERIFY(fs::is_regular_file(store));

        // Closed: another memorybase in its place.
        fs::create_directories(*scratch / "other");
        captured([&] { pickDirectory(QString::fromStdString((*scratch / "other").native())); });
        QTRY_VERIFY(!memoryKeeper->refreshing());
        scratch->write("base/a.krel", edited.toStdString());
        if (corruptStore) {
            std::string bytes = readFile(store);
            bytes[bytes.size() / 2] ^= 0x55;
            writeFile(store, bytes);
        }

        const int64_t seenFrom = nowMs();
        const fs::path errors = *scratch / "stderr";
        std::fflush(stderr);
        const int savedErr = dup(STDERR_FILENO);
        const int errFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errFile, STDERR_FILENO);
        ::close(errFile);
        captured([&] { pickDirectory(QString::fromStdString(base.native())); });
        QTRY_VERIFY(!memoryKeeper->refreshing());
        std::fflush(stderr);
        dup2(savedErr, STDERR_FILENO);
        ::close(savedErr);
        const QStringList said =
            QString::fromStdString(readFile(errors.native())).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(said.filter("last saw").size(), corruptStore ? 1 : 0);

        const QStringList lines = logLines(base);
        auto* checked = static_cast<CheckedModel*>(model);
        const QModelIndex file = checked->index(QString::fromStdString((base / "a.krel").native()),
                                                checked->newColumn());
        if (!carries) {
            QCOMPARE(lines.size(), 1);
            QCOMPARE(checked->data(file).toString(), QString("2"));
            return;
        }
        QCOMPARE(lines.size(), 2);
        // The carry goes to this device's own log, beside the other one.
        QCOMPARE(carryLines(lines).size(), 1);
        const QStringList fields = carryLines(lines)[0].split('\t');
        QCOMPARE(fields.mid(1),
                 QStringList({QString::fromStdString(keyText(keysOf(edited.toStdString())[1])),
                              "carry", QString::fromStdString(keyText(before[1])), "a.krel"}));
        const std::optional<int64_t> at = parseLogTime(fields[0].toStdString());
        QVERIFY(at.has_value() && *at >= seenFrom - 1);
        // Still one new question: the mended one goes on with its history.
        QCOMPARE(checked->data(file).toString(), QString("1"));
        // Seen once: a further start carries nothing again.
        captured([&] { pickDirectory(QString::fromStdString((*scratch / "other").native())); });
        QTRY_VERIFY(!memoryKeeper->refreshing());
        captured([&] { pickDirectory(QString::fromStdString(base.native())); });
        QTRY_VERIFY(!memoryKeeper->refreshing());
        QCOMPARE(logLines(base).size(), 2);
    }

    // Beside the header's time, the newest review of the file's questions:
    // from the answers just given, and from the logs when they are read again.
    void lastPractisedNamesTheNewestReview() {
        const std::string dated = "03.04.2024 18\\:30\n" + twoQuestions;
        const fs::path base =
            openMemorybase({{"a.krel", dated}, {"b.krel", "- Other? >\n\t- o\n"}});
        loadKrel((base / "a.krel").native());
        QVERIFY(lastPractisedLabel->isHidden());
        practice->click();
        answer(true, 100);
        btnNext->click();
        testNow += 3600000;
        answer(false, 200);
        btnFinish->click();
        const QString newest = "Last practised " +
                               QDateTime::fromMSecsSinceEpoch(testNow).toString("dd.MM.yyyy hh:mm");
        QTRY_COMPARE(lastPractisedLabel->text(), newest);
        QVERIFY(lastPractisedLabel->isVisible());
        QCOMPARE(lastTrainedLabel->text(), QString("Last trained: 03.04.2024 18:30"));

        loadKrel((base / "b.krel").native());
        QVERIFY(lastPractisedLabel->isHidden());
        captured([&] { pickDirectory(QString::fromStdString(base.native())); });
        loadKrel((base / "a.krel").native());
        QTRY_COMPARE(lastPractisedLabel->text(), newest);
        QVERIFY(!lastPractisedLabel->isHidden());
    }

    void aFileOutsideTheMemorybaseIsNotRecorded() {
        const fs::path base = openMemorybase({{"a.krel", twoQuestions}});
        scratch->write("elsewhere/c.krel", twoQuestions);
        practiseFile(*scratch / "elsewhere/c.krel");
        answer(true, 100);
        QVERIFY(practiceNext->isHidden());
        btnNext->click();
        answer(true, 100);
        btnFinish->click();
        QVERIFY(!fs::exists(base / ".vantle"));
        QVERIFY(!fs::exists(*scratch / "elsewhere/.vantle"));
    }

    // Due questions, the longest overdue first, then the new ones; then the
    // counts of the tree and the status bar, read again after an answer.
    void dueQuestionsComeInDueOrderAndAreCounted() {
        const std::string a = "- Q1 >\n\t- x\n- Q2 >\n\t- x\n- Q3 >\n\t- x\n";
        const std::string b = "- Q4 >\n\t- x\n";
        const std::vector<uint64_t> ka = keysOf(a);
        const std::vector<uint64_t> kb = keysOf(b);
        const int64_t now = nowMs();
        const int64_t day = 86400000;
        // Q4 is due since 8 days, Q2 since 3; Q1 was answered just now; Q3 is new.
        const std::string log =
            fmt::format("# vantle reviews 1\n{}\t{}\t3\t1000\tsub/b.krel\n{}\t{}\t3\t1000\ta.krel\n"
                        "{}\t{}\t3\t1000\ta.krel\n",
                        logTimeText(now - 10 * day), keyText(kb[0]), logTimeText(now - 5 * day),
                        keyText(ka[1]), logTimeText(now - 60000), keyText(ka[0]));
        const fs::path base = openMemorybase(
            {{"a.krel", a}, {"sub/b.krel", b}, {".vantle/reviews/0000000000000001.tsv", log}});

        // Q3 is new, and today's limit lets 19 more in.
        QTRY_COMPARE(dueTodayLabel->text(), QString("2 due, 1 new today"));
        QVERIFY(dueTodayLabel->isVisible());
        auto* checked = static_cast<CheckedModel*>(model);
        auto dueOf = [&](const fs::path& path, int role) {
            const QModelIndex index = checked->index(QString::fromStdString(path.native()));
            return checked->data(index.siblingAtColumn(checked->dueColumn()), role).toString();
        };
        QTRY_COMPARE(dueOf(base / "a.krel", Qt::DisplayRole), QString("1"));
        QCOMPARE(dueOf(base / "a.krel", Qt::ToolTipRole), QString("1 due, 1 new"));
        QCOMPARE(dueOf(base / "sub", Qt::DisplayRole), QString("1"));
        QCOMPARE(dueOf(base / "sub/b.krel", Qt::ToolTipRole), QString("1 due, 0 new"));
        auto newOf = [&](const fs::path& path) {
            const QModelIndex index = checked->index(QString::fromStdString(path.native()));
            return checked->data(index.siblingAtColumn(checked->newColumn()), Qt::DisplayRole)
                .toString();
        };
        QCOMPARE(checked->headerData(checked->newColumn(), Qt::Horizontal).toString(), "New");
        QCOMPARE(newOf(base / "a.krel"), QString("1"));
        QCOMPARE(newOf(base / "sub"), QString());
        QCOMPARE(newOf(base / "sub/b.krel"), QString());

        QMenu* fileMenu = window->menuBar()->actions().value(0)->menu();
        QAction* practiseDue = findAction(fileMenu, "Practise due questions");
        QVERIFY(practiseDue != nullptr);
        QCOMPARE(practiseDue->shortcut(), QKeySequence("Ctrl+D"));
        testNow = now;
        practiseDue->trigger();
        QTRY_VERIFY(!trainQuestions.empty());
        QCOMPARE(practisedTexts(), QStringList({"Q4", "Q2", "Q3"}));

        // The answer changes the counts without a look at the disk from the test.
        answer(true, 100);
        btnNext->click();
        QTRY_COMPARE(dueTodayLabel->text(), QString("1 due, 1 new today"));
        QTRY_COMPARE(dueOf(base / "sub/b.krel", Qt::DisplayRole), QString());
        QCOMPARE(logLines(base).size(), 4);

        // A folder's due run holds its own questions only.
        QMenu menu;
        fillTreeMenu(&menu, checked->index(QString::fromStdString((base / "sub").native())));
        QAction* inFolder = findAction(&menu, "Practise due questions in this folder");
        QVERIFY(inFolder != nullptr);
        inFolder->trigger();
        QTRY_VERIFY(nothingDueLabel->isVisible());
        QVERIFY(trainQuestions.empty());
        // Q4, answered Good today, comes back in its interval.
        QVERIFY(nothingDueLabel->text().startsWith("Nothing is due. Next: "));
        QVERIFY(nothingDueLabel->text().endsWith(", 1 question."));
    }

    // The status bar counts the new questions today's limit still lets in;
    // the tree counts them all.
    void theNewOfTodayAreThoseTheLimitLetsIn() {
        struct Row {
            int fresh;      // new questions in the file
            int begunToday; // questions first answered today
            int due;        // questions answered Good a week ago
            QString shown;
        };
        const Row rows[] = {
            {25, 0, 0, "0 due, 20 new today"},
            {3, 0, 2, "2 due, 3 new today"},
            {4, 18, 0, "0 due, 2 new today"},
            {1, 20, 1, "1 due, 0 new today"},
        };
        const int64_t now = nowMs();
        for (const Row& row : rows) {
            std::string text;
            std::string log = "# vantle reviews 1\n";
            for (int q = 0; q < row.fresh + row.begunToday + row.due; ++q) {
                const std::string question = fmt::format("- Question {} >\n\t- x\n", q);
                text += question;
                const uint64_t key = keysOf(question).at(0);
                if (q >= row.fresh + row.begunToday) {
                    log += fmt::format("{}\t{}\t3\t1000\ta.krel\n", logTimeText(now - 7 * 86400000),
                                       keyText(key));
                } else if (q >= row.fresh) {
                    log += fmt::format("{}\t{}\t3\t1000\ta.krel\n", logTimeText(now - 1000),
                                       keyText(key));
                }
            }
            const fs::path base =
                openMemorybase({{"a.krel", text}, {".vantle/reviews/0000000000000001.tsv", log}});
            QTRY_COMPARE(dueTodayLabel->text(), row.shown);
            auto* checked = static_cast<CheckedModel*>(model);
            const QModelIndex file =
                checked->index(QString::fromStdString((base / "a.krel").native()));
            QTRY_COMPARE(checked->data(file.siblingAtColumn(checked->newColumn())).toString(),
                         QString::number(row.fresh));
        }
    }

    // The tree, the status bar and the statistics say what a fresh reading of
    // the memorybase (vantle-due's own) says, after answers, a save in the
    // editor and an edit elsewhere.
    void everyViewAgreesWithAFreshReading() {
        const std::string a = "- Q1 >\n\t- x\n- Q2 >\n\t- x\n- Q3 >\n\t- x\n";
        const std::string b = "- Q4 >\n\t- x\n- Q5 >\n\t- x\n";
        const std::vector<uint64_t> ka = keysOf(a);
        const std::vector<uint64_t> kb = keysOf(b);
        const int64_t day = 86400000;
        const int64_t start = nowMs();
        const char* other = ".vantle/reviews/00000000000000aa.tsv";
        std::string log = "# vantle reviews 1\n";
        log += reviewLine(start - 9 * day, kb[0], 3, 1000, "sub/b.krel").toStdString() + '\n';
        log += reviewLine(start - 6 * day, ka[1], 3, 1000, "a.krel").toStdString() + '\n';
        const fs::path base = openMemorybase({{"a.krel", a}, {"sub/b.krel", b}, {other, log}});
        auto* checked = static_cast<CheckedModel*>(model);

        auto agree = [&](const char* step) {
            // The window's clock runs a little ahead of the system's.
            const int64_t now = std::max(nowMs(), testNow);
            MemorybaseIndex fresh(base.native());
            fresh.load(now, 1);
            const size_t newToday = std::min(fresh.total().fresh, size_t(fresh.newLeftToday()));
            const QString status =
                QString::fromStdString(fmt::format(dueTodayText, fresh.total().due, newToday));
            // Generous: under a loaded machine the watch's events come late.
            QTRY_VERIFY2_WITH_TIMEOUT(
                dueTodayLabel->text() == status && !memoryKeeper->refreshing(),
                qPrintable(QString("%1: %2, not %3").arg(step, dueTodayLabel->text(), status)),
                20000);
            auto shown = [&](const std::string& relative, int column) {
                const QString path = QString::fromStdString((base / relative).native());
                return checked->data(checked->index(path).siblingAtColumn(column)).toString();
            };
            auto number = [](size_t n) { return n == 0 ? QString() : QString::number(n); };
            for (const auto& [path, file] : fresh.files()) {
                QCOMPARE(shown(path, checked->dueColumn()), number(file.count.due));
                QCOMPARE(shown(path, checked->newColumn()), number(file.count.fresh));
            }
            QCOMPARE(shown("sub", checked->dueColumn()), number(fresh.folderCount("sub")->due));
            QCOMPARE(size_t(readStatistics(base.native(), {}, now).dueToday), fresh.total().due);
            testNow = now;
        };

        agree("opened");
        practiseDueIn(QString());
        QTRY_COMPARE(practisedTexts(), QStringList({"Q4", "Q2", "Q1", "Q3", "Q5"}));
        answer(true, 100); // Q4, overdue
        btnNext->click();
        answer(false, 100); // Q2
        // Finish is not offered before the last question: Next fixes the result.
        btnNext->click();
        agree("answered");
        {
            // A new due run, which ends this one, plans what a fresh reading plans.
            const int64_t now = std::max(nowMs(), testNow);
            MemorybaseIndex fresh(base.native());
            fresh.load(now, 1);
            std::map<uint64_t, QString> texts;
            for (size_t k = 0; k < ka.size(); ++k) {
                texts[ka[k]] = QString("Q%1").arg(k + 1);
            }
            for (size_t k = 0; k < kb.size(); ++k) {
                texts[kb[k]] = QString("Q%1").arg(k + 4);
            }
            QStringList planned;
            for (const Placed& placed : fresh.planDue().questions) {
                planned << texts[placed.key];
            }
            QCOMPARE(planned, QStringList({"Q1", "Q3", "Q5"}));
            practiseDueIn(QString());
            QTRY_COMPARE(practisedTexts(), planned);
            testNow = now;
        }

        const QString path = QString::fromStdString((base / "a.krel").native());
        editQuestionFile(path);
        QuestionFileEditor* editor = QuestionFileEditor::find(path);
        QVERIFY(editor != nullptr);
        editor->textEdit()->setText("- Q1 >\n\t- x\n- Q2, mended >\n\t- x\n- Q3 >\n\t- x\n");
        QVERIFY(editor->save());
        editor->close();
        agree("saved in the editor");

        // Settled above: the watch of the saved file is in place.
        scratch->write("base/sub/b.krel", "- Q4 >\n\t- x\n- Q5 >\n\t- y\n- Q6 >\n\t- x\n");
        agree("edited elsewhere");

        // Earlier than the answers above: the history replays, and still counts them.
        scratch->write(fs::path("base") / other,
                       log + reviewLine(nowMs() - 1000, ka[2], 4, 1000, "a.krel").toStdString() +
                           '\n');
        agree("another machine's log grew");
    }

    void nothingDueNamesTheNextDay() {
        const std::string a = "- Q1 >\n\t- x\n- Q2 >\n\t- x\n";
        const std::vector<uint64_t> ka = keysOf(a);
        const int64_t now = nowMs();
        const std::string log = fmt::format(
            "# vantle reviews 1\n{}\t{}\t3\t1000\ta.krel\n{}\t{}\t3\t1000\ta.krel\n",
            logTimeText(now - 60000), keyText(ka[0]), logTimeText(now - 50000), keyText(ka[1]));
        openMemorybase({{"a.krel", a}, {".vantle/reviews/0000000000000001.tsv", log}});
        testNow = now;
        practiseDueIn(QString());
        QTRY_VERIFY(nothingDueLabel->isVisible());
        // Nothing is due: not the line of a window without questions.
        QVERIFY(!lQuestionText->isVisible());
        // Good on a first review: S = 2.3065, two days.
        const int32_t nextDay = dayOf(now - 50000) + 2;
        QCOMPARE(nothingDueLabel->text(),
                 QString::fromStdString(fmt::format("Nothing is due. Next: {}, 2 questions.",
                                                    dayTextDotted(nextDay))));
        QCOMPARE(nothingDueLabel->objectName(), QString("practiceNothingDue"));

        openMemorybase({{"empty.krel", ""}});
        practiseDueIn(QString());
        QTRY_COMPARE(nothingDueLabel->text(), QString("Nothing is due and nothing is new."));

        // Questions handed over again hide it.
        onPractice();
        QVERIFY(nothingDueLabel->isHidden());
    }

    // The message says why while answers are not kept, a new reason in place
    // of the one before, and goes as soon as an answer is kept again.
    void theNotKeptMessageFollowsWhatHappened() {
        std::string text;
        for (int k = 1; k <= 6; ++k) {
            text += fmt::format("- Question {}? >\n\t- Answer {}\n", k, k);
        }
        const fs::path base = openMemorybase({{"a.krel", text}});
        const fs::path vantle = base / ".vantle";
        const auto makeVantleAFile = [&] { scratch->write("base/.vantle", "mine\n"); };
        const auto makeReviewsALink = [&] {
            fs::remove_all(vantle / "reviews");
            fs::create_directories(*scratch / "elsewhere");
            fs::create_directory_symlink(*scratch / "elsewhere", vantle / "reviews");
        };
        const auto putRight = [&] { fs::remove_all(vantle); };
        const QString notFolder("Answers are not being kept: .vantle: not a folder");
        const QString link(
            "Answers are not being kept: .vantle/reviews: a symbolic link, not a folder");
        struct Step {
            std::function<void()> change;
            QString shown; // empty: hidden
            int kept;      // lines in the logs after the answer
        };
        const std::vector<Step> steps = {
            {makeVantleAFile, notFolder, 0},
            {[] {}, notFolder, 0},
            {putRight, QString(), 1},
            {makeReviewsALink, link, 0},
            {[&] {
                 putRight();
                 makeVantleAFile();
             },
             notFolder, 0},
            {putRight, QString(), 1},
        };
        practiseFile(base / "a.krel");
        for (size_t k = 0; k < steps.size(); ++k) {
            steps[k].change();
            answer(true, 100);
            (k + 1 < steps.size() ? btnNext : btnFinish)->click();
            if (steps[k].shown.isEmpty()) {
                QVERIFY2(practiceNotKept->isHidden(), qPrintable(QString::number(k)));
            } else {
                QVERIFY2(practiceNotKept->isVisible(), qPrintable(QString::number(k)));
                QCOMPARE(practiceNotKept->text(), steps[k].shown);
            }
            QCOMPARE(int(logLines(base).size()), steps[k].kept);
        }
    }

    // A day of due questions, by the keys: a missed question comes back after
    // five others as a visit with a record of its own, undo appends its record
    // and forgets the result, and the summary counts first results.
    void aDayOfDueQuestionsWithComeBacksAndUndo() {
        std::string text;
        for (int i = 1; i <= 7; ++i) {
            text += fmt::format("- Q{} >\n\t- x\n", i);
        }
        const std::vector<uint64_t> keys = keysOf(text);
        const fs::path base = openMemorybase({{"a.krel", text}});
        testNow = nowMs();
        practiseDueIn(QString());
        QTRY_VERIFY(!trainQuestions.empty());
        QCOMPARE(practiceProgress->text(), QString("Question 1 of 7"));
        const auto press = [](int key, int64_t ms = 100,
                              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            testNow += ms;
            StdoutCapture quiet;
            QTest::keyClick(trainWindow, Qt::Key(key), modifiers);
        };
        // Each answer takes 200 ms from the question shown to its grade.
        std::vector<int64_t> at; // the time of each grade that became a result
        press(Qt::Key_Space);
        press(Qt::Key_1); // I didn't
        at.push_back(testNow);
        press(Qt::Key_Return);
        QCOMPARE(practiceProgress->text(), QString("Question 2 of 8"));
        for (int i = 2; i <= 6; ++i) {
            QCOMPARE(lQuestionText->text(), QString("Q%1").arg(i));
            press(Qt::Key_Space);
            press(Qt::Key_Return); // I knew it, and on
            at.push_back(testNow);
        }
        // Five others later, Q1 is back: a visit of its own.
        QCOMPARE(lQuestionText->text(), QString("Q1"));
        QCOMPARE(practiceProgress->text(), QString("Question 7 of 8"));
        press(Qt::Key_Space);
        press(Qt::Key_Space);
        at.push_back(testNow);
        press(Qt::Key_Return);
        QCOMPARE(lQuestionText->text(), QString("Q7"));
        press(Qt::Key_Space);
        press(Qt::Key_Y);
        press(Qt::Key_Z, 100, Qt::ControlModifier); // the open grade goes
        press(Qt::Key_N);
        const int64_t missedQ7 = testNow;
        press(Qt::Key_Return); // Finish; but Q7 was missed and comes back at the end
        QVERIFY(!practiceSummary->isVisible());
        QCOMPARE(practiceProgress->text(), QString("Question 9 of 9"));
        QCOMPARE(lQuestionText->text(), QString("Q7"));
        // Undo: Q7's wrong result and its come-back go; Q7 is on screen, open.
        press(Qt::Key_Z, 100, Qt::ControlModifier);
        const int64_t undoneQ7 = testNow;
        QCOMPARE(practiceProgress->text(), QString("Question 8 of 8"));
        QVERIFY(btnTriggerAnswer->isVisible());
        press(Qt::Key_Space);
        press(Qt::Key_Return);
        const int64_t knewQ7 = testNow;
        QVERIFY(practiceSummary->isVisible());
        QCOMPARE(summaryScore->text(), QString("Finished: 6 of 7 right"));
        QCOMPARE(summaryMissed->text(), QString("Q1"));
        QVERIFY(summaryRightInTheEnd->isVisible());
        QCOMPARE(summaryRightInTheEnd->text(), QString("1 came back and was right in the end"));
        QVERIFY(!summaryNotGraded->isVisible());

        // From the summary, undo goes back to Q7 and the run goes on.
        press(Qt::Key_Z, 100, Qt::ControlModifier);
        const int64_t undoneAgain = testNow;
        QVERIFY(!practiceSummary->isVisible());
        QCOMPARE(lQuestionText->text(), QString("Q7"));
        press(Qt::Key_Space);
        press(Qt::Key_3);
        const int64_t finalQ7 = testNow;
        press(Qt::Key_Return);
        QVERIFY(practiceSummary->isVisible());
        QCOMPARE(summaryScore->text(), QString("Finished: 6 of 7 right"));

        auto undoLine = [](int64_t time, uint64_t key, int64_t recordTime) {
            return QString::fromStdString(fmt::format("{}\t{}\tundo\t{}\ta.krel", logTimeText(time),
                                                      keyText(key), logTimeText(recordTime)));
        };
        QStringList expected{reviewLine(at[0], keys[0], 1, 200, "a.krel")};
        for (int i = 1; i <= 5; ++i) {
            expected << reviewLine(at[size_t(i)], keys[size_t(i)], 3, 200, "a.krel");
        }
        expected << reviewLine(at[6], keys[0], 3, 200, "a.krel")
                 << reviewLine(missedQ7, keys[6], 1, 400, "a.krel")
                 << undoLine(undoneQ7, keys[6], missedQ7)
                 << reviewLine(knewQ7, keys[6], 3, 200, "a.krel")
                 << undoLine(undoneAgain, keys[6], knewQ7)
                 << reviewLine(finalQ7, keys[6], 3, 200, "a.krel");
        QCOMPARE(logLines(base), expected);

        // The replay leaves out what was undone: Q7 has one review, Q1 two.
        const History history = replay(readLogs(base.native()), testNow + 1);
        QCOMPARE(history.find(keys[6])->reviews, 1u);
        QCOMPARE(history.find(keys[0])->reviews, 2u);
        QCOMPARE(history.find(keys[0])->lastGrade, uint8_t(3));
    }

    // Root ignores permissions: the memorybase is made read-only by a bind
    // mount in a mount namespace of a child, which runs this test's inner half.
    void aReadOnlyMemorybaseSaysOnceThatAnswersAreNotKept() {
        ScratchFolder folder;
        folder.write("base/a.krel", twoQuestions);
        const std::string base = (folder / "base").native();
        const ChildReport report = inPrivateMounts([&] {
            mountReadOnly(base);
            ScopedVariable variable(readOnlyVariable, base.c_str());
            std::string self = QCoreApplication::applicationFilePath().toStdString();
            char function[] = "readOnlyInner";
            char* argv[] = {self.data(), function, nullptr};
            pid_t child = 0;
            if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ) != 0) {
                throw SkipChild{"cannot start the inner run"};
            }
            int status = 0;
            waitpid(child, &status, 0);
            return std::string(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "passed" : "failed");
        });
        if (report.skipped) {
            QSKIP(qPrintable(QString::fromStdString("no read-only mount: " + report.text)));
        }
        QCOMPARE(QString::fromStdString(report.text), QString("passed"));
        QVERIFY(!fs::exists(folder / "base/.vantle"));
    }

    void readOnlyInner() {
        const char* base = std::getenv(readOnlyVariable);
        if (base == nullptr) {
            QSKIP("run by the read-only case, inside its mount namespace");
        }
        captured([&] { pickDirectory(QString::fromUtf8(base)); });
        practiseFile(fs::path(base) / "a.krel");
        answer(true, 100);
        btnNext->click();
        QCOMPARE(practiceNotKept->text(),
                 QString("Answers are not being kept: Read-only file system"));
        QVERIFY(practiceNotKept->isVisible());
        QCOMPARE(practiceNotKept->objectName(), QString("practiceNotKept"));
        // Practice goes on.
        QCOMPARE(lQuestionText->text(), QString("Capital of Spain?"));
        answer(true, 100);
        btnFinish->click();
        QVERIFY(practiceSummary->isVisible());
        // Another memorybase: the message goes.
        openMemorybase({{"a.krel", twoQuestions}});
        QVERIFY(practiceNotKept->isHidden());
    }
};

QTEST_MAIN(MemoryTest)
#include "memory_test.moc"
