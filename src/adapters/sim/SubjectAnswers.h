#pragma once
#include <cstdint>
#include <functional>

#include "adapters/sim/SimReport.h"
#include "adapters/sim/Subject.h"

namespace qelvo {
class TformQelvoscript1;
}

namespace qelvo::sim {

// The simulated subject at the window: watches for a READ to begin, plans its answer, and
// hands it to the form's own input handlers when it is due, as the window delivers a key or
// a click. The dry run's pump moves its virtual clock to the answer; the pilot's waits for
// it on the real clock.
class SubjectAnswers {
public:
    // screen: what the window offers to click at the moment.
    SubjectAnswers(Subject& subject, SimReport& report, std::function<Screen()> screen)
        : subject_(subject), report_(report), screen_(std::move(screen)) {}
    void Attach(TformQelvoscript1& form) { form_ = &form; }
    bool Attached() const { return form_ != nullptr; }
    // Notices a READ that began (its answer is planned at now + the response time) or one
    // that ended without the answer. unlimited: the wait has no time limit.
    void Observe(std::int64_t nowMicros, bool unlimited);
    bool Pending() const { return pending_; }
    std::int64_t AnswerAt() const { return answerAt_; }  // on the clock Observe was given
    // Hands the planned answer to the form.
    void Deliver();
    // At the end of the run: a READ still pending counts as timed out.
    void Finish();

private:
    Subject& subject_;
    SimReport& report_;
    std::function<Screen()> screen_;
    TformQelvoscript1* form_ = nullptr;
    bool pending_ = false;  // an answer is planned for the READ that began at readStart_
    bool planned_ = false;  // the current READ has been seen (with or without an answer)
    std::uint32_t readStart_ = 0;
    std::int64_t answerAt_ = 0;
    Answer answer_;
};

}  // namespace qelvo::sim
