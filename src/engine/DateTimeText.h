/*
 * Prints the fields of a LocalDateTime as given, zero-padded to fixed minimum widths, into text;
 * the functions share no state.
 */
#pragma once
#include <cstdio>
#include <string>

#include "platform/Clock.h"

namespace qelvo {

// The date and time forms scripts see: "2001\06\15", "14:05:09" and "20010615140509".
inline std::string DateText(const LocalDateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d\\%02d\\%02d", t.year, t.month, t.day);
    return buf;
}

inline std::string TimeText(const LocalDateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

inline std::string StampText(const LocalDateTime& t) {
    char buf[48];
    // Largest unit first and no separators, so stamps with four-digit years sort as text in time
    // order.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

}  // namespace qelvo
