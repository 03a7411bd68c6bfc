#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "carry.h"
#include "readFile.h"

// What this machine last saw of each question file of a memorybase, kept
// outside it, so that an edit made while the program was not looking (another
// editor, git, a script) can still be compared with what was there before.
// One file per memorybase in $XDG_STATE_HOME/vantle/ (~/.local/state/vantle/
// when that is unset or not absolute).

struct SeenFile {
    std::string path;         // relative to the memorybase, `/` between folders
    FileIdentity identity;    // of the content last seen on disk
    uint64_t contentHash = 0; // XXH3-64 of its bytes

    // The questions of the last content that read, in file order: while the
    // file does not read they stay those of its last readable text.
    std::vector<QuestionPrint> prints() const;
    void setPrints(const std::vector<QuestionPrint>& prints);
    size_t questionCount() const { return questions.size(); }

    // The same packed: one string for all canonical bytes, so that a store of
    // 100,000 questions loads without 100,000 allocations.
    struct Packed {
        uint64_t key;
        uint32_t textEnd;
        uint32_t size; // of its canonical bytes, which follow the previous one's
        bool operator==(const Packed&) const = default;
    };
    std::vector<Packed> questions;
    std::string canonical;

    bool operator==(const SeenFile&) const = default;
};

class SeenFiles {
  public:
    SeenFiles() = default;
    explicit SeenFiles(std::string memorybase) : base(std::move(memorybase)) {}

    // The memorybase's absolute path, as the store names it.
    const std::string& memorybase() const { return base; }

    // What was seen of `relative`, or null for a file never seen.
    const SeenFile* find(std::string_view relative) const;
    // Puts what was seen of `file.path`, replacing what was.
    void put(SeenFile file);
    // Puts a file not known yet, cheapest in byte order of the paths; false
    // when it is known.
    bool append(SeenFile file);
    // Forgets a file that is gone; true when it was known.
    bool erase(std::string_view relative);

    // In byte order of their paths.
    const std::map<std::string, SeenFile, std::less<>>& files() const { return seen; }
    size_t size() const { return seen.size(); }

  private:
    std::string base;
    std::map<std::string, SeenFile, std::less<>> seen;
};

// XXH3-64 of a file's bytes, as SeenFile::contentHash keeps it.
uint64_t contentHashOf(std::string_view bytes);

// The memorybase's path as the store names it: absolute, without `.`, `..` or
// links in it where they can be resolved.
std::string seenFilesBase(const std::string& memorybase);
// The folder the stores live in, or empty when there is no absolute home to
// put it in.
std::string seenFilesFolder();
// The store of `memorybase` in that folder: named by a hash of its path.
std::string seenFilesPath(const std::string& memorybase);

// What was kept for `memorybase`. A store that is missing, cut short,
// corrupt, a link, unreadable, of another memorybase or another version gives
// an empty one ("never seen") and sets `warning` to one line saying why.
SeenFiles loadSeenFiles(const std::string& memorybase, std::string* warning);
// Reads a store's bytes; `memorybase` must be the one stored inside.
bool parseSeenFiles(std::string_view bytes, const std::string& memorybase, SeenFiles& out,
                    std::string* why);
// The bytes of a store.
std::string serializeSeenFiles(const SeenFiles& files);
// Writes the store in place of the last one, atomically: a new file created
// beside it (never through a link), synced, then renamed over it.
bool saveSeenFiles(const SeenFiles& files, std::string* error);
