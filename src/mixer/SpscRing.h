#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

namespace qelvo {

// A bounded ring between one producer thread and one consumer thread. Neither side ever
// waits or allocates: a full ring refuses a push, an empty one a pop, and the caller
// decides. The audio thread is always the side that must not block.
template <typename T>
class SpscRing {
public:
    // Capacity is rounded up to a power of two.
    explicit SpscRing(std::size_t capacity) {
        std::size_t c = 2;
        while (c < capacity) c *= 2;
        mask_ = c - 1;
        slots_ = std::make_unique<T[]>(c);
    }
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    std::size_t Capacity() const { return mask_ + 1; }

    // Producer.
    bool Push(const T& value) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) > mask_) return false;
        slots_[head & mask_] = value;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    // Pushes as many of the n values as fit; returns how many.
    std::size_t PushSome(const T* values, std::size_t n) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t room = Capacity() - (head - tail_.load(std::memory_order_acquire));
        if (n > room) n = room;
        for (std::size_t i = 0; i < n; ++i) slots_[(head + i) & mask_] = values[i];
        head_.store(head + n, std::memory_order_release);
        return n;
    }

    // Consumer.
    const T* Front() const {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return nullptr;
        return &slots_[tail & mask_];
    }
    void PopFront() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    // Takes up to n values; returns how many.
    std::size_t PopSome(T* out, std::size_t n) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t have = head_.load(std::memory_order_acquire) - tail;
        if (n > have) n = have;
        for (std::size_t i = 0; i < n; ++i) out[i] = slots_[(tail + i) & mask_];
        tail_.store(tail + n, std::memory_order_release);
        return n;
    }

    // Either side; a snapshot.
    std::size_t Size() const { return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire); }

private:
    std::size_t mask_ = 0;
    std::unique_ptr<T[]> slots_;
    // Apart, so that the two threads do not share a cache line.
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace qelvo
