#include "engine/TextTools.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qelvo {

namespace {

// Replaces every occurrence of the three characters `from` by `to` in one pass. The
// replacement is no character of `from` and the pattern cannot overlap itself, so this
// gives what replacing the first occurrence and searching again from the start gives
// ("##13" is "#" + CR), without the time that grows with the square of the text.
void ReplaceAll(std::string& text, const char (&from)[4], char to) {
    std::size_t out = 0;
    for (std::size_t in = 0; in < text.size();) {
        if (in + 3 <= text.size() && text[in] == from[0] && text[in + 1] == from[1] && text[in + 2] == from[2]) {
            text[out++] = to;
            in += 3;
        } else {
            text[out++] = text[in++];
        }
    }
    text.resize(out);
}

struct ParsedNumber {
    bool ok = false;
    long double value = 0;
};

ParsedNumber ParseNumber(const std::string& text) {
    ParsedNumber r;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= n) return r;  // something must follow
    std::string normal = "0";
    while (i < n && text[i] >= '0' && text[i] <= '9') normal += text[i++];
    normal += '.';
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') normal += text[i++];
    }
    normal += '0';
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        std::string exponent;
        if (i < n && (text[i] == '+' || text[i] == '-')) exponent += text[i++];
        const std::size_t digitsStart = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') exponent += text[i++];
        if (i == digitsStart) return r;
        normal += 'e';
        normal += exponent;
    }
    if (i != n) return r;
    long double v = 0;
    const auto res = std::from_chars(normal.data(), normal.data() + normal.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero; the text is still a number.
        const auto e = normal.find('e');
        const bool bigExponent = e != std::string::npos && normal[e + 1] != '-';
        v = bigExponent ? HUGE_VALL : 0.0L;
    }
    r.ok = true;
    r.value = negative ? -v : v;
    return r;
}

}  // namespace

void ExpandEscapes(std::string& text) {
    ReplaceAll(text, "#13", '\r');
    ReplaceAll(text, "#09", '\t');
}

bool IsNumber(const std::string& text) { return ParseNumber(text).ok; }

long double NumberValue(const std::string& text) { return ParseNumber(text).value; }

bool IsSmallNumber(const std::string& text) {
    const ParsedNumber p = ParseNumber(text);
    if (!p.ok) return false;
    const double d = static_cast<double>(p.value);
    return d >= -32768.0 && d <= 32767.0;
}

bool IsSmallWholeNumber(const std::string& text) {
    if (!IsSmallNumber(text)) return false;
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

std::string FloatToText(double value, int width, int decimals) {
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string FormatGeneral(double value, int significantDigits) {
    if (value == 0 || std::isnan(value)) return "0";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    const int p = significantDigits < 1 ? 1 : (significantDigits > 18 ? 18 : significantDigits);
    // The decimal expansion to 18 significant digits: d.ddddddddddddddddde±x
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 17);
    const std::string sci(buf, res.ptr);
    std::string digits;
    for (char c : sci.substr(0, sci.find('e')))
        if (c != '.') digits += c;
    int e = std::stoi(sci.substr(sci.find('e') + 1)) + 1;  // value = 0.d1d2... x 10^e
    if (static_cast<int>(digits.size()) > p) {
        const bool roundUp = digits[static_cast<std::size_t>(p)] >= '5';
        digits.resize(static_cast<std::size_t>(p));
        if (roundUp) {
            int k = p - 1;
            while (k >= 0 && digits[static_cast<std::size_t>(k)] == '9') digits[static_cast<std::size_t>(k--)] = '0';
            if (k < 0) {
                digits.insert(digits.begin(), '1');
                digits.pop_back();
                ++e;
            } else {
                ++digits[static_cast<std::size_t>(k)];
            }
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = value < 0 ? "-" : "";
    if (e >= -3 && e <= p) {
        if (e <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-e), '0');
            out += digits;
        } else {
            const auto ue = static_cast<std::size_t>(e);
            if (digits.size() <= ue) {
                out += digits;
                out.append(ue - digits.size(), '0');
            } else {
                out += digits.substr(0, ue) + "." + digits.substr(ue);
            }
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(e - 1);
    }
    return out;
}

namespace {

// Hands words 1, 2, 3, ... to f; false from f stops the walk.
template <class F>
void ForEachWord(const std::string& text, F&& f) {
    std::string word;
    for (char c : text) {
        if (c != ' ' && c != '\t') {
            word += c;
        } else if (!word.empty()) {
            if (!f(static_cast<const std::string&>(word))) return;
            word.clear();
        }
    }
    if (!word.empty()) f(static_cast<const std::string&>(word));
}

}  // namespace

std::string WordN(int n, const std::string& text) {
    std::string result;
    int count = 0;
    if (n >= 1)
        ForEachWord(text, [&](const std::string& word) {
            if (++count < n) return true;
            result = word;
            return false;
        });
    return result;
}

std::string ItemN(int n, const std::string& text) {
    std::string result;
    int count = 0;
    if (n >= 1)
        ForEachItem(text, [&](const std::string& item) {
            if (++count < n) return true;
            result = item;
            return false;
        });
    return result;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    ForEachWord(text, [&](const std::string& word) {
        words.push_back(word);
        return true;
    });
    return words;
}

std::vector<std::string> Items(const std::string& text) {
    std::vector<std::string> items;
    ForEachItem(text, [&](const std::string& item) { items.push_back(item); });
    return items;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool IsInList(const std::string& word, const std::string& list) {
    return list.find(" " + word + " ") != std::string::npos;
}

std::string UpperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace qelvo
