// Countdown timers.
#include "world/Countdown.h"

#include <algorithm>

// The caller owns the result; BrondelsWorld deletes it in its destructor.
ICountdownTimerManager* ICountdownTimerManager::Create(BrondelsWorld* world) {
    return new CountdownTimerManager(world);
}

void CountdownTimerManager::Add(CountdownTimer* timer) {
    if (timer && std::find(timers.begin(), timers.end(), timer) == timers.end()) timers.push_back(timer);
}

// An unregistered timer is ignored. Only pointers are held, so an entity must remove its timer
// before destroying it.
void CountdownTimerManager::Remove(CountdownTimer* timer) {
    auto it = std::find(timers.begin(), timers.end(), timer);
    if (it != timers.end()) timers.erase(it);
}

ICountdownTimerManager::CountdownTimer* CountdownTimerManager::GetClosestToZero() {
    CountdownTimer* best = nullptr;
    // The strict comparison settles ties: with 5, 3 and 3 seconds left, the second timer wins.
    for (CountdownTimer* t : timers)
        if (!best || t->timeLeft < best->timeLeft) best = t;
    return best;
}
