/*
 * Keeps what was last seen of a memorybase's question files in one checksummed binary store and
 * reads it back. Saving goes from SeenFiles through serializeSeenFiles into a temporary file that
 * is then renamed into place. Loading reads the store whole and hands it to parseSeenFiles, which
 * gives either the complete contents or a reason for refusing. Writer and Reader share one byte
 * layout, so the calls on both sides must stay in the same order. A store is named by a hash of
 * the memorybase's path and holds the path itself too, which parsing compares.
 */
#include "seenFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include "key.h"

namespace {

constexpr std::string_view magic = "vantle seen files\n";
// Raise this whenever the order or width of a field changes. An older store still has a matching
// checksum, so only this number keeps its bytes from being read under the new layout.
constexpr uint32_t formatVersion = 1;
// Far above any real memorybase (100,000 questions take some 15 MB), low
// enough that a stray huge file is refused before it is read.
constexpr int64_t largestStore = int64_t(1) << 30;

// A descriptor closed with its scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    // Two copies would close the same number twice, the second time perhaps a descriptor opened
    // since.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Call it before anything else can overwrite errno.
std::string systemError() {
    return std::strerror(errno);
}

// Appends to a string that the caller owns and that must outlive the writer.
class Writer {
  public:
    explicit Writer(std::string& out) : out(out) {}
    void u32(uint32_t value) { little(value, 4); }
    void u64(uint64_t value) { little(value, 8); }
    void bytes(std::string_view text) {
        // The length goes first, so "abc" takes seven bytes: 3 0 0 0 and then the letters.
        u32(uint32_t(text.size()));
        out += text;
    }

  private:
    // Lowest byte first by shifting, so the store is the same whatever the machine's byte order:
    // 0x0102 at width 4 becomes 02 01 00 00.
    void little(uint64_t value, int width) {
        for (int n = 0; n < width; ++n) {
            out += char(value >> (8 * n) & 0xff);
        }
    }
    std::string& out;
};

// Reads what Writer wrote; any read past the end makes it fail for good.
class Reader {
  public:
    explicit Reader(std::string_view in) : in(in) {}
    bool ok() const { return good; }
    bool atEnd() const { return at == in.size(); }
    size_t left() const { return in.size() - at; }
    uint32_t u32() { return uint32_t(little(4)); }
    uint64_t u64() { return little(8); }
    // The view points into the input and is valid only as long as those bytes are. The length is
    // checked against what is left before it is used, so a damaged one fails instead of reaching
    // past the end.
    std::string_view bytes() {
        const uint32_t size = u32();
        if (!good || size > left()) {
            good = false;
            return {};
        }
        const std::string_view text = in.substr(at, size);
        at += size;
        return text;
    }

  private:
    // After a failure this keeps returning 0 without moving, so a caller can read several fields
    // in a row and ask ok() once.
    uint64_t little(int width) {
        if (!good || left() < size_t(width)) {
            good = false;
            return 0;
        }
        uint64_t value = 0;
        for (int n = 0; n < width; ++n) {
            // Through uint8_t first: where char is signed, a byte such as 0xff would otherwise
            // widen to a negative number and set all the higher bits.
            value |= uint64_t(uint8_t(in[at + size_t(n)])) << (8 * n);
        }
        at += size_t(width);
        return value;
    }
    std::string_view in;
    // Never beyond in.size(), as it moves only after a length check; left() relies on that, or its
    // subtraction would wrap around.
    size_t at = 0;
    bool good = true;
};

std::string hexOf(uint64_t value) {
    return keyText(value);
}

} // namespace

// Only sizes are stored, so each start is the sum of the sizes before it: sizes 3 and 5 start at 0
// and 3. The questions and their canonical bytes must therefore stay in the same order.
std::vector<QuestionPrint> SeenFile::prints() const {
    std::vector<QuestionPrint> out;
    out.reserve(questions.size());
    size_t at = 0;
    for (const Packed& question : questions) {
        out.push_back({question.key, canonical.substr(at, question.size), question.textEnd});
        at += question.size;
    }
    return out;
}

// Rebuilds both members together, since changing one alone would shift every later question onto
// the wrong bytes.
void SeenFile::setPrints(const std::vector<QuestionPrint>& prints) {
    questions.clear();
    canonical.clear();
    for (const QuestionPrint& print : prints) {
        questions.push_back({print.key, uint32_t(print.textEnd), uint32_t(print.canonical.size())});
        canonical += print.canonical;
    }
}

// The pointer goes into the map: put() on the same path changes what it shows, and erase() of that
// path leaves it dangling.
const SeenFile* SeenFiles::find(std::string_view relative) const {
    auto it = seen.find(relative);
    return it == seen.end() ? nullptr : &it->second;
}

void SeenFiles::put(SeenFile file) {
    auto it = seen.find(file.path);
    if (it != seen.end()) {
        it->second = std::move(file);
        return;
    }
    // The path is needed as the key and inside the value, so it is copied before the file is moved
    // from.
    std::string path = file.path;
    seen.emplace(std::move(path), std::move(file));
}

// Unlike put() it never replaces: a path already there gives false and its entry stays as it was.
// parseSeenFiles takes that as damage.
bool SeenFiles::append(SeenFile file) {
    // Written in order, so each goes at the end; any other order is taken too.
    if (!seen.empty() && !(seen.rbegin()->first < file.path)) {
        if (seen.contains(file.path)) {
            return false;
        }
        std::string path = file.path;
        seen.emplace(std::move(path), std::move(file));
        return true;
    }
    std::string path = file.path;
    // With the end as hint, a path greater than all others goes in without a search through the
    // tree.
    seen.emplace_hint(seen.end(), std::move(path), std::move(file));
    return true;
}

bool SeenFiles::erase(std::string_view relative) {
    auto it = seen.find(relative);
    if (it == seen.end()) {
        return false;
    }
    seen.erase(it);
    return true;
}

uint64_t contentHashOf(std::string_view bytes) {
    return XXH3_64bits(bytes.data(), bytes.size());
}

std::string seenFilesBase(const std::string& memorybase) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path path = fs::absolute(memorybase, error);
    if (error) {
        path = fs::path(memorybase);
    }
    // Resolves links in the part of the path that exists and only tidies the rest, so the
    // memorybase itself need not exist.
    fs::path resolved = fs::weakly_canonical(path, error);
    std::string text = (error ? path.lexically_normal() : resolved).string();
    // "/notes/" and "/notes" must give one text, or their hashes would name two stores. The size
    // check keeps the root "/" whole.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string seenFilesFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // An unset, empty or relative value falls through to HOME; a relative one would make the
    // store's place depend on the working directory.
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/vantle";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/state/vantle";
    }
    return {};
}

namespace {

// Two paths whose hashes are equal would share a name; the path stored inside is what tells them
// apart when the store is parsed.
std::string storeName(const std::string& base) {
    return hexOf(XXH3_64bits(base.data(), base.size())) + ".seen";
}

} // namespace

std::string seenFilesPath(const std::string& memorybase) {
    const std::string folder = seenFilesFolder();
    return folder.empty() ? std::string() : folder + "/" + storeName(seenFilesBase(memorybase));
}

// Layout: magic, version, memorybase, file count, the files with their questions, then the
// checksum of all that. The files come in the map's order, so equal contents give equal bytes and
// loading can append each at the end.
std::string serializeSeenFiles(const SeenFiles& files) {
    std::string out;
    Writer write(out);
    out += magic;
    write.u32(formatVersion);
    write.bytes(files.memorybase());
    write.u32(uint32_t(files.size()));
    for (const auto& [path, file] : files.files()) {
        write.bytes(path);
        write.u64(file.identity.device);
        write.u64(file.identity.inode);
        // Signed values go through uint64_t and are cast back when parsed, which keeps negative
        // ones intact.
        write.u64(uint64_t(file.identity.size));
        write.u64(uint64_t(file.identity.modifiedNs));
        write.u64(uint64_t(file.identity.changedNs));
        write.u64(file.contentHash);
        write.u32(uint32_t(file.questions.size()));
        size_t at = 0;
        for (const SeenFile::Packed& question : file.questions) {
            write.u64(question.key);
            write.u32(question.textEnd);
            write.bytes(std::string_view(file.canonical).substr(at, question.size));
            at += question.size;
        }
    }
    // The whole checked at once: a store cut short or damaged anywhere reads
    // as never seen rather than as a file of other questions.
    write.u64(XXH3_64bits(out.data(), out.size()));
    return out;
}

// Checks run from the outside in: magic, version, checksum, memorybase, then the entries. `out` is
// assigned only after the last of them, so a refusal leaves it untouched.
bool parseSeenFiles(std::string_view bytes, const std::string& memorybase, SeenFiles& out,
                    std::string* why) {
    auto refuse = [&](std::string reason) {
        if (why != nullptr) {
            *why = std::move(reason);
        }
        return false;
    };
    if (bytes.size() < magic.size() || bytes.substr(0, magic.size()) != magic) {
        // Bytes that are a beginning of the magic, even none at all, count as a store cut short;
        // anything else is a foreign file.
        return refuse(bytes.size() < magic.size() && magic.starts_with(bytes)
                          ? "it is cut short"
                          : "it is not a store of seen files");
    }
    Reader header(bytes.substr(magic.size()));
    const uint32_t version = header.u32();
    if (!header.ok()) {
        return refuse("it is cut short");
    }
    // Compared before the checksum, so that a store of another layout is named as such and not
    // called corrupt.
    if (version != formatVersion) {
        return refuse(fmt::format("it is of another version ({})", version));
    }
    // 4 bytes of version and 8 of checksum. Without this the subtraction below could wrap, or the
    // body end before the version does.
    if (bytes.size() < magic.size() + 4 + 8) {
        return refuse("it is cut short");
    }
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    Reader sum(bytes.substr(body.size()));
    if (sum.u64() != XXH3_64bits(body.data(), body.size())) {
        return refuse("it is cut short or corrupt");
    }
    Reader read(body.substr(magic.size() + 4));
    if (read.bytes() != memorybase) {
        // A failed read gives an empty text, which differs from the path as well; ok() tells
        // damage from a different memorybase.
        return read.ok() ? refuse("it is of another memorybase") : refuse("it is corrupt");
    }
    SeenFiles files(memorybase);
    const uint32_t count = read.u32();
    // The count reserves nothing and the loop stops at the first failed read, so a wrong count
    // cannot make it run on.
    for (uint32_t n = 0; n < count && read.ok(); ++n) {
        SeenFile file;
        file.path = std::string(read.bytes());
        file.identity.device = read.u64();
        file.identity.inode = read.u64();
        file.identity.size = int64_t(read.u64());
        file.identity.modifiedNs = int64_t(read.u64());
        file.identity.changedNs = int64_t(read.u64());
        file.contentHash = read.u64();
        // The 16 bytes checked next are key 8, textEnd 4 and text length 4. That bound comes
        // before the resize below, which would otherwise allocate whatever number a damaged count
        // holds.
        const uint32_t questions = read.u32();
        // Each question takes at least 16 bytes: a count beyond what is left is damage.
        if (!read.ok() || questions > read.left() / 16 || file.path.empty()) {
            return refuse("it is corrupt");
        }
        // A first walk over the questions sizes the one string they go to.
        Reader ahead = read;
        // `ahead` moves on alone; `read` still stands at the first question and reads them all
        // again below.
        size_t total = 0;
        for (uint32_t k = 0; k < questions && ahead.ok(); ++k) {
            ahead.u64();
            ahead.u32();
            total += ahead.bytes().size();
        }
        file.canonical.reserve(total);
        file.questions.resize(questions);
        for (SeenFile::Packed& question : file.questions) {
            question.key = read.u64();
            question.textEnd = read.u32();
            const std::string_view canonical = read.bytes();
            question.size = uint32_t(canonical.size());
            // textEnd is an offset into the canonical bytes, so it may equal their size but not
            // pass it.
            if (question.textEnd > canonical.size()) {
                return refuse("it is corrupt");
            }
            file.canonical += canonical;
        }
        if (!files.append(std::move(file))) {
            return refuse("it is corrupt");
        }
    }
    // Catches bytes left over after the last file, and a read that failed among the last file's
    // questions, where the zeros and empty texts returned can pass the checks above.
    if (!read.ok() || !read.atEnd()) {
        return refuse("it is corrupt");
    }
    out = std::move(files);
    return true;
}

// Every failure, a missing store included, goes through neverSeen, which returns an empty
// SeenFiles that still carries the resolved path, so it can be filled and saved under the same
// name.
SeenFiles loadSeenFiles(const std::string& memorybase, std::string* warning) {
    const std::string base = seenFilesBase(memorybase);
    const std::string folder = seenFilesFolder();
    auto neverSeen = [&](const std::string& reason) {
        if (warning != nullptr) {
            *warning = fmt::format("What this machine last saw of {} is not known: {}; its "
                                   "files count as never seen",
                                   base, reason);
        }
        return SeenFiles(base);
    };
    if (folder.empty()) {
        return neverSeen("there is no absolute XDG_STATE_HOME or HOME to keep it in");
    }
    const std::string path = folder + "/" + storeName(base);
    // O_NONBLOCK: a FIFO put in its place must not make the program wait.
    Descriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0) {
        if (errno == ENOENT) {
            return neverSeen(fmt::format("{} does not exist", path));
        }
        // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a link.
        if (errno == ELOOP) {
            return neverSeen(fmt::format("{} is a link", path));
        }
        return neverSeen(fmt::format("{} cannot be read: {}", path, systemError()));
    }
    struct stat info;
    // Asks the open descriptor, not the path, so the file checked is the one read even if the path
    // is replaced meanwhile.
    if (fstat(file.fd, &info) != 0) {
        return neverSeen(fmt::format("{} cannot be read: {}", path, systemError()));
    }
    if (!S_ISREG(info.st_mode)) {
        return neverSeen(fmt::format("{} is not a regular file", path));
    }
    if (info.st_size > largestStore) {
        return neverSeen(fmt::format("{} is too large", path));
    }
    std::string bytes(size_t(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(file.fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return neverSeen(fmt::format("{} cannot be read: {}", path, systemError()));
        }
        if (got == 0) {
            // The file became shorter after its size was taken; the resize below drops the unused
            // zeros and the parser judges the rest.
            break;
        }
        done += size_t(got);
    }
    bytes.resize(done);
    SeenFiles files(base);
    std::string why;
    if (!parseSeenFiles(bytes, base, files, &why)) {
        return neverSeen(fmt::format("{}: {}", path, why));
    }
    return files;
}

bool saveSeenFiles(const SeenFiles& files, std::string* error) {
    auto fail = [&](std::string reason) {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return false;
    };
    const std::string folder = seenFilesFolder();
    if (folder.empty()) {
        return fail("there is no absolute XDG_STATE_HOME or HOME to keep what was seen in");
    }
    std::error_code failed;
    // The error is not looked at here, because the open that follows fails and reports why if
    // there is no usable folder.
    const bool made = std::filesystem::create_directories(folder, failed);
    Descriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.fd < 0) {
        return fail(fmt::format("{} cannot be opened: {}", folder,
                                errno == ELOOP || errno == ENOTDIR ? "it is a link or not a folder"
                                                                   : systemError()));
    }
    // A folder that was there already keeps the permissions it has.
    if (made) {
        // Only this user's business: the questions' texts are kept here too.
        fchmod(directory.fd, 0700);
    }
    // Takes the path as the SeenFiles holds it. It should come from seenFilesBase, as
    // loadSeenFiles makes it, or the store gets a name that loading does not look for.
    const std::string name = storeName(files.memorybase());
    const std::string bytes = serializeSeenFiles(files);
    std::random_device random;
    const std::string temporary =
        fmt::format(".{}.{}.{:08x}.tmp", name, getpid(), uint32_t(random()));
    // O_EXCL refuses a name already taken, so two savers never write into one temporary file.
    // Going through the folder's descriptor keeps this file and the rename in the same folder.
    Descriptor out(openat(directory.fd, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) {
        return fail(fmt::format("{}/{} cannot be created: {}", folder, temporary, systemError()));
    }
    // Removes the temporary file and leaves the previous store in place. The reason is already
    // text by then, so unlinkat changing errno does not matter.
    auto abandon = [&](const std::string& reason) {
        unlinkat(directory.fd, temporary.c_str(), 0);
        return fail(fmt::format("{}/{} cannot be written: {}", folder, name, reason));
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(out.fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too, or the loop could go round forever.
        if (put <= 0) {
            return abandon(put < 0 ? systemError() : "nothing written");
        }
        done += size_t(put);
    }
    // Synced before the rename, or a crash could leave the store's name on a file whose contents
    // never reached the disk.
    if (fsync(out.fd) != 0) {
        return abandon(systemError());
    }
    // The rename replaces a link in its place rather than writing through it.
    if (renameat(directory.fd, temporary.c_str(), directory.fd, name.c_str()) != 0) {
        return abandon(systemError());
    }
    // The rename changes the folder, so the folder is synced as well for it to outlast a crash.
    fsync(directory.fd);
    return true;
}
