/*
 * Tests the store that remembers which files were seen: where it lives, that it survives saving
 * and loading unchanged, and how it behaves when damaged, unreadable or replaced by a link. Each
 * test works in a fixture with its own home, scratch folder and XDG_STATE_HOME, so the user's real
 * state is not touched. A sample set with awkward contents is saved or serialized, the bytes or
 * the path are altered, and the set is loaded again. A load that fails yields an empty set for the
 * same memorybase and a warning, while a failed save returns false with an error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "environment.h"
#include "scratchFolder.h"
#include "seenFiles.h"
#include "temporaryHome.h"

namespace fs = std::filesystem;

namespace {

// A private home with its state folder, and a memorybase inside the scratch.
class SeenFilesTest : public ::testing::Test {
  protected:
    SeenFilesTest()
        : state((scratch / "state").string()), stateVariable("XDG_STATE_HOME", state.c_str()),
          base(seenFilesBase((scratch / "memorybase").string())) {
        fs::create_directories(scratch / "memorybase");
    }

    // Three files: one without questions, one whose name and texts hold the
    // bytes a careless format would trip on.
    SeenFiles sample() const {
        SeenFiles files(base);
        files.put(seen("a.krel", {1, 2, 3, 4, 5}, 0x1122334455667788, {}));
        // The length is passed because the text contains a NUL byte, at which a plain C string
        // would end after 14 of the 18 bytes.
        std::string odd("A\x1fwith\ttab\nand\0nul", 18);
        files.put(seen("sub dir/b\tc\n.krel", {9, 8, 7, 6, 5}, 7,
                       {{0xfeedface, odd, 5}, {2, "A\x1fq\x1f-e", 3}, {3, "", 0}}));
        // Both the text of 70000 bytes and the number 69000 exceed 65535, so a 16-bit length or
        // position in the format would fail here.
        files.put(seen("z.krel", {1, 1, 1, 1, 1}, 1, {{4, std::string(70000, 'x'), 69000}}));
        return files;
    }

    static SeenFile seen(std::string path, FileIdentity identity, uint64_t hash,
                         const std::vector<QuestionPrint>& prints) {
        SeenFile file{std::move(path), identity, hash, {}, {}};
        file.setPrints(prints);
        // Checks that the prints come back unchanged from the file object itself, so that a later
        // mismatch can be blamed on saving or loading.
        EXPECT_EQ(file.prints(), prints);
        return file;
    }

    std::string storePath() const { return seenFilesPath(base); }

    // The order of these members matters: they are initialized from top to bottom, state needs
    // scratch, and stateVariable is given the characters of state. Destruction runs the other way,
    // so the variable goes before the folder it names.
    TemporaryHome home;
    ScratchFolder scratch;
    std::string state;
    ScopedVariable stateVariable;
    std::string base;
};

TEST_F(SeenFilesTest, RoundTrip) {
    SeenFiles files = sample();
    std::string error;
    ASSERT_TRUE(saveSeenFiles(files, &error)) << error;
    EXPECT_EQ(fs::path(storePath()).parent_path(), fs::path(state) / "vantle");
    // The store belongs in the state folder; nothing may be written into the memorybase.
    EXPECT_TRUE(fs::is_empty(scratch / "memorybase"));

    std::string warning;
    SeenFiles loaded = loadSeenFiles(base, &warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(loaded.memorybase(), base);
    EXPECT_EQ(loaded.files(), files.files());

    // Saved again over the last: one store, nothing left beside it.
    files.erase("a.krel");
    files.put(seen("new.krel", {5, 5, 5, 5, 5}, 5, {{1, "A\x1fx", 3}}));
    ASSERT_TRUE(saveSeenFiles(files, &error)) << error;
    EXPECT_EQ(loadSeenFiles(base, &warning).files(), files.files());
    size_t entries = 0;
    // A temporary file left behind by the second save would show up as a second entry.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path(state) / "vantle")) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    // Another spelling of the same memorybase finds the same store.
    EXPECT_EQ(loadSeenFiles((scratch / "memorybase" / "." / "").string(), &warning).size(),
              files.size());
}

TEST_F(SeenFilesTest, WhereTheStoresLive) {
    struct Row {
        const char* name;
        const char* stateHome; // null: unset
        std::string folder;
    };
    // A state home that is unset, relative or empty falls back to .local/state under the home.
    const Row rows[] = {
        {"XDG_STATE_HOME", state.c_str(), state + "/vantle"},
        {"unset", nullptr, home.path() + "/.local/state/vantle"},
        {"not absolute", "relative/state", home.path() + "/.local/state/vantle"},
        {"empty", "", home.path() + "/.local/state/vantle"},
    };
    for (const Row& row : rows) {
        ScopedVariable variable("XDG_STATE_HOME", row.stateHome);
        EXPECT_EQ(seenFilesFolder(), row.folder) << row.name;
    }
    ScopedVariable noState("XDG_STATE_HOME", nullptr);
    // With no state home and a relative HOME there is no usable place: the folder is empty,
    // loading gives an empty set with a warning, and saving fails.
    ScopedVariable noHome("HOME", "relative");
    EXPECT_EQ(seenFilesFolder(), "");
    std::string warning;
    EXPECT_EQ(loadSeenFiles(base, &warning).size(), 0u);
    EXPECT_NE(warning, "");
    std::string error;
    EXPECT_FALSE(saveSeenFiles(sample(), &error));
}

// Every kind of damage reads as never seen, with one line saying why.
TEST_F(SeenFilesTest, BrokenStoresCountAsNeverSeen) {
    const std::string good = serializeSeenFiles(sample());
    // A well-formed store that names a different memorybase. Put at this one's path, it must be
    // rejected by the name inside it.
    std::string elsewhere = serializeSeenFiles(SeenFiles(base + "-other"));
    std::string otherVersion = good;
    // This byte holds the format version. The row expects the message to name version 2 and not to
    // call the store corrupt.
    otherVersion[18] = 2;
    std::string flipped = good;
    // Changes a single bit in the middle and leaves the length as it was.
    flipped[good.size() / 2] ^= 0x20;
    const std::string outside = (scratch / "outside.seen").string();
    scratch.write("outside.seen", good);

    struct Row {
        std::string name;
        std::function<void(const std::string& path)> make;
        const char* why;
    };
    auto bytes = [](std::string content) {
        // The content is captured by value, since the returned function runs only later, when the
        // parameter is long gone.
        return [content](const std::string& path) {
            fs::create_directories(fs::path(path).parent_path());
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fwrite(content.data(), 1, content.size(), file);
            std::fclose(file);
        };
    };
    std::vector<Row> rows = {
        {"missing", [](const std::string&) {}, "does not exist"},
        {"empty", bytes(""), "cut short"},
        {"corrupt", bytes(flipped), "corrupt"},
        {"another version", bytes(otherVersion), "another version (2)"},
        {"another memorybase by the same name", bytes(elsewhere), "another memorybase"},
        {"not a store", bytes("hello\n"), "not a store"},
        {"a link to a good store",
         [&](const std::string& path) {
             // The target is a good store, so only the link itself can be the reason for refusing
             // it. The end of the test checks that the target was not altered.
             fs::create_directories(fs::path(path).parent_path());
             fs::create_symlink(outside, path);
         },
         "is a link"},
        {"a folder", [](const std::string& path) { fs::create_directories(path); },
         "not a regular file"},
        {"a FIFO",
         [](const std::string& path) {
             // Opening a FIFO for reading normally waits for a writer, and there is none here, so
             // a load that simply opened the path would hang.
             fs::create_directories(fs::path(path).parent_path());
             ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         },
         "not a regular file"},
    };
    // Cuts at every third byte up to 201, then in steps of 9973. Even a few leading bytes must
    // read as cut short, unlike "hello", whose beginning does not match a store.
    for (size_t cut = 0; cut < good.size(); cut += cut < 200 ? 3 : 9973) {
        rows.push_back({"cut at " + std::to_string(cut), bytes(good.substr(0, cut)), "cut short"});
    }
    // Tries each of the last twelve lengths, so a store lacking just one byte is still told apart
    // from a corrupt one.
    for (size_t cut = good.size() - 12; cut < good.size(); ++cut) {
        rows.push_back({"cut at " + std::to_string(cut), bytes(good.substr(0, cut)), "cut short"});
    }
    rows.push_back({"a byte too many", bytes(good + "x"), "corrupt"});

    for (const Row& row : rows) {
        // Each row starts without a store folder; the row for a missing store relies on this
        // alone.
        fs::remove_all(fs::path(state) / "vantle");
        row.make(storePath());
        std::string warning;
        SeenFiles loaded = loadSeenFiles(base, &warning);
        EXPECT_EQ(loaded.size(), 0u) << row.name;
        EXPECT_EQ(loaded.memorybase(), base) << row.name;
        EXPECT_NE(warning.find(row.why), std::string::npos) << row.name << ": " << warning;
        EXPECT_EQ(warning.find('\n'), std::string::npos) << row.name;
    }
    EXPECT_EQ(scratch.read("outside.seen"), good);
}

TEST_F(SeenFilesTest, AnUnreadableStoreCountsAsNeverSeen) {
    std::string error;
    ASSERT_TRUE(saveSeenFiles(sample(), &error)) << error;
    ASSERT_EQ(chmod(storePath().c_str(), 0), 0);
    // Permission bits stop an ordinary user, so the check can be made directly.
    if (geteuid() != 0) {
        std::string warning;
        EXPECT_EQ(loadSeenFiles(base, &warning).size(), 0u);
        EXPECT_NE(warning.find("cannot be read"), std::string::npos) << warning;
        return;
    }
    // Root reads anything: another user, let through the folders, may not.
    for (fs::path folder = storePath(); folder != scratch.path();) {
        folder = folder.parent_path();
        ASSERT_EQ(chmod(folder.c_str(), 0711), 0);
    }
    pid_t child = fork();
    if (child == 0) {
        // Groups and group id are changed before the user id, because a process that has given up
        // root may no longer change them.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0) {
            _exit(2);
        }
        std::string warning;
        const bool neverSeen = loadSeenFiles(base, &warning).size() == 0;
        // The child reports through its exit code: 0 as expected, 1 for a wrong result, 2 if it
        // could not change user. _exit skips the destructors and exit handlers, which belong to
        // the parent.
        _exit(neverSeen && warning.find("cannot be read") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not become user 65534";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A save never writes through a link: one in the store's place is replaced,
// a state folder that is one is refused.
TEST_F(SeenFilesTest, SavingNeverWritesThroughALink) {
    scratch.write("outside.seen", "theirs");
    fs::create_directories(fs::path(state) / "vantle");
    fs::create_symlink(scratch / "outside.seen", storePath());
    std::string error;
    ASSERT_TRUE(saveSeenFiles(sample(), &error)) << error;
    // The save put a regular file in place of the link and left the link's target as it was.
    EXPECT_EQ(scratch.read("outside.seen"), "theirs");
    EXPECT_FALSE(fs::is_symlink(storePath()));
    std::string warning;
    EXPECT_EQ(loadSeenFiles(base, &warning).size(), 3u) << warning;

    fs::remove_all(fs::path(state) / "vantle");
    fs::create_directories(scratch / "elsewhere");
    fs::create_directory_symlink(scratch / "elsewhere", fs::path(state) / "vantle");
    // Here the link is the folder itself. The save must fail with a message and leave the folder
    // it points to empty.
    EXPECT_FALSE(saveSeenFiles(sample(), &error));
    EXPECT_NE(error, "");
    EXPECT_TRUE(fs::is_empty(scratch / "elsewhere"));
}

} // namespace
