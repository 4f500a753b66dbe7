#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qelvo {

// The lexical tools of the script language. Texts are byte strings; nothing
// here folds case unless it says so.

void ExpandEscapes(std::string& text);               // "#13" -> CR, then "#09" -> tab
bool IsNumber(const std::string& text);
// IsNumber and NumberValue in one reading: false (value untouched) when not a number.
bool ReadNumber(std::string_view text, long double& value);
long double NumberValue(const std::string& text);    // value of a text that IsNumber accepts; 0 otherwise
bool IsSmallNumber(const std::string& text);          // a number within -32768..32767
bool IsSmallWholeNumber(const std::string& text);     // IsSmallNumber, written as sign and digits only
std::string Decimal(std::uintmax_t n);                 // digits only, for messages (no locale)
std::string Megabytes(std::uintmax_t bytes);           // "N MB", rounded up, for messages
std::string FloatToText(double value, int width, int decimals);
std::string FormatGeneral(double value, int significantDigits);
// The plain forms NumberValue and FormatGeneral fall back on: each step through the
// library's own conversions. The fast forms above must always agree with them.
bool ReadNumberByLibrary(std::string_view text, long double& value);
std::string FormatGeneralByLibrary(double value, int significantDigits);
std::string WordN(int n, const std::string& text);   // blank/tab separated
std::string ItemN(int n, const std::string& text);   // blank/tab/comma separated, quotes group
// All words / all items in one pass: element k-1 is WordN(k) / ItemN(k). Use these
// wherever a handler walks items 1, 2, 3, ... so that long commands stay linear.
std::vector<std::string> Words(const std::string& text);
std::vector<std::string> Items(const std::string& text);
// Reads items 1, 2, 3, ... one at a time into a buffer the caller keeps, splitting as
// ItemN does: a loop over many commands allocates nothing once the buffer has grown.
class ItemCursor {
public:
    explicit ItemCursor(std::string_view text) : text_(text) {}
    // The next item into `item`; false (and `item` empty) when none is left.
    bool Next(std::string& item);
    // The same item as a view into the text, without copying it: every item is one
    // stretch of the text (a quote ends an item and opens the next).
    bool Next(std::string_view& item);
    // Passes over the next item without reading it out; false when none is left.
    bool Skip();

private:
    template <class Sink>
    bool Step(Sink&& sink);

    std::string_view text_;
    std::size_t pos_ = 0;
    bool inside_ = false;  // within quotes
};
// Hands items 1, 2, 3, ... to f in one pass, each in the same buffer, without keeping them.
// When f returns bool, false stops the walk.
template <class F>
void ForEachItem(const std::string& text, F&& f) {
    ItemCursor cursor(text);
    std::string item;
    while (cursor.Next(item)) {
        if constexpr (std::is_same_v<decltype(f(static_cast<const std::string&>(item))), bool>) {
            if (!f(static_cast<const std::string&>(item))) return;
        } else {
            f(static_cast<const std::string&>(item));
        }
    }
}

// Hands the bounds [begin, end) of words 1, 2, 3, ... (blank/tab separated, as WordN
// splits) to f, without making a text of each word.
template <class F>
void ForEachWordSpan(const std::string& text, F&& f) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i == n) return;
        std::size_t end = i;
        while (end < n && text[end] != ' ' && text[end] != '\t') ++end;
        f(i, end);
        i = end;
    }
}

bool StartsWith(const std::string& text, const std::string& prefix);
bool IsInList(std::string_view word, std::string_view list);  // list.find(" " + word + " ")
std::string UpperCase(std::string text);              // a..z only
void UpperCaseInPlace(std::string& text);

}  // namespace qelvo
