#include "engine/TextTools.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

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

// Exact powers of ten as extended-precision numbers: 5^27 still fits the 64-bit
// significand, so up to 10^27 every entry is exact.
constexpr int kExactPowers = 27;
constexpr std::array<long double, kExactPowers + 1> kPowersOfTen = [] {
    std::array<long double, kExactPowers + 1> p{};
    long double x = 1;
    for (long double& e : p) {
        e = x;
        x *= 10;
    }
    return p;
}();

// 10^k for k = 0..18 as whole numbers.
constexpr std::array<std::uint64_t, 19> kWholePowersOfTen = [] {
    std::array<std::uint64_t, 19> p{};
    std::uint64_t x = 1;
    for (std::uint64_t& e : p) {
        e = x;
        x *= 10;
    }
    return p;
}();

// Products and quotients of 19-digit numbers and the powers above are exact operands
// only with a significand of at least 64 bits.
constexpr bool kExtendedSignificand = std::numeric_limits<long double>::digits >= 64;

// Whether long double arithmetic is carried out at its full precision right now: the
// x87 unit can be set to round to 53 bits, and some emulators always do.
bool ExtendedArithmeticIsExact() {
    volatile long double one = 1.0L;
    volatile long double step = std::numeric_limits<long double>::epsilon();
    return one + step != one;
}

// Whether the library reads long double at its full precision: some runtimes read it as
// a double. Where it does not, only values a double holds exactly take the fast way.
// A fact of the platform, found once.
bool LibraryReadsExtended() {
    static const bool extended = [] {
        const char text[] = "0.1";
        long double v = 0;
        std::from_chars(text, text + 3, v);
        volatile long double one = 1.0L, ten = 10.0L;
        return kExtendedSignificand && v == one / ten && v != static_cast<long double>(0.1);
    }();
    return extended;
}

enum class Reading { NotANumber, Number, Undecided };

// The common case without the library: at most 19 significant digits and a power of ten
// that is exact make value = digits x 10^k or digits / 10^k, one correctly rounded
// operation on exact operands, which is what the correctly rounded conversion gives.
// Anything else is left Undecided for the library.
Reading ReadPlainNumber(std::string_view text, long double& value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= n) return Reading::NotANumber;  // something must follow
    std::uint64_t digits = 0;
    int significant = 0;
    int scale = 0;  // value = digits x 10^scale
    bool tooLong = false;
    auto take = [&](char c, bool fraction) {
        const auto d = static_cast<unsigned>(c - '0');
        if (digits == 0 && d == 0) {
            if (fraction) --scale;
            return;
        }
        if (significant == 19) {
            tooLong = true;
            return;
        }
        digits = digits * 10 + d;
        ++significant;
        if (fraction) --scale;
    };
    while (i < n && text[i] >= '0' && text[i] <= '9') take(text[i++], false);
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') take(text[i++], true);
    }
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        const std::size_t digitsStart = i;
        int exponent = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            if (i - digitsStart == 4) return Reading::Undecided;
            exponent = exponent * 10 + (text[i++] - '0');
        }
        if (i == digitsStart) return Reading::NotANumber;
        scale += negativeExponent ? -exponent : exponent;
    }
    if (i != n) return Reading::NotANumber;
    if (tooLong) return Reading::Undecided;
    long double v = 0;
    if (digits != 0) {
        // Whole values are made in integer arithmetic and converted once, exactly; only
        // fractions need the floating-point unit, and only where it works at the full
        // precision of long double (an x87 unit set to 53 bits, or an emulator, does not).
        std::uint64_t whole = digits;
        int wholeScale = scale;
        while (wholeScale < 0 && whole % 10 == 0) {
            whole /= 10;
            ++wholeScale;
        }
        const bool extended = LibraryReadsExtended();
        const std::uint64_t largest = extended ? static_cast<std::uint64_t>(INT64_MAX) : std::uint64_t{1} << 53;
        const std::uint64_t power =
            wholeScale >= 0 && wholeScale <= 18 ? kWholePowersOfTen[static_cast<std::size_t>(wholeScale)] : 0;
        if (power != 0 && whole <= largest / power) {
            v = static_cast<long double>(static_cast<std::int64_t>(whole * power));
        } else if (!extended || !ExtendedArithmeticIsExact()) {
            return Reading::Undecided;
        } else if (scale >= 0 && scale <= kExactPowers) {
            v = static_cast<long double>(digits) * kPowersOfTen[static_cast<std::size_t>(scale)];
        } else if (scale < 0 && scale >= -kExactPowers) {
            v = static_cast<long double>(digits) / kPowersOfTen[static_cast<std::size_t>(-scale)];
        } else {
            return Reading::Undecided;
        }
    }
    value = negative ? -v : v;
    return Reading::Number;
}

}  // namespace

bool ReadNumberByLibrary(std::string_view text, long double& value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= n) return false;  // something must follow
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
        if (i == digitsStart) return false;
        normal += 'e';
        normal += exponent;
    }
    if (i != n) return false;
    long double v = 0;
    const auto res = std::from_chars(normal.data(), normal.data() + normal.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero; the text is still a number.
        const auto e = normal.find('e');
        const bool bigExponent = e != std::string::npos && normal[e + 1] != '-';
        v = bigExponent ? HUGE_VALL : 0.0L;
    }
    value = negative ? -v : v;
    return true;
}

bool ReadNumber(std::string_view text, long double& value) {
    switch (ReadPlainNumber(text, value)) {
        case Reading::Number: return true;
        case Reading::NotANumber: return false;
        case Reading::Undecided: break;
    }
    return ReadNumberByLibrary(text, value);
}

namespace {

struct ParsedNumber {
    bool ok = false;
    long double value = 0;
};

ParsedNumber ParseNumber(const std::string& text) {
    ParsedNumber r;
    r.ok = ReadNumber(text, r.value);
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

std::string Decimal(std::uintmax_t n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

std::string Megabytes(std::uintmax_t bytes) { return Decimal((bytes + (1u << 20) - 1) >> 20) + " MB"; }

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
    const double magnitude = std::fabs(value);
    // The decimal expansion to 18 significant digits, as digits d1d2... and e with
    // value = 0.d1d2... x 10^e (digits past count are zeros).
    char digits[24];
    int count = 0;
    int e = 0;
    if (magnitude < 1e18 && magnitude == std::floor(magnitude)) {
        // A whole number below 10^18 is its own exact expansion.
        const auto whole = static_cast<std::uint64_t>(magnitude);
        count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, whole).ptr - digits);
        e = count;
    } else {
        // d.ddddddddddddddddde±x
        char sci[64];
        const auto res = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific, 17);
        const char* c = sci;
        for (; c < res.ptr && *c != 'e'; ++c)
            if (*c != '.') digits[count++] = *c;
        ++c;  // the exponent: 'e', a sign, then digits
        const bool negativeExponent = *c == '-';
        ++c;
        for (; c < res.ptr; ++c) e = e * 10 + (*c - '0');
        if (negativeExponent) e = -e;
        ++e;
    }
    if (count > p) {
        const bool roundUp = digits[p] >= '5';
        count = p;
        if (roundUp) {
            int k = p - 1;
            while (k >= 0 && digits[k] == '9') digits[k--] = '0';
            if (k < 0) {
                // 99..9 became 100..0: one more digit in front, the last falls off.
                for (int j = count - 1; j > 0; --j) digits[j] = digits[j - 1];
                digits[0] = '1';
                ++e;
            } else {
                ++digits[k];
            }
        }
    }
    while (count > 1 && digits[count - 1] == '0') --count;
    char out[64];
    char* o = out;
    if (value < 0) *o++ = '-';
    if (e >= -3 && e <= p) {
        if (e <= 0) {
            *o++ = '0';
            *o++ = '.';
            for (int j = 0; j < -e; ++j) *o++ = '0';
            for (int j = 0; j < count; ++j) *o++ = digits[j];
        } else if (count <= e) {
            for (int j = 0; j < count; ++j) *o++ = digits[j];
            for (int j = count; j < e; ++j) *o++ = '0';
        } else {
            for (int j = 0; j < e; ++j) *o++ = digits[j];
            *o++ = '.';
            for (int j = e; j < count; ++j) *o++ = digits[j];
        }
    } else {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            for (int j = 1; j < count; ++j) *o++ = digits[j];
        }
        *o++ = 'E';
        o = std::to_chars(o, out + sizeof out, e - 1).ptr;
    }
    return std::string(out, o);
}

std::string FormatGeneralByLibrary(double value, int significantDigits) {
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
                out.append(digits, 0, ue);
                out += '.';
                out.append(digits, ue);
            }
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(e - 1);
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

namespace {

// What ends an unquoted run of item characters: blank, tab, comma and the quote.
constexpr std::array<bool, 256> kItemBreaks = [] {
    std::array<bool, 256> b{};
    b[' '] = b['\t'] = b[','] = b['"'] = true;
    return b;
}();

bool IsItemBreak(char c) { return kItemBreaks[static_cast<unsigned char>(c)]; }

}  // namespace

// Walks to the end of the next item, handing each piece of it to sink(start, length).
template <class Sink>
bool ItemCursor::Step(Sink&& sink) {
    bool any = false;
    const std::size_t n = text_.size();
    const char* t = text_.data();
    while (pos_ < n) {
        if (inside_) {
            // Everything up to the closing quote belongs to the item; the quote ends it.
            std::size_t end = text_.find('"', pos_);
            if (end == std::string_view::npos) end = n;
            if (end > pos_) {
                sink(t + pos_, end - pos_);
                any = true;
            }
            pos_ = end < n ? end + 1 : n;
            inside_ = false;
            if (any) return true;
            continue;
        }
        const char c = t[pos_];
        if (IsItemBreak(c)) {
            // A quote ends an item as a separator does, and opens a quoted one.
            if (c == '"') inside_ = true;
            ++pos_;
            if (any) return true;
        } else {
            std::size_t end = pos_ + 1;
            while (end < n && !IsItemBreak(t[end])) ++end;
            sink(t + pos_, end - pos_);
            any = true;
            pos_ = end;
        }
    }
    return any;
}

bool ItemCursor::Next(std::string& item) {
    item.clear();
    return Step([&](const char* start, std::size_t length) { item.append(start, length); });
}

bool ItemCursor::Next(std::string_view& item) {
    item = {};
    return Step([&](const char* start, std::size_t length) { item = std::string_view(start, length); });
}

bool ItemCursor::Skip() {
    return Step([](const char*, std::size_t) {});
}

bool IsInList(std::string_view word, std::string_view list) {
    char padded[64];
    if (word.size() + 2 > sizeof padded) {
        std::string p;
        p.reserve(word.size() + 2);
        p += ' ';
        p += word;
        p += ' ';
        return list.find(p) != std::string_view::npos;
    }
    padded[0] = ' ';
    word.copy(padded + 1, word.size());
    padded[word.size() + 1] = ' ';
    return list.find(std::string_view(padded, word.size() + 2)) != std::string_view::npos;
}

void UpperCaseInPlace(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::string UpperCase(std::string text) {
    UpperCaseInPlace(text);
    return text;
}

}  // namespace qelvo
