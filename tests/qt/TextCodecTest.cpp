/*
 * Checks both directions between stored bytes and text. Reading takes a text as UTF-8 if all of it
 * is valid and otherwise as Windows-1252; typed characters always go back as single Windows-1252
 * bytes. The last test holds whole answers and single key presses to the same result.
 */
#include <gtest/gtest.h>

#include <QList>

#include "adapters/qt/TextCodec.h"

namespace qelvo::qt {
namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string expected;
};

class DecodeTextTest : public testing::TestWithParam<DecodeCase> {};

// The choice is made once for the whole text. ED A0 80 would be half a surrogate pair, which UTF-8
// forbids, so it is read byte by byte as U+00ED, U+00A0 and the euro sign.
TEST_P(DecodeTextTest, ValidUtf8IsReadAsUtf8AndAnythingElseAsWindows1252) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(DecodeText(c.bytes), QString::fromStdU16String(c.expected)) << c.name;
}

// Test names may not contain blanks or punctuation, so the generator uses the index; the readable
// name appears in the failure message.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTextTest,
    testing::Values(
        DecodeCase{"ascii", "Hello, world", u"Hello, world"},
        DecodeCase{"utf8 two-byte", "gr\xC3\xBC\xC3\x9F", u"gr\u00FC\u00DF"},
        DecodeCase{"utf8 three-byte euro", "\xE2\x82\xAC 5", u"\u20AC 5"},
        DecodeCase{"utf8 four-byte", "\xF0\x9F\x99\x82", u"\U0001F642"},
        DecodeCase{"cp1252 umlaut", "gr\xFC\xDF", u"gr\u00FC\u00DF"},
        DecodeCase{"cp1252 euro and quotes", "\x80 \x93x\x94", u"\u20AC \u201Cx\u201D"},
        DecodeCase{"cp1252 unassigned codes", "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
        DecodeCase{"cp1252 high controls", "\x8A\x9F", u"\u0160\u0178"},
        // One byte that breaks UTF-8 makes the whole text Windows-1252.
        DecodeCase{"mixed: valid utf8 then a lone high byte", "\xC3\xBC \xFC", u"\u00C3\u00BC \u00FC"},
        DecodeCase{"overlong slash", "\xC0\xAF", u"\u00C0\u00AF"},
        DecodeCase{"surrogate half", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
        DecodeCase{"past U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"},
        DecodeCase{"truncated sequence at end", "ab\xE2\x82", u"ab\u00E2\u201A"},
        DecodeCase{"empty", "", u""}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return "case" + std::to_string(info.index); });

TEST(DecodeMultiline, CarriageReturnsBreakLinesAsLineFeeds) {
    // CR LF counts as one break: the result has four lines, with no empty one between b and c.
    EXPECT_EQ(DecodeMultiline("a\rb\r\nc\nd"), QStringLiteral("a\nb\nc\nd"));
}

TEST(Windows1252Byte, TypedCharactersGetTheCodePageByteOrAQuestionMark) {
    const struct {
        char32_t c;
        unsigned char byte;
    } cases[] = {{U'a', 'a'},   {U'\r', 13},  {U'\x1b', 27},   {U'_', 95},     {U'\u00E9', 0xE9},
                 {U'\u20AC', 0x80}, {U'\u0178', 0x9F}, {U'\u0416', '?'}, {U'\U0001F642', '?'}};
    // Control characters keep their codes, the euro sign takes 0x80, and a character outside the
    // code page becomes '?'.
    for (const auto& c : cases) EXPECT_EQ(Windows1252Byte(c.c), c.byte) << static_cast<unsigned>(c.c);
}

// A typed answer takes the bytes a key press takes, never UTF-8: "\u00E4" is E4, as READ stores it.
TEST(EncodeTyped, TypedTextGoesBackOneCodePageBytePerCharacter) {
    const struct {
        std::u16string typed;
        std::string bytes;
    } cases[] = {
        {u"red green", "red green"},
        {u"gr\u00FCn \u00E4", "gr\xFCn \xE4"},
        {u"\u20AC \u201Cx\u201D \u0160", "\x80 \x93x\x94 \x8A"},
        {u"\u0416\u00E9", "?\xE9"},            // no byte in the code page: '?', as for a key
        {u"a\U0001F642b", "a?b"},               // one character, one '?', not one per UTF-16 half
        {u"", ""},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromStdU16String(c.typed);
        EXPECT_EQ(EncodeTyped(typed), c.bytes) << typed.toStdString();
        // The same bytes a key press of each character gives.
        std::string keys;
        // toUcs4 joins surrogate pairs: "a", the emoji and "b" are four UTF-16 units but three
        // characters, so three bytes, "a?b".
        for (char32_t ch : typed.toUcs4()) keys.push_back(static_cast<char>(Windows1252Byte(ch)));
        EXPECT_EQ(EncodeTyped(typed), keys);
    }
}

}  // namespace
}  // namespace qelvo::qt
