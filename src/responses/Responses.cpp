#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "platform/ScriptError.h"

namespace qelvo {

namespace {

// Seconds to whole milliseconds, rounded to nearest with ties to even (the default
// rounding mode). Durations beyond the 32-bit clock's reach cannot elapse; they are
// kept as the largest value so the elapsed-time test never passes.
std::uint64_t Milliseconds(long double seconds) {
    const long double ms = std::nearbyint(seconds * 1000.0L);
    if (ms <= 0) return 0;
    if (ms >= static_cast<long double>(std::numeric_limits<std::uint64_t>::max())) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

// The slice to sleep in the pump: the time left until the deadline.
std::uint32_t Slice(std::uint64_t total, std::uint32_t elapsed) {
    const std::uint64_t left = total - elapsed;
    // UINT32_MAX means "until a message arrives" to the pump; a timed wait stays bounded.
    constexpr std::uint64_t kLongest = std::numeric_limits<std::uint32_t>::max() - 1;
    return static_cast<std::uint32_t>(left < kLongest ? left : kLongest);
}

}  // namespace

// Waits sleep in the pump until the next window message or the deadline instead of
// spinning on it: the resolution stays at the clock's millisecond and the processor
// stays free. The order of the tests is kept: the clock before each pump, the
// response flag after it.
//
// Closing the main window ends every wait (READ with or without a limit, and WAIT):
// the program is on its way out, and a run must not sit on an invisible window until
// a key or a deadline comes. A READ ended that way takes no response, so R, RT and
// RESPONSE keep their values, as for any READ that is never answered, and the rest
// of the line is skipped (a SAVE there would record the previous trial's answer).
void TformQelvoscript1::ReadUserResponse(const std::string& limitText) {
    InterpreterState& s = state;
    s.bAwaitingResponse = true;
    s.bResponseTaken = false;
    const long double limit = IsNumber(limitText) ? NumberValue(limitText) : -1;
    s.nResponseStartTime = ports.clock.Milliseconds();

    if (limit > 0) {
        if (s.nTroubleshooting >= 2) MessageOK("begin waiting for sResponse: " + limitText);
        const std::uint64_t limitMs = Milliseconds(limit);
        // The deadline counts from after the trace dialog; RT still counts from above.
        const std::uint32_t base = ports.clock.Milliseconds();
        for (;;) {
            const std::uint32_t elapsed = ports.clock.Milliseconds() - base;
            if (elapsed >= limitMs) {
                ResponseParser("t 00 " + limitText);
                return;
            }
            if (!s.bRunning) break;
            ports.pump.ProcessMessagesOrWait(Slice(limitMs, elapsed));
            if (s.bResponseTaken) return;
        }
    } else {
        if (s.nTroubleshooting >= 3) MessageOK("begin waiting indef");
        while (!s.bResponseTaken && s.bRunning) ports.pump.ProcessMessagesOrWait(std::numeric_limits<std::uint32_t>::max());
        if (s.bResponseTaken) return;
    }
    // Ended by the closing of the window: later input belongs to no READ.
    s.bAwaitingResponse = false;
    s.bResponseAbandoned = true;
}

void TformQelvoscript1::Wait(const std::string& durationText) {
    const std::uint64_t duration = IsNumber(durationText) ? Milliseconds(NumberValue(durationText)) : 2000;
    if (duration == 0) return;
    if (state.nTroubleshooting >= 3) MessageOK("begin waiting " + durationText);
    const std::uint32_t base = ports.clock.Milliseconds();
    for (;;) {
        const std::uint32_t elapsed = ports.clock.Milliseconds() - base;
        if (elapsed >= duration || !state.bRunning) return;
        ports.pump.ProcessMessagesOrWait(Slice(duration, elapsed));
    }
}

void TformQelvoscript1::ResponseParser(const std::string& response) {
    InterpreterState& s = state;
    if (!s.bAwaitingResponse) return;
    // Cleared before anything else, so that only the first response of a READ counts.
    s.bResponseTaken = true;
    s.bAwaitingResponse = false;
    const std::uint32_t elapsed = ports.clock.Milliseconds() - s.nResponseStartTime;
    SetUserVariable("set r " + UpperCase(WordN(2, response)));
    SetUserVariable("set rt " + FormatGeneral(static_cast<double>(elapsed) * 0.001, 15));
    SetUserVariable("set response " + response);
}

void TformQelvoscript1::KeyPressed(unsigned char key) {
    const std::string character(1, static_cast<char>(key));
    const std::string code = std::to_string(static_cast<int>(key));
    if (state.nTroubleshooting >= 2) MessageOK("key pressed:\r\"" + character + "\" #" + code);
    if (key == '_') {
        // This runs inside a pump, where no run can be ended by an error: a log that
        // cannot be written is shown, and the halt goes through all the same.
        try {
            EventLog("halt by keystroke _ ");
            DumpEventLog();
        } catch (const ScriptError& e) {
            ShowRunError(e.what());
        }
        ports.window.Close();
    }
    ResponseParser("k " + character + " " + code);
}

void TformQelvoscript1::ImageClick(int box) { ResponseParser("m " + std::to_string(box)); }

void TformQelvoscript1::RichEditMouseDown(int box) { ResponseParser("t " + std::to_string(box)); }

}  // namespace qelvo
