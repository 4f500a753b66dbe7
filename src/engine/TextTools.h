#pragma once
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace qelvo {

// The lexical tools of the script language. Texts are byte strings; nothing
// here folds case unless it says so.

void ExpandEscapes(std::string& text);               // "#13" -> CR, then "#09" -> tab
bool IsNumber(const std::string& text);
long double NumberValue(const std::string& text);    // value of a text that IsNumber accepts; 0 otherwise
bool IsSmallNumber(const std::string& text);          // a number within -32768..32767
bool IsSmallWholeNumber(const std::string& text);     // IsSmallNumber, written as sign and digits only
std::string FloatToText(double value, int width, int decimals);
std::string FormatGeneral(double value, int significantDigits);
std::string WordN(int n, const std::string& text);   // blank/tab separated
std::string ItemN(int n, const std::string& text);   // blank/tab/comma separated, quotes group
// All words / all items in one pass: element k-1 is WordN(k) / ItemN(k). Use these
// wherever a handler walks items 1, 2, 3, ... so that long commands stay linear.
std::vector<std::string> Words(const std::string& text);
std::vector<std::string> Items(const std::string& text);
// Hands items 1, 2, 3, ... to f in one pass, each in the same buffer, without keeping them.
// When f returns bool, false stops the walk.
template <class F>
void ForEachItem(const std::string& text, F&& f) {
    std::string item;
    bool inside = false;
    auto deliver = [&]() -> bool {
        if constexpr (std::is_same_v<decltype(f(static_cast<const std::string&>(item))), bool>) {
            return f(static_cast<const std::string&>(item));
        } else {
            f(static_cast<const std::string&>(item));
            return true;
        }
    };
    for (char c : text) {
        bool itemChar;
        if (c == '"') {
            inside = !inside;
            itemChar = false;
        } else {
            itemChar = inside || !(c == ' ' || c == '\t' || c == ',');
        }
        if (itemChar) {
            item += c;
        } else if (!item.empty()) {
            if (!deliver()) return;
            item.clear();
        }
    }
    if (!item.empty()) deliver();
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
bool IsInList(const std::string& word, const std::string& list);
std::string UpperCase(std::string text);              // a..z only

}  // namespace qelvo
