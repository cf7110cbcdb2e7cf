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

template <typename Mutex, typename Try>
bool triedBriefly(Mutex& mutex, Try tryLock) {
    auto until = std::chrono::steady_clock::now() + briefLockSpin;
    do {
        if (tryLock(mutex)) return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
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
