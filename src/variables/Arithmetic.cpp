#include <cstdint>
#include <string>
#include <vector>

#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "engine/UserVariableStore.h"

namespace qelvo {

namespace {

std::string ItemAt(const std::vector<std::string>& items, std::size_t n) {
    return n >= 1 && n <= items.size() ? items[n - 1] : std::string();
}

// Numbers are read in extended precision and then held as doubles.
double Value(const std::string& text) { return static_cast<double>(NumberValue(text)); }

// A guarded INC («IF %R = 1 THEN INC SCORE») is dispatched with each item quoted
// (« INC "SCORE"»). Read word for word, the count would come from a variable named
// "SCORE" with its quotes (never set) and go to SCORE: every guarded INC would store its
// step instead of counting. A word wholly in quotes therefore stands for the text inside.
std::string Unquoted(const std::string& word) {
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"' && word.find('"', 1) == word.size() - 1)
        return word.substr(1, word.size() - 2);
    return word;
}

// SetUserVariable("set " + name + " " + value), written in place when the variable exists,
// both read back as single items, and no message would be shown.
void StoreResult(TformQelvoscript1& f, const std::string& name, const std::string& value) {
    if (!f.Tracing(3) && IsSingleItem(name) && IsSingleItem(value) && ReplaceUserVariableValue(f.state, name, value))
        return;
    f.SetUserVariable("set " + name + " " + value);
}

// Items 2, 3, ... of a command: the upper-cased name, then the operands one by one.
struct OperandReader {
    explicit OperandReader(const std::string& command) : cursor(command) {
        cursor.Skip();
        cursor.Next(name);
        UpperCaseInPlace(name);
    }
    // The next operand that is a number; false when none is left.
    bool NextNumber(double& value) {
        long double v = 0;
        while (cursor.Next(item))
            if (ReadNumber(item, v)) {
                value = static_cast<double>(v);
                return true;
            }
        return false;
    }
    ItemCursor cursor;
    std::string name, item;
};

}  // namespace

void TformQelvoscript1::SumParser(const std::string& command) {
    OperandReader operands(command);
    if (operands.name.empty()) return;
    double sum = 0;
    for (double v; operands.NextNumber(v);) sum = v + sum;
    StoreResult(*this, operands.name, FormatGeneral(sum, 4));
    Trace(2, [&] { return "nTroubleshooting SumParser:\r" + command; });
}

void TformQelvoscript1::MultiplicationParser(const std::string& command) {
    OperandReader operands(command);
    if (operands.name.empty()) return;
    double product = 1;
    for (double v; operands.NextNumber(v);) product = v * product;
    StoreResult(*this, operands.name, FormatGeneral(product, 4));
    Trace(2, [&] { return "nTroubleshooting MiltiplicationParser:\r" + command; });
}

void TformQelvoscript1::DivParser(const std::string& command) {
    const std::vector<std::string> items = Items(command);
    const std::string name = UpperCase(ItemAt(items, 2));
    if (name.empty()) return;
    const std::string dividend = ItemAt(items, 3);
    if (!IsNumber(dividend)) return;
    const std::string divisor = ItemAt(items, 4);
    if (!IsNumber(divisor)) return;
    const double a = Value(dividend);
    const double b = Value(divisor);
    const double q = b == 0 ? 0 : a / b;
    StoreResult(*this, name, FormatGeneral(q, 4));
    Trace(2, [&] { return "nTroubleshooting DivParser:\r" + command; });
}

void TformQelvoscript1::IncParser(const std::string& command) {
    const std::vector<std::string> words = Words(command);
    const std::string name = Unquoted(ItemAt(words, 2));
    if (name.empty()) return;
    const std::string stepText = Unquoted(ItemAt(words, 3));
    // Both lie in -32768..32767, so their sum always fits.
    const int step = IsSmallWholeNumber(stepText) ? static_cast<int>(NumberValue(stepText)) : 1;
    Trace(3, [&] { return "Tonvik nTroubleshooting IncParser \rlooking for variable named: " + name; });
    const std::string current = GetUserVariable(name);
    const int n = IsSmallWholeNumber(current) ? step + static_cast<int>(NumberValue(current)) : step;
    StoreResult(*this, name, std::to_string(n));
}

void TformQelvoscript1::RandParser(const std::string& command) {
    const std::string rangeText = ItemN(2, command);
    if (!IsSmallWholeNumber(rangeText)) return;
    const int n = static_cast<int>(NumberValue(rangeText));
    std::uint32_t x = 0;
    if (n > 1)
        x = RandomDraw(static_cast<std::uint32_t>(n)) + 1;
    else
        RandomDraw(1);  // still one step of the generator
    StoreResult(*this, "RAND", FormatGeneral(x, 4));
    Trace(2, [&] { return "nTroubleshooting RandParser:\r" + command; });
}

void TformQelvoscript1::ConcatCommand(const std::string& command) {
    const std::vector<std::string> items = Items(command);
    std::string joined;
    for (std::size_t k = 3; k <= items.size(); ++k) joined += items[k - 1];
    SetUserVariable("set " + ItemAt(items, 2) + " " + joined);
}

std::uint32_t TformQelvoscript1::RandomDraw(std::uint32_t range) {
    // Linear congruential; the upper half of seed * range is the draw.
    state.nRandSeed = state.nRandSeed * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state.nRandSeed) * range) >> 32);
}

}  // namespace qelvo
