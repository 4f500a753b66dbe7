#pragma once
#include <QEvent>
#include <array>
#include <atomic>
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
    // The arrival (microseconds of the monotonic clock) of the X input of this kind, key
    // code or button and server time; none when it was not seen.
    std::optional<std::int64_t> Find(Kind kind, unsigned detail, std::uint32_t serverTime) const;
    // The same for a Qt key or mouse button event; none for any other event.
    std::optional<std::int64_t> Find(const QEvent& event) const;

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

    mutable std::mutex mutex_;
    // The latest inputs, oldest overwritten: a response is matched within moments of its arrival.
    std::array<Arrival, 256> ring_{};
    std::size_t next_ = 0;

    struct XConnection;
    std::unique_ptr<XConnection> x_;
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace qelvo::qt
