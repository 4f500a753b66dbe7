#include "adapters/sim/SubjectAnswers.h"

#include <exception>

#include "engine/ScriptSelect.h"

namespace qelvo::sim {

void SubjectAnswers::Observe(std::int64_t nowMicros, bool unlimited) {
    if (!form_) return;
    InterpreterState& s = form_->state;
    if (planned_ && (!s.bAwaitingResponse || s.nResponseStartTime != readStart_)) {
        // The READ this answer was for is over without it: timed out (a new READ has begun,
        // or the old one took its time-out), unless the window closed under it.
        if (s.bAwaitingResponse || s.bResponseTaken) ++report_.readsTimedOut;
        planned_ = pending_ = false;
    }
    if (!s.bAwaitingResponse || planned_) return;
    planned_ = true;
    readStart_ = s.nResponseStartTime;
    answer_ = subject_.Respond(screen_(), unlimited);
    if (answer_.kind == Answer::Kind::None) return;  // nothing to answer with: the READ times out
    pending_ = true;
    answerAt_ = nowMicros + answer_.delayMicros;
    if (answer_.forced) {
        ++report_.forcedKeys;
        report_.Warn(
            "READ without a time limit, and neither a key nor a shown box to answer with: a key was "
            "pressed anyway");
    }
}

void SubjectAnswers::Deliver() {
    pending_ = planned_ = false;
    TformQelvoscript1& form = *form_;
    // As the real window does: an error inside a handler is shown, not thrown into the loop.
    try {
        switch (answer_.kind) {
            case Answer::Kind::Key:
                form.KeyPressed(answer_.key);
                break;
            case Answer::Kind::ImageClick:
                form.ImageClick(answer_.box);
                break;
            case Answer::Kind::TextBoxPress:
                form.RichEditMouseDown(answer_.box);
                break;
            case Answer::Kind::None:
                break;
        }
    } catch (const std::exception& e) {
        form.ShowRunError(e.what());
    }
    if (form.state.bResponseTaken) ++report_.readsAnswered;
}

void SubjectAnswers::Finish() {
    if (form_ && planned_ && form_->state.bResponseTaken && !form_->state.bAwaitingResponse) ++report_.readsTimedOut;
    planned_ = pending_ = false;
}

}  // namespace qelvo::sim
