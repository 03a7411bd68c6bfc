/*
 * Checks how saving replaces a file: its mode and owner, links in the way, the order of syncs, and
 * what is left after a failure. This program's own fsync and rename stand in front of the C
 * library's, pass every call on, and note it in a shared list while recording is switched on. Each
 * test works in a temporary folder of its own, mostly through the fixture's `save`, which gathers
 * the temporary name and the facts of the old file before replacing it. Two tests fork, because a
 * changed user or a private mount must not reach the test process itself.
 */
#include "saveFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The file syncs and renames of this process, in order, while recording.
bool recording = false;
// Appended to only while `recording` is set, and never emptied by the hooks, so a test clears it
// before it starts recording.
std::vector<std::string> events;

std::string pathOf(int fd) {
    char link[PATH_MAX];
    // The kernel keeps the path of an open descriptor as a link in /proc. readlink adds no
    // terminating zero, so the string is built from the returned length, and a failure gives an
    // empty one.
    ssize_t n = readlink(fmt::format("/proc/self/fd/{}", fd).c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, size_t(n)) : std::string();
}

} // namespace

// This stands outside the unnamed namespace, which would give it internal linkage, and then calls
// from other code would not reach it.
extern "C" int fsync(int fd) {
    using Sync = int (*)(int);
    // RTLD_NEXT finds the next definition after this one, the C library's; a plain call to fsync
    // here would recurse for ever. The static keeps the lookup to one.
    static auto next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    if (recording) {
        events.push_back("sync " + pathOf(fd));
    }
    return next(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    using Rename = int (*)(const char*, const char*);
    static auto next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (recording) {
        // Noted before the call is passed on, so a rename that fails is listed too.
        events.push_back(fmt::format("rename {} {}", from, to));
    }
    return next(from, to);
}

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    bytes << file.rdbuf();
    return bytes.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
    // Writes in place and follows a link, so an existing file keeps its inode and mode, unlike one
    // saved through replaceFile.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Names come in sorted order, whatever order the folder lists them in, and a left-over temporary
// file would show up among them.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class SaveFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "saveFile.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string at(const std::string& name) const { return folder + "/" + name; }

    SaveOutcome save(const std::string& name, const std::string& bytes) {
        std::string path = at(name);
        // The facts are read while the arguments are evaluated, before replaceFile begins, so they
        // describe what stood at the name until then.
        return replaceFile(path, temporaryPathFor(path), bytes, factsAt(path));
    }

    std::string folder;
};

struct RefusalCase {
    const char* name;
    // Either "nothing", "folder", "fifo", "link", or "file " followed by the mode in octal: "file
    // 444" makes a file with mode 0444.
    const char* what; // what stands at the name
    Refusal refusal;
    const char* reason;
};

class RefusalTest : public SaveFileTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, SaysWhatMayNotBeReplaced) {
    const RefusalCase& c = GetParam();
    std::string path = at("x.krel");
    std::string what = c.what;
    if (what.starts_with("file ")) {
        writeAll(path, "text");
        ASSERT_EQ(chmod(path.c_str(), mode_t(std::stoi(what.substr(5), nullptr, 8))), 0);
    } else if (what == "folder") {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    } else if (what == "fifo") {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else if (what == "link") {
        // Nothing named "elsewhere" exists, so `exists` being true below shows that the facts
        // describe the link itself and not its target.
        ASSERT_EQ(symlink("elsewhere", path.c_str()), 0);
    }
    FileFacts facts = factsAt(path);
    EXPECT_EQ(facts.error, 0);
    EXPECT_EQ(facts.exists, what != "nothing");
    EXPECT_EQ(refusalOf(facts), c.refusal);
    EXPECT_EQ(refusalReason(c.refusal), c.reason);
}

// Modes 200 and 466 tell the owner's write bit from the others': 200 may be replaced though nobody
// may read it, while 466 counts as read-only although group and others may write.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusalTest,
    ::testing::Values(RefusalCase{"nothing", "nothing", Refusal::None, ""},
                      RefusalCase{"writable", "file 644", Refusal::None, ""},
                      RefusalCase{"ownerWriteOnly", "file 200", Refusal::None, ""},
                      RefusalCase{"readOnly", "file 444", Refusal::ReadOnly, "read-only"},
                      RefusalCase{"othersMayWrite", "file 466", Refusal::ReadOnly, "read-only"},
                      RefusalCase{"folder", "folder", Refusal::Directory, "Is a directory"},
                      RefusalCase{"fifo", "fifo", Refusal::NotRegular, "not a regular file"},
                      RefusalCase{"link", "link", Refusal::None, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every bit of the mode, special ones included, whatever the umask.
class ModeTest : public SaveFileTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(ModeTest, IsKeptExactly) {
    std::string path = at("m.krel");
    writeAll(path, "old");
    ASSERT_EQ(chmod(path.c_str(), GetParam()), 0);
    // Under this mask a newly created file loses all bits for group and others, so 0644 would come
    // out as 0600 if the mode were left to creation alone.
    mode_t mask = umask(077);
    SaveOutcome outcome = save("m.krel", "new");
    // The mask belongs to the whole process, so it is put back before an assertion can leave the
    // test.
    umask(mask);
    ASSERT_EQ(outcome.error, 0);
    EXPECT_EQ(factsAt(path).mode, GetParam());
    EXPECT_EQ(outcome.written.facts().mode, GetParam());
    EXPECT_EQ(readAll(path), "new");
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest,
                         ::testing::Values(0644, 0600, 0640, 0200, 04755, 02750, 01644, 06770,
                                           07777),
                         [](const auto& info) { return fmt::format("mode{:o}", info.param); });

TEST_F(SaveFileTest, ANewFileGetsTheDefaultMode) {
    // The usual 0666 for a new file, less the bits in 027, leaves 0640.
    mode_t mask = umask(027);
    SaveOutcome outcome = save("new.krel", "text");
    umask(mask);
    ASSERT_EQ(outcome.error, 0);
    EXPECT_TRUE(outcome.replaced);
    EXPECT_EQ(factsAt(at("new.krel")).mode, mode_t(0640));
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"new.krel"});
}

TEST_F(SaveFileTest, TheOwnerAndGroupAreKeptWherePermitted) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    std::string path = at("owned.krel");
    writeAll(path, "old");
    // Any owner other than root would do; without the change a file that simply became root's
    // would pass.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 04750), 0);
    ASSERT_EQ(save("owned.krel", "new").error, 0);
    FileFacts facts = factsAt(path);
    EXPECT_EQ(facts.owner, uid_t(65534));
    EXPECT_EQ(facts.group, gid_t(65534));
    // Given after the owner, whose change clears setuid.
    EXPECT_EQ(facts.mode, mode_t(04750));
}

// A user who may not give the file to its owner saves it as their own, with
// its mode, rather than failing.
TEST_F(SaveFileTest, AnotherUsersFileIsSavedAsTheUsersOwn) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to become another user";
    }
    // mkdtemp gives the folder to root with mode 0700, so the child could not create or rename
    // anything in it unless it owned it. The file itself stays root's.
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    std::string path = at("theirs.krel");
    writeAll(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    pid_t child = fork();
    if (child == 0) {
        // The user id goes last: once it is no longer root's, the process may not change its
        // groups any more.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0) {
            _exit(2);
        }
        SaveOutcome outcome = replaceFile(path, temporaryPathFor(path), "new", factsAt(path));
        // _exit skips the test framework's cleanup in the child, so the folder stays for the
        // parent to look at. Status 1 means the save failed, 2 that the user could not be changed.
        _exit(outcome.error == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not become user 65534";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    FileFacts facts = factsAt(path);
    EXPECT_EQ(readAll(path), "new");
    EXPECT_EQ(facts.owner, uid_t(65534));
    EXPECT_EQ(facts.mode, mode_t(0666));
}

// The temporary file is synced before it takes the name, and the folder after.
TEST_F(SaveFileTest, SyncsTheFileThenRenamesThenSyncsTheFolder) {
    std::string path = at("synced.krel");
    // Fixed beforehand, so that the call and the expected events use the same name.
    std::string temporary = temporaryPathFor(path);
    events.clear();
    recording = true;
    SaveOutcome outcome = replaceFile(path, temporary, "text", factsAt(path));
    recording = false;
    ASSERT_EQ(outcome.error, 0);
    // The synced paths come from the kernel with links resolved, so they match only if the
    // temporary folder's path contains no link.
    std::vector<std::string> expected{
        "sync " + temporary, fmt::format("rename {} {}", temporary, path), "sync " + folder};
    EXPECT_EQ(events, expected);
}

// The name itself is replaced: a link there stays pointing where it did, and
// what it leads to is not written.
TEST_F(SaveFileTest, ALinkAtTheNameIsReplacedNotFollowed) {
    writeAll(at("target.txt"), "kept");
    // A relative target is resolved from the link's own folder, so this leads to the target.txt
    // beside it.
    ASSERT_EQ(symlink("target.txt", at("x.krel").c_str()), 0);
    ASSERT_EQ(save("x.krel", "new").error, 0);
    EXPECT_TRUE(factsAt(at("x.krel")).isRegular());
    EXPECT_EQ(readAll(at("x.krel")), "new");
    EXPECT_EQ(readAll(at("target.txt")), "kept");
}

// Whatever is at the temporary name (a link planted there, a left-over file)
// is removed, never written through.
TEST_F(SaveFileTest, ALinkAtTheTemporaryNameIsNotFollowed) {
    std::string path = at("x.krel");
    writeAll(at("target.txt"), "kept");
    // Opening this name for writing would follow the link and overwrite target.txt.
    ASSERT_EQ(symlink("target.txt", temporaryPathFor(path).c_str()), 0);
    ASSERT_EQ(save("x.krel", "new").error, 0);
    EXPECT_EQ(readAll(path), "new");
    EXPECT_EQ(readAll(at("target.txt")), "kept");
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"target.txt", "x.krel"}));
}

// A failure before the rename leaves the old file and no temporary one.
TEST_F(SaveFileTest, AFailureLeavesTheOldFile) {
    std::string path = at("x.krel");
    writeAll(path, "old");
    ASSERT_EQ(mkdir(temporaryPathFor(path).c_str(), 0700), 0);
    // A folder with something in it can be removed neither by unlink nor by rmdir, so the
    // temporary name stays taken and the save has to fail before the rename.
    ASSERT_EQ(mkdir((temporaryPathFor(path) + "/inside").c_str(), 0700), 0);
    SaveOutcome outcome = save("x.krel", "new");
    EXPECT_NE(outcome.error, 0);
    EXPECT_FALSE(outcome.replaced);
    EXPECT_FALSE(outcome.written.facts().exists);
    EXPECT_EQ(readAll(path), "old");
}

// A held file keeps its inode: a file made after its deletion is another one.
TEST_F(SaveFileTest, AHeldFileIsToldFromOneMadeAfterItsDeletion) {
    std::string path = at("x.krel");
    writeAll(path, "old");
    HeldFile held;
    ASSERT_TRUE(held.hold(path));
    EXPECT_TRUE(held.facts().sameFile(factsAt(path)));
    // A file system may give a freed inode number to the next new file, which would make the two
    // look the same. Holding the first file keeps its number in use through all the rounds.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(unlink(path.c_str()), 0);
        writeAll(path, "new");
        EXPECT_FALSE(held.facts().sameFile(factsAt(path))) << "round " << round;
    }
    EXPECT_FALSE(HeldFile().facts().exists);
    // A failed hold also lets go of the file held before, so the facts become those of nothing.
    EXPECT_FALSE(held.hold(at("missing")));
    EXPECT_FALSE(held.facts().exists);
}

// The errno of the write that fell short on a full disk, not "Unknown error":
// a small tmpfs, mounted in a mount namespace of a child of its own.
TEST_F(SaveFileTest, AFullDiskSaysNoSpaceLeft) {
    std::string small = at("small");
    ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
    int result[2];
    // The child's result comes back as one line through this pipe, since an exit status could not
    // carry the error and the text.
    ASSERT_EQ(pipe(result), 0);
    pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        // Ends the child as well, so nothing after a call to it runs and the skips below need no
        // else.
        auto report = [&](const std::string& line) {
            (void)!::write(result[1], line.data(), line.size());
            _exit(0);
        };
        if (unshare(CLONE_NEWNS) != 0) {
            report(fmt::format("skip: unshare: {}", std::strerror(errno)));
        }
        // A new namespace may still share mount events with its parent, so the whole tree is made
        // private first. Otherwise the small disk would appear in the parent's too.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("vantle-small", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
            report(fmt::format("skip: mount: {}", std::strerror(errno)));
        }
        std::string path = small + "/full.krel";
        writeAll(path, "old");
        // 1 MiB cannot fit on a disk of 64 KiB, so writing the temporary file runs out of space
        // while the old file is still in place.
        SaveOutcome outcome =
            replaceFile(path, temporaryPathFor(path), std::string(1 << 20, 'x'), factsAt(path));
        std::set<std::string> left = namesIn(small);
        report(fmt::format("{}|{}|{}|{}", outcome.error, outcome.replaced, readAll(path),
                           left.size()));
    }
    // With the parent's copy of the writing end closed, the read below sees the end of the pipe,
    // instead of waiting for ever, if the child dies without a word.
    close(result[1]);
    char buffer[256] = {};
    ssize_t n = read(result[0], buffer, sizeof buffer - 1);
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A failed read returns -1, which is raised to 0 and gives an empty string that matches no
    // expected result.
    std::string said(buffer, size_t(std::max<ssize_t>(n, 0)));
    if (said.starts_with("skip: ")) {
        GTEST_SKIP() << "no private mount namespace with a small disk here: " << said.substr(6);
    }
    // The error, not replaced, the old text still there, and one name in the folder, so no
    // temporary file was left.
    EXPECT_EQ(said, fmt::format("{}|false|old|1", ENOSPC));
    EXPECT_EQ(std::string(std::strerror(ENOSPC)), "No space left on device");
    // The disk was mounted only in the child's namespace and went with it, so the parent sees the
    // bare folder.
    EXPECT_TRUE(namesIn(small).empty());
}

} // namespace
