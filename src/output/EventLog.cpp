/*
 * Collects diagnostic entries in memory and appends them to a text file in batches. EventLog
 * stores a time and raw text, DumpEventLog turns the stored entries into lines in the backlog, and
 * WriteEventLogBacklog tries the append. All three share the interpreter state, and the backlog is
 * cleared only after a successful write.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/ScriptSelect.h"
#include "output/EventLog.h"

namespace qelvo {

// The time of day as 23 characters: " 5.85520833333333E-0001".
std::string EventLogTimeText(double fractionOfDay) {
    char buf[64];
    // Fourteen decimals make 16 characters; the sign and a six-character exponent bring the total
    // to 23. The sign is written separately, hence the absolute value.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(fractionOfDay), std::chars_format::scientific, 14);
    const std::string sci(buf, res.ptr);
    const std::size_t e = sci.find('e');
    // Re-read as a number to pad it to four digits: "e-01" becomes "E-0001".
    const int exponent = std::stoi(sci.substr(e + 1));
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%04d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    std::string text(fractionOfDay < 0 ? "-" : " ");
    text.append(sci, 0, e).append(exp);
    return text;
}

namespace {

// Noon is 43200000 ms of 86400000, which gives 0.5.
double FractionOfDay(const LocalDateTime& t) {
    const double ms = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.millisecond;
    return ms / 86400000.0;
}

// One line of the file: an entry's own line breaks are written as escapes, so that
// each entry stays one line.
std::string EventLogLine(double time, const std::string& text) {
    std::string line = EventLogTimeText(time);
    line += '\t';
    AppendWithLineBreaksEscaped(line, text, false);
    line += "\r\n";
    return line;
}

const char* const kEventLogName = "TonvikEventLog.txt";

}  // namespace

void TformQelvoscript1::EventLog(const std::string& text) {
    InterpreterState& s = state;
    if (s.nTroubleshooting < 1) return;
    // Entries occupy indexes 1 to the capacity, so a full buffer must be emptied before the count
    // grows.
    if (s.nEventLogCount >= InterpreterState::kEventLogCapacity) DumpEventLog();
    ++s.nEventLogCount;
    s.EventLogTimes[static_cast<std::size_t>(s.nEventLogCount)] = FractionOfDay(ports.clock.Now());
    s.EventLogTexts[static_cast<std::size_t>(s.nEventLogCount)] = text;
    if (s.nEventLogCount == InterpreterState::kEventLogCapacity) DumpEventLog();
}

// The log is a diagnostic: a file that cannot be written never ends the experiment. What
// could not be written is kept in memory and tried again with every later write-out.
void TformQelvoscript1::DumpEventLog() {
    InterpreterState& s = state;
    if (s.nEventLogCount == 0 && s.EventLogBacklog.Empty()) return;
    for (int i = 1; i <= s.nEventLogCount; ++i)
        s.EventLogBacklog.Add(EventLogLine(s.EventLogTimes[static_cast<std::size_t>(i)],
                                           s.EventLogTexts[static_cast<std::size_t>(i)]));
    // Reset whether or not the write succeeds, since the lines now live in the backlog.
    s.nEventLogCount = 0;
    WriteEventLogBacklog();
}

void TformQelvoscript1::WriteEventLogBacklog() {
    InterpreterState& s = state;
    if (s.EventLogBacklog.Empty()) return;
    const std::string lost =
        s.EventLogBacklog.Dropped() == 0
            ? std::string()
            : EventLogLine(FractionOfDay(ports.clock.Now()),
                           "event log: " + std::to_string(s.EventLogBacklog.Dropped()) +
                               " older entries were lost while the file could not be written");
    // These are views, so the note and the backlog must stay unchanged until the append returns.
    // The earlier failure and the loss notice go ahead of the entries.
    const std::vector<std::string_view> batch = {s.sEventLogFailureNote, lost, s.EventLogBacklog.Text()};
    const AppendResult result = ports.files.Append(kEventLogName, batch, {true, false});
    if (result.ok()) {
        s.EventLogBacklog.Clear();
        s.bEventLogFailureNoted = false;
        s.sEventLogFailureNote.clear();
        return;
    }
    // Only the first failure in a row prints and composes a note; a successful write rearms it.
    if (!s.bEventLogFailureNoted) {
        s.bEventLogFailureNoted = true;
        const std::string what = std::string("cannot write the event log ") + kEventLogName + " (" + result.reason +
                                 "); its entries are kept in memory and written when the file can be";
        std::fprintf(stderr, "qelvoscript: %s\n", what.c_str());
        s.sEventLogFailureNote = EventLogLine(FractionOfDay(ports.clock.Now()), "event log: " + what);
    }
}

}  // namespace qelvo
