#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "standardOutput.h"

extern char** environ;

namespace {

// What one piece of output is handed over as.
enum class Handed { Text, Block, Pattern };

struct Piece {
    Handed how;
    std::string text;
};

std::string drained(int fd) {
    std::string text;
    char chunk[1 << 16];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, size_t(n));
    }
    return text;
}

// Standard output is a pipe that nobody reads until everything is handed
// over: a writer that made its callers wait would never get there (the test's
// timeout then fails it). Once read, the pieces come whole and in order.
TEST(StandardOutput, HandsOverWithoutWaitingAndKeepsTheOrder) {
    const std::vector<Piece> pieces = {
        {Handed::Text, "first line\n"},
        {Handed::Block, std::string(3 << 20, 'b') + "\n"},
        {Handed::Pattern, "Last trained at: 7\n"},
        {Handed::Text, ""},
        {Handed::Text, "short\n"},
        {Handed::Block, "a block of one line\n"},
        {Handed::Text, std::string(200000, 't') + "\n"},
        {Handed::Pattern, "Last trained at: 8\n"},
    };
    flushOut();
    std::fflush(stdout);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    int saved = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);

    std::string expected;
    for (int round = 0; round < 3; ++round) {
        for (const Piece& piece : pieces) {
            expected += piece.text;
            switch (piece.how) {
            case Handed::Text:
                writeOut(piece.text);
                break;
            case Handed::Block: {
                fmt::memory_buffer block;
                block.append(piece.text.data(), piece.text.data() + piece.text.size());
                writeOut(std::move(block));
                break;
            }
            case Handed::Pattern:
                printOut("Last trained at: {}\n", piece.text[17] - '0');
                break;
            }
        }
    }
    std::string read;
    std::thread reader([&] { read = drained(ends[0]); });
    flushOut();
    dup2(saved, STDOUT_FILENO); // closes the pipe's last writer: the reader ends
    close(saved);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(read.size(), expected.size());
    EXPECT_TRUE(read == expected);
}

// A program that returns from main with output still queued writes it all
// before it ends, and what is printed even later comes after it.
TEST(StandardOutput, IsWrittenOutWhenTheProgramEnds) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    char* argv[] = {const_cast<char*>(PRINT_AT_EXIT), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, PRINT_AT_EXIT, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    ASSERT_EQ(spawned, 0);
    std::string read = drained(ends[0]);
    close(ends[0]);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::string expected;
    for (int k = 0; k < 64; ++k) {
        expected +=
            fmt::format("block {}\n{}\nline {}\n", k, std::string(1 << 16, 'a' + k % 26), k);
    }
    expected += "last words\n";
    EXPECT_EQ(read.size(), expected.size());
    EXPECT_TRUE(read == expected);
}

} // namespace
