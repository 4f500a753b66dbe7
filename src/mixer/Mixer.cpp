/*
 * Turns voice calls from one thread into numbered commands and carries them out while mixing on
 * another. Post gives each command the next serial; that number is also the play ticket, the mark
 * under which a replaced wave is retired, and the value compared in applied_ and finished_.
 * RenderFrom mixes up to the frame where a command takes effect, calls Apply and goes on from
 * there, then publishes the last serial applied, which lets Collect let go of waves.
 */
#include "mixer/Mixer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qelvo {

Mixer::Mixer(int rate, int voices)
    : rate_(rate),
      attached_(static_cast<std::size_t>(voices)),
      finished_(std::make_unique<std::atomic<std::uint64_t>[]>(static_cast<std::size_t>(voices))),
      voices_(static_cast<std::size_t>(voices)) {}

void Mixer::Post(Command c) {
    if (c.voice < 0 || c.voice >= Voices()) return;
    Collect();
    c.serial = ++serial_;
    if (clock_) {
        c.timed = true;
        // Stamped before any wait for room, so a command held back keeps the time it was asked
        // for.
        c.due = clock_->DueFrame();
    }
    Flush();
    // The ring is tried directly only when nothing older waits; otherwise this command would
    // overtake the waiting ones.
    if (waiting_.empty() && queue_.Push(c)) {
        if (waker_) waker_->Wake();
        return;
    }
    waiting_.push_back(c);
    if (waker_) waker_->Wake();
    // A live device makes room within one period, so a flood of commands waits for it here
    // rather than sit behind a script that goes on to wait; a device that has stalled is
    // waited for once, not at every command.
    if (stalled_) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!waiting_.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        Flush();
    }
    stalled_ = !waiting_.empty();
}

void Mixer::Flush() {
    std::size_t n = 0;
    while (n < waiting_.size() && queue_.Push(waiting_[n])) ++n;
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
    if (waiting_.empty()) stalled_ = false;
}

void Mixer::Collect() {
    const std::uint64_t applied = applied_.load(std::memory_order_acquire);
    // A wave retired under serial 12 goes once applied_ reaches 12; if this was its last owner, it
    // is destroyed here, on the calling thread.
    std::erase_if(retired_, [applied](const auto& r) { return r.first <= applied; });
}

void Mixer::Attach(int voice, std::shared_ptr<const Wave> wave) {
    if (voice < 0 || voice >= Voices()) return;
    // Posted first, so that serial_ below is the number of this very command. The command carries
    // a bare pointer; attached_ is what keeps the wave alive.
    Post({Kind::Attach, false, voice, 0, 0, wave.get(), 0, false, 0});
    // The audio thread may use the old wave until it has applied this command.
    if (attached_[voice]) retired_.emplace_back(serial_, std::move(attached_[voice]));
    attached_[voice] = std::move(wave);
}

void Mixer::Detach(int voice) {
    if (voice < 0 || voice >= Voices()) return;
    Post({Kind::Detach, false, voice, 0, 0, nullptr, 0, false, 0});
    if (attached_[voice]) retired_.emplace_back(serial_, std::move(attached_[voice]));
}

void Mixer::Stop(int voice) { Post({Kind::Stop, false, voice, 0, 0, nullptr, 0, false, 0}); }
void Mixer::Rewind(int voice) { Post({Kind::Rewind, false, voice, 0, 0, nullptr, 0, false, 0}); }

Mixer::Ticket Mixer::Play(int voice, bool looping) {
    Post({Kind::Play, looping, voice, 0, 0, nullptr, 0, false, 0});
    return serial_;
}

void Mixer::SetGains(int voice, float left, float right) { Post({Kind::Gains, false, voice, left, right, nullptr, 0, false, 0}); }

// finished_ holds the serial of the voice's latest ended play, so older tickets pass as well: when
// play 9 replaces play 7, Halt stores 7, and ticket 9 stays open until its own end. The Flush lets
// a caller that only polls here still move waiting commands along.
bool Mixer::Finished(int voice, Ticket ticket) {
    if (voice < 0 || voice >= Voices()) return true;
    Flush();
    return finished_[static_cast<std::size_t>(voice)].load(std::memory_order_acquire) >= ticket;
}

void Mixer::SetOutputGains(float left, float right) {
    outLeft_.store(left, std::memory_order_relaxed);
    outRight_.store(right, std::memory_order_relaxed);
}

std::pair<float, float> Mixer::OutputGains() const {
    return {outLeft_.load(std::memory_order_relaxed), outRight_.load(std::memory_order_relaxed)};
}

void Mixer::Reset() {
    while (queue_.Front()) queue_.PopFront();
    waiting_.clear();
    stalled_ = false;
    for (Voice& v : voices_) v = Voice{};
    highest_ = -1;
    rendered_ = 0;
    // serial_ is not reset, so later tickets stay unique, and storing it here makes the plays
    // given out so far read as finished, even those thrown away unapplied.
    for (int i = 0; i < Voices(); ++i) finished_[static_cast<std::size_t>(i)].store(serial_, std::memory_order_release);
    applied_.store(serial_, std::memory_order_release);
    retired_.clear();
    for (auto& w : attached_) w.reset();
}

void Mixer::Halt(Voice& v, int index) {
    if (v.mode == Mode::Stopped) return;
    v.mode = Mode::Stopped;
    finished_[static_cast<std::size_t>(index)].store(v.playSerial, std::memory_order_release);
}

Mixer::Start Mixer::StartOf(Ticket ticket) const {
    // The applied count first: a play applied before it was read has its entry written.
    const std::uint64_t applied = applied_.load(std::memory_order_acquire);
    // Serials 1024 apart, for example 5 and 1029, share an entry, so a later play can overwrite
    // this one; an applied ticket whose entry is gone reads as Never.
    const Begun& b = begun_[ticket % kBegun];
    if (b.ticket.load(std::memory_order_acquire) == ticket) {
        const std::uint32_t frame = b.frame.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (b.ticket.load(std::memory_order_relaxed) == ticket) return {Start::State::Begun, frame};
    }
    return {applied < ticket ? Start::State::Pending : Start::State::Never, 0};
}

void Mixer::Apply(const Command& c, std::uint32_t frame) {
    Voice& v = voices_[static_cast<std::size_t>(c.voice)];
    switch (c.kind) {
    case Kind::Attach:
        Halt(v, c.voice);
        v.wave = c.wave;
        v.position = 0;
        highest_ = std::max(highest_, c.voice);
        break;
    case Kind::Detach:
        Halt(v, c.voice);
        v.wave = nullptr;
        v.position = 0;
        break;
    case Kind::Stop:
        Halt(v, c.voice);
        break;
    case Kind::Rewind:
        v.position = 0;
        break;
    case Kind::Play:
        // Must run before playSerial changes: Halt reports the old play as over, and with the new
        // serial in place it would end the new one instead.
        Halt(v, c.voice);
        v.playSerial = c.serial;
        if (v.wave) {
            v.mode = c.looping ? Mode::Looping : Mode::Once;
            Begun& b = begun_[c.serial % kBegun];
            // Serials start at 1, so zero matches no play, and a reader arriving during the
            // rewrite rejects the entry instead of pairing the old ticket with the new frame.
            b.ticket.store(0, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_release);
            b.frame.store(frame, std::memory_order_relaxed);
            b.ticket.store(c.serial, std::memory_order_release);
        } else {
            // Without a wave there is no end to reach later, so the play is over at once and a
            // caller polling Finished is let go.
            finished_[static_cast<std::size_t>(c.voice)].store(c.serial, std::memory_order_release);
        }
        break;
    case Kind::Gains:
        v.left = c.left;
        v.right = c.right;
        break;
    }
}

void Mixer::MixVoice(Voice& v, int index, float* out, std::size_t frames) {
    const Wave& w = *v.wave;
    const std::size_t length = w.Frames();
    const float* samples = w.samples.data();
    const bool audible = v.left != 0.0f || v.right != 0.0f;
    std::size_t done = 0;
    while (done < frames) {
        if (v.position >= length) {
            // A voice played once and still at its end stops here without a sound, so hearing it
            // again takes a Rewind first. An empty wave stops even when looping, since it would
            // never fill the block.
            if (v.mode != Mode::Looping || length == 0) {
                Halt(v, index);
                return;
            }
            v.position = 0;  // the loop restarts in the same buffer: no gap
        }
        // With a wave of 100 frames looping from position 90 and a block of 30, the passes take
        // 10, then 20, leaving the position at 20.
        const std::size_t n = std::min(frames - done, length - v.position);
        if (audible) {
            float* dst = out + 2 * done;
            const float gl = v.left, gr = v.right;
            if (w.channels == 1) {
                const float* src = samples + v.position;
                for (std::size_t i = 0; i < n; ++i) {
                    dst[2 * i] += src[i] * gl;
                    dst[2 * i + 1] += src[i] * gr;
                }
            } else {
                const float* src = samples + 2 * v.position;
                for (std::size_t i = 0; i < 2 * n; i += 2) {
                    dst[i] += src[i] * gl;
                    dst[i + 1] += src[i + 1] * gr;
                }
            }
        }
        v.position += n;
        done += n;
    }
    // A sound that ends exactly with the buffer is over now, not one buffer later.
    if (v.position >= length && v.mode == Mode::Once) Halt(v, index);
}

void Mixer::MixSpan(float* out, std::size_t frames) {
    for (int i = 0; i <= highest_; ++i) {
        Voice& v = voices_[static_cast<std::size_t>(i)];
        if (v.mode != Mode::Stopped && v.wave) MixVoice(v, i, out, frames);
    }
}

void Mixer::Render(float* out, std::size_t frames) { RenderFrom(out, frames, false, 0); }

void Mixer::Render(float* out, std::size_t frames, std::uint32_t firstFrame) {
    RenderFrom(out, frames, true, firstFrame);
}

bool Mixer::Silent() const {
    for (int i = 0; i <= highest_; ++i) {
        const Voice& v = voices_[static_cast<std::size_t>(i)];
        if (v.mode != Mode::Stopped && v.wave) return false;
    }
    return true;
}

void Mixer::RenderFrom(float* out, std::size_t frames, bool timed, std::uint32_t firstFrame) {
    if (!timed) {
        firstFrame = rendered_;
        // Counted before the early return, so silent blocks advance the frame number too.
        rendered_ += static_cast<std::uint32_t>(frames);
    }
    std::fill(out, out + 2 * frames, 0.0f);
    // Nothing plays and nothing is asked: the block is silence, whatever the gains.
    if (!queue_.Front() && Silent()) return;
    std::size_t pos = 0;
    std::uint64_t last = 0;
    while (const Command* c = queue_.Front()) {
        // The position never moves back: after a command at frame 64, one due at 40 is applied at
        // 64, which keeps queue order.
        std::size_t at = pos;
        if (timed && c->timed) {
            // The signed difference survives the counter's wrap: due 10 with firstFrame 4294967290
            // gives 16 frames ahead. A negative result means the command is late.
            const auto ahead = static_cast<std::int32_t>(c->due - firstFrame);
            if (ahead >= static_cast<std::int64_t>(frames)) {
                // Due in a later block; a stamp seconds away means the device's clock jumped.
                if (ahead < 2 * rate_) break;
            } else if (ahead > static_cast<std::int64_t>(pos)) {
                at = static_cast<std::size_t>(ahead);
            }
        }
        if (at > pos) {
            MixSpan(out + 2 * pos, at - pos);
            pos = at;
        }
        Apply(*c, firstFrame + static_cast<std::uint32_t>(at));
        last = c->serial;
        queue_.PopFront();
    }
    // Published only after the voices dropped their old pointers; the release store pairs with the
    // acquire in Collect, which may then free those waves.
    if (last != 0) applied_.store(last, std::memory_order_release);
    if (pos < frames) MixSpan(out + 2 * pos, frames - pos);

    const float gl = outLeft_.load(std::memory_order_relaxed);
    const float gr = outRight_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < 2 * frames; i += 2) {
        // Clamped after the gain: two voices summing to 1.6 at gain 0.5 come out as 0.8, where
        // clamping first would give 0.5.
        out[i] = std::clamp(out[i] * gl, -1.0f, 1.0f);
        out[i + 1] = std::clamp(out[i + 1] * gr, -1.0f, 1.0f);
    }
}

}  // namespace qelvo
