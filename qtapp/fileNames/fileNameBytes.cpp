/*
 * Gives Qt a UTF-8 codec that carries invalid bytes through decoding and encoding. Decoding offers
 * the bytes to sequenceAt: a valid sequence becomes its character, and a byte that starts none
 * becomes one UTF-16 unit, escapeBase plus the byte. Encoding recognises such units with isEscape
 * and writes the single byte again, so the two directions must change together. A sequence cut
 * between chunks waits in the caller's ConverterState. keepFileNameBytes installs the codec as the
 * locale's.
 */
#include "fileNameBytes.h"

#include <QByteArray>
#include <QTextCodec>

namespace {

constexpr char16_t escapeBase = 0xDC00; // + the byte, 0x80 to 0xFF

// The range begins at 0x80 because a smaller byte is valid ASCII and is never escaped.
bool isEscape(char16_t c) {
    return c >= escapeBase + 0x80 && c <= escapeBase + 0xFF;
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `in` (at most `left` bytes) and
// its code point; 0 when the bytes there are no whole, valid sequence.
int sequenceAt(const unsigned char* in, int left, char32_t& code) {
    unsigned char lead = in[0];
    int length = lead < 0x80             ? 1
                 : (lead & 0xE0) == 0xC0 ? 2
                 : (lead & 0xF0) == 0xE0 ? 3
                 : (lead & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (length == 0 || length > left) {
        return 0;
    }
    // Strips the length marker from the lead byte. For C3 A9 the length is 2, the mask 0x7F >> 2
    // is 0x1F and the lead leaves 3; the loop then makes (3 << 6) | 0x29, which is U+00E9.
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(in[i])) {
            return 0;
        }
        code = (code << 6) | (in[i] & 0x3F);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms are refused because they would be encoded again in fewer bytes: C0 80 gives
    // 0, below the 0x80 that two bytes must reach. Surrogates are refused so that ED B2 80, which
    // computes to U+DC80, is not taken for the escape of the byte 0x80; its three bytes are
    // escaped one by one.
    bool valid = code >= smallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid ? length : 0;
}

// How many bytes at the end of `in` may begin a sequence that the next chunk
// completes.
int unfinishedTail(const unsigned char* in, int length) {
    // Looks back past continuation bytes to the last lead byte. For a chunk ending in E2 82 it
    // stops at E2, two bytes back, which needs three, so two bytes wait. Three bytes suffice, as
    // the longest sequence has four.
    for (int back = 1; back <= 3 && back <= length; ++back) {
        unsigned char c = in[length - back];
        if (isContinuation(c)) {
            continue;
        }
        int needed = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

class EscapingUtf8Codec : public QTextCodec {
  public:
    QByteArray name() const override { return "UTF-8 keeping bytes"; }
    int mibEnum() const override { return -106; }

  protected:
    QString convertToUnicode(const char* chunk, int length, ConverterState* state) const override {
        // A sequence split between two chunks waits in the state for the
        // rest, a byte in each of its words.
        QByteArray bytes;
        if (state != nullptr && state->remainingChars > 0) {
            for (int i = 0; i < state->remainingChars; ++i) {
                bytes += char(state->state_data[i]);
            }
            state->remainingChars = 0;
        }
        bytes.append(chunk, length);
        auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
        int end = bytes.size();
        if (state != nullptr) {
            // Without a state nothing can wait, so an unfinished tail stays in the input and is
            // escaped byte by byte.
            int tail = unfinishedTail(in, end);
            for (int i = 0; i < tail; ++i) {
                state->state_data[i] = in[end - tail + i];
            }
            state->remainingChars = tail;
            end -= tail;
        }
        QString text;
        // Enough for any input: no byte yields more than one UTF-16 unit, and four bytes yield
        // two.
        text.reserve(end);
        for (int at = 0; at < end;) {
            char32_t code = 0;
            int taken = sequenceAt(in + at, end - at, code);
            if (taken == 0) {
                text += QChar(char16_t(escapeBase + in[at]));
                ++at;
                continue;
            }
            if (code > 0xFFFF) {
                text += QChar(QChar::highSurrogate(code));
                text += QChar(QChar::lowSurrogate(code));
            } else {
                text += QChar(char16_t(code));
            }
            at += taken;
        }
        return text;
    }

    QByteArray convertFromUnicode(const QChar* in, int length,
                                  ConverterState* state) const override {
        QByteArray bytes;
        bytes.reserve(length);
        auto put = [&bytes](char32_t code) {
            if (code < 0x80) {
                bytes += char(code);
            } else if (code < 0x800) {
                bytes += char(0xC0 | (code >> 6));
                bytes += char(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                bytes += char(0xE0 | (code >> 12));
                bytes += char(0x80 | ((code >> 6) & 0x3F));
                bytes += char(0x80 | (code & 0x3F));
            } else {
                bytes += char(0xF0 | (code >> 18));
                bytes += char(0x80 | ((code >> 12) & 0x3F));
                bytes += char(0x80 | ((code >> 6) & 0x3F));
                bytes += char(0x80 | (code & 0x3F));
            }
        };
        for (int i = 0; i < length; ++i) {
            char16_t c = in[i].unicode();
            // Pairs are tested before escapes because a low half can lie in the escape range:
            // U+1F480 is D83D DC80, and taken apart it would come out as '?' and the byte 0x80.
            if (QChar::isHighSurrogate(c) && i + 1 < length && in[i + 1].isLowSurrogate()) {
                put(QChar::surrogateToUcs4(c, in[i + 1].unicode()));
                ++i;
            } else if (isEscape(c)) {
                bytes += char(c - escapeBase);
            } else if (QChar::isSurrogate(c)) {
                // A lone surrogate outside the escape range has no UTF-8 form.
                bytes += '?';
                if (state != nullptr) {
                    ++state->invalidChars;
                }
            } else {
                put(c);
            }
        }
        return bytes;
    }
};

} // namespace

void keepFileNameBytes() {
    QTextCodec* locale = QTextCodec::codecForLocale();
    // 106 is the registered number of UTF-8. The codec installed below answers -106, so a second
    // call returns here.
    if (locale == nullptr || locale->mibEnum() != 106) {
        return;
    }
    // Registered with Qt on construction, and kept for the life of the process.
    static auto* codec = new EscapingUtf8Codec();
    QTextCodec::setCodecForLocale(codec);
}

// Changes its own copy. The result is for display only: U+FFFD no longer tells which byte it
// replaced, so the file must still be opened by the original name.
QString shownFileName(QString name) {
    for (QChar& c : name) {
        if (isEscape(c.unicode())) {
            c = QChar::ReplacementCharacter;
        }
    }
    return name;
}
