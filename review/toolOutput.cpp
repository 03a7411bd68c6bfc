/*
 * Builds the report texts and the exit status that the command-line tools share. The text
 * functions only return strings, with file paths passed through shownPath, and leave the writing
 * to put. afterFlushing belongs after the last put, because buffered output may fail only when it
 * is flushed.
 */
#include "toolOutput.h"

#include <fmt/core.h>

#include "pathText.h"

void put(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

std::string shownPath(std::string_view path) {
    return escapePath(path, ControlBytes::AsGiven);
}

int afterFlushing(const char* program, int status) {
    // ferror also catches a write that failed earlier, which a successful last flush would hide.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror(fmt::format("{}: standard output", program).c_str());
        return Trouble;
    }
    return status;
}

std::string skippedFilesText(const char* program, const Catalogue& catalogue) {
    std::string text;
    for (const SkippedFile& file : catalogue.skipped) {
        if (!file.unreadable.empty()) {
            text += fmt::format("{}: {}: {}\n", program, shownPath(file.path), file.unreadable);
        } else {
            text += fmt::format("{}: {}: skipped: {}:{}: {}\n", program, shownPath(file.path),
                                file.row, file.column, file.error);
        }
    }
    return text;
}

namespace {

// Serves both file lists of the logs, since it needs only name, refused and skippedLines of an
// entry. The folder's own refusal comes first; a file with neither a refusal nor skipped lines
// adds nothing.
template <typename Files>
void addFolderText(std::string& text, const char* program, const char* folder,
                   const std::string& refused, const Files& files) {
    if (!refused.empty()) {
        text += fmt::format("{}: {}\n", program, refused);
    }
    for (const auto& file : files) {
        const std::string path = std::string(folder) + "/" + shownPath(file.name);
        if (!file.refused.empty()) {
            text += fmt::format("{}: {}: {}\n", program, path, file.refused);
        } else if (file.skippedLines > 0) {
            text += fmt::format("{}: {}: {} line{} skipped\n", program, path, file.skippedLines,
                                file.skippedLines == 1 ? "" : "s");
        }
    }
}

} // namespace

std::string logsText(const char* program, const Logs& logs) {
    std::string text;
    addFolderText(text, program, reviewsFolderPath, logs.refused, logs.files);
    addFolderText(text, program, parametersFolderPath, logs.parameters.refused,
                  logs.parameters.files);
    return text;
}
