#pragma once

// Replacing a file with new bytes so that a crash, a power cut or a full disk
// leaves either the old file or the new one, whole: the bytes go to a new file
// beside it, which is synced and renamed over the name, and the folder is
// synced after. Shared by every window that saves a file.

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

// What the file system holds at a name.
struct FileFacts {
    bool exists = false; // false: nothing at the name, or `error` says why not known
    int error = 0;       // the errno of looking, when it was not just "missing"
    mode_t type = 0;     // the S_IFMT bits
    mode_t mode = 0;     // the permission bits, setuid, setgid and sticky included
    uid_t owner = 0;
    gid_t group = 0;
    uint64_t device = 0;
    uint64_t inode = 0;

    bool isRegular() const;
    bool isLink() const;
    // The same file: the same device and inode, both existing.
    bool sameFile(const FileFacts& other) const;
};

// What is at `path` itself; a link at its end is not followed.
FileFacts factsAt(const std::string& path);
// What `path` leads to, links followed.
FileFacts factsThrough(const std::string& path);

// A file remembered as the one loaded or saved, kept open (without access to
// its bytes) so that its inode cannot pass to a file made after it is deleted:
// the same device and inode then means the same file.
class HeldFile {
  public:
    HeldFile() = default;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    ~HeldFile();

    // Holds what is at `path` now (a link there is held as the link); false,
    // holding nothing, when nothing is there.
    bool hold(const std::string& path);
    // Holds the file open as `fd`, taking the descriptor over.
    void adopt(int fd);
    void release();
    // Empty (exists false) while nothing is held.
    const FileFacts& facts() const { return held; }

  private:
    int fd = -1;
    FileFacts held;
};

// Why a file may not be replaced by a save; none for a regular file its owner
// may write, for a link (the save replaces the link, never what it leads to)
// or for a name that holds nothing (the save creates it). A FIFO or a device
// is never replaced: the system's node would become a file.
enum class Refusal { None, Directory, NotRegular, ReadOnly };
Refusal refusalOf(const FileFacts& at);

// The reason a refusal gives, for messages: the system's own where it has
// one ("Is a directory"), else "not a regular file" or "read-only".
constexpr char readOnlyReason[] = "read-only";
std::string refusalReason(Refusal refusal);

// The file a save writes in the place of `path`, with the process's id so
// that two running copies never share one.
std::string temporaryPathFor(const std::string& path);

// Removes the temporary files beside `path` that a save killed mid-write left,
// those whose process has gone. A process that runs keeps its file.
void removeStaleTemporaries(const std::string& path);

struct SaveOutcome {
    int error = 0;         // the errno of the step that failed; 0 when all went well
    bool replaced = false; // the new bytes are at `path` (a failed folder sync leaves them there)
    HeldFile written;      // the file renamed to `path`, when replaced
};

// Writes `bytes` to `temporary` (a new file: a link or anything else already
// there is removed, never followed), gives it the mode of `keep` and, where
// the process may, its owner and group, syncs it, renames it over `path` and
// syncs the folder. A `keep` that does not exist leaves the default mode
// (0666 less the umask) and the process's owner. `path` is never opened: the
// rename replaces the name itself, a link there included. The caller checks
// refusalOf first. On failure before the rename `path` is as it was and the
// temporary file is gone.
SaveOutcome replaceFile(const std::string& path, const std::string& temporary,
                        std::string_view bytes, const FileFacts& keep);
