#pragma once
#include <string>

namespace qelvo {

// A time of day (fraction of a day) as the event log writes it: 23 characters,
// " 5.85520833333333E-0001".
std::string EventLogTimeText(double fractionOfDay);

}  // namespace qelvo
