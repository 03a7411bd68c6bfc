#include <iterator>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "api.h"
#include "lexer.h"

namespace {

constexpr size_t lineWidth = 50;

// Where a lead-in ends: at an ASCII letter or digit, or at the first byte of a
// non-ASCII character, whose script the line may be written in.
bool endsLeadIn(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (unsigned char)c >= 0x80;
}

// The blanks and markers that open a line when nothing ends its lead-in.
bool isMarkerOrBlank(char c) {
    switch (c) {
    case '\t':
    case ' ':
    case '-':
    case '+':
    case '^':
    case '[':
    case ']':
    case '\\':
        return true;
    default:
        return false;
    }
}

// How many columns `text` takes, a tab four.
size_t columnsOf(std::string_view text) {
    size_t columns = 0;
    for (char c : text) {
        columns += c == '\t' ? 4 : 1;
    }
    return columns;
}

// Appends `text` broken at spaces to `width` columns. Continuation lines are
// indented as deep as the lead-in: the bytes before the first letter, digit or
// non-ASCII character or, in a line without any, its opening blanks and markers.
// A line in another script or of punctuation alone so keeps a short lead-in
// instead of one as wide as the line, which indented every word of it anew.
// A lead-in wider than the line (words of punctuation before the first
// letter) indents continuation lines by its opening blanks only, for the same
// reason: blanks carry no meaning, so the text reads back the same.
void appendWrapped(std::string& out, std::string_view text, size_t width) {
    size_t first = 0;
    while (first < text.size() && !endsLeadIn(text[first])) {
        ++first;
    }
    if (first == text.size()) {
        first = 0;
        while (first < text.size() && isMarkerOrBlank(text[first])) {
            ++first;
        }
    }
    const size_t leadIn = columnsOf(text.substr(0, first));
    size_t indent = leadIn;
    if (indent > width) {
        indent = columnsOf(text.substr(0, text.find_first_not_of(" \t")));
    }
    out.append(text.substr(0, first));
    // A lead-in that ends inside the text (as with a text that begins with "é" or
    // an escape) must not be parted from the first word, or the reader would
    // find white space within the word.
    bool mayBreakFirst = first == 0 || text[first - 1] == ' ' || text[first - 1] == '\t';

    size_t length = leadIn;
    for (size_t begin = first; begin < text.size();) {
        // A word ends at a space, or at the last byte, which it then includes.
        size_t space = text.find(' ', begin);
        size_t end =
            space == std::string_view::npos || space + 1 == text.size() ? text.size() : space;
        size_t wordLength = end - begin;
        if (length + wordLength > width && (begin != first || mayBreakFirst)) {
            out += '\n';
            out.append(indent / 4, '\t');
            out.append(indent % 4, ' ');
            length = indent;
        }
        out.append(text.substr(begin, wordLength));
        out += ' ';
        length += wordLength + 1;
        begin = end + 1;
    }
}

// A text as the writer puts it: escaped, and guarded where the reader would
// otherwise bring it back changed.
std::string writtenText(const std::string& text) {
    std::string out = escapeText(text);
    // Every "\r\n" is read as "\n"; with its line feed escaped the pair stays.
    for (size_t k = out.find("\r\n"); k != std::string::npos; k = out.find("\r\n", k + 3)) {
        out.insert(k + 1, 1, escapeCharacter);
    }
    // Blanks around a text are trimmed on reading; a space there can only have
    // come from folding white space, and two vertical tabs fold back into one.
    if (!out.empty() && out.front() == ' ') {
        out.replace(0, 1, "\v\v");
    }
    if (!out.empty() && out.back() == ' ') {
        out.replace(out.size() - 1, 1, "\v\v");
    }
    // A text that ends in "\r" is kept apart from the line feed after it.
    if (!out.empty() && out.back() == '\r') {
        out += ' ';
    }
    return out;
}

// "[2.50]", or nothing for a cooldown of 0. A minus is escaped, since the
// reader would take it for a dash.
std::string cooldownPart(double cooldown) {
    if (cooldown == 0) {
        return {};
    }
    std::string number = fmt::format("{:.2f}", cooldown);
    if (number.front() == '-') {
        number.insert(0, 1, escapeCharacter);
    }
    return fmt::format("[{}]", number);
}

// The written text. Every line goes through line(), which formats it and
// appends it broken to the line width; the empty line that ends a question is
// the only other output.
class LineWriter {
  public:
    template <typename... Args> void line(fmt::format_string<Args...> pattern, Args&&... args) {
        scratch.clear();
        fmt::format_to(std::back_inserter(scratch), pattern, std::forward<Args>(args)...);
        appendWrapped(out, scratch, lineWidth);
    }
    void endQuestion() { out += '\n'; }
    std::string take() { return std::move(out); }

  private:
    std::string out;
    std::string scratch; // one line, reused so that a line allocates nothing of its own
};

void writeChoices(LineWriter& writer, const MultiElementQuestion& question) {
    const char* orderMark = question.type == Order ? "^" : "";
    for (const Choice& choice : question.Choices) {
        writer.line("\t{}{} {}\n", choice.IsCorrect ? '+' : '-', orderMark,
                    writtenText(choice.Answer));
    }
}

void writeGroups(LineWriter& writer, const GroupQuestion& question) {
    for (const Group& group : question.Groups) {
        writer.line("\t- {}:\n", writtenText(group.name));
        for (const std::string& element : group.elements) {
            writer.line("\t\t- {}\n", writtenText(element));
        }
    }
}

} // namespace

std::string escapeText(std::string text) {
    size_t escapes = 0;
    for (char c : text) {
        escapes += needsEscape(c);
    }
    if (escapes == 0) {
        return text;
    }
    std::string out;
    out.reserve(text.size() + escapes);
    for (char c : text) {
        if (needsEscape(c)) {
            out += escapeCharacter;
        }
        out += c;
    }
    return out;
}

std::string wrapText(std::string text, size_t width) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    appendWrapped(out, text, width);
    return out;
}

std::string outputKrel(std::vector<Question*> questions) {
    LineWriter writer;
    for (const Question* question : questions) {
        writer.line("- {} {} >\n", cooldownPart(question->Cooldown),
                    writtenText(question->QuestionText));
        switch (kindOf(*question)) {
        case QuestionKind::Regular:
        case QuestionKind::MultiChoice:
        case QuestionKind::Order:
            writeChoices(writer, static_cast<const MultiElementQuestion&>(*question));
            break;
        case QuestionKind::Groups:
            writeGroups(writer, static_cast<const GroupQuestion&>(*question));
            break;
        }
        writer.endQuestion();
    }
    return writer.take();
}
