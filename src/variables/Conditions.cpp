/*
 * Decides whether an IF command's guarded part runs. The two operands are reduced to one signed
 * difference, numeric or by byte codes, and the operator only tests its sign against zero. When
 * the test holds, the rest of the command goes on to ProcessCommandRemainder.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "variables/IfOperators.h"

namespace qelvo {

namespace {

// Byte codes 0..255 at the first difference; else the difference of the lengths.
double OrdinalDifference(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Through unsigned char, bytes above 127 sort after ASCII instead of turning negative.
        const int ca = static_cast<unsigned char>(a[i]);
        const int cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) return ca - cb;
    }
    // Taken as doubles because unsigned sizes would wrap: "AB" against "ABC" gives -1, so a prefix
    // sorts first.
    return static_cast<double>(a.size()) - static_cast<double>(b.size());
}

// The operators, in the order IF tests them.
constexpr const char* kEqual = " = == ";
constexpr const char* kGreater = ">";
constexpr const char* kGreaterOrEqual = " >= => ";
constexpr const char* kLess = "<";
constexpr const char* kLessOrEqual = " <= =< ";
constexpr const char* kUnequal = " <> != NOT ";

}  // namespace

bool IsIfOperator(const std::string& op) {
    return IsInList(op, kEqual) || op == kGreater || IsInList(op, kGreaterOrEqual) || op == kLess ||
           IsInList(op, kLessOrEqual) || IsInList(op, kUnequal);
}

void TformQelvoscript1::IfParser(int guardedItem) {
    InterpreterState& s = state;
    // Items 2, 3 and 4, upper-cased: the rest is the guarded command.
    std::string a, op, b;
    ItemCursor cursor(s.sCommand);
    cursor.Skip();
    cursor.Next(a);
    cursor.Next(op);
    cursor.Next(b);
    // Only these copies change, so text compares without regard to case while the guarded command
    // keeps its own.
    UpperCaseInPlace(a);
    UpperCaseInPlace(op);
    UpperCaseInPlace(b);

    double d;
    long double va = 0, vb = 0;
    // One operand that is no number makes both compare as text. 10 against 9 gives 1 here, but as
    // text it would give '1' - '9' = -8 and turn the order round.
    if (ReadNumber(a, va) && ReadNumber(b, vb)) {
        d = static_cast<double>(va) - static_cast<double>(vb);
        Trace(2, [&] { return "IF treated numerically\rdifference is:\r" + FormatGeneral(d, 15); });
    } else {
        d = OrdinalDifference(a, b);
        Trace(2, [&] { return "IF treated as strings\rdifference is:\r" + FormatGeneral(d, 15); });
    }

    bool holds;
    if (IsInList(op, kEqual))
        holds = d == 0;
    else if (op == kGreater)
        holds = d > 0;
    else if (IsInList(op, kGreaterOrEqual))
        holds = d >= 0;
    else if (op == kLess)
        holds = d < 0;
    else if (IsInList(op, kLessOrEqual))
        holds = d <= 0;
    else if (IsInList(op, kUnequal))
        holds = d != 0;
    else {
        // An unknown operator counts as neither true nor false: the guarded command is not run.
        MessageAbortIgnore("Error: IF Operator \"" + op + "\" not understood");
        return;
    }
    if (holds) ProcessCommandRemainder(guardedItem);
}

}  // namespace qelvo
