// The registry of running countdowns; the HUD shows the one closest to zero.
#pragma once

#include <vector>

class BrondelsWorld;

class ICountdownTimerManager {
public:
    // Owned and decremented by the counting entity.
    struct CountdownTimer {
        int type;       // the owner's kind of countdown
        float timeLeft; // seconds
    };

    virtual ~ICountdownTimerManager() {}
    virtual void Add(CountdownTimer* timer) = 0;
    virtual void Remove(CountdownTimer* timer) = 0;
    // The timer with the least time left, or null; of equal times the one
    // registered first.
    virtual CountdownTimer* GetClosestToZero() = 0;

    static ICountdownTimerManager* Create(BrondelsWorld* world);
};

class CountdownTimerManager : public ICountdownTimerManager {
public:
    explicit CountdownTimerManager(BrondelsWorld* world) : world(world) {}
    void Add(CountdownTimer* timer) override;
    void Remove(CountdownTimer* timer) override;
    CountdownTimer* GetClosestToZero() override;
    BrondelsWorld* GetWorld() const { return world; }

private:
    std::vector<CountdownTimer*> timers; // each once, in the order added
    BrondelsWorld* world;
};
