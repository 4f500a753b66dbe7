#include "adapters/sim/Subject.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace qelvo::sim {

namespace {

// A decimal number with the point as separator, whatever the locale.
bool ReadNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

std::string FormatSeconds(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

constexpr std::int64_t kLongestResponseMs = 3'600'000;

// The window hands the script a key as one byte of Windows-1252, where the letters of
// Latin-1 (é, ö, ß ...) keep their numbers; the settings are typed in UTF-8. A key is
// taken as the byte the window would give: printable ASCII, or a Latin-1 letter from U+00A0 to
// U+00FF. False for anything else (a control byte, a character the window gives as "?", or no
// UTF-8).
bool KeyBytes(const std::string& utf8, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // A control byte is no key a subject types (and would reach the script's records).
        if (c < 0x20 || c == 0x7F) return false;
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            continue;
        }
        if ((c != 0xC2 && c != 0xC3) || i + 1 == utf8.size()) return false;
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if ((next & 0xC0) != 0x80) return false;
        const unsigned code = ((c & 0x1Fu) << 6) | (next & 0x3Fu);
        if (code < 0xA0) return false;
        bytes += static_cast<char>(code);
        ++i;
    }
    return true;
}

// The keys as the settings were typed: Latin-1 letters back into UTF-8.
std::string KeysText(const std::string& bytes) {
    std::string text;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            text += ch;
        } else {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

}  // namespace

std::string SubjectSpec::Describe() const {
    std::string text = "rt=" + FormatSeconds(medianSeconds) + "," + FormatSeconds(spread);
    if (mode == Mode::Mixed) text += " mixed keys=" + KeysText(keys);
    if (mode == Mode::Keys) text += " keys=" + KeysText(keys);
    if (mode == Mode::Clicks) text += " clicks";
    if (askAnswer)
        text += askAnswer->find_first_of(" \t;,") == std::string::npos ? " ask=" + *askAnswer
                                                                        : " ask='" + *askAnswer + "'";
    return text;
}

std::string ParseSubjectSpec(const std::string& text, SubjectSpec& spec) {
    std::vector<std::string> settings;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string argument = text.substr(from, end - from);
        from = end + 1;
        // A whole argument ask=TEXT without quotes is the answer as it stands, blanks and
        // commas included ("ask=Anna M, S2"): a typed answer is what a record must survive.
        if (argument.rfind("ask=", 0) == 0 && argument.find_first_of("'\"") == std::string::npos) {
            settings.push_back(argument);
            continue;
        }
        // Otherwise blanks, tabs and semicolons separate the settings; single or double quotes
        // group (ask='Anna M, S2' rt=0.5) and are dropped.
        std::string current;
        bool any = false;
        char quote = 0;
        for (char c : argument) {
            if (quote) {
                if (c == quote)
                    quote = 0;
                else
                    current += c;
            } else if (c == '\'' || c == '"') {
                quote = c;
                any = true;
            } else if (c == ' ' || c == '\t' || c == ';') {
                if (any || !current.empty()) settings.push_back(current);
                current.clear();
                any = false;
            } else {
                current += c;
            }
        }
        if (quote) return "a quote in the subject settings is not closed: " + argument;
        if (any || !current.empty()) settings.push_back(current);
    }
    // keys=SET alone means keys only; a mode word given anywhere (mixed, clicks, keys) decides.
    bool modeNamed = false;
    for (const std::string& s : settings) {
        const std::size_t eq = s.find('=');
        const std::string name = s.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : s.substr(eq + 1);
        if (name == "rt" && eq != std::string::npos) {
            const std::size_t comma = value.find(',');
            double median = 0, spread = spec.spread;
            if (!ReadNumber(value.substr(0, comma), median) || median <= 0 || median > 3600)
                return "rt= needs a median response time in seconds above 0 and at most 3600, not \"" + value + "\"";
            if (comma != std::string::npos &&
                (!ReadNumber(value.substr(comma + 1), spread) || spread < 0 || spread > 3))
                return "rt=MEDIAN,SPREAD needs a spread from 0 to 3, not \"" + value.substr(comma + 1) + "\"";
            spec.medianSeconds = median;
            spec.spread = spread;
        } else if (name == "keys") {
            if (eq == std::string::npos) {
                spec.mode = SubjectSpec::Mode::Keys;
                modeNamed = true;
                continue;
            }
            if (!modeNamed) spec.mode = SubjectSpec::Mode::Keys;
            std::string typed, keys;
            if (!KeyBytes(value, typed))
                return "keys= takes keys of one character each: letters, digits, signs, Latin-1 letters such as "
                       "\u00E9, not \"" + value + "\"";
            // The underscore is the halt key: the subject never presses it.
            for (char c : typed)
                if (c != '_' && keys.find(c) == std::string::npos) keys += c;
            if (keys.empty()) return "keys= needs at least one key other than _";
            spec.keys = keys;
        } else if (name == "clicks" && eq == std::string::npos) {
            spec.mode = SubjectSpec::Mode::Clicks;
            modeNamed = true;
        } else if (name == "mixed" && eq == std::string::npos) {
            spec.mode = SubjectSpec::Mode::Mixed;
            modeNamed = true;
        } else if (name == "ask" && eq != std::string::npos) {
            spec.askAnswer = value;
        } else {
            return "unknown subject setting \"" + s + "\" (rt=MEDIAN,SPREAD keys=SET keys clicks mixed ask=TEXT)";
        }
    }
    return std::string();
}

Subject::Subject(SubjectSpec spec, std::uint64_t seed) : spec_(std::move(spec)), state_(seed ^ 0x5ea3c0ffee15b00dULL) {}

// splitmix64: small, fast, and the same sequence everywhere.
std::uint64_t Subject::Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double Subject::Uniform() { return (static_cast<double>(Next() >> 11) + 0.5) * 0x1.0p-53; }

double Subject::Normal() {
    // Box-Muller; one value per call keeps the sequence simple to follow.
    const double u1 = Uniform(), u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

std::int64_t Subject::DrawDelayMicros() {
    const double ms = spec_.medianSeconds * 1000.0 * std::exp(spec_.spread * Normal());
    std::int64_t whole = static_cast<std::int64_t>(std::llround(ms));
    if (whole < 1) whole = 1;
    if (whole > kLongestResponseMs) whole = kLongestResponseMs;
    return whole * 1000;
}

bool Subject::AnswersYes() { return (Next() >> 63) != 0; }

Answer Subject::Respond(const Screen& screen, bool mustAnswer) {
    struct Option {
        Answer::Kind kind;
        unsigned char key;
        int box;
    };
    std::vector<Option> options;
    if (spec_.mode != SubjectSpec::Mode::Clicks)
        for (char c : spec_.keys) options.push_back({Answer::Kind::Key, static_cast<unsigned char>(c), 0});
    if (spec_.mode != SubjectSpec::Mode::Keys)
        for (int b = 0; b < 4; ++b) {
            if (screen.images[b]) options.push_back({Answer::Kind::ImageClick, 0, b + 1});
            if (screen.textBoxes[b]) options.push_back({Answer::Kind::TextBoxPress, 0, b + 1});
        }
    Answer answer;
    if (options.empty()) {
        if (!mustAnswer) return answer;  // nothing to answer with: the READ times out
        options.push_back({Answer::Kind::Key, static_cast<unsigned char>(SubjectSpec().keys[0]), 0});
        answer.forced = true;
    }
    const Option& o = options[static_cast<std::size_t>(Next() % options.size())];
    answer.kind = o.kind;
    answer.key = o.key;
    answer.box = o.box;
    answer.delayMicros = DrawDelayMicros();
    return answer;
}

}  // namespace qelvo::sim
