#pragma once
#include <string>
#include <string_view>

namespace qelvo {

// A time of day (fraction of a day) as the event log writes it: 23 characters,
// " 5.85520833333333E-0001".
std::string EventLogTimeText(double fractionOfDay);

// Appends text to out with each carriage return and line feed written as the language's
// escapes #13 and #10 (and each tab as #09 when tabsToo), so that it stays on one line.
void AppendWithLineBreaksEscaped(std::string& out, const std::string& text, bool tabsToo);

}  // namespace qelvo
