/*
 * Turns a question file, or text already in memory, into a LoadedFile whose questions it owns. A
 * load from disk reads the file first and then takes the same way as text in memory. A failed read
 * or a transpile error ends it early, with the reason set and no questions.
 */
#include "loadFile.h"

#include "api.h"
#include "lint.h"
#include "readFile.h"

LoadedFile loadQuestionText(std::string path, std::string text, LoadOutput output,
                            HeaderTime headerTime) {
    // Looked at before the transpile, which the text is moved into.
    bool headerIsNoTime = misreadsHeader(text);
    Result<ParseInfo> result = output == LoadOutput::Dumps
                                   ? transpile(std::move(text), true)
                                   : transpileSilently(std::move(text), headerTime);
    LoadedFile loaded;
    loaded.path = std::move(path);
    if (!result.error.empty()) {
        loaded.error = std::move(result.error);
        loaded.row = result.row;
        loaded.column = result.column;
        return loaded;
    }
    loaded.lastTrainedAt = result.value.lastTrainedAt;
    loaded.headerIsNoTime = headerIsNoTime;
    loaded.questions.reserve(result.value.questions.size());
    for (Question* question : result.value.questions) {
        // Each raw pointer gets its owner here; the reserve keeps the vector from reallocating
        // between them.
        loaded.questions.emplace_back(question);
    }
    return loaded;
}

LoadedFile loadQuestionFile(std::string path, LoadOutput output, HeaderTime headerTime) {
    Result<std::string> read = readQuestionFile(path);
    if (!read.error.empty()) {
        LoadedFile loaded;
        loaded.path = std::move(path);
        loaded.unreadable = std::move(read.error);
        return loaded;
    }
    return loadQuestionText(std::move(path), std::move(read.value), output, headerTime);
}

std::vector<Question*> releaseQuestions(LoadedFile& loaded) {
    std::vector<Question*> raw;
    raw.reserve(loaded.questions.size());
    for (std::unique_ptr<Question>& question : loaded.questions) {
        raw.push_back(question.release());
    }
    // Only null pointers are left by now; clearing them makes a second call return an empty list.
    loaded.questions.clear();
    return raw;
}
