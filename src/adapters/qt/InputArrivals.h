#pragma once
#include <QEvent>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qelvo::qt {

// When the subject's key presses and mouse buttons reached the program. A small thread
// on its own connection to the X server takes the server's raw input events as they
// come, whatever the main thread is busy with, and stamps each with the monotonic clock
// of QtClock. The main thread then finds the stamp of the Qt event it handles by the X
// key code or button and the server's time, which Qt passes on as the event's timestamp.
class InputArrivals {
public:
    // Watches the display the application runs on, when it runs on X and the server has
    // XInput 2; otherwise nothing (input is then timed when it is handled).
    static std::unique_ptr<InputArrivals> Start();
    ~InputArrivals();
    InputArrivals(const InputArrivals&) = delete;
    InputArrivals& operator=(const InputArrivals&) = delete;

    enum class Kind : std::uint8_t { Key, ButtonDown, ButtonUp };
    // What tells one X input from another.
    struct Input {
        Kind kind = Kind::Key;
        unsigned detail = 0;  // key code or button
        std::uint32_t serverTime = 0;
    };
    // The X input a Qt key or mouse button event came from; none for any other event, and
    // for one made in the program rather than by the server.
    static std::optional<Input> InputOf(const QEvent& event);

    // The arrival (microseconds of the monotonic clock) of this X input; none when it was not
    // seen. The server sends the raw event in the same dispatch as the one Qt delivers, but
    // the watching thread may not have read it yet when the main thread handles the other
    // (on a loaded machine, or between its wake-up and its lock): when it is not there, this
    // waits up to `wait` for it to be recorded.
    std::optional<std::int64_t> Find(const Input& input, std::chrono::microseconds wait = {}) const;
    std::optional<std::int64_t> Find(Kind kind, unsigned detail, std::uint32_t serverTime) const {
        return Find(Input{kind, detail, serverTime});
    }
    std::optional<std::int64_t> Find(const QEvent& event) const;

    // An arrival from the server's own time of an event, for one whose raw event never came.
    // X servers on Linux stamp events with the milliseconds of the same monotonic clock, cut
    // to 32 bits: the event was made within that millisecond, so its middle is taken (never
    // later than `nowUs`). None when the time cannot be the same clock's: later than now, or
    // more than a few seconds before it (a server on another machine).
    static std::optional<std::int64_t> ArrivalFromServerTime(std::uint32_t serverTime, std::int64_t nowUs);

    // An arrival no later than the server can have made the event: the end of the millisecond
    // of its time, and `slackUs` more for a server whose clock lags (see ServerClockSlackUs).
    // A raw event that came after that waited in the server (its process waited for a core
    // on a loaded machine), which is no part of the response. Unchanged when the arrival is in
    // time, and when it is later by more than a server delays anything (the server's time is
    // then not this clock).
    static std::int64_t NoLaterThanServerTime(std::int64_t arrivalUs, std::uint32_t serverTime, std::int64_t slackUs);
    // How far a server's time may lag this process's monotonic clock: X servers on Linux read
    // the kernel's coarse monotonic clock where it ticks at least once a millisecond, which is
    // up to one tick behind; the precise one otherwise.
    static std::int64_t ServerClockSlackUs();

    // How many look-ups have had to wait so far; tests use it to record in the middle of one.
    std::uint64_t Waits() const { return waits_.load(); }

    // Records one input; the watching thread calls it, tests may too.
    void Record(Kind kind, unsigned detail, std::uint32_t serverTime, std::int64_t arrivalUs);
    InputArrivals();

private:
    static std::unique_ptr<InputArrivals> StartOnX();
    struct Arrival {
        Kind kind = Kind::Key;
        unsigned detail = 0;
        std::uint32_t serverTime = 0;
        std::int64_t arrivalUs = 0;
        bool used = false;
    };
    void Watch();

    // Under mutex_: the latest arrival of this input, or none.
    std::optional<std::int64_t> FindLocked(const Input& input) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    mutable std::atomic<std::uint64_t> waits_{0};
    // The latest inputs, oldest overwritten: a response is matched within moments of its arrival.
    std::array<Arrival, 256> ring_{};
    std::size_t next_ = 0;

    struct XConnection;
    std::unique_ptr<XConnection> x_;
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace qelvo::qt
