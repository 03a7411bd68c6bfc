#include <QDir>
#include <QFile>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <fmt/core.h>
#include <memory>

#include "folderSession.h"
#include "trainInternal.h"

QLabel* skippedFilesLabel = nullptr;
QLabel* readingFilesLabel = nullptr;
QLabel* nothingDueLabel = nullptr;
int readingIndicatorDelay = 500;

// The session on screen, and the one being read; never both. The reading one
// is shared with its worker, which may outlive it when it is cancelled.
static std::shared_ptr<FolderSession> practised;
static std::shared_ptr<FolderSession> reading;
static QFutureWatcher<void>* readingWatcher = nullptr;
// Every worker that may still run, so that the end of the program can wait.
static std::vector<QFuture<void>> workers;
static QTimer* readingTimer = nullptr;
// Set while a finished reading hands its questions to setQuestions.
static bool installingSession = false;
static constexpr int readingTickInterval = 100;
static constexpr int listingTickInterval = 10;

static void onReadingTick() {
    // While the folder is being listed the count is not known yet: the count
    // shows as soon as it is.
    if (reading == nullptr || reading->filesFound() < 0) {
        readingTimer->setInterval(listingTickInterval);
        return;
    }
    readingTimer->setInterval(readingTickInterval);
    readingFilesLabel->setText(QString::fromStdString(
        fmt::format(readingFilesText, reading->filesRead(), reading->filesFound())));
    readingFilesLabel->show();
}

void makeFolderSessionElements() {
    // Above the question, scrolling with it: wrapped, however many files it
    // names, it never widens the window nor pushes the buttons out of sight.
    skippedFilesLabel = new QLabel();
    skippedFilesLabel->setObjectName("practiceSkipped");
    skippedFilesLabel->setTextFormat(Qt::PlainText);
    skippedFilesLabel->setWordWrap(true);
    skippedFilesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    skippedFilesLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    vQuestionContent->insertWidget(0, skippedFilesLabel);
    skippedFilesLabel->setStyleSheet("QLabel {color: #a00000;}");
    skippedFilesLabel->hide();

    readingFilesLabel = new QLabel();
    readingFilesLabel->setObjectName("practiceReading");
    readingFilesLabel->setTextFormat(Qt::PlainText);
    readingFilesLabel->setAlignment(Qt::AlignCenter);
    vTrainWidget->insertWidget(0, readingFilesLabel);
    readingFilesLabel->setStyleSheet("QLabel {font-size: 20px;}");
    readingFilesLabel->hide();

    nothingDueLabel = new QLabel();
    nothingDueLabel->setObjectName("practiceNothingDue");
    nothingDueLabel->setTextFormat(Qt::PlainText);
    nothingDueLabel->setWordWrap(true);
    nothingDueLabel->setAlignment(Qt::AlignCenter);
    vTrainWidget->insertWidget(2, nothingDueLabel);
    nothingDueLabel->setStyleSheet("QLabel {font-size: 20px;}");
    nothingDueLabel->hide();

    readingTimer = new QTimer(trainWindow);
    QObject::connect(readingTimer, &QTimer::timeout, onReadingTick);
}

static void stopReading() {
    readingTimer->stop();
    readingFilesLabel->hide();
    delete readingWatcher;
    readingWatcher = nullptr;
    reading.reset();
}

static void cancelReading() {
    if (reading != nullptr) {
        reading->cancel();
        stopReading();
    }
}

// Freeing 100,000 questions would hold the GUI thread for some 15 ms.
static void freeOffThread(std::shared_ptr<FolderSession> session) {
    workers.push_back(
        QtConcurrent::run([session = std::move(session)]() mutable { session.reset(); }));
}

static bool practisesSomeOf(const FolderSession& session) {
    return !trainQuestions.empty() && std::find(session.questions.begin(), session.questions.end(),
                                                trainQuestions.front()) != session.questions.end();
}

// A re-drill of some of the session's questions keeps the session: it still
// shows them.
void endUnusedFolderSession() {
    if (installingSession) {
        return;
    }
    cancelReading();
    if (practised != nullptr && !practisesSomeOf(*practised)) {
        freeOffThread(std::move(practised));
        skippedFilesLabel->hide();
    }
}

static const char* emptySessionText(const FolderSession& session) {
    if (!session.listed) {
        return folderUnreadableText;
    }
    return session.filesFound() == 0 ? noQuestionFilesText : noFolderQuestionsText;
}

static void onFolderRead() {
    readingWatcher->deleteLater();
    readingWatcher = nullptr;
    practised = std::move(reading);
    stopReading();

    installingSession = true;
    installQuestions(practised->toPractise, {}, practised->due() ? ComeBack::Missed : ComeBack::No);
    installingSession = false;
    if (!practised->skippedLine.empty()) {
        const QString line = QString::fromStdString(practised->skippedLine);
        skippedFilesLabel->setText(line);
        skippedFilesLabel->setToolTip(line);
        skippedFilesLabel->show();
    }
    if (!practised->nothingDue.empty()) {
        nothingDueLabel->setText(QString::fromStdString(practised->nothingDue));
        nothingDueLabel->show();
        // Nothing is due: not the line of a window with no questions.
        lQuestionText->hide();
    } else if (practised->toPractise.empty()) {
        lQuestionText->setText(emptySessionText(*practised));
        lQuestionText->show();
    }
}

static void startReading(std::shared_ptr<FolderSession> session, const QString& name) {
    builtTrainWindow();
    setPracticeName(name);
    trainWindow->show();
    trainWindow->resize(600, 300);
    trainWindow->raise();
    trainWindow->activateWindow();
    // Lets go of what the window practised and of a reading under way; until
    // the new session is read the question area stays empty.
    setQuestions({});
    lQuestionText->hide();

    std::erase_if(workers, [](const QFuture<void>& future) { return future.isFinished(); });
    reading = std::move(session);
    readingWatcher = new QFutureWatcher<void>();
    QObject::connect(readingWatcher, &QFutureWatcher<void>::finished, onFolderRead);
    workers.push_back(QtConcurrent::run([session = reading] { session->read(); }));
    readingWatcher->setFuture(workers.back());
    readingTimer->start(readingIndicatorDelay);
}

void practiseFolder(const QString& folder) {
    startReading(std::make_shared<FolderSession>(QFile::encodeName(folder).toStdString()),
                 QDir(folder).dirName());
}

void practiseDue(const QString& memorybase, const QString& folder) {
    startReading(std::make_shared<FolderSession>(QFile::encodeName(memorybase).toStdString(),
                                                 QFile::encodeName(folder).toStdString(),
                                                 practiceClock()),
                 QDir(folder.isEmpty() ? memorybase : folder).dirName());
}

const std::string& folderSessionFileOf(const Question* question) {
    static const std::string none;
    return practised == nullptr ? none : practised->fileOf(question);
}

bool practisesFolderSession() {
    return practised != nullptr || reading != nullptr;
}

void endFolderSession() {
    cancelReading();
    if (practised != nullptr) {
        setQuestions({});
    }
    for (QFuture<void>& future : workers) {
        future.waitForFinished();
    }
    workers.clear();
}
