/*
 * Checks the text helpers in two ways: tables of inputs with written-out results, and large sets
 * of generated inputs compared with a second way of computing the same answer. That second way is
 * either a slow, literal version of the rule kept here, such as ItemsByTheRule, or a library-based
 * function of the engine, such as ReadNumberByLibrary. The tests share no state, and the random
 * ones seed their generators with fixed numbers, so a failing text comes up again on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/TextTools.h"

namespace qelvo {
namespace {

// One row for both splitters: n counts from 1, and an empty expected text means there is no such
// word or item.
struct SplitCase {
    int n;
    const char* text;
    const char* expected;
};

TEST(WordN, SplitsAtBlanksAndTabsOnly) {
    // Quotes and commas are ordinary characters to WordN, so word 2 of TEXT "a b" is "a with its
    // quote still on. Carriage return and line feed do not separate either: the text with x, CR,
    // LF, y and then z has only two words, and z is the second. An n of zero, below zero or past
    // the last word gives an empty text.
    const SplitCase cases[] = {
        {2, "SET  X\t5", "X"},
        {4, "SET X 5", ""},
        {0, "SET X 5", ""},
        {-1, "SET X 5", ""},
        {2, "TEXT \"a b\"", "\"a"},
        {1, "  lead", "lead"},
        {2, "a,b c", "c"},
        {1, "a,b c", "a,b"},
        {2, "x\r\ny z", "z"},
        {1, "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WordN(c.n, c.text), c.expected) << c.n << " of [" << c.text << "]";
}

TEST(ItemN, SplitsAtBlanksTabsCommasAndQuotesWhichGroup) {
    // A quote separates even without a blank beside it, so ab"cd" holds the two items ab and cd.
    // Empty quotes yield no item and do not take up a number: in SET X "" 5 the 5 is item 3, and
    // item 4 is empty. A quote that is never closed groups everything up to the end of the text.
    const SplitCase cases[] = {
        {2, "SET,X,5", "X"},
        {1, "  ,  ", ""},
        {2, "PIC \"my file.bmp\" 2", "my file.bmp"},
        {3, "PIC \"my file.bmp\" 2", "2"},
        {2, "A \"\" B", "B"},
        {2, "A \"B C", "B C"},
        {2, "ab\"cd\"", "cd"},
        {1, "ab\"cd ef\"", "ab"},
        {2, "ab\"cd ef\"", "cd ef"},
        {1, "\"a\"\"b\"", "a"},
        {2, "\"a\"\"b\"", "b"},
        {3, "SET X \"\" 5", "5"},
        {4, "SET X \"\" 5", ""},
        {2, "a,,b", "b"},
        {2, "TEXT \"Hello, world\" 3", "Hello, world"},
        {0, "a b", ""},
        {5, "a b", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ItemN(c.n, c.text), c.expected) << c.n << " of [" << c.text << "]";
}

TEST(Items, AgreeWithItemNAndWordNOnRandomTexts) {
    std::mt19937 rng(7);
    // Built from single characters, so there is no terminating zero and sizeof is exactly the
    // number of choices.
    const char alphabet[] = {'a', 'b', ' ', '\t', ',', '"', '%', '\r'};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int len = static_cast<int>(rng() % 24);
        for (int i = 0; i < len; ++i) text += alphabet[rng() % sizeof alphabet];
        const auto items = Items(text);
        const auto words = Words(text);
        // A text has at most 23 characters and neighbouring items need a separator between them,
        // so there are at most 12. Running to 14 therefore also asks past the last one in every
        // round.
        for (int n = 1; n <= 14; ++n) {
            EXPECT_EQ(ItemN(n, text), n <= static_cast<int>(items.size()) ? items[n - 1] : "") << "[" << text << "]";
            EXPECT_EQ(WordN(n, text), n <= static_cast<int>(words.size()) ? words[n - 1] : "") << "[" << text << "]";
        }
        for (const auto& item : items) {
            EXPECT_FALSE(item.empty());
            EXPECT_EQ(item.find('"'), std::string::npos);
        }
    }
}

// Items as the character-by-character rule gives them: a quote toggles quoting and, like
// a blank, tab or comma outside quotes, ends the item before it; empty items are none.
std::vector<std::string> ItemsByTheRule(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    bool inside = false;
    for (char c : text) {
        if (c == '"') inside = !inside;
        // For ab"cd ef" the opening quote pushes ab, the blank inside is kept, and the closing
        // quote pushes cd ef. Quotes themselves are never added to an item.
        if (c != '"' && (inside || !(c == ' ' || c == '\t' || c == ','))) {
            item += c;
        } else if (!item.empty()) {
            items.push_back(item);
            item.clear();
        }
    }
    // The last item has no separator after it when the text just ends, or when a quote stays open.
    if (!item.empty()) items.push_back(item);
    return items;
}

TEST(ItemCursor, SplitsAsTheCharacterRuleOnRandomTextsWithOneKeptBuffer) {
    std::mt19937 rng(11);
    const char alphabet[] = "ab \t,\"%x";
    // The buffer is kept across all rounds, so a Next that failed to clear what an earlier item
    // left there would show up as a wrong item.
    std::string buffer;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = static_cast<int>(rng() % 24);
        // A string literal carries a terminating zero, which the minus one keeps out of the
        // choices.
        for (int i = 0; i < length; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
        const std::vector<std::string> expected = ItemsByTheRule(text);
        ItemCursor cursor(text);
        std::vector<std::string> got;
        while (cursor.Next(buffer)) got.push_back(buffer);
        // Running out of items must leave the buffer empty, and asking once more must still answer
        // false.
        EXPECT_TRUE(buffer.empty());
        EXPECT_FALSE(cursor.Next(buffer)) << "[" << text << "]";
        ASSERT_EQ(got, expected) << "[" << text << "]";
        ASSERT_EQ(Items(text), expected) << "[" << text << "]";
        // Skipping the first k items leaves the cursor where reading them would.
        const std::size_t k = rng() % 4;
        ItemCursor skipping(text);
        // The count is tested before Skip is called, so the cursor is not moved past item k. With
        // k at 3 and only two items, the third Skip fails and skipped stays at 2, hence the min
        // below.
        std::size_t skipped = 0;
        while (skipped < k && skipping.Skip()) ++skipped;
        ASSERT_EQ(skipped, std::min(k, expected.size())) << "[" << text << "]";
        for (std::size_t j = skipped; j < expected.size(); ++j) {
            ASSERT_TRUE(skipping.Next(buffer)) << "[" << text << "]";
            ASSERT_EQ(buffer, expected[j]) << "[" << text << "]";
        }
        ASSERT_FALSE(skipping.Skip()) << "[" << text << "]";
    }
}

// Plain equality is not enough for a comparison to the last bit: 0 and -0 compare equal, so the
// signs are checked too, and NaN is unequal even to itself.
bool SameNumber(long double a, long double b) {
    return (a == b && std::signbit(a) == std::signbit(b)) || (std::isnan(a) && std::isnan(b));
}

// The plain-number reading must give the library's value to the last bit, and refuse
// what it refuses, on the edges of its own shortcut and on random texts of the grammar.
TEST(ReadNumber, AgreesWithTheLibraryReadingToTheLastBit) {
    // The list holds incomplete forms such as a lone sign or an exponent without digits, then
    // digit strings around the largest unsigned 64-bit value, 18446744073709551615, and exponents
    // so large or small that the result may overflow or vanish. Leading zeros and trailing zeros
    // lengthen a text without changing its value.
    std::vector<std::string> texts = {
        "", " ", "+", "-", ".", "+.", "-.", "E5", "e", "1e", "1e+", "5 ", " 5", "  -7.5", "1,5", "0x10", "1e5x",
        "0", "-0", "-0.0", "000", "0.1", "0.3", "-123.456", "1e27", "1e28", "1e-27", "1e-28", "12345678901234567890",
        "1234567890123456789", "9999999999999999999", "99999999999999999999", "18446744073709551615",
        "0.0000000000000000000000000001", "1234567890123456789e-27", "1234567890123456789e8", "0e99999", "0e9999",
        "1e9999", "1e-9999", "1e4933", "1e-4951", "1e99999", "1e-99999", "7.0E-0001", "1.235E4", "00000000000000000000001",
        "1.00000000000000000000", "0.000000000000000000001234567",
    };
    std::mt19937 rng(5);
    // The count runs from 0 to most, so a part can come out empty, which is how texts like "." or
    // "1e" arise. Zeros are made more frequent than other digits, giving long runs of leading and
    // trailing ones.
    auto digits = [&](int most) {
        std::string d;
        const int n = static_cast<int>(rng() % static_cast<unsigned>(most + 1));
        for (int i = 0; i < n; ++i) d += static_cast<char>('0' + (rng() % 4 == 0 ? 0 : rng() % 10));
        return d;
    };
    for (int round = 0; round < 100000; ++round) {
        std::string t;
        if (rng() % 8 == 0) t += ' ';
        if (rng() % 3 == 0) t += rng() % 2 ? '-' : '+';
        // One time in four up to 24 digits are allowed, more than a 64-bit integer can hold.
        t += digits(rng() % 4 == 0 ? 24 : 8);
        if (rng() % 2) t += '.' + digits(rng() % 4 == 0 ? 24 : 6);
        if (rng() % 3 == 0) {
            t += rng() % 2 ? 'e' : 'E';
            if (rng() % 2) t += rng() % 2 ? '-' : '+';
            t += digits(rng() % 8 == 0 ? 6 : 2);
        }
        // A stray last character mostly spoils the number, but a point after bare digits, as in
        // "5.", is still valid.
        if (rng() % 50 == 0) t += "x ."[rng() % 3];
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        long double fast = 0, library = 0;
        const bool fastOk = ReadNumber(t, fast);
        // Both readers must first agree on whether the text is a number; values are compared only
        // when it is. ASSERT ends the test at the first mismatch instead of reporting thousands.
        ASSERT_EQ(fastOk, ReadNumberByLibrary(t, library)) << "[" << t << "]";
        ASSERT_EQ(IsNumber(t), fastOk) << "[" << t << "]";
        if (fastOk) {
            ASSERT_TRUE(SameNumber(fast, library)) << "[" << t << "] " << static_cast<double>(fast) << " vs "
                                                   << static_cast<double>(library);
            ASSERT_TRUE(SameNumber(NumberValue(t), library)) << "[" << t << "]";
        }
    }
}

// The buffer form of FormatGeneral against the form built from library strings, over the
// values that take its shortcut, the roundings that carry into a new digit, and random bits.
TEST(FormatGeneral, AgreesWithTheLibraryFormOnManyValues) {
    std::vector<double> values = {1, -1, 5, 9999, 10000, 99995, 9.9995, 0.00099995, 0.001, 0.0001, 999999999999999.0,
                                  1e15, 1e16, 9007199254740993.0, 123456789012345678.0, 0.1, 1.0 / 3, -2.5e-300,
                                  1.7976931348623157e308, 4.9e-324, 99999.5, -0.5, 1e-4, 12345.0};
    std::mt19937_64 rng(7);
    for (int round = 0; round < 40000; ++round) {
        switch (round % 4) {
            // Random bits reach all magnitudes, including the tiniest. Patterns that are infinite
            // or NaN are dropped, so fewer values than rounds may be added.
            case 0: {  // any finite double
                std::uint64_t bits = rng();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                if (std::isfinite(d)) values.push_back(d);
                break;
            }
            // The remainder is made signed before the subtraction, otherwise negative results
            // would wrap to huge ones. Dividing by a power of two only shifts the binary point, so
            // no further rounding creeps in. The one being shifted is 64 bits wide because the
            // shift goes up to 63.
            case 1: values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2000000000000000000ULL) -
                                                         1000000000000000000LL) /
                                     static_cast<double>(std::uint64_t{1} << (rng() % 64))); break;
            case 2: values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 200001) - 100000)); break;
            default: {  // nines just below a power of ten, which round up into one more digit
                // Five nines scaled by 0.01 give 999.99, which four digits must turn into 1000.
                const int nines = 1 + static_cast<int>(rng() % 18);
                double v = 0;
                for (int i = 0; i < nines; ++i) v = v * 10 + 9;
                values.push_back(v * std::pow(10.0, static_cast<int>(rng() % 40) - 20));
            }
        }
    }
    // Precisions below 1 and far above what a double holds are included; for those too the two
    // forms have to agree.
    const int precisions[] = {-3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 40};
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Each value gets one precision from the list in turn, plus 4 and 15 every time.
        const int p = precisions[k % (sizeof precisions / sizeof precisions[0])];
        ASSERT_EQ(FormatGeneral(values[k], p), FormatGeneralByLibrary(values[k], p)) << values[k] << " to " << p;
        ASSERT_EQ(FormatGeneral(values[k], 4), FormatGeneralByLibrary(values[k], 4)) << values[k];
        ASSERT_EQ(FormatGeneral(values[k], 15), FormatGeneralByLibrary(values[k], 15)) << values[k];
    }
}

// A word matches where it stands in the list with a blank on both sides. That is why WAI is not
// found in WAIT, while PIC PICT is found across two neighbouring entries.
TEST(IsInList, MatchesBlankPaddedEntriesCaseSensitively) {
    EXPECT_TRUE(IsInList("WAIT", " WAIT W "));
    EXPECT_TRUE(IsInList("W", " WAIT W "));
    EXPECT_FALSE(IsInList("WAI", " WAIT W "));
    EXPECT_FALSE(IsInList("wait", " WAIT W "));
    EXPECT_TRUE(IsInList("PIC PICT", " PIC PICT PICTURE "));
    EXPECT_FALSE(IsInList("", " PIC PICT PICTURE "));
    EXPECT_FALSE(IsInList("WAIT", "WAIT W "));  // an entry without its leading blank cannot match
    // A long word must be compared to its end: the second list holds 101 letters, and its first
    // 100 alone must not count as a match.
    const std::string longWord(100, 'A');
    EXPECT_TRUE(IsInList(longWord, " B " + longWord + " C "));
    EXPECT_FALSE(IsInList(longWord, " " + longWord + "A "));
}

TEST(StartsWith, IsCaseSensitiveAndAcceptsTheEmptyPrefix) {
    EXPECT_TRUE(StartsWith("/Pos", "/P"));
    EXPECT_FALSE(StartsWith("/pos", "/P"));
    EXPECT_TRUE(StartsWith("", ""));
    EXPECT_FALSE(StartsWith("/", "/P"));
}

TEST(ExpandEscapes, TurnsHash13AndHash09Only) {
    // Replaced text is not joined with its surroundings into a new escape: #1#13 becomes #1 and a
    // return, and #1313 becomes a return and a plain 13. Other codes such as #10 stay as they are.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a#13b#09c", "a\rb\tc"},
        {"##13", "#\r"},
        {"#1", "#1"},
        {"#10 #32", "#10 #32"},
        {"#1313", "\r13"},
        {"#0#139", "#0\r9"},  // "#13" is taken first, then no "#09" remains
        {"#13#13", "\r\r"},
        {"#1#13", "#1\r"},
        {"#0#09", "#0\t"},
        {"#13", "\r"},
        {"#0", "#0"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string t = c.in;
        ExpandEscapes(t);
        EXPECT_EQ(t, c.out) << c.in;
    }
}

// The rule as written: replace the first occurrence, search again from the start.
std::string ExpandEscapesByRule(std::string t) {
    // All #13 are replaced before the first #09 is looked for. Each step shortens the text by two
    // characters and inserts none that belong to an escape, so the loop must end.
    for (const auto& [from, to] : {std::pair<std::string, char>{"#13", '\r'}, {"#09", '\t'}})
        for (std::size_t p = t.find(from); p != std::string::npos; p = t.find(from)) t.replace(p, 3, 1, to);
    return t;
}

TEST(ExpandEscapes, AgreesWithTheRuleOnRandomTexts) {
    std::mt19937 rng(11);
    const char alphabet[] = {'#', '1', '3', '0', '9', 'x'};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int len = static_cast<int>(rng() % 16);
        for (int i = 0; i < len; ++i) text += alphabet[rng() % sizeof alphabet];
        std::string t = text;
        ExpandEscapes(t);
        EXPECT_EQ(t, ExpandEscapesByRule(text)) << "[" << text << "]";
    }
}

// Two million escapes in one text make any method that searches again from the start, or moves the
// tail at each replacement, far too slow.
TEST(ExpandEscapes, ATenMegabyteTextFullOfEscapesIsExpandedWhole) {
    std::string text, expected;
    for (int i = 0; i < 1'000'000; ++i) {
        text += "##13#0#099";
        expected += "#\r#0\t9";
    }
    ExpandEscapes(text);
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of text.
    EXPECT_TRUE(text == expected);
}

TEST(IsNumber, FollowsTheNumberGrammar) {
    // Digits may be missing if a point or an exponent stands there, so "." and "E5" are numbers of
    // value 0, but a lone sign is not. Blanks are accepted in front, not behind, and a tab
    // nowhere. A value too large for a double is still a number and becomes infinity. In refused
    // rows the value is not looked at.
    const struct {
        const char* text;
        bool number;
        double value;
    } cases[] = {
        {"12", true, 12},     {"-3.5", true, -3.5}, {" 7", true, 7},    {"1e3", true, 1000}, {"5.", true, 5},
        {".5", true, 0.5},    {".", true, 0},       {"E5", true, 0},    {"+2", true, 2},     {"1E-2", true, 0.01},
        {"", false, 0},       {"  ", false, 0},     {"-", false, 0},    {"1e", false, 0},    {"5 ", false, 0},
        {"1,5", false, 0},    {"$10", false, 0},    {"1.2.3", false, 0}, {"\t5", false, 0},  {"1e+", false, 0},
        {"--1", false, 0},    {"0x10", false, 0},   {"1e99999", true, HUGE_VAL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNumber(c.text), c.number) << "[" << c.text << "]";
        if (c.number) {
            EXPECT_DOUBLE_EQ(static_cast<double>(NumberValue(c.text)), c.value) << c.text;
        }
    }
}

TEST(IsSmallNumber, AcceptsNumbersWithinTheSixteenBitRange) {
    EXPECT_TRUE(IsSmallNumber("32767"));
    EXPECT_TRUE(IsSmallNumber("-32768"));
    EXPECT_TRUE(IsSmallNumber("1.5"));
    EXPECT_TRUE(IsSmallNumber("12.5"));
    EXPECT_FALSE(IsSmallNumber("32768"));
    EXPECT_FALSE(IsSmallNumber("32767.5"));
    EXPECT_FALSE(IsSmallNumber("40000"));
    EXPECT_FALSE(IsSmallNumber("abc"));

    // Here the spelling counts as well as the value: "12." and "1e1" are whole in value but
    // refused, since only an optional sign and digits may appear.
    EXPECT_TRUE(IsSmallWholeNumber("12"));
    EXPECT_TRUE(IsSmallWholeNumber("-7"));
    EXPECT_TRUE(IsSmallWholeNumber("+3"));
    EXPECT_FALSE(IsSmallWholeNumber("12.5"));
    EXPECT_FALSE(IsSmallWholeNumber("12."));
    EXPECT_FALSE(IsSmallWholeNumber("1e1"));
    EXPECT_FALSE(IsSmallWholeNumber(" 12"));
    EXPECT_FALSE(IsSmallWholeNumber("40000"));
}

// The second argument is a least width, the third the number of decimals: 2.50 takes four
// characters and gets two blanks to reach six, while 4000 simply exceeds a width of 3.
TEST(FloatToText, PadsOnTheLeftAndNeverCuts) {
    EXPECT_EQ(FloatToText(5, 3, 0), "  5");
    EXPECT_EQ(FloatToText(17, 3, 0), " 17");
    EXPECT_EQ(FloatToText(4000, 3, 0), "4000");
    EXPECT_EQ(FloatToText(7, 3, 0), "  7");
    EXPECT_EQ(FloatToText(-7, 3, 0), " -7");
    EXPECT_EQ(FloatToText(2.5, 6, 2), "  2.50");
}

TEST(FormatGeneral, WritesGeneralFormatWithPSignificantDigits) {
    // Exact ties round away from zero, not to even: 1234.5 to four digits is 1235. The exponent
    // form begins when the whole part needs more than P digits, so 9999.5 rounds up to 1E4, and
    // below 0.0001, so 0.00001 is 1E-5. Trailing zeros are dropped.
    const struct {
        double value;
        int p;
        const char* text;
    } cases[] = {
        {0, 4, "0"},          {2.5, 4, "2.5"},        {1.0 / 3, 4, "0.3333"}, {2.0 / 3, 4, "0.6667"},
        {1234.5, 4, "1235"},  {9999.5, 4, "1E4"},     {12345, 4, "1.235E4"},  {100000, 4, "1E5"},
        {0.0001, 4, "0.0001"}, {0.00001, 4, "1E-5"},  {-0.5, 4, "-0.5"},      {9999, 4, "9999"},
        {10000, 4, "1E4"},    {6, 4, "6"},            {0.3, 4, "0.3"},        {0.1 + 0.2, 4, "0.3"},
        {1.234, 15, "1.234"}, {0.5, 15, "0.5"},       {-1, 15, "-1"},         {0.00005, 15, "5E-5"},
        {12, 15, "12"},       {2.001, 15, "2.001"},   {123456789012345.0, 15, "123456789012345"},
        {1e15, 15, "1E15"},   {-3, 4, "-3"},          {-0.125, 4, "-0.125"},  {0.05, 4, "0.05"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value, c.p), c.text) << c.value << " P=" << c.p;
}

TEST(UpperCase, TouchesOnlyAsciiLetters) {
    // The two bytes above 127 must come through unchanged, even though some code pages have
    // letters there.
    EXPECT_EQ(UpperCase("abz AZ 09 \xe4\xfc_%"), "ABZ AZ 09 \xe4\xfc_%");
}

}  // namespace
}  // namespace qelvo
