#include <gtest/gtest.h>

#include <random>

#include "engine/TextTools.h"

namespace qelvo {
namespace {

struct SplitCase {
    int n;
    const char* text;
    const char* expected;
};

TEST(WordN, SplitsAtBlanksAndTabsOnly) {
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
    const char alphabet[] = {'a', 'b', ' ', '\t', ',', '"', '%', '\r'};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int len = static_cast<int>(rng() % 24);
        for (int i = 0; i < len; ++i) text += alphabet[rng() % sizeof alphabet];
        const auto items = Items(text);
        const auto words = Words(text);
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

TEST(IsInList, MatchesBlankPaddedEntriesCaseSensitively) {
    EXPECT_TRUE(IsInList("WAIT", " WAIT W "));
    EXPECT_TRUE(IsInList("W", " WAIT W "));
    EXPECT_FALSE(IsInList("WAI", " WAIT W "));
    EXPECT_FALSE(IsInList("wait", " WAIT W "));
    EXPECT_TRUE(IsInList("PIC PICT", " PIC PICT PICTURE "));
    EXPECT_FALSE(IsInList("", " PIC PICT PICTURE "));
    EXPECT_FALSE(IsInList("WAIT", "WAIT W "));  // an entry without its leading blank cannot match
}

TEST(StartsWith, IsCaseSensitiveAndAcceptsTheEmptyPrefix) {
    EXPECT_TRUE(StartsWith("/Pos", "/P"));
    EXPECT_FALSE(StartsWith("/pos", "/P"));
    EXPECT_TRUE(StartsWith("", ""));
    EXPECT_FALSE(StartsWith("/", "/P"));
}

TEST(ExpandEscapes, TurnsHash13AndHash09Only) {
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

TEST(ExpandEscapes, ATenMegabyteTextFullOfEscapesIsExpandedWhole) {
    std::string text, expected;
    for (int i = 0; i < 1'000'000; ++i) {
        text += "##13#0#099";
        expected += "#\r#0\t9";
    }
    ExpandEscapes(text);
    EXPECT_TRUE(text == expected);
}

TEST(IsNumber, FollowsTheNumberGrammar) {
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

    EXPECT_TRUE(IsSmallWholeNumber("12"));
    EXPECT_TRUE(IsSmallWholeNumber("-7"));
    EXPECT_TRUE(IsSmallWholeNumber("+3"));
    EXPECT_FALSE(IsSmallWholeNumber("12.5"));
    EXPECT_FALSE(IsSmallWholeNumber("12."));
    EXPECT_FALSE(IsSmallWholeNumber("1e1"));
    EXPECT_FALSE(IsSmallWholeNumber(" 12"));
    EXPECT_FALSE(IsSmallWholeNumber("40000"));
}

TEST(FloatToText, PadsOnTheLeftAndNeverCuts) {
    EXPECT_EQ(FloatToText(5, 3, 0), "  5");
    EXPECT_EQ(FloatToText(17, 3, 0), " 17");
    EXPECT_EQ(FloatToText(4000, 3, 0), "4000");
    EXPECT_EQ(FloatToText(7, 3, 0), "  7");
    EXPECT_EQ(FloatToText(-7, 3, 0), " -7");
    EXPECT_EQ(FloatToText(2.5, 6, 2), "  2.50");
}

TEST(FormatGeneral, WritesGeneralFormatWithPSignificantDigits) {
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
    EXPECT_EQ(UpperCase("abz AZ 09 \xe4\xfc_%"), "ABZ AZ 09 \xe4\xfc_%");
}

}  // namespace
}  // namespace qelvo
