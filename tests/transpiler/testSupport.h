#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "api.h"
#include "parser.h"
#include "standardOutput.h"

// Parameterised cases are named by their own `name` (letters, digits and "_",
// unique in their table, as GoogleTest demands), and print as that name and
// their input, so that test lists and failure messages say which case ran.
struct CaseName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

inline void printCase(const char* name, const std::string& input, std::ostream* os) {
    *os << name << ": " << testing::PrintToString(input);
}

// Owns the questions of one transpilation for the length of a test.
struct Transpiled {
    Result<ParseInfo> result;

    explicit Transpiled(std::string text, bool isDebug = false)
        : result(transpile(std::move(text), isDebug)) {}
    ~Transpiled() { deleteQuestions(result.value); }
    Transpiled(const Transpiled&) = delete;
    Transpiled& operator=(const Transpiled&) = delete;

    bool ok() const { return result.error.empty(); }
    const std::vector<Question*>& questions() const { return result.value.questions; }
};

// The same text transpiled with the dumps on, their output swallowed: with
// them the transpiler keeps every token, without them only a few at a time,
// and both ways must agree.
inline std::unique_ptr<Transpiled> transpiledWithDumps(std::string text) {
    flushOut();
    testing::internal::CaptureStdout();
    auto transpiled = std::make_unique<Transpiled>(std::move(text), true);
    flushOut();
    testing::internal::GetCapturedStdout();
    return transpiled;
}

// What a transpilation printed; the milliseconds of its timing line, checked
// for their form, read "#".
inline std::string printedBy(std::string text, bool isDebug = true) {
    flushOut();
    testing::internal::CaptureStdout();
    { Transpiled transpiled(std::move(text), isDebug); }
    flushOut();
    std::string out = testing::internal::GetCapturedStdout();
    const std::string label = "Transpilation time: ";
    size_t line = out.rfind(label);
    if (line == std::string::npos || (line > 0 && out[line - 1] != '\n')) {
        return out;
    }
    size_t digits = line + label.size();
    std::string_view tail = std::string_view(out).substr(digits); // e.g. "0.412 ms\n"
    size_t point = tail.find('.');
    auto allDigits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (point == std::string_view::npos || !allDigits(tail.substr(0, point)) ||
        !allDigits(tail.substr(point + 1, 3)) || tail.substr(point + 4) != " ms\n") {
        return out;
    }
    return out.substr(0, digits) + "# ms\n";
}

// A question in one line: its kind, cooldown, text and elements.
inline std::string describe(const Question* question) {
    std::string out;
    switch (kindOf(*question)) {
    case QuestionKind::Regular:
    case QuestionKind::MultiChoice:
    case QuestionKind::Order: {
        constexpr const char* kinds[] = {"Regular", "MultiChoice", "Order"};
        const auto& multi = static_cast<const MultiElementQuestion&>(*question);
        out = fmt::format("{} {} \"{}\":", kinds[multi.type], question->Cooldown,
                          question->QuestionText);
        for (const Choice& choice : multi.Choices) {
            out += fmt::format(" {}\"{}\"", choice.IsCorrect ? '+' : '-', choice.Answer);
        }
        break;
    }
    case QuestionKind::Groups:
        out = fmt::format("Group {} \"{}\":", question->Cooldown, question->QuestionText);
        for (const Group& group : static_cast<const GroupQuestion&>(*question).Groups) {
            out += fmt::format(" {}[{}]", group.name, fmt::join(group.elements, ","));
        }
        break;
    }
    return out;
}

inline std::vector<std::string> describeAll(const std::vector<Question*>& questions) {
    std::vector<std::string> out;
    for (const Question* question : questions) {
        out.push_back(describe(question));
    }
    return out;
}
