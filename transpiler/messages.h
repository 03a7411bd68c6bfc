/*
 * Holds the failure texts as constants and a compile-time table that pairs a message with its
 * hint. errorHint takes a message, strips one leading lexical or parsing prefix if there is one,
 * then walks messageHints from top to bottom and returns the hint of the first row that fits. The
 * constants serve as keys of that table, so the text of a reported failure has to equal its
 * constant exactly for the hint to be found. Grammar failures are keyed by literal text instead,
 * which has to follow grammarPattern and the display names of the token kinds.
 */
#pragma once

// Every failure the transpiler reports, and beside each the hint in plain
// words that says what went wrong and how to mend it.

#include <array>
#include <string_view>

// Failures of the lexer.
constexpr const char* unendedIdentifier = "Cannot end identifier if it is not started";
// 4 GiB is 2^32 bytes, the range of the 32-bit offsets that warnings carry; the lint also uses
// UINT32_MAX as its mark for "none", so offsets and indices have to stay below it.
constexpr const char* textTooLarge = "the text is larger than 4 GiB";

// Failures of the parser.
constexpr const char* orderModifierInDefinition =
    "cannot have order modifier ('^') in the question definition";
// Looked up by equality, so adding detail such as the offending text to the message would lose its
// hint. The neighbouring case, where just the start of the text reads as a number, is covered by
// partialCooldown in the lint, which names the value that was taken.
constexpr const char* unreadableCooldown = "error parsing cooldown";
// A '>' can also go missing without a failure: the line is then read as an answer of the question
// before it, which unindentedElements warns about when the indentation gives it away.
constexpr const char* missingQuestionEnd = "expected '>' after the question text";
// "Identifier" here means the bracketed cooldown, as the hint for this message shows; the lexer's
// message about ending an identifier uses the word the same way.
constexpr const char* invalidIdentifierPlacement = "Invalid identifier placement";
// Concerns the question as a whole: it has group headings and also order elements. The next
// constant is for a single order element that itself ends in ':', and the two have different hints
// because the mend differs.
constexpr const char* orderedGroupQuestion =
    "question with groups cannot be ordered ('-^' and ':')";
constexpr const char* groupInOrderQuestion = "cannot have groups in order question('-^' and ':')";
// Raised over a heading written with '+', such as "+ name:"; the hint asks for "- name:" or an
// escaped colon.
constexpr const char* groupWithoutDash = "group questions can only be used with dashes ('-')";
// The text itself names neither the token nor the place, so the hint carries what was expected: a
// '-' that opens a new question.
constexpr const char* unexpectedToken = "Unexpected token encountered";

// The grammar automaton's failure, filled with the two kinds' display names,
// capitalised: "Invalid token sequence: {} cannot precede {}".
constexpr std::string_view grammarPattern = "Invalid token sequence: {} cannot precede {}";

// One row of the lookup. The trailing space in "cannot precede " is part of the test: a row ending
// in it is compared as a prefix, and any other row must equal the whole message. A pair row that
// lost the space would be compared whole and match no real pair. Both views point at string
// literals, so they stay valid for the whole run and copying a row is cheap.
struct MessageHint {
    // A whole message, or one ending in "cannot precede " that stands for every
    // pair whose earlier token is of that kind. The first row that fits wins.
    std::string_view message;
    // Handed out by errorHint unchanged. An empty view is its answer when no row fits, so a row
    // with an empty hint could not be told from a missing one.
    std::string_view hint;
};

// Order matters: a row for an exact pair has to stand before the prefix row of the same earlier
// kind. "Invalid token sequence: Text fragment cannot precede Start of cooldown" fits both its own
// row and the later "Text fragment cannot precede " row; with those swapped, the advice about '['
// would never be reached. Rows hold messages without the lexer or parser prefix, since that is
// removed before the search. The array's length is deduced from the entries, which is why each one
// spells out MessageHint, and a new row needs no count to be updated.
inline constexpr std::array messageHints = {
    // The lexer.
    MessageHint{unendedIdentifier,
                "a ']' closes a cooldown, but no '[' is open before it; remove the ']', or write "
                "'\\]' if it belongs to the text"},
    MessageHint{textTooLarge,
                "the file is too large to be read as questions; split it into smaller files"},

    // The parser.
    MessageHint{orderModifierInDefinition,
                "a question line cannot begin with '-^'; write the question as '- text >' and "
                "mark its elements with '-^', or write '\\^' if it belongs to the text"},
    MessageHint{unreadableCooldown,
                "the text between '[' and ']' is not a number; write the cooldown as a number such "
                "as [2.5], or write '\\[' and '\\]' if the brackets belong to the text"},
    MessageHint{missingQuestionEnd,
                "a question's text ends with '>' before its first answer; add the '>', or write "
                "'\\-' or '\\+' if the sign belongs to the text"},
    MessageHint{invalidIdentifierPlacement,
                "a cooldown '[...]' may only stand on a question line, which ends with '>'; add "
                "the missing '>', or remove the cooldown from the answer"},
    MessageHint{orderedGroupQuestion,
                "a question with group headings ('- name:') cannot have order elements ('-^'); "
                "give each question one kind, or write '\\^' if it belongs to the text"},
    MessageHint{groupInOrderQuestion,
                "an order element ('-^') cannot be a group heading; remove the ':', or write '\\:' "
                "to keep the colon in the text"},
    MessageHint{groupWithoutDash,
                "a group heading is written with '-' ('- name:'); replace the '+' by '-', or write "
                "'\\:' if the colon belongs to the text"},
    MessageHint{unexpectedToken,
                "a new question must begin here with '-' ('- question >'); write a backslash "
                "before the sign if it belongs to the text"},

    // The grammar automaton: the common slips first, then every other pair by
    // the kind of its earlier token.
    MessageHint{"Invalid token sequence: Match group end cannot precede Text fragment",
                "a ':' ends a group heading; to write a colon in text, put a backslash before it: "
                "'\\:'"},
    MessageHint{"Invalid token sequence: Match group end cannot precede ",
                "a ':' ends a group heading, and the group's elements follow it, each beginning "
                "with '-'; to write a colon in text, put a backslash before it: '\\:'"},
    MessageHint{"Invalid token sequence: Question end symbol cannot precede End of file",
                "the last question has no answers; write its answers after the '>' (such as "
                "'- answer'), or remove the question"},
    MessageHint{"Invalid token sequence: Question end symbol cannot precede ",
                "a '>' ends the question's text and its answers follow, each beginning with '-' "
                "or '+'; to write '>' in text, put a backslash before it: '\\>'"},
    MessageHint{"Invalid token sequence: Start of cooldown cannot precede End of cooldown",
                "the brackets '[]' hold no cooldown; write a number between them such as [2], or "
                "remove them"},
    MessageHint{"Invalid token sequence: Start of cooldown cannot precede ",
                "a '[' begins a cooldown, a number closed by ']' such as [2.5]; to write '[' in "
                "text, put a backslash before it: '\\['"},
    MessageHint{"Invalid token sequence: Cooldown cannot precede ",
                "a cooldown is a number closed by ']' such as [2.5]; close it with ']'"},
    MessageHint{"Invalid token sequence: End of cooldown cannot precede End of file",
                "the file ends after a cooldown; write the question's text and '>' after the ']'"},
    MessageHint{"Invalid token sequence: End of cooldown cannot precede ",
                "a cooldown '[...]' is followed by the question's text; to write ']' in text, put "
                "a backslash before it: '\\]'"},
    MessageHint{"Invalid token sequence: Dash element start cannot precede End of file",
                "the file ends with a '-'; write the element's text after it, or write '\\-' if it "
                "belongs to the text"},
    MessageHint{
        "Invalid token sequence: Dash element start cannot precede Start of cooldown",
        "a cooldown after '-' must be a number closed by ']' such as [2.5]; to write '[' in "
        "text, put a backslash before it: '\\['"},
    MessageHint{"Invalid token sequence: Dash element start cannot precede ",
                "a '-' begins a question or an element and is followed by its text; to write '-' "
                "in text, put a backslash before it: '\\-'"},
    MessageHint{"Invalid token sequence: Plus element start cannot precede ",
                "a '+' begins a correct choice and is followed by its text; to write '+' in text, "
                "put a backslash before it: '\\+'"},
    MessageHint{"Invalid token sequence: Order element modifier cannot precede Start of cooldown",
                "an order element ('-^') cannot have a cooldown; remove the '[...]' after '-^'"},
    MessageHint{"Invalid token sequence: Order element modifier cannot precede ",
                "a '-^' begins an order element and is followed by its text; to write '^' in "
                "text, put a backslash before it: '\\^'"},
    MessageHint{"Invalid token sequence: Text fragment cannot precede Order element modifier",
                "a '^' marks an order element and may only follow '-'; to write '^' in text, put a "
                "backslash before it: '\\^'"},
    MessageHint{"Invalid token sequence: Text fragment cannot precede Start of cooldown",
                "a '[' begins a cooldown, which may only follow the '-' of a question; to write "
                "'[' in text, put a backslash before it: '\\['"},
    MessageHint{"Invalid token sequence: Text fragment cannot precede ",
                "a text is followed by '>', ':', a new element or the end of the file; put a "
                "backslash before a sign that belongs to the text"},
    MessageHint{"Invalid token sequence: Start of the file cannot precede ",
                "a file begins with the time of the last training or with a question ('-')"},
    MessageHint{"Invalid token sequence: End of file cannot precede ",
                "nothing can follow the end of the file"},
    MessageHint{"Invalid token sequence: Unrecognized token cannot precede ",
                "the text holds a token the reader does not know"},
};
