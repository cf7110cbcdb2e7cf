// Locks held only for a few moves in memory, by threads that meet there often (those
// reading ahead of a walk and the walk): a thread that finds one held tries again for a
// while before it sleeps, since sleeping and waking cost a system call each.
#pragma once

#include <chrono>
#include <mutex>
#include <shared_mutex>

namespace postoffice {

// How long a thread tries: longer than such a lock is held, unless its holder was stopped.
inline constexpr std::chrono::microseconds briefLockSpin{50};

// Asks done again and again, for at most limit; whether it said yes.
template <typename Done>
bool spinUntil(Done done, std::chrono::microseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    do {
        if (done()) return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

template <typename Mutex, typename Try>
bool triedBriefly(Mutex& mutex, Try tryLock) {
    return spinUntil([&] { return tryLock(mutex); }, briefLockSpin);
}

template <typename Mutex>
std::unique_lock<Mutex> lockBriefly(Mutex& mutex) {
    if (triedBriefly(mutex, [](Mutex& held) { return held.try_lock(); })) return std::unique_lock(mutex, std::adopt_lock);
    return std::unique_lock(mutex);
}

template <typename Mutex>
std::shared_lock<Mutex> lockSharedBriefly(Mutex& mutex) {
    if (triedBriefly(mutex, [](Mutex& held) { return held.try_lock_shared(); }))
        return std::shared_lock(mutex, std::adopt_lock);
    return std::shared_lock(mutex);
}

}  // namespace postoffice
