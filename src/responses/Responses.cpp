#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "platform/ScriptError.h"

namespace qelvo {

namespace {

// Seconds to whole milliseconds, rounded to nearest with ties to even (the default
// rounding mode). Durations beyond any reach are kept as the largest value, so the
// elapsed-time test never passes.
std::uint64_t Milliseconds(long double seconds) {
    const long double ms = std::nearbyint(seconds * 1000.0L);
    if (ms <= 0) return 0;
    if (ms >= static_cast<long double>(std::numeric_limits<std::uint64_t>::max())) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

// The same in microseconds of the waits' clock.
std::int64_t Microseconds(std::uint64_t ms) {
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    return ms >= static_cast<std::uint64_t>(kNever / 1000) ? kNever : static_cast<std::int64_t>(ms) * 1000;
}

// An interval in microseconds to the nearest whole millisecond, ties to even like the limits.
std::int64_t RoundedMilliseconds(std::int64_t us) {
    if (us < 0) return -RoundedMilliseconds(-us);
    std::int64_t ms = us / 1000;
    const std::int64_t rest = us % 1000;
    if (rest > 500 || (rest == 500 && ms % 2 != 0)) ++ms;
    return ms;
}

// STIM's response counts from the sound's onset where the device measures it (its frame
// clock), else from the call. The onset comes within a period or two of the call; a response
// before it is known (within those few milliseconds) waits for it, briefly: a device that
// stalls leaves the call as the start.
void ResolveSoundOnset(TformQelvoscript1& f, bool wait) {
    InterpreterState& s = f.state;
    if (!s.responseSound.Known()) return;
    // Asked every 0.2 ms for at most 50 ms, by the steady clock: the device's time, not the run's.
    for (int tries = 0;; ++tries) {
        const SoundOnset onset = s.responseSound.Onset();
        if (onset.kind == SoundOnset::Kind::Pending && wait && tries < 250) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (onset.kind == SoundOnset::Kind::Pending) return;  // asked again later
        if (onset.kind == SoundOnset::Kind::Measured)
            s.nResponseOnsetMicroseconds = f.ports.clock.Microseconds() + onset.fromNowMicros;
        s.responseSound = {};
        return;
    }
}

std::int64_t ResponseStart(const InterpreterState& s) {
    return s.nResponseOnsetMicroseconds ? *s.nResponseOnsetMicroseconds : s.nResponseStartMicroseconds;
}

// Takes the response of the waiting READ, timed at `at` on the microsecond clock.
void TakeResponse(TformQelvoscript1& f, const std::string& response, std::int64_t at, bool timedOut = false) {
    InterpreterState& s = f.state;
    if (!s.bAwaitingResponse) return;
    // Cleared before anything else, so that only the first response of a READ counts.
    s.bResponseTaken = true;
    s.bAwaitingResponse = false;
    ResolveSoundOnset(f, true);
    // RT is measured to the microsecond and stored to the nearest millisecond: two
    // whole-millisecond readings would carry up to a millisecond of rounding each way.
    const std::int64_t elapsedMs = RoundedMilliseconds(at - ResponseStart(s));
    f.SetUserVariable("set r " + UpperCase(WordN(2, response)));
    f.SetUserVariable("set rt " + FormatGeneral(static_cast<double>(elapsedMs) * 0.001, 15));
    f.SetUserVariable("set response " + response);
    f.ports.monitor.Happened(timedOut ? RunEvent::ReadTimedOut : RunEvent::ResponseTaken, response, 0, at);
}

}  // namespace

// Waits sleep in the pump until the next window message or the deadline instead of
// spinning on it, and end within a fraction of a millisecond of it. The order of the
// tests is kept: the clock before each pump, the response flag after it.
//
// Closing the main window ends every wait (READ with or without a limit, and WAIT):
// the program is on its way out, and a run must not sit on an invisible window until
// a key or a deadline comes. A READ ended that way takes no response, so R, RT and
// RESPONSE keep their values, as for any READ that is never answered, and the rest
// of the line is skipped (a SAVE there would record the previous trial's answer).
void TformQelvoscript1::ReadUserResponse(const std::string& limitText, SoundStart sound) {
    InterpreterState& s = state;
    s.bAwaitingResponse = true;
    s.bResponseTaken = false;
    const long double limit = IsNumber(limitText) ? NumberValue(limitText) : -1;
    // RT counts from the moment the change before the READ was seen, once it is on the screen.
    s.nResponseStartMicroseconds = ShowStage();
    s.nResponseStartTime = ports.clock.Milliseconds();
    s.responseSound = sound;
    s.nResponseOnsetMicroseconds.reset();
    ports.monitor.ResponseBeganFrom(limit > 0, sound, s.nResponseStartMicroseconds);
    // Asked at once (the device starts the sound within a period or two): an input that comes
    // meanwhile is timed by its arrival all the same.
    ResolveSoundOnset(*this, true);

    if (limit > 0) {
        Trace(2, [&] { return "begin waiting for sResponse: " + limitText; });
        const std::int64_t limitUs = Microseconds(Milliseconds(limit));
        // The deadline counts from after the trace dialog (or from the sound's onset, when it
        // is later); RT still counts from above.
        std::int64_t base = ports.clock.Microseconds();
        for (;;) {
            const std::int64_t now = ports.clock.Microseconds();
            if (now - base >= limitUs) {
                ResolveSoundOnset(*this, true);  // known by now, unless the device stalled
                if (s.nResponseOnsetMicroseconds && *s.nResponseOnsetMicroseconds > base) {
                    base = *s.nResponseOnsetMicroseconds;
                    continue;
                }
            }
            if (now - base >= limitUs) {
                TakeResponse(*this, "t 00 " + limitText, now, true);
                ports.monitor.ResponseEnded(false);
                return;
            }
            if (!s.bRunning) break;
            ports.pump.ProcessMessagesOrWaitMicroseconds(limitUs - (now - base));
            if (s.bResponseTaken) {
                ports.monitor.ResponseEnded(true);
                return;
            }
        }
    } else {
        Trace(3, "begin waiting indef");
        while (!s.bResponseTaken && s.bRunning) ports.pump.ProcessMessagesOrWait(std::numeric_limits<std::uint32_t>::max());
        if (s.bResponseTaken) {
            ports.monitor.ResponseEnded(true);
            return;
        }
    }
    // Ended by the closing of the window: later input belongs to no READ.
    s.bAwaitingResponse = false;
    s.bResponseAbandoned = true;
}

void TformQelvoscript1::Wait(const std::string& durationText) {
    const std::int64_t duration = Microseconds(IsNumber(durationText) ? Milliseconds(NumberValue(durationText)) : 2000);
    if (duration == 0) return;
    Trace(3, [&] { return "begin waiting " + durationText; });
    // A WAIT after a change lasts from the moment the change was seen.
    const std::int64_t base = ShowStage();
    ports.monitor.Happened(RunEvent::WaitBegan, durationText, 0, base);
    for (;;) {
        const std::int64_t elapsed = ports.clock.Microseconds() - base;
        if (elapsed >= duration || !state.bRunning) {
            ports.monitor.Happened(RunEvent::WaitEnded, durationText, 0, -1);
            return;
        }
        ports.pump.ProcessMessagesOrWaitMicroseconds(duration - elapsed);
    }
}

// Input is timed when it reached the program, where the adapter can tell. An arrival
// before this READ began (input that waited in the queue) or after the present moment
// (a clock the adapter mapped wrongly) is not trusted: such input is timed as it is
// handled. So is input that a box came between: the key's own trace box is shown before
// the response is taken, and the time it stood open is part of RT.
void TformQelvoscript1::ResponseParser(const std::string& response) {
    if (!state.bAwaitingResponse) return;
    const std::int64_t now = ports.clock.Microseconds();
    std::int64_t at = ports.clock.EventMicroseconds();
    if (at < state.nResponseStartMicroseconds || at > now || at < state.nBoxClosedMicroseconds) at = now;
    TakeResponse(*this, response, at);
}

void TformQelvoscript1::KeyPressed(unsigned char key) {
    const std::string character(1, static_cast<char>(key));
    const std::string code = std::to_string(static_cast<int>(key));
    Trace(2, [&] { return "key pressed:\r\"" + character + "\" #" + code; });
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
