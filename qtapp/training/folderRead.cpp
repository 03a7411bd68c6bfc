/*
 * Reads a folder into one session on a worker thread and decides what is to be practised. read()
 * lists the files, runs check() on them in parallel, then gathers the questions alone, in list
 * order. A due session also catalogues its good files and lets planDueQuestions choose from them
 * by the logged history. The parallel part shares only the loading budget and the atomics: the
 * cancel flag and the count of files done.
 */
#include <QtConcurrent>
#include <filesystem>
#include <fmt/core.h>
#include <optional>

#include "due.h"
#include "findFiles.h"
#include "folderSession.h"
#include "loadBudget.h"
#include "loadFile.h"
#include "logs.h"
#include "replay.h"

// With a.krel failing at row 3, column 7 and b.krel unreadable, the names become "a.krel (3:7),
// b.krel (unreadable)" and the count 2.
std::string skippedFilesLine(const std::vector<FileOutcome>& files) {
    std::string names;
    int count = 0;
    for (const FileOutcome& file : files) {
        if (file.error.empty() && !file.unreadable) {
            continue;
        }
        if (count++ > 0) {
            names += ", ";
        }
        if (file.unreadable) {
            fmt::format_to(std::back_inserter(names), "{} (unreadable)", file.name);
        } else {
            fmt::format_to(std::back_inserter(names), "{} ({}:{})", file.name, file.row,
                           file.column);
        }
    }
    if (count == 0) {
        return {};
    }
    return count == 1 ? fmt::format(skippedOneFileText, names)
                      : fmt::format(skippedFilesText, count, names);
}

FolderSession::~FolderSession() {
    // `questions` holds raw pointers, so they are freed here; those still in `files` after a
    // cancel belong to unique_ptrs and go with it.
    ParseInfo owned{std::move(questions), 0};
    deleteQuestions(owned);
}

// The found path below the folder, or the last element of one that is the
// folder itself (a file given in place of a folder).
std::string FolderSession::relativeName(const std::string& path) const {
    // Counts the slash after the folder: for "/a/b" the prefix is 5, so "/a/b/c/x.krel" gives
    // "c/x.krel".
    const size_t prefix = folder.size() + (folder.ends_with('/') ? 0 : 1);
    if (path.size() > prefix && path.starts_with(folder)) {
        return path.substr(prefix);
    }
    return std::filesystem::path(path).filename().native();
}

namespace {

// Shared by every session, as one still finishing after a cancel takes memory too.
LoadBudget& readingBudget() {
    static LoadBudget budget;
    return budget;
}

} // namespace

// Runs on several pool threads at once, each with its own FileOutcome. The share is held until the
// function returns, so it covers the whole load.
void FolderSession::check(FileOutcome& file) {
    std::optional<LoadBudget::Share> share;
    if (!file.unreadable && !cancelled.load(std::memory_order_relaxed)) {
        share.emplace(readingBudget(), checkCost(file.path));
    }
    // The wait for a share may have outlasted the session's use.
    if (share && !cancelled.load(std::memory_order_relaxed)) {
        LoadedFile loaded = loadQuestionFile(file.path, LoadOutput::Silent, HeaderTime::Skip);
        file.unreadable = loaded.isUnreadable();
        file.questions = std::move(loaded.questions);
        file.error = std::move(loaded.error);
        file.row = loaded.row;
        file.column = loaded.column;
    }
    // Skipped files count too, so the number read still reaches the number found.
    done.fetch_add(1, std::memory_order_relaxed);
}

void FolderSession::read() {
    std::vector<FoundPath> found = findQuestionFiles(folder);
    // Only the folder itself is named when it cannot be listed at all.
    listed = !folder.empty() &&
             !(found.size() == 1 && found[0].path == folder && !found[0].unreadable.empty());
    if (!listed || cancelled.load(std::memory_order_relaxed)) {
        // Leaves an empty list, so filesFound() goes from -1 to 0 rather than staying at "still
        // listing".
        found.clear();
    }
    files.reserve(found.size());
    for (FoundPath& entry : found) {
        files.push_back({std::move(entry.path), {}, {}, {}, 0, 0, !entry.unreadable.empty()});
        files.back().name = relativeName(files.back().path);
    }
    this->found.store(static_cast<int>(files.size()), std::memory_order_relaxed);

    // Returns only when every check() is done, so the code below has `files` to itself.
    QtConcurrent::blockingMap(files, [this](FileOutcome& file) { check(file); });
    if (cancelled.load(std::memory_order_relaxed)) {
        return;
    }
    // Built before the loop below, which moves out of `files`, and before they are cleared.
    skippedLine = skippedFilesLine(files);
    for (FileOutcome& file : files) {
        const bool good = file.error.empty() && !file.unreadable;
        if (good) {
            if (dueFolder.has_value()) {
                catalogued.push_back(catalogueFile(file.name, file.questions));
                // Taken before this file's questions are appended: after a first file with 3
                // questions, the second one's begin at 3.
                cataloguedFrom.push_back(questions.size());
            }
            filePaths.push_back(std::move(file.path));
        }
        for (std::unique_ptr<Question>& question : file.questions) {
            if (good) {
                questionFile.emplace(question.get(), uint32_t(filePaths.size() - 1));
            }
            // Ownership passes to the session, whose destructor frees the question.
            questions.push_back(question.release());
        }
    }
    files.clear();
    if (dueFolder.has_value()) {
        planDueQuestions();
    } else {
        // Copies the pointers only; `questions` remains the owner.
        toPractise = questions;
    }
}

const std::string& FolderSession::fileOf(const Question* question) const {
    // A static, so that the reference returned for an unknown question stays valid.
    static const std::string none;
    const auto found = questionFile.find(question);
    return found == questionFile.end() ? none : filePaths[found->second];
}

// The due questions first, then the new ones, as planDue orders them over the
// questions just read.
void FolderSession::planDueQuestions() {
    Catalogue catalogue;
    catalogue.files = std::move(catalogued);
    // The replay and the plan use the same instant, fixed when the session was made.
    const History history = replay(readLogs(folder), dueNowMs);
    const DuePlan plan = planDue(catalogue, history, dueNowMs, *dueFolder);
    toPractise.reserve(plan.questions.size());
    for (const Placed& placed : plan.questions) {
        // Turns a place within a file into an index over all questions: position 2 in a file that
        // begins at 3 is questions[5].
        toPractise.push_back(questions[cataloguedFrom[placed.file] + placed.position]);
    }
    if (toPractise.empty()) {
        nothingDue = nothingDueText(plan);
    }
}
