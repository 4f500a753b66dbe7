#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "engine/ScriptSelect.h"
#include "output/EventLog.h"
#include "platform/FileNames.h"
#include "platform/ScriptError.h"

namespace qelvo {

// The time of day as 23 characters: " 5.85520833333333E-0001".
std::string EventLogTimeText(double fractionOfDay) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(fractionOfDay), std::chars_format::scientific, 14);
    const std::string sci(buf, res.ptr);
    const std::size_t e = sci.find('e');
    const int exponent = std::stoi(sci.substr(e + 1));
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%04d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    return (fractionOfDay < 0 ? "-" : " ") + sci.substr(0, e) + exp;
}

void TformQelvoscript1::EventLog(const std::string& text) {
    InterpreterState& s = state;
    if (s.nTroubleshooting < 1) return;
    // After a failed write-out the table is still full: try again before adding.
    if (s.nEventLogCount >= InterpreterState::kEventLogCapacity) DumpEventLog();
    const LocalDateTime t = ports.clock.Now();
    const double ms = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.millisecond;
    ++s.nEventLogCount;
    s.EventLogTimes[static_cast<std::size_t>(s.nEventLogCount)] = ms / 86400000.0;
    s.EventLogTexts[static_cast<std::size_t>(s.nEventLogCount)] = text;
    if (s.nEventLogCount == InterpreterState::kEventLogCapacity) DumpEventLog();
}

void TformQelvoscript1::DumpEventLog() {
    InterpreterState& s = state;
    if (s.nEventLogCount == 0) return;
    const std::string name = "TonvikEventLog.txt";
    std::string lines;
    for (int i = 1; i <= s.nEventLogCount; ++i) {
        lines += EventLogTimeText(s.EventLogTimes[static_cast<std::size_t>(i)]);
        lines += '\t';
        lines += s.EventLogTexts[static_cast<std::size_t>(i)];
        lines += "\r\n";
    }
    std::ofstream out(ports.files.ForAppending(name), std::ios::binary | std::ios::app);
    if (!out) throw ScriptError("Cannot open the event log " + name + " for appending");
    out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    out.close();
    if (!out) throw ScriptError("Cannot write the event log " + name);
    s.nEventLogCount = 0;
}

}  // namespace qelvo
