/*
 * Tells script words that are commands from remarks and unknown words, finds the nearest command
 * word for a misspelt one, and makes text fit to show on one line. The known words come from the
 * dispatcher's table, so a row added there is recognised and suggested with no change here. The
 * message for an unknown word joins the escaped text with the suggestion. Nothing is kept between
 * calls.
 */
#include "engine/CommandWords.h"

#include <algorithm>
#include <vector>

#include "engine/CommandTable.h"
#include "engine/TextTools.h"

namespace qelvo {

// The lead byte's high bits give the number of continuation bytes that must follow: 0xC3 >> 5 is
// 6, so one more byte of the form 10xxxxxx is needed.
bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t more;
        if (c < 0x80)
            more = 0;
        else if ((c >> 5) == 0x6)
            more = 1;
        else if ((c >> 4) == 0xE)
            more = 2;
        else if ((c >> 3) == 0x1E)
            more = 3;
        else
            return false;
        // Keeps the loop below inside the string: 0xC3 as the last of three bytes has i = 2 and
        // more = 1, and 3 >= 3 refuses it.
        if (i + more >= s.size() && more > 0) return false;
        for (std::size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += more + 1;
    }
    return true;
}

namespace {

bool IsPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Restricted Damerau-Levenshtein: a swap of two neighbours is one edit (TETX for TEXT).
std::size_t EditDistance(const std::string& a, const std::string& b) {
    const std::size_t n = a.size(), m = b.size();
    // d[i][j] is the number of edits between the first i characters of a and the first j of b.
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // For TETX and TEXT the last two letters are swapped, so d[4][4] becomes d[2][2] + 1 =
            // 1 instead of 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

}  // namespace

// An empty word counts as a remark. The command words $ and ^ are punctuation too, so the table
// has to be asked before a true here means that nothing runs.
bool IsRemarkWord(const std::string& firstWord) {
    if (firstWord.empty() || IsPunctuation(firstWord[0])) return true;
    return IsInList(UpperCase(firstWord), kRemarkWords);
}

bool IsUnknownCommandWord(const std::string& upperItem, const std::string& firstWord) {
    // The item decides a remark word too: "REM,x" is the remark REM followed by an item.
    return CommandRowFor(upperItem) == nullptr && !IsRemarkWord(firstWord) && !IsInList(upperItem, kRemarkWords);
}

std::string SuggestCommandWord(const std::string& upperWord) {
    // Short words are near too many others to be a useful guess.
    const std::size_t allowed = upperWord.size() >= 5 ? 2 : upperWord.size() >= 3 ? 1 : 0;
    if (allowed == 0) return {};
    std::string best;
    // One above the limit, so that the strict comparisons below still accept a word exactly at the
    // limit.
    std::size_t bestDistance = allowed + 1;
    for (const CommandRow& row : CommandTable()) {
        for (const std::string& candidate : Words(row.words)) {
            // Words that differ in length by more than the edits allowed are that far apart at
            // least: a long word (a line of data) is compared with nothing.
            const std::size_t gap = upperWord.size() > candidate.size() ? upperWord.size() - candidate.size()
                                                                        : candidate.size() - upperWord.size();
            if (gap >= bestDistance) continue;
            const std::size_t d = EditDistance(upperWord, candidate);
            // On a tie the word earlier in the table stays; a distance of 0 is the word itself,
            // which is no suggestion.
            if (d > 0 && d < bestDistance) {
                bestDistance = d;
                best = candidate;
            }
        }
    }
    return best;
}

std::string UnknownCommandWordMessage(const std::string& shown, const std::string& upperItem) {
    std::string message = "unknown command word \"" + PrintableText(shown) + "\": the command does nothing";
    const std::string suggestion = SuggestCommandWord(upperItem);
    if (!suggestion.empty()) message += "; did you mean " + suggestion + "?";
    return message;
}

// The limit counts bytes of the input, before escaping: the result can be longer, as one escaped
// byte takes four characters and a cut adds three dots.
std::string PrintableText(const std::string& text, std::size_t most) {
    std::string t = text.size() > most ? text.substr(0, most) : text;
    if (text.size() > most)  // not in the middle of a character
        while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
    // A lead byte left without its continuation bytes would make the whole text fail the UTF-8
    // test below.
    if (text.size() > most && !t.empty() && static_cast<unsigned char>(t.back()) >= 0xC0) t.pop_back();
    // Decided once for the whole text: a single malformed sequence has every byte from 0x80 up
    // written as hex.
    const bool utf8 = ValidUtf8(t);
    std::string out;
    for (char ch : t) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    if (text.size() > most) out += "...";
    return out;
}

std::string OneLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF is one line break, so it gives one separator and not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += " / ";
        } else if (c == '\t') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace qelvo
