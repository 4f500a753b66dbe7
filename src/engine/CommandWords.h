#pragma once
#include <string>

namespace qelvo {

// What a command's first word tells about the command, for the tools that report words the
// interpreter does not know (the pre-run check and the dry run): one rule for both.

// Words scripts use to start a remark, in upper case: a command that begins with one of them
// does nothing on purpose.
inline constexpr const char* kRemarkWords = " REM REMARK COMMENT NOTE ";

// True when `firstWord`, the first blank-separated word of a command as written, marks a
// remark rather than a mistyped command: it is empty, is one of kRemarkWords (any case), or
// begins with a punctuation character (a label's colon, "*", "#", "//", ";", a quote).
// A word of the command table ("$", "^") is a command all the same: look that up first.
bool IsRemarkWord(const std::string& firstWord);

// For a first item `upperItem` (upper case) of a command that begins with `firstWord`: true
// when the interpreter runs nothing for it and it is no remark, so that it is worth a word.
bool IsUnknownCommandWord(const std::string& upperItem, const std::string& firstWord);

// The word of the command table one edit away (3 or 4 letters) or two edits away (5 and
// more) from an unknown upper-case word, nearest first; empty when there is none.
std::string SuggestCommandWord(const std::string& upperWord);

// "unknown command word "X": the command does nothing", with "; did you mean Y?" when one
// word is near. `shown` is the word as written; it is made printable.
std::string UnknownCommandWordMessage(const std::string& shown, const std::string& upperItem);

// True when the bytes are well-formed UTF-8 (by their lead and continuation bytes).
bool ValidUtf8(const std::string& s);

// A text from a file, fit for one line of a terminal: control bytes (and every byte of
// what is no UTF-8) as \xNN, and texts longer than `most` bytes cut, with "...".
std::string PrintableText(const std::string& text, std::size_t most = 80);

// A dialog's text on one line: its line breaks become " / ", tabs blanks.
std::string OneLine(const std::string& text);

}  // namespace qelvo
