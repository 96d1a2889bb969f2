// Full-screen motion blur: the sum of the callers' values, vetoed by their
// guards, clamped and handed to the renderer's post effects.
#pragma once

#include <vector>

#include "world/WorldManagers.h"

class MotionBlurManager;

// A value owned by the manager that made it; the caller writes it.
class AutoMotionBlur {
public:
    explicit AutoMotionBlur(MotionBlurManager* manager) : manager(manager) {}
    MotionBlurManager* manager;
    float value = 0.0f;
};

class MotionBlurManager : public IMotionBlurManager {
public:
    // The largest amount handed to the renderer.
    static constexpr float kMaximum = 0.8f;

    explicit MotionBlurManager(MotionBlurManager* singleton) : singleton(singleton) {}
    ~MotionBlurManager() override;
    void AddValue(float* value) override;
    void RemoveValue(float* value) override;
    void AddGuard(bool* guard) override;
    void RemoveGuard(bool* guard) override;
    void SetMinimumValue(float minimum) override { this->minimum = minimum; }
    void Run() override;
    AutoMotionBlur* GetNewAutoMotionBlur() override;

    // The amount Run would set.
    float Amount() const;

private:
    bool GuardsAllow() const;
    float Sum() const;

    // Kept in the order they were added, each once.
    std::vector<float*> values;
    std::vector<bool*> guards;
    std::vector<AutoMotionBlur*> autoValues;
    float minimum = 0.0f;
    MotionBlurManager* singleton;
};
