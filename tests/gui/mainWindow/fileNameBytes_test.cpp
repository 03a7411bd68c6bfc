// The file-name codec: UTF-8 where the bytes are, every other byte kept as a
// character of its own, whole names and names that come in pieces alike.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTextCodec>
#include <QTextDecoder>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fileNames/fileNameBytes.h"

namespace {

// The UTF-16 units of `text` as hex, so that a failure shows what was decoded.
std::string units(const QString& text) {
    std::string shown;
    for (QChar c : text) {
        shown += QString::asprintf("%04X ", c.unicode()).toStdString();
    }
    return shown;
}

// A name of plain letters and, for each byte of `kept`, its escape.
QString escaped(const char* before, const std::vector<unsigned char>& kept, const char* after) {
    QString text = QString::fromUtf8(before);
    for (unsigned char byte : kept) {
        text += QChar(char16_t(0xDC00 + byte));
    }
    return text + QString::fromUtf8(after);
}

class FileNameBytes : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        keepFileNameBytes();
    }
};

// Only the shortest form of a character is UTF-8: an overlong slash must not
// turn a name into a path.
TEST_F(FileNameBytes, DecodesValidSequencesAndKeepsEveryOtherByte) {
    struct NameCase {
        const char* name;
        QByteArray bytes;
        QString decoded;
    };
    const NameCase cases[] = {
        {"plain", "a/b.krel", "a/b.krel"},
        {"two bytes", "caf\xC3\xA9.krel", QString::fromUtf8("caf\xC3\xA9.krel")},
        {"four bytes", "\xF0\x9F\x98\x80.krel", QString::fromUtf8("\xF0\x9F\x98\x80.krel")},
        {"overlong slash of two",
         "a\xC0\xAF"
         "b.krel",
         escaped("a", {0xC0, 0xAF}, "b.krel")},
        {"overlong of three",
         "a\xE0\x80\xAF"
         "b",
         escaped("a", {0xE0, 0x80, 0xAF}, "b")},
        {"overlong of four",
         "a\xF0\x80\x80\xAF"
         "b",
         escaped("a", {0xF0, 0x80, 0x80, 0xAF}, "b")},
        {"a surrogate", "\xED\xA0\x80", escaped("", {0xED, 0xA0, 0x80}, "")},
        {"past U+10FFFF", "\xF4\x90\x80\x80", escaped("", {0xF4, 0x90, 0x80, 0x80}, "")},
        {"Latin-1", "caf\xE9.krel", escaped("caf", {0xE9}, ".krel")},
        {"cut short", "a\xE2\x82", escaped("a", {0xE2, 0x82}, "")},
    };
    for (const NameCase& c : cases) {
        const QString decoded = QFile::decodeName(c.bytes);
        EXPECT_EQ(units(decoded), units(c.decoded)) << c.name;
        EXPECT_EQ(QFile::encodeName(decoded), c.bytes) << c.name;
    }
}

// A decoder that is handed a name in pieces holds a sequence split between
// two of them until the rest comes.
TEST_F(FileNameBytes, ASequenceSplitBetweenPiecesIsDecodedWhole) {
    struct SplitCase {
        const char* name;
        std::vector<QByteArray> pieces;
        QString decoded;
    };
    const SplitCase cases[] = {
        {"four bytes, three then one",
         {"\xF0\x9F\x98", "\x80"},
         QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"four bytes, one then three",
         {"a\xF0", "\x9F\x98\x80"
                   "b"},
         QString::fromUtf8("a\xF0\x9F\x98\x80"
                           "b")},
        {"two bytes", {"caf\xC3", "\xA9"}, QString::fromUtf8("caf\xC3\xA9")},
        {"three bytes in three pieces",
         {"\xE2", "\x82", "\xAC"},
         QString::fromUtf8("\xE2\x82\xAC")},
        {"a lead that the next piece does not continue",
         {"a\xF0\x9F", "x"},
         escaped("a", {0xF0, 0x9F}, "x")},
        {"an overlong split",
         {"a\xC0", "\xAF"
                   "b"},
         escaped("a", {0xC0, 0xAF}, "b")},
    };
    for (const SplitCase& c : cases) {
        QTextDecoder decoder(QTextCodec::codecForLocale());
        QString decoded;
        for (const QByteArray& piece : c.pieces) {
            decoded += decoder.toUnicode(piece);
        }
        EXPECT_EQ(units(decoded), units(c.decoded)) << c.name;
    }
}

} // namespace
