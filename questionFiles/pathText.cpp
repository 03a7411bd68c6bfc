/*
 * Escapes a path byte by byte, trying the named escapes first and the hex form after.
 */
#include "pathText.h"

namespace {

char namedEscape(char c) {
    switch (c) {
    case '\\':
        return '\\';
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    default:
        // Zero means no named escape, so a NUL byte goes on to the control test.
        return 0;
    }
}

// Unsigned, since a negative char from a UTF-8 name would pass as below 0x20.
bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

} // namespace

std::string escapePath(std::string_view path, ControlBytes controls) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (char named = namedEscape(c)) {
            out += '\\';
            out += named;
        } else if (controls == ControlBytes::AsHex && isControl(static_cast<unsigned char>(c))) {
            // Byte 0x1b gives the digits 1 and b, written \x1b.
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}
