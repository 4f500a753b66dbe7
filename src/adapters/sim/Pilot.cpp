/*
 * Seats a simulated subject at a real window. The start of a READ plans one answer with a due time
 * on the sped-up clock, and the pump hands it to the form once that time is reached, after the
 * real queue has been served. Waits are cut short at the due time and divided by the speed before
 * the real pump sleeps. Until a form is attached a planned answer stays pending.
 */
#include "adapters/sim/Pilot.h"

#include <limits>

#include "engine/CommandWords.h"
#include "adapters/sim/SimHost.h"

namespace qelvo::sim {

// A speed below 1 is taken as 1, since 0 would stop the clock. With speed 10, three real seconds
// after construction the clock reads base_ plus thirty seconds.
PilotClock::PilotClock(Clock& real, int speed) : real_(real), speed_(speed < 1 ? 1 : speed), base_(real.Microseconds()) {}

void ScreenWatch::LoadPicture(Control image, const std::filesystem::path& file) {
    const int box = static_cast<int>(image) - static_cast<int>(Control::Image1);
    // Cleared before the load, so that a load that throws leaves the box counted as without a
    // picture.
    if (box >= 0 && box < 4) pictured_[box] = false;
    real_.LoadPicture(image, file);  // a picture that does not show ends the run, as ever
    if (box >= 0 && box < 4) pictured_[box] = true;
}

Screen ScreenWatch::Shown() {
    Screen s;
    for (int n = 1; n <= 4; ++n) {
        s.images[n - 1] = pictured_[n - 1] && real_.IsVisible(ImageControl(n));
        s.textBoxes[n - 1] = real_.IsVisible(RichEditControl(n)) && real_.LineCount(RichEditControl(n)) > 0;
    }
    return s;
}

void PilotSubject::ResponseBegan(bool timeLimited) {
    pending_ = PlanAnswer(subject_, window_.Shown(), timeLimited, clock_.Microseconds(), report_, answer_, answerAt_);
}

void PilotSubject::ResponseEnded(bool answered) {
    // Answered by the subject, or by a person at the keys: either ends the subject's plan.
    if (answered)
        ++report_.readsAnswered;
    else
        ++report_.readsTimedOut;
    pending_ = false;
}

void PilotSubject::DeliverIfDue() {
    if (!pending_ || !form_ || answerAt_ > clock_.Microseconds()) return;
    // Cleared before the call: were a handler to begin another READ, clearing afterwards would
    // drop its new plan.
    pending_ = false;
    DeliverAnswer(*form_, answer_);
}

void PilotPump::ProcessMessages() {
    real_.ProcessMessages();
    subject_.DeliverIfDue();
}

void PilotPump::ProcessMessagesOrWait(std::uint32_t maxWaitMs) {
    // The largest 32-bit value stands for no limit and becomes -1. Other waits are widened to 64
    // bits before the multiplication, which would overflow 32 bits from 4,294,968 ms on.
    WaitFor(maxWaitMs == std::numeric_limits<std::uint32_t>::max() ? -1 : std::int64_t{maxWaitMs} * 1000);
}

// A negative wait is made 0 here, because WaitFor would take it as unlimited.
void PilotPump::ProcessMessagesOrWaitMicroseconds(std::int64_t maxWaitUs) { WaitFor(maxWaitUs < 0 ? 0 : maxWaitUs); }

void PilotPump::WaitFor(std::int64_t maxWaitUs) {
    std::int64_t wait = maxWaitUs;
    if (subject_.Pending()) {
        const std::int64_t untilAnswer = subject_.AnswerAt() - clock_.Microseconds();
        if (wait < 0 || untilAnswer < wait) wait = untilAnswer < 0 ? 0 : untilAnswer;
    }
    // At speed 10 a wait of 25 becomes (25 + 9) / 10 = 3 real microseconds; cut down to 2, it
    // would end before the answer is due.
    if (wait < 0) {
        // Nothing the subject can answer: only a person (or the halt key) ends this wait.
        real_.ProcessMessagesOrWait(std::numeric_limits<std::uint32_t>::max());
    } else {
        // On the real clock the wait is `speed` times shorter; rounded up, never spinning.
        real_.ProcessMessagesOrWaitMicroseconds((wait + clock_.speed() - 1) / clock_.speed());
    }
    subject_.DeliverIfDue();
}

PilotHost::PilotHost(Window& realWindow, Pump& realPump, Clock& realClock, const SubjectSpec& subject,
                     std::uint32_t seed, int speed, const std::filesystem::path& outDir,
                     const std::filesystem::path& home)
    : subject_(subject, seed),
      clock_(realClock, speed),
      window_(realWindow),
      dialogs_(subject_, report_),
      answers_(subject_, report_, clock_, window_),
      pump_(realPump, clock_, answers_),
      files_(outDir, home) {}

std::string PilotHost::Report() const {
    std::string t;
    const auto line = [&t](const std::string& text) { t += "qelvoscript: pilot: " + text + "\n"; };
    line("subject " + subject_.spec().Describe() + ", speed " + std::to_string(clock_.speed()) + "x");
    line("READs " + std::to_string(report_.readsAnswered) + " answered, " + std::to_string(report_.readsTimedOut) +
         " timed out");
    for (const OutputFolder::Touched& f : files_.touched())
        line("wrote " + PrintableText(f.name, 400) + " -> " + PrintableText(f.shadow.string(), 400) +
             (f.what == "written" ? "" : " (" + f.what + ")"));
    for (const SimReport::Warning& w : report_.warnings())
        line("warning: " + PrintableText(w.text, 600) + (w.times > 1 ? " (" + std::to_string(w.times) + " times)" : ""));
    return t;
}

}  // namespace qelvo::sim
