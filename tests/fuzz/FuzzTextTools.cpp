// The text tools: each is fed the input, and the one-pass walkers must agree with the
// tools that take one word or item at a time.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/TextTools.h"

namespace {

// Aborts rather than returning or throwing, because libFuzzer counts an abort as a crash and keeps
// the input that caused it; the line on stderr tells which check failed.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_texttools: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvo;
    // Both choosing bytes must exist before they are read. An input of exactly two bytes goes on
    // with an empty text, which has to pass the same checks.
    if (size < 2) return 0;
    // Two bytes choose widths and counts; the rest is the text.
    const int a = data[0], b = data[1];
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    const std::vector<std::string> words = Words(text);
    // The list counts from 0 and WordN from 1, hence k + 1. The cap of 64 bounds the number of
    // WordN calls on a long text.
    for (std::size_t k = 0; k < words.size() && k < 64; ++k)
        Require(WordN(static_cast<int>(k + 1), text) == words[k], "Words and WordN disagree");
    Require(WordN(static_cast<int>(words.size() + 1), text).empty(), "WordN past the last word is not empty");
    const std::vector<std::string> items = Items(text);
    for (std::size_t k = 0; k < items.size() && k < 64; ++k)
        Require(ItemN(static_cast<int>(k + 1), text) == items[k], "Items and ItemN disagree");
    std::size_t walked = 0;
    // The bound is tested before indexing, so a walker that yields too many items fails here; one
    // that stops early is caught by the count afterwards.
    ForEachItem(text, [&](const std::string& item) {
        Require(walked < items.size() && items[walked] == item, "ForEachItem and Items disagree");
        ++walked;
    });
    Require(walked == items.size(), "ForEachItem and Items disagree in number");
    for (const std::string& item : items) Require(!item.empty(), "an empty item");

    // Bytes run from 0 to 255, so these numbers run from -128 to 127 and include zero and
    // negatives. The results are ignored: the calls just have to survive.
    WordN(a - 128, text);
    ItemN(b - 128, text);
    const std::string upper = UpperCase(text);
    Require(upper.size() == text.size(), "UpperCase changed the length");
    Require(UpperCase(upper) == upper, "UpperCase is not idempotent");
    IsInList(words.empty() ? text : words[0], text);
    StartsWith(text, words.empty() ? std::string() : words[0]);

    std::string escaped = text;
    ExpandEscapes(escaped);
    Require(escaped.size() <= text.size(), "ExpandEscapes made the text longer");

    long double byLibrary = 0;
    const bool libraryNumber = ReadNumberByLibrary(text, byLibrary);
    Require(IsNumber(text) == libraryNumber, "IsNumber and the library reading disagree");
    if (IsNumber(text)) {
        const long double v = NumberValue(text);
        // The sign test tells 0 from -0, which compare equal. The second half accepts NaN on both
        // sides, since NaN is the value that differs from itself.
        Require((v == byLibrary && std::signbit(v) == std::signbit(byLibrary)) || (v != v && byLibrary != byLibrary),
                "NumberValue and the library reading disagree");
        const double d = static_cast<double>(v);
        Require(FormatGeneral(d, a % 20) == FormatGeneralByLibrary(d, a % 20),
                "FormatGeneral and the library form disagree");
        // Here a % 40 gives 0 to 39 and b % 20 gives 0 to 19; there is no library form to compare
        // with, so this too is a call that just has to survive.
        FloatToText(d, a % 40, b % 20);
    } else {
        Require(NumberValue(text) == 0, "NumberValue of a text that is no number is not 0");
    }
    IsSmallNumber(text);
    IsSmallWholeNumber(text);
    return 0;
}
