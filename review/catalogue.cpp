/*
 * Reduces the question files below a folder to a key, a cooldown and a kind per question, or to
 * the reason a file was skipped. The folder is checked and searched first; worker threads then
 * claim files by index from a shared counter and fill the slot of the same index, so the results
 * need no lock. Once the threads have joined, the slots are emptied in search order, which keeps
 * the outcome independent of thread timing.
 */
#include "catalogue.h"

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "findFiles.h"
#include "key.h"
#include "loadFile.h"
#include "threads.h"

namespace {

// What one file gave: its questions or why it was skipped.
struct Slot {
    CatalogueFile file;
    SkippedFile skipped;
    bool isSkipped = false;
};

void load(const FoundPath& found, std::string relative, Slot& slot) {
    // Moves `relative` away, so load must return right after calling it; the catalogueFile call
    // below is reached only when nothing was skipped.
    auto skip = [&](std::string unreadable, std::string error, int32_t row, int32_t column) {
        slot.isSkipped = true;
        slot.skipped = {std::move(relative), std::move(unreadable), std::move(error), row, column};
    };
    if (!found.unreadable.empty()) {
        return skip(found.unreadable, {}, -1, -1);
    }
    LoadedFile loaded = loadQuestionFile(found.path, LoadOutput::Silent, HeaderTime::Skip);
    if (!loaded.isGood()) {
        return skip(std::move(loaded.unreadable), std::move(loaded.error), loaded.row,
                    loaded.column);
    }
    slot.file = catalogueFile(std::move(relative), loaded.questions);
}

} // namespace

namespace {

template <typename Questions>
CatalogueFile catalogueOf(std::string path, const Questions& questions) {
    CatalogueFile file{std::move(path), {}};
    file.questions.reserve(questions.size());
    std::string scratch;
    for (const auto& question : questions) {
        file.questions.push_back(
            {questionKey(*question, scratch), question->Cooldown, kindOf(*question)});
    }
    return file;
}

} // namespace

CatalogueFile catalogueFile(std::string path, const std::vector<Question*>& questions) {
    return catalogueOf(std::move(path), questions);
}

CatalogueFile catalogueFile(std::string path,
                            const std::vector<std::unique_ptr<Question>>& questions) {
    return catalogueOf(std::move(path), questions);
}

Catalogue loadCatalogue(const std::string& memorybase, unsigned threads) {
    Catalogue catalogue;
    struct stat info;
    if (stat(memorybase.c_str(), &info) != 0) {
        catalogue.unreadable = std::generic_category().message(errno);
        return catalogue;
    }
    if (!S_ISDIR(info.st_mode)) {
        catalogue.unreadable = "not a folder";
        return catalogue;
    }
    const std::vector<FoundPath> work = findQuestionFiles(memorybase);
    // Found paths are the memorybase joined with the relative path.
    const size_t prefix = memorybase.ends_with('/') ? memorybase.size() : memorybase.size() + 1;
    // A lone unreadable entry naming the memorybase itself means the folder failed, not one file
    // in it.
    if (work.size() == 1 && !work[0].unreadable.empty() && work[0].path == memorybase) {
        catalogue.unreadable = work[0].unreadable;
        return catalogue;
    }
    std::vector<Slot> slots(work.size());
    std::atomic<size_t> next{0};
    auto loadUnclaimed = [&] {
        // Relaxed order is enough: the counter only hands out indices, and joining the threads
        // makes their slots visible. Each worker overshoots once, so 3 files and 2 workers leave
        // it at 5.
        for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < work.size();) {
            load(work[k], work[k].path.substr(std::min(prefix, work[k].path.size())), slots[k]);
        }
    };
    const unsigned count =
        unsigned(std::min<size_t>(threads != 0 ? threads : coreCount(), work.size()));
    {
        // The block's end destroys the pool, which joins every thread before the slots are read.
        std::vector<std::jthread> pool;
        // Counts from 1 because the calling thread is a worker too.
        for (unsigned t = 1; t < count; ++t) {
            pool.emplace_back(loadUnclaimed);
        }
        loadUnclaimed();
    }
    for (Slot& slot : slots) {
        if (slot.isSkipped) {
            catalogue.skipped.push_back(std::move(slot.skipped));
        } else {
            catalogue.files.push_back(std::move(slot.file));
        }
    }
    return catalogue;
}
