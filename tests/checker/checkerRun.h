#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The note vantle-check writes after the error "Cannot end identifier if it is
// not started", the slip most of these tests are made of.
constexpr const char* unopenedCooldownNote =
    "a ']' closes a cooldown, but no '[' is open before it; remove the ']', or write '\\]' if "
    "it belongs to the text";

// The error line and its note for that slip at `place` ("path:row:column").
inline std::string unopenedCooldownAt(std::string_view place) {
    std::string at(place);
    return at + ": error: Lexical analysis error: Cannot end identifier if it is not started\n" +
           at + ": note: " + unopenedCooldownNote + "\n";
}

// What one run of the real vantle-check executable gave.
struct CheckerRun {
    std::string out;
    std::string err;
    int status = -1; // the exit status, or -1 when it did not exit normally
};

// A fresh directory that goes with the test: `work` is where vantle-check runs
// and where the files to check are written.
class Scratch {
  public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Writes `content` to `relative` below `work`, making its folders.
    void write(const std::filesystem::path& relative, std::string_view content) const;
    // Runs vantle-check in `work` with `arguments`, standard input empty;
    // standard output goes to `outputTo` when one is given (`out` stays empty).
    CheckerRun run(const std::vector<std::string>& arguments,
                   const std::filesystem::path& outputTo = {}) const;

    std::filesystem::path work;

  private:
    std::filesystem::path root;
};
