// The statistics window with the main window: opened from the File menu and
// from a folder's context menu, the figures of a known history and of one
// folder's questions, updates when a log changes or an answer is kept, the
// exported picture, the empty state, and texts that neither overlap nor are
// cut from a small window to a large one, and the memory model's fit and
// desired retention kept or not in the parameters files.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <memory>
#include <set>

#include "api.h"
#include "dates.h"
#include "key.h"
#include "mainWindow/mainWindow.h"
#include "menuText.h"
#include "statistics/calendarChart.h"
#include "statistics/calibrationChart.h"
#include "statistics/modelPanel.h"
#include "statistics/numbersRow.h"
#include "statistics/openStatistics.h"
#include "statistics/retentionChart.h"
#include "statistics/reviewsChart.h"
#include "statistics/statisticsWindow.h"
#include "stdoutCapture.h"
#include "temporaryHome.h"

namespace {

namespace fs = std::filesystem;

// Creates the missing folders first, so one call can start a new memorybase or its log folder. Old
// content is replaced, and binary mode keeps the line ends as given. The stream closes at the end
// of the statement, so the file is complete on return.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Adds to the end and leaves earlier lines alone, as a running copy of the program would. It
// creates no folders.
void appendFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// Ends with a line break, so several can be joined into one file.
std::string questionText(const char* question) {
    return fmt::format("- {} >\n\t- answer\n", question);
}

// Parses the question just as it is written to the files and takes the key from the result, so the
// records match what the program computes. The key is taken before deleteQuestions() frees the
// parsed questions.
std::string keyOf(const char* question) {
    Result<ParseInfo> parsed = transpileSilently(questionText(question));
    const std::string key = keyText(questionKey(*parsed.value.questions.at(0)));
    deleteQuestions(parsed.value);
    return key;
}

// A time of `day` at least a minute before now.
int64_t timeOn(int32_t day) {
    // Goes back in steps of an hour, too short to jump over a day, and stops at the first time
    // that is no longer after `day`. With a day that turns at midnight, asking for yesterday at
    // 10:20 starts at 10:19 and ends at 23:19.
    int64_t time = nowMs() - 60 * 1000;
    while (dayOf(time) > day) {
        time -= 3600 * 1000;
    }
    return time;
}

// One line of a log, its fields parted by tabs: time, key, grade, milliseconds and path. The path
// names no file of the test, so a review can be matched to its question only by the key. Grade 3
// counts as recalled here and 1 as wrong.
std::string record(int64_t time, const char* question, int grade, int ms) {
    return fmt::format("{}\t{}\t{}\t{}\tsomewhere.krel\n", logTimeText(time), keyOf(question),
                       grade, ms);
}

// A text on screen in the window's coordinates, and whether it has the room
// it needs.
struct ShownText {
    QString text;
    // The widget's object name, used only to say in a failure where the text stands.
    QString where;
    QRect box;
    bool fits;
};

// Every text the window shows: the labels', the buttons' and each chart's,
// each chart painted once more to list what it draws.
std::vector<ShownText> textsOf(QWidget* window) {
    // Goes through labels, buttons and charts in turn and moves every box into the window's
    // coordinates, so that texts of different widgets can be compared. What counts as fitting
    // differs for each of the three.
    std::vector<ShownText> texts;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // isVisibleTo() looks at the widgets between label and window only, so it does not matter
        // whether the window itself is on screen.
        if (!label->isVisibleTo(window) || label->text().isEmpty()) {
            continue;
        }
        const QRect room = label->contentsRect();
        // Measures with the label's own alignment and wrapping, so a wrapped text is judged by its
        // height over several lines and not by one long line.
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        // The box may come out larger than the room, and that is how a cut text is found.
        const QRect box = label->fontMetrics().boundingRect(room, flags, label->text());
        texts.push_back({label->text(), label->objectName(),
                         box.translated(label->mapTo(window, QPoint(0, 0))),
                         box.width() <= room.width() && box.height() <= room.height()});
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || button->text().isEmpty()) {
            continue;
        }
        // A button's box is the whole button, and it fits when it is at least as wide as its size
        // hint asks.
        texts.push_back({button->text(), button->objectName(),
                         QRect(button->mapTo(window, QPoint(0, 0)), button->size()),
                         button->sizeHint().width() <= button->width()});
    }
    for (ChartWidget* chart : window->findChildren<ChartWidget*>()) {
        if (!chart->isVisibleTo(window)) {
            continue;
        }
        QImage image(chart->size(), QImage::Format_ARGB32);
        chart->render(&image);
        for (const ChartText& text : chart->texts()) {
            // The text has to lie inside the chart and also inside the room set aside for it, with
            // one pixel allowed for rounding.
            const bool fits = chart->rect().contains(text.box) &&
                              text.box.width() <= text.room.width() + 1 &&
                              text.box.height() <= text.room.height() + 1;
            texts.push_back({text.text, chart->objectName(),
                             text.box.translated(chart->mapTo(window, QPoint(0, 0))), fits});
        }
    }
    return texts;
}

// The lines of every parameters file of the memorybase at `base`, the header lines left out.
std::vector<std::string> parameterLines(const fs::path& base) {
    std::vector<std::string> lines;
    const fs::path folder = base / ".vantle/parameters";
    // Before the first record there is no folder. That means no lines, and iterating a missing
    // folder would throw.
    if (!fs::exists(folder)) {
        return lines;
    }
    // Files come in no particular order; only the lines within one file keep theirs.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with('#')) {
                lines.push_back(line);
            }
        }
    }
    return lines;
}

// Answers the next message box with `button`.
void answerNextMessage(QMessageBox::StandardButton button) {
    // Queued before the key press that opens the box, so that the timer fires while the box is
    // waiting. The box is then looked for until it turns up.
    QTimer::singleShot(0, [button] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr);
        qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->button(button)->click();
    });
}

QAction* findAction(const QMenu* menu, const QString& text) {
    return findMenuAction(menu, text);
}

} // namespace

// The slots share one main window, one statistics window and the files under `root`, and they run
// in the order written. updatesWhenALogChanges() brings today's reviews from 3 to 5, and later
// slots wait for those 5, so moving or dropping a slot can break others.
class StatisticsWindowTest : public QObject {
    Q_OBJECT

    TemporaryHome home; // the main window's settings stay in here
    // Holds the memorybases `base`, `fresh`, `empty` and `learnt` side by side, each with its own
    // history.
    QTemporaryDir root;
    fs::path base;
    // The first device's log in `base`, which updatesWhenALogChanges() appends to.
    fs::path log;
    std::unique_ptr<QMainWindow> window;

    // Waits until the window shows figures for which `done` holds.
    bool waitForFigures(const std::function<bool()>& done) {
        // The order of the checks matters: `done` runs only when the window exists and is not
        // reading, so it may use the window freely and never sees figures about to be replaced.
        // Events keep running meanwhile, for at most ten seconds.
        return QTest::qWaitFor(
            [&] {
                return statisticsWindow() != nullptr && !statisticsWindow()->isReading() && done();
            },
            10000);
    }

    // Needs an open statistics window; inside waitForFigures() that is already checked.
    static QString todayText() { return statisticsWindow()->numbers->today->text(); }

  private slots:
    // Runs once before the other slots. A2 gets no review and stays new; A1 is reviewed yesterday
    // and today, B1 and D1 today only, with B1 wrong.
    void initTestCase() {
        QVERIFY(root.isValid());
        base = fs::path(root.path().toStdString()) / "base";
        // A1 stands in two files: one history, counted once.
        writeFile(base / "a.krel", questionText("A1") + questionText("A2"));
        writeFile(base / "sub/b.krel", questionText("B1"));
        writeFile(base / "sub/c.krel", questionText("A1"));
        writeFile(base / "other/d.krel", questionText("D1"));
        const int32_t today = dayOf(nowMs());
        log = base / ".vantle/reviews/0123456789abcdef.tsv";
        // Today's three reviews take 2 + 3 + 4 = 9 s; yesterday's second is not part of today. The
        // log is there before the main window opens the folder.
        writeFile(log, "# vantle reviews 1\n" + record(timeOn(today - 1), "A1", 3, 1000) +
                           record(nowMs() - 3000, "A1", 3, 2000) +
                           record(nowMs() - 2000, "B1", 1, 3000) +
                           record(nowMs() - 1000, "D1", 3, 4000));

        window = std::make_unique<QMainWindow>();
        makeMainWindow(*window);
        window->show();
        captured([&] { pickDirectory(QString::fromStdString(base.native())); });
    }

    // Takes things down from the inside out: the statistics window, then what makeMainWindow() set
    // up, and last the widget it was set up on.
    void cleanupTestCase() {
        if (statisticsWindow() != nullptr) {
            statisticsWindow()->close();
        }
        destroyMainWindow();
        window.reset();
    }

    void fileMenuOpensTheMemorybase() {
        QMenu* fileMenu = window->menuBar()->actions().value(0)->menu();
        QAction* statistics = findAction(fileMenu, "Statistics");
        QVERIFY(statistics != nullptr);
        QCOMPARE(statistics->shortcut(), QKeySequence("Ctrl+T"));

        window->activateWindow();
        // A shortcut reaches only the active window, so the key press has to wait for it.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
        StatisticsWindow* shown = statisticsWindow();
        QVERIFY(shown != nullptr);
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->objectName(), QString("statisticsWindow"));
        QCOMPARE(shown->windowTitle(), QString("Statistics: base"));
        QVERIFY(waitForFigures([] { return !todayText().isEmpty(); }));

        const NumbersRow* numbers = shown->numbers;
        QCOMPARE(numbers->objectName(), QString("statisticsNumbers"));
        // A1 with 2 s, B1 with 3 s and D1 with 4 s. Two days in a row have reviews, and of the
        // four distinct questions only A2 is new.
        QCOMPARE(numbers->today->text(), QString("3 reviews in 9 s"));
        QCOMPARE(numbers->streak->text(), QString("2 days"));
        QCOMPARE(numbers->questions->text(), QString("1 new, 3 young, 0 mature"));
        // B1's wrong answer is its first review and does not lower the figure. A1's review today
        // is the only one that follows an earlier one, and it was recalled.
        QCOMPARE(numbers->retention->text(), QString("100.0%"));
        // B1, wrong today, comes back tomorrow.
        QCOMPARE(numbers->due->text(), QString("0 today, 1 tomorrow"));
        for (const char* name : {"statisticsCalendar", "statisticsReviews", "statisticsForecast",
                                 "statisticsRetention"}) {
            auto* chart = shown->findChild<ChartWidget*>(name);
            QVERIFY2(chart != nullptr && chart->isVisible() && !chart->isEmpty(), name);
        }
        // The chart above the one below, top to bottom.
        QVERIFY(shown->numbers->y() < shown->calendar->y());
        QVERIFY(shown->calendar->y() < shown->reviews->y());

        // Today's square in the busiest shade, yesterday's lighter.
        QImage image(shown->calendar->size(), QImage::Format_ARGB32);
        shown->calendar->render(&image);
        const ChartColours colours(shown->calendar->palette());
        const int32_t today = shown->statistics().today;
        // Today's three reviews are the most on any day, so its square has the full accent colour;
        // yesterday's has the shade for 1 out of 3.
        QCOMPARE(image.pixelColor(shown->calendar->dayRect(today).center()), colours.accent);
        QCOMPARE(image.pixelColor(shown->calendar->dayRect(today - 1).center()),
                 CalendarChart::shade(1, 3, colours));
        QCOMPARE(shown->calendar->toolTipAt(shown->calendar->dayRect(today).center()),
                 QString("%1 %2: 3 reviews")
                     .arg(weekdayName(today), QString::fromStdString(dayTextDotted(today))));
    }

    void folderMenuOpensTheFolder() {
        const QString sub = QString::fromStdString((base / "sub").native());
        QMenu menu;
        // Fills a menu of the test's own and triggers its entry, so no menu has to be opened on
        // screen.
        fillTreeMenu(&menu, model->index(sub));
        QAction* statistics = findAction(&menu, "Statistics of this folder");
        QVERIFY(statistics != nullptr);
        statistics->trigger();
        QCOMPARE(statisticsWindow()->windowTitle(), QString("Statistics: base/sub"));
        QCOMPARE(statisticsWindow()->folderPath(), sub);
        // Its questions by their keys, whatever path the records name.
        QVERIFY(waitForFigures([] { return todayText() == "2 reviews in 5 s"; }));
        // `sub` holds B1 and A1, which make 3 + 2 = 5 s today. A1's review yesterday makes the
        // streak two days, although A1 also stands in a file outside the folder.
        const NumbersRow* numbers = statisticsWindow()->numbers;
        QCOMPARE(numbers->streak->text(), QString("2 days"));
        QCOMPARE(numbers->questions->text(), QString("0 new, 2 young, 0 mature"));
        // The last entry is today: one review recalled and one not.
        QCOMPARE(statisticsWindow()->statistics().recent.back(), (DayReviews{1, 1}));

        QMenu other;
        fillTreeMenu(&other, model->index(QString::fromStdString((base / "other").native())));
        findAction(&other, "Statistics of this folder")->trigger();
        // D1 alone: 4 s, and reviewed on no other day, so the streak is one day.
        QVERIFY(waitForFigures([] { return todayText() == "1 review in 4 s"; }));
        QCOMPARE(statisticsWindow()->numbers->streak->text(), QString("1 day"));

        // A file has no such entry.
        QMenu fileMenu;
        fillTreeMenu(&fileMenu, model->index(QString::fromStdString((base / "a.krel").native())));
        QVERIFY(findAction(&fileMenu, "Statistics of this folder") == nullptr);
    }

    // Three ways to new figures: a log that grows, a log that appears, and a call from the
    // recorder. For the first two the test only touches files, so the window has to notice by
    // itself.
    void updatesWhenALogChanges() {
        // The window still shows the folder `other`, so it is first brought back to the whole
        // memorybase.
        openStatistics(QString::fromStdString(base.native()));
        QVERIFY(waitForFigures([] { return todayText() == "3 reviews in 9 s"; }));

        // Another copy of the program appends to the log.
        appendFile(log, record(nowMs() - 500, "A2", 3, 1000));
        // One more second makes 10 s, and with its first review A2 turns from new to young.
        QVERIFY(waitForFigures([] { return todayText() == "4 reviews in 10 s"; }));
        QCOMPARE(statisticsWindow()->numbers->questions->text(),
                 QString("0 new, 4 young, 0 mature"));

        // A second device's log arrives by a sync.
        writeFile(log.parent_path() / "fedcba9876543210.tsv",
                  "# vantle reviews 1\n" + record(nowMs() - 400, "D1", 1, 5000));
        // The logs of both devices are added together: 10 + 5 = 15 s.
        QVERIFY(waitForFigures([] { return todayText() == "5 reviews in 15 s"; }));

        // The recorder says an answer was kept.
        QSignalSpy shown(statisticsWindow(), &StatisticsWindow::statisticsShown);
        statisticsAnswerRecorded();
        // The call leaves the files and so the figures as they were, which is why the signal is
        // waited for and not a text.
        QVERIFY(shown.wait(5000));
    }

    // At first there is no `.vantle` folder at all, so the window has to notice folders appearing
    // as well as the log inside them.
    void noticesTheFirstLog() {
        const fs::path fresh = fs::path(root.path().toStdString()) / "fresh";
        writeFile(fresh / "q.krel", questionText("Q1"));
        openStatistics(QString::fromStdString(fresh.native()));
        QVERIFY(waitForFigures([] { return todayText() == "0 reviews in 0 s"; }));
        QVERIFY(statisticsWindow()->calendar->isEmpty());
        QCOMPARE(statisticsWindow()->numbers->retention->text(), QString("none yet"));
        QCOMPARE(statisticsWindow()->numbers->questions->text(),
                 QString("1 new, 0 young, 0 mature"));

        writeFile(fresh / ".vantle/reviews/0123456789abcdef.tsv",
                  "# vantle reviews 1\n" + record(nowMs() - 100, "Q1", 3, 1000));
        QVERIFY(waitForFigures([] { return todayText() == "1 review in 1 s"; }));
        QVERIFY(!statisticsWindow()->calendar->isEmpty());
    }

    // Questions without any review: the counts are still shown, while every chart, the forecast
    // and the calibration included, has to call itself empty.
    void emptyHistoryShowsNoReviewsYet() {
        const fs::path empty = fs::path(root.path().toStdString()) / "empty";
        writeFile(empty / "q.krel", questionText("E1") + questionText("E2"));
        openStatistics(QString::fromStdString(empty.native()));
        QVERIFY(waitForFigures([] { return todayText() == "0 reviews in 0 s"; }));
        for (ChartWidget* chart : statisticsWindow()->findChildren<ChartWidget*>()) {
            QVERIFY2(chart->isEmpty(), qPrintable(chart->objectName()));
        }
        QCOMPARE(statisticsWindow()->numbers->questions->text(),
                 QString("2 new, 0 young, 0 mature"));
        QCOMPARE(statisticsWindow()->numbers->streak->text(), QString("0 days"));
    }

    void exportWritesThePictureAtTheWindowsSize() {
        openStatistics(QString::fromStdString(base.native()));
        StatisticsWindow* shown = statisticsWindow();
        shown->resize(900, 760);
        // The five reviews are those left by updatesWhenALogChanges(), which has to have run
        // before.
        QVERIFY(waitForFigures([] { return todayText().startsWith("5 reviews"); }));
        QMenu* fileMenu = shown->menuBar()->actions().value(0)->menu();
        QVERIFY(findAction(fileMenu, "Export as PNG…") != nullptr);

        const QString path = root.filePath("charts.png");
        // An empty string means the picture was written, any other text is the error.
        QCOMPARE(shown->exportPicture(path), QString());
        QImage read(path, "PNG");
        QVERIFY(!read.isNull());
        // The picture is as large as the window in the screen's own pixels.
        QCOMPARE(read.size(), shown->size() * shown->devicePixelRatio());
        // The calendar's today square at its place in the window.
        const QPoint square = shown->calendar->mapTo(
            shown, shown->calendar->dayRect(shown->statistics().today).center());
        QCOMPARE(read.pixelColor(square), ChartColours(shown->calendar->palette()).accent);

        // A missing folder is not created: the export returns an error and leaves no file.
        const QString error = shown->exportPicture(root.filePath("missing/charts.png"));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(root.filePath("missing/charts.png")));
    }

    void textsNeitherOverlapNorAreCut() {
        openStatistics(QString::fromStdString(base.native()));
        StatisticsWindow* shown = statisticsWindow();
        QVERIFY(waitForFigures([] { return todayText().startsWith("5 reviews"); }));
        for (QSize size : {QSize(640, 480), QSize(980, 820), QSize(1600, 1000)}) {
            const QString at = QString("%1x%2").arg(size.width()).arg(size.height());
            shown->resize(size);
            // The window system may apply a size later, so it is waited for; the events run after
            // it let the layout settle before anything is measured.
            QVERIFY(QTest::qWaitFor([&] { return shown->size() == size; }));
            QApplication::processEvents();
            QWidget* content = shown->findChild<QWidget*>("statisticsContent");
            QVERIFY(content != nullptr);
            // Nothing wider than the window: the charts scroll up and down only.
            QVERIFY2(content->width() <= size.width(), qPrintable(at));
            for (ChartWidget* chart : shown->charts()) {
                QVERIFY2(!chart->isEmpty(), qPrintable(chart->objectName()));
                QVERIFY2(chart->geometry().right() < content->width(),
                         qPrintable(at + " " + chart->objectName()));
            }
            const std::vector<ShownText> texts = textsOf(shown);
            // Makes sure the texts were really gathered, since the loops below would pass on an
            // empty list.
            QVERIFY(texts.size() > 60);
            for (const ShownText& text : texts) {
                QVERIFY2(
                    text.fits,
                    qPrintable(QString("%1: '%2' in %3 is cut").arg(at, text.text, text.where)));
            }
            // Boxes of letters are whole pixels rounded outward: one pixel of
            // touching is not an overlap.
            for (size_t i = 0; i < texts.size(); ++i) {
                // Starts after `i`, so each pair is compared once and no text with itself.
                for (size_t j = i + 1; j < texts.size(); ++j) {
                    const QRect a = texts[i].box.adjusted(1, 1, -1, -1);
                    QVERIFY2(!a.intersects(texts[j].box.adjusted(1, 1, -1, -1)),
                             qPrintable(QString("%1: '%2' in %3 overlaps '%4' in %5")
                                            .arg(at, texts[i].text, texts[i].where, texts[j].text,
                                                 texts[j].where)));
                }
            }
            // The numbers in one row where there is room, in two at 640.
            std::set<int> rows;
            // Each value's parent widget stands at the height of its row, so the number of
            // different heights is the number of rows. The pattern picks the labels whose object
            // names begin with "statistics".
            for (QLabel* value :
                 shown->numbers->findChildren<QLabel*>(QRegularExpression("^statistics"))) {
                rows.insert(value->parentWidget()->y());
            }
            // Two rows at 640 and at 980, one at 1600.
            QCOMPARE(int(rows.size()), size.width() == 640 ? 2 : size.width() > 1500 ? 1 : 2);
        }
    }

    void memoryModelKeepsOnlyWhatIsKept() {
        // Twelve questions recalled every time, a few days to weeks apart:
        // better recall than the default parameters expect.
        const fs::path learnt = fs::path(root.path().toStdString()) / "learnt";
        std::string questions;
        // The text of the log to be written; within this slot it hides the field `log`, which is a
        // path.
        std::string log = "# vantle reviews 1\n";
        const int32_t today = dayOf(nowMs());
        const char* names[] = {"L1", "L2", "L3", "L4",  "L5",  "L6",
                               "L7", "L8", "L9", "L10", "L11", "L12"};
        for (const char* name : names) {
            questions += questionText(name);
            // Five reviews with 10, 20, 30 and 25 days between them. The first of each question
            // has none before it and is not scored, which leaves 4 * 12 = 48.
            for (int32_t daysAgo : {90, 80, 60, 30, 5}) {
                log += record(timeOn(today - daysAgo), name, 3, 2000);
            }
        }
        writeFile(learnt / "l.krel", questions);
        writeFile(learnt / ".vantle/reviews/0123456789abcdef.tsv", log);
        openStatistics(QString::fromStdString(learnt.native()));
        StatisticsWindow* shown = statisticsWindow();
        ModelPanel* panel = shown->model;
        // The last review is five days old, so nothing counts for today.
        QVERIFY(waitForFigures([&] { return todayText() == "0 reviews in 0 s"; }));
        QCOMPARE(panel->inForce->text(), QString("Default parameters"));
        QVERIFY2(panel->fit->text().endsWith("over 48 scored reviews"),
                 qPrintable(panel->fit->text()));
        QVERIFY(!panel->calibration->isEmpty());

        // Discarded: nothing written.
        QSignalSpy fitted(panel, &ModelPanel::fitShown);
        QTest::mouseClick(panel->optimize, Qt::LeftButton);
        QVERIFY(fitted.wait(60000));
        // On failure the panel's own text is printed, which tells whether the fit was refused or
        // came out worse.
        QVERIFY2(panel->keep->isVisible() && panel->keep->isEnabled(),
                 qPrintable(panel->resultText->text()));
        QVERIFY(panel->resultText->text().startsWith("In force: log loss "));
        QTest::mouseClick(panel->discard, Qt::LeftButton);
        QVERIFY(panel->result->isHidden());
        // A write that should not happen gives no signal, so it gets a moment to show up.
        QTest::qWait(100);
        QVERIFY(parameterLines(learnt).empty());

        // Kept: one record with the figures, in force at once.
        QTest::mouseClick(panel->optimize, Qt::LeftButton);
        // wait() returns on the next signal only, so the first fit's does not count here.
        QVERIFY(fitted.wait(60000));
        // Set up before the click on Keep, to catch the reading that follows the new record.
        QSignalSpy read(shown, &StatisticsWindow::statisticsShown);
        QTest::mouseClick(panel->keep, Qt::LeftButton);
        QVERIFY(read.wait(10000));
        std::vector<std::string> lines = parameterLines(learnt);
        QCOMPARE(lines.size(), size_t(1));
        // The record carries the desired retention still in force, 0.90, along with the 48 reviews
        // it was fitted on.
        QVERIFY2(lines[0].find("\t0.90\t") != std::string::npos &&
                     lines[0].find("\t48\t") != std::string::npos,
                 lines[0].c_str());
        QTRY_COMPARE(panel->inForce->text(), QString("Fitted on %1 from 48 reviews")
                                                 .arg(QDate::currentDate().toString("dd.MM.yyyy")));

        // A new desired retention, asked first.
        QDoubleSpinBox* spin = panel->retention;
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, "0.85");
        answerNextMessage(QMessageBox::Yes);
        QTest::keyClick(spin, Qt::Key_Return);
        // Waits for the line in the file, as the writing may end after the key press returns. It
        // joins the fit's record and does not replace it.
        QTRY_COMPARE(parameterLines(learnt).size(), size_t(2));
        lines = parameterLines(learnt);
        // A record for the retention alone: it ends in a count of 0 and two dashes, as no fit
        // stands behind it.
        QVERIFY2(lines[1].find("\t0.85\t") != std::string::npos && lines[1].ends_with("\t0\t-\t-"),
                 lines[1].c_str());
        // The retention chart follows only when the window has taken up the new record.
        QTRY_COMPARE(shown->retention->desired(), 0.85);
    }

    // Works on the window as the slot before left it, since only the sizes matter here.
    void narrowWindowShowsFewerWeeks() {
        StatisticsWindow* shown = statisticsWindow();
        shown->resize(1000, 760);
        // Waits for the calendar's width and not the window's, because the layout passes the new
        // size on afterwards.
        QVERIFY(QTest::qWaitFor([&] { return shown->calendar->width() > 900; }));
        QCOMPARE(shown->calendar->weeksShown(), 53);
        // Kept for comparison, since the bars' plot has to shrink with the window.
        const int wideBars = shown->reviews->plotArea().width();
        shown->resize(560, 760);
        // If the window will not get that narrow, the message gives its smallest width, the likely
        // cause.
        QVERIFY2(QTest::qWaitFor([&] { return shown->calendar->width() < 560; }),
                 qPrintable(QString("%1 wide at least").arg(shown->minimumSizeHint().width())));
        // Short of room, the calendar drops weeks and stays inside its own width, while the
        // reviews chart keeps to its width with a narrower plot.
        QVERIFY(shown->calendar->weeksShown() < 53);
        QVERIFY(shown->calendar->plotArea().right() < shown->calendar->width());
        QVERIFY(shown->reviews->plotArea().width() < wideBars);
        QVERIFY(shown->reviews->plotArea().right() < shown->reviews->width());
    }
};

QTEST_MAIN(StatisticsWindowTest)
#include "statisticsWindow_test.moc"
