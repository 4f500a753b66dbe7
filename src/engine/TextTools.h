#pragma once
#include <string>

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
bool StartsWith(const std::string& text, const std::string& prefix);
bool IsInList(const std::string& word, const std::string& list);
std::string UpperCase(std::string text);              // a..z only

}  // namespace qelvo
