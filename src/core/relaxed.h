// Shared-state building blocks. Every value that more than one thread touches is
// an atomic read and written with relaxed ordering: no game operation depends on
// the order in which two different variables change, only on each value being whole.
#pragma once

#include <atomic>

namespace darkwell {

// An atomic that reads and writes like a plain variable, always relaxed.
template <class T>
class Relaxed {
public:
    constexpr Relaxed(T v = T{}) noexcept : v_(v) {}
    Relaxed(const Relaxed& o) noexcept : v_(o.load()) {}
    Relaxed& operator=(const Relaxed& o) noexcept { store(o.load()); return *this; }

    T load() const noexcept { return v_.load(std::memory_order_relaxed); }
    void store(T v) noexcept { v_.store(v, std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }
    Relaxed& operator=(T v) noexcept { store(v); return *this; }

    // Atomic read-modify-writes: two threads that add at once both count. (A divide
    // has no atomic form; write `x = x / d` where one thread alone writes x.)
    Relaxed& operator+=(T d) noexcept { v_.fetch_add(d, std::memory_order_relaxed); return *this; }
    Relaxed& operator-=(T d) noexcept { v_.fetch_sub(d, std::memory_order_relaxed); return *this; }
    // Stores `v` and returns the value it replaced, in one step.
    T exchange(T v) noexcept { return v_.exchange(v, std::memory_order_relaxed); }
    T operator++(int) noexcept { return v_.fetch_add(1, std::memory_order_relaxed); }
    Relaxed& operator++() noexcept { v_.fetch_add(1, std::memory_order_relaxed); return *this; }

private:
    std::atomic<T> v_;
};

// A position, velocity or orientation: each element atomic on its own. A reader may
// see one element of a sub-step before another, which the game tolerates.
template <int N>
struct AtomicFloats {
    Relaxed<float> v[N];

    Relaxed<float>& operator[](int i) noexcept { return v[i]; }
    float operator[](int i) const noexcept { return v[i].load(); }
    // Copies the elements into a plain array, the form the sound library takes.
    void copy_to(float out[N]) const noexcept {
        for (int i = 0; i < N; ++i) out[i] = v[i].load();
    }
    void set(const float in[N]) noexcept {
        for (int i = 0; i < N; ++i) v[i].store(in[i]);
    }
};

using vec3 = AtomicFloats<3>;

}  // namespace darkwell
