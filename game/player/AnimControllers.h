// The third-person body's own animation controllers, added to a model's
// skeleton like the library's: a one-shot player whose blend weight follows
// an ease of its phase (optionally holding its last frame), and a grid of
// looping animations blended bilinearly by two sliders. Both keep their own
// phase in [0, 1], advanced by the frame time itself, so an action or a grid
// cycle lasts one second whatever the length of its animation data.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "Components/Zuld/Zuld.h"

class SingleAnimationController : public ZULD::AnimationController {
public:
    // The last phase of a one-shot, just below 1.
    static inline const float kLastPhase = std::bit_cast<float>(0x3F7FFFEFu);

    explicit SingleAnimationController(int priority = 0) : Priority(priority) {}
    ~SingleAnimationController() override;

    void ApplyAnimation(ZULD::Skeleton& skeleton) const override;
    int UpdateAnimation(ZULD::Skeleton& skeleton, float dt) override;
    void SetTime(float t) override { Time = t; }
    float GetTime() const override { return Time; }
    bool IsAnimPlaying(ZULD::Animation const* a) const override { return Animation == a; }
    int GetPriority() const override { return Priority; }
    ZULD::Bitfield const& GetBoneCoverage() const override;
    void HandleTriggers(ZULD::Skeleton& skeleton, float from, float to) const override;
    bool TestAnimationFlag(unsigned short flag) const override;

    // Starts an animation from phase 0 (null: idle). The ease maps the phase
    // to the blend weight; with hold the last frame stays after the end.
    virtual void Play(ZULD::Animation const* animation, float (*ease)(float), bool hold);
    virtual float GetWeight() const { return 1.0f; }
    virtual float GetTimeStep() const;

    ZULD::Animation const* Animation = nullptr;
    ZULD::AnimationContext* Context = nullptr;
    float Time = 0.0f;
    float PreviousTime = 0.0f;
    int Priority = 0;
    float (*Ease)(float) = nullptr;
    bool Hold = false;
};

// Every bone of the skeleton offers this controller its whole remaining
// weight (used by both kinds before they apply).
void ClaimAllBones(ZULD::Skeleton& skeleton);

// The grid cell and weight along one axis of n cells for a slider s: the
// lower cell i, and f, the weight of cell i (cell i + 1 gets 1 - f).
void GridCell(int n, float s, int& i, float& f);

template <int X, int Y> class TwoDimensionalAnimationController : public ZULD::AnimationController {
public:
    static_assert(X >= 2 && Y >= 2, "a grid blends two cells on each axis");

    explicit TwoDimensionalAnimationController(int priority = 0) : Priority(priority) {}
    ~TwoDimensionalAnimationController() override {
        for (auto& column : Contexts)
            for (ZULD::AnimationContext* c : column) delete c;
    }

    void ApplyAnimation(ZULD::Skeleton& skeleton) const override {
        if (!IsPlaying()) return;
        ClaimAllBones(skeleton);
        Corner corners[4];
        Corners(corners);
        for (const Corner& c : corners) {
            if (ZULD::Animation const* a = Animations[c.x][c.y])
                a->ApplyAnimation(skeleton, Time, c.weight, 1.0f, PreviousTime, Contexts[c.x][c.y]);
        }
    }
    int UpdateAnimation(ZULD::Skeleton& skeleton, float dt) override {
        if (Finished) return 1;
        PreviousTime = Time;
        Time = Time + dt;
        if (Time > 1.0f) {
            HandleTriggers(skeleton, PreviousTime, 1.0f);
            Time = std::fmod(Time, 1.0f);
            HandleTriggers(skeleton, 0.0f, Time);
        } else {
            HandleTriggers(skeleton, PreviousTime, Time);
        }
        return 0;
    }
    void SetTime(float t) override { Time = PreviousTime = t; }
    float GetTime() const override { return Time; }
    bool IsAnimPlaying(ZULD::Animation const* a) const override {
        for (auto const& column : Animations)
            for (ZULD::Animation const* cell : column)
                if (cell && cell == a) return true;
        return false;
    }
    int GetPriority() const override { return Priority; }
    ZULD::Bitfield const& GetBoneCoverage() const override {
        Coverage.Clear();
        for (auto const& column : Animations)
            for (ZULD::Animation const* cell : column)
                if (cell) Coverage |= cell->GetBoneCoverage();
        return Coverage;
    }
    void HandleTriggers(ZULD::Skeleton& skeleton, float from, float to) const override {
        for (auto const& column : Animations)
            for (ZULD::Animation const* cell : column)
                if (cell) cell->HandleTriggers(skeleton, from, to);
    }
    bool TestAnimationFlag(unsigned short flag) const override {
        bool any = false;
        for (auto const& column : Animations)
            for (ZULD::Animation const* cell : column)
                if (cell && cell->TestFlag(flag, Time)) any = true;
        return any;
    }

    // Binds a cell (null empties it); a cell outside the grid is ignored.
    virtual void SetAnimation(ZULD::Animation const* animation, int x, int y) {
        if (x < 0 || x >= X || y < 0 || y >= Y) return;
        delete Contexts[x][y];
        Animations[x][y] = animation;
        Contexts[x][y] = animation ? animation->CreateAnimationContext() : nullptr;
    }
    virtual void SetSliderX(float v) { SliderX = Clamp01(v); }
    virtual void SetSliderY(float v) { SliderY = Clamp01(v); }
    virtual float GetSliderX() const { return SliderX; }
    virtual float GetSliderY() const { return SliderY; }
    // The next update answers finished and the skeleton drops the grid.
    virtual void Finish() { Finished = true; }
    // The summed weights of the bound corners being blended.
    virtual float GetTimeStep() const {
        Corner corners[4];
        Corners(corners);
        float sum = 0.0f;
        for (const Corner& c : corners)
            if (Animations[c.x][c.y]) sum += c.weight;
        return sum;
    }

    struct Corner {
        int x, y;
        float weight;
    };
    // The four blended corners, x outer, y inner, with their weights.
    void Corners(Corner* out) const {
        int ix = 0, iy = 0;
        float fx = 1.0f, fy = 1.0f;
        GridCell(X, SliderX, ix, fx);
        GridCell(Y, SliderY, iy, fy);
        int k = 0;
        for (int dx = 0; dx < 2; ++dx)
            for (int dy = 0; dy < 2; ++dy)
                out[k++] = Corner{ix + dx, iy + dy, (dx == 0 ? fx : 1.0f - fx) * (dy == 0 ? fy : 1.0f - fy)};
    }

    ZULD::Animation const* Animations[X][Y] = {};
    ZULD::AnimationContext* Contexts[X][Y] = {};
    float SliderX = 0.5f;
    float SliderY = 0.5f;
    mutable ZULD::Bitfield Coverage;
    float Time = 0.0f;
    float PreviousTime = 0.0f;
    int Priority = 0;
    bool Finished = false;

private:
    static float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
};

extern template class TwoDimensionalAnimationController<5, 2>;
extern template class TwoDimensionalAnimationController<3, 3>;
