#pragma once

// Practice across files: every question file below a folder, read and
// transpiled off the GUI thread into one session that owns their questions.
// The training window's own header: the rest of the program sees trainWindow.h.

#include <QLabel>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue.h"
#include "parser.h"

// What the window says about a folder session.
inline constexpr char readingFilesText[] = "Reading {} of {} files";
inline constexpr char skippedOneFileText[] = "Skipped 1 file with errors: {}";
inline constexpr char skippedFilesText[] = "Skipped {} files with errors: {}";
inline constexpr char noQuestionFilesText[] = "There are no question files in this folder.";
inline constexpr char noFolderQuestionsText[] =
    "There are no questions to practise in this folder.";
inline constexpr char folderUnreadableText[] = "The folder could not be read.";

// What one question file gave.
struct FileOutcome {
    std::string path;
    std::string name;                                 // relative to the folder
    std::vector<std::unique_ptr<Question>> questions; // until gathered into the session
    std::string error;                                // empty for a good file
    int32_t row = 0;
    int32_t column = 0;
    bool unreadable = false;
};

// The line naming every broken or unreadable file in `files`, in their order;
// empty when there is none.
std::string skippedFilesLine(const std::vector<FileOutcome>& files);

// One reading of a folder. read() runs on a worker thread; until it returns the
// GUI thread touches only cancel() and the two counts.
class FolderSession {
  public:
    explicit FolderSession(std::string folder) : folder(std::move(folder)) {}
    // A session of the due questions of `dueFolder` (relative to the
    // memorybase, "" for all of it): `memorybase` is read whole, as the order
    // and the day's limit of new questions are the whole memorybase's.
    FolderSession(std::string memorybase, std::string dueFolder, int64_t nowMs)
        : dueFolder(std::move(dueFolder)), dueNowMs(nowMs), folder(std::move(memorybase)) {}
    ~FolderSession();
    FolderSession(const FolderSession&) = delete;
    FolderSession& operator=(const FolderSession&) = delete;

    // Lists every *.krel below the folder as vantle-check does, reads and
    // transpiles them on the thread pool, and gathers the good files' questions
    // in byte order of their relative paths; a file that is not a regular file
    // of at most 64 MiB, or a folder that cannot be listed, is unreadable.
    // After cancel() it skips what is left.
    void read();
    void cancel() { cancelled.store(true, std::memory_order_relaxed); }
    // -1 while the folder is being listed.
    int filesFound() const { return found.load(std::memory_order_relaxed); }
    int filesRead() const { return done.load(std::memory_order_relaxed); }

    // What read() gave: valid once it returned.
    bool listed = false;
    std::vector<Question*> questions;  // owned
    std::vector<Question*> toPractise; // what to practise, in order: `questions`, or the due ones
    std::string skippedLine;
    std::string nothingDue; // a due session with nothing to practise: what to say

    // Whether the session practises what is due.
    bool due() const { return dueFolder.has_value(); }
    // The file a question of the session comes from; empty for none.
    const std::string& fileOf(const Question* question) const;

  private:
    std::string relativeName(const std::string& path) const;
    void check(FileOutcome& file);
    void planDueQuestions();

    const std::optional<std::string> dueFolder;
    const int64_t dueNowMs = 0;
    std::vector<std::string> filePaths;                         // of the good files
    std::unordered_map<const Question*, uint32_t> questionFile; // into filePaths

    const std::string folder;
    std::vector<FileOutcome> files;
    std::vector<CatalogueFile> catalogued; // a due session's good files, as the history sees them
    std::vector<size_t> cataloguedFrom;    // where each one's questions begin in `questions`
    std::atomic<bool> cancelled{false};
    std::atomic<int> found{-1};
    std::atomic<int> done{0};
};

// folderSession.cpp: the session in the training window.
extern QLabel* skippedFilesLabel; // object name "practiceSkipped"
extern QLabel* readingFilesLabel; // object name "practiceReading"
extern QLabel* nothingDueLabel;   // object name "practiceNothingDue"
// How long a reading runs before the window counts the files read, in ms.
extern int readingIndicatorDelay;

void makeFolderSessionElements();
// Called by setQuestions once the new questions are on screen: ends a reading
// still under way and frees the folder session unless the window practises
// some of its questions.
void endUnusedFolderSession();
// The file of a question of the folder session practised; empty for none.
const std::string& folderSessionFileOf(const Question* question);
