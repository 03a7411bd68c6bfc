#include <filesystem>
#include <fmt/core.h>
#include <gtest/gtest.h>

#include "checkerRun.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* good = "- Capital of France >\n\t- Paris\n";
constexpr const char* broken = "- a ] b >\n";

// The line vantle-check gives for `broken` at `path`.
std::string brokenLine(const std::string& path) {
    return unopenedCooldownAt(path + ":1:5");
}

// Byte order of whole relative paths, not a walk folder by folder: "-" and "."
// sort before "/", capitals before small letters.
TEST(Directory, ReportsItsFilesInByteOrderOfRelativePaths) {
    Scratch scratch;
    for (const char* name : {"notes/a.krel", "notes/a-b.krel", "notes/B.krel", "notes/a/b.krel",
                             "notes/a/deep/er/c.krel", "notes/a.krel.bak", "notes/readme.txt"}) {
        scratch.write(name, broken);
    }
    scratch.write("notes/good.krel", good);

    CheckerRun run = scratch.run({"notes"});
    EXPECT_EQ(run.out, brokenLine("notes/B.krel") + brokenLine("notes/a-b.krel") +
                           brokenLine("notes/a.krel") + brokenLine("notes/a/b.krel") +
                           brokenLine("notes/a/deep/er/c.krel"));
    EXPECT_EQ(run.err, "6 files, 1 question, 5 with errors\n");
    EXPECT_EQ(run.status, 1);

    // The path is joined as given: no second slash, "." kept.
    EXPECT_EQ(scratch.run({"notes/", "-q"}).out.substr(0, brokenLine("notes/B.krel").size()),
              brokenLine("notes/B.krel"));
    scratch.write("./x/broken.krel", broken);
    EXPECT_EQ(scratch.run({"-q", "./x"}).out, brokenLine("./x/broken.krel"));
}

// Links to directories inside a searched one are left alone, so a link back up
// cannot loop; links to files are checked; a linked directory named on the
// command line is searched.
TEST(Directory, FollowsFileLinksButNotDirectoryLinks) {
    Scratch scratch;
    scratch.write("outside/broken.krel", broken);
    scratch.write("tree/own.krel", good);
    fs::create_directory_symlink(scratch.work / "outside", scratch.work / "tree" / "linked");
    fs::create_directory_symlink(scratch.work / "outside", scratch.work / "tree" / "linked.krel");
    fs::create_directory_symlink(scratch.work / "tree", scratch.work / "tree" / "loop");
    fs::create_symlink(scratch.work / "outside" / "broken.krel",
                       scratch.work / "tree" / "file.krel");

    CheckerRun run = scratch.run({"tree"});
    EXPECT_EQ(run.out, brokenLine("tree/file.krel"));
    EXPECT_EQ(run.err, "2 files, 1 question, 1 with errors\n");
    EXPECT_EQ(run.status, 1);

    EXPECT_EQ(scratch.run({"-q", "tree/linked"}).out, brokenLine("tree/linked/broken.krel"));
}

// The program's own folder holds the review history, never question files:
// whatever lies there, however deep, is not looked at.
TEST(Directory, NeverEntersAVantleFolder) {
    Scratch scratch;
    scratch.write("mb/.vantle/reviews/a.krel", broken);
    scratch.write("mb/.vantle/x.krel", broken);
    scratch.write("mb/sub/.vantle/b.krel", broken);
    scratch.write("mb/sub/.vantles/c.krel", good);
    scratch.write("mb/.vantle.krel", good);
    scratch.write("mb/own.krel", good);

    CheckerRun run = scratch.run({"mb"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "3 files, 3 questions, 0 with errors\n");
    EXPECT_EQ(run.status, 0);
}

TEST(Directory, WithoutQuestionFilesIsNoError) {
    Scratch scratch;
    scratch.write("empty/readme.txt", broken);
    fs::create_directory(scratch.work / "empty" / "sub");

    CheckerRun run = scratch.run({"empty"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "0 files, 0 questions, 0 with errors\n");
    EXPECT_EQ(run.status, 0);
}

// However the threads share the files out, the lines come in the sorted order;
// one thread gives the same as many.
TEST(Directory, KeepsTheOrderOnManyThreads) {
    Scratch scratch;
    std::string expected;
    for (int k = 0; k < 300; ++k) {
        std::string name = fmt::format("{:02}/{:03}.krel", k % 17, k);
        // Files of very different sizes, so that late ones finish first.
        scratch.write("many/" + name,
                      k % 3 == 0 ? std::string(good) : std::string(k * 50, 'x') + broken);
    }
    CheckerRun one = scratch.run({"-j", "1", "many"});
    CheckerRun eight = scratch.run({"-j8", "many"});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(eight.out, one.out);
    EXPECT_EQ(eight.err, one.err);
    // Each broken file's first line, "xx...x", is no header time, and its "-"
    // follows that text: two warnings, the error and its note.
    EXPECT_EQ(eight.err, "300 files, 100 questions, 200 with errors, 400 warnings\n");
    std::vector<std::string> paths;
    for (size_t at = 0, end; (end = eight.out.find('\n', at)) != std::string::npos; at = end + 1) {
        paths.push_back(eight.out.substr(at, eight.out.find(':', at) - at));
    }
    EXPECT_EQ(paths.size(), 800u);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
}

} // namespace
