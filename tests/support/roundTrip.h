/*
 * Walks two question lists in step and stops at the first mismatch, which comes back as text; an
 * empty string means equal. sameQuestions checks the counts and numbers the question, sameQuestion
 * checks the shared fields and the kind, and sameMultiElement or sameGroups checks the rest. A
 * non-empty result is passed up as it is, with the place put in front. Expected goes first and
 * actual second throughout, or the messages read backwards.
 */
#pragma once

// Compares the questions of a file with those read back from what the writer
// made of them, as far as the writer promises to keep them: cooldowns to two
// decimals (every zero alike), group-question texts after cleaning (the writer's
// line breaks stay in them), everything else exactly.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "parser.h"
#include "stringUtils.h"

namespace roundTrip {

// Values that print alike count as equal: 0.001, -0.001 and -0.0 all give "0.00". The check after
// formatting is needed because a small negative number rounds to "-0.00".
inline std::string cooldownDigits(double cooldown) {
    if (cooldown == 0) {
        return "0.00";
    }
    std::string digits = fmt::format("{:.2f}", cooldown);
    return digits == "-0.00" ? "0.00" : digits;
}

// A text in quotes, its control bytes spelt out.
inline std::string quoted(std::string_view text) {
    std::string out = "\"";
    // Unsigned matters: where char is signed, UTF-8 bytes from 0x80 up would be negative, fall
    // below 0x20 and be escaped instead of shown.
    for (unsigned char c : text) {
        // Escaping the backslash too keeps the output unambiguous: a tab shows as \x09, while
        // those four characters in the text show as \x5cx09.
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            out += fmt::format("\\x{:02x}", c);
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

inline std::string differ(std::string_view what, std::string_view expected,
                          std::string_view actual) {
    return fmt::format("{}: {} became {}", what, quoted(expected), quoted(actual));
}

inline std::string sameMultiElement(const MultiElementQuestion& expected,
                                    const MultiElementQuestion& actual) {
    if (expected.QuestionText != actual.QuestionText) {
        return differ("text", expected.QuestionText, actual.QuestionText);
    }
    if (expected.type != actual.type) {
        return fmt::format("type {} became {}", int(expected.type), int(actual.type));
    }
    // The sizes must agree first, because the loop indexes both lists with the same c.
    if (expected.Choices.size() != actual.Choices.size()) {
        return fmt::format("{} choices became {}", expected.Choices.size(), actual.Choices.size());
    }
    for (size_t c = 0; c < expected.Choices.size(); ++c) {
        const Choice& want = expected.Choices[c];
        const Choice& got = actual.Choices[c];
        if (want.Answer != got.Answer) {
            return differ(fmt::format("choice {}", c + 1), want.Answer, got.Answer);
        }
        if (want.IsCorrect != got.IsCorrect) {
            return fmt::format("choice {}: IsCorrect {} became {}", c + 1, want.IsCorrect,
                               got.IsCorrect);
        }
    }
    return {};
}

// Only the question text is cleaned before comparing; group names and elements must match exactly
// and in the same order.
inline std::string sameGroups(const GroupQuestion& expected, const GroupQuestion& actual) {
    std::string expectedText = cleanContent(expected.QuestionText);
    std::string actualText = cleanContent(actual.QuestionText);
    if (expectedText != actualText) {
        return differ("cleaned text", expectedText, actualText);
    }
    if (expected.Groups.size() != actual.Groups.size()) {
        return fmt::format("{} groups became {}", expected.Groups.size(), actual.Groups.size());
    }
    for (size_t g = 0; g < expected.Groups.size(); ++g) {
        const Group& want = expected.Groups[g];
        const Group& got = actual.Groups[g];
        if (want.name != got.name) {
            return differ(fmt::format("group {}", g + 1), want.name, got.name);
        }
        if (want.elements != got.elements) {
            // The vectors decide, and the joined text serves the message alone: {"a|b"} and {"a",
            // "b"} differ but join to the same string.
            std::string wantList = fmt::format("{}", fmt::join(want.elements, "|"));
            std::string gotList = fmt::format("{}", fmt::join(got.elements, "|"));
            return differ(fmt::format("elements of group {}", g + 1), wantList, gotList);
        }
    }
    return {};
}

inline std::string sameQuestion(const Question& expected, const Question& actual) {
    if (cooldownDigits(expected.Cooldown) != cooldownDigits(actual.Cooldown)) {
        return fmt::format("cooldown {} became {}", cooldownDigits(expected.Cooldown),
                           cooldownDigits(actual.Cooldown));
    }
    if (expected.Section != actual.Section) {
        return differ("section", expected.Section, actual.Section);
    }
    // The kinds must agree before the static_casts below, which check nothing at run time.
    // Whatever isn't Groups is taken to be a MultiElementQuestion.
    const bool groups = kindOf(expected) == QuestionKind::Groups;
    if (groups != (kindOf(actual) == QuestionKind::Groups)) {
        return "the kind of question changed";
    }
    if (groups) {
        return sameGroups(static_cast<const GroupQuestion&>(expected),
                          static_cast<const GroupQuestion&>(actual));
    }
    return sameMultiElement(static_cast<const MultiElementQuestion&>(expected),
                            static_cast<const MultiElementQuestion&>(actual));
}

} // namespace roundTrip

// Empty when `actual` holds the same questions as `expected`; otherwise a
// description of the first difference.
inline std::string sameQuestions(const std::vector<Question*>& expected,
                                 const std::vector<Question*>& actual) {
    // Without this check a shorter `actual` would be read past its end and a longer one would pass
    // unnoticed.
    if (expected.size() != actual.size()) {
        return fmt::format("{} questions became {}", expected.size(), actual.size());
    }
    for (size_t q = 0; q < expected.size(); ++q) {
        std::string difference = roundTrip::sameQuestion(*expected[q], *actual[q]);
        if (!difference.empty()) {
            return fmt::format("question {}: {}", q + 1, difference);
        }
    }
    return {};
}
