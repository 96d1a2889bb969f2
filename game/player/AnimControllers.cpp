// The one-shot controller and the two grid instances (legs 5 × 2: speed by
// crouch; torso 3 × 3: look yaw by look pitch).
#include "game/player/AnimControllers.h"

#include <algorithm>

template class TwoDimensionalAnimationController<5, 2>;
template class TwoDimensionalAnimationController<3, 3>;

void ClaimAllBones(ZULD::Skeleton& skeleton) {
    for (ZULD::Bone& bone : skeleton.bones) {
        // With 0.3 of a bone's weight already used, limit becomes 1 and scale 0.7, the share left
        // for this controller. A fully used bone gets scale 0.
        bone.limit = std::min(bone.usedWeight + 1.0f, 1.0f);
        bone.scale = bone.limit - bone.usedWeight;
    }
}

// Searches down from cell n - 2, so i + 1 stays inside the grid. With n = 5 and s = 0.6, h is
// 0.25, i is 2 and f is 0.6. The comparison is strict: s = 0.5 gives i = 1 and f = 0, which puts
// the whole weight on cell 2. At s = 0 no cell matches, so i stays 0 and f is 1.
void GridCell(int n, float s, int& i, float& f) {
    const float h = 1.0f / static_cast<float>(n - 1);
    i = 0;
    for (int k = n - 2; k >= 0; --k) {
        if (static_cast<float>(k) * h < s) {
            i = k;
            break;
        }
    }
    f = std::clamp(1.0f - (s - static_cast<float>(i) * h) / h, 0.0f, 1.0f);
}

SingleAnimationController::~SingleAnimationController() { delete Context; }

void SingleAnimationController::Play(ZULD::Animation const* animation, float (*ease)(float), bool hold) {
    // The context belongs to the animation being replaced, so it goes first; replaying the same
    // animation also gets a fresh one.
    delete Context;
    Context = nullptr;
    Animation = animation;
    if (animation) Context = animation->CreateAnimationContext();
    Ease = ease;
    Hold = hold;
    Time = PreviousTime = 0.0f;
}

int SingleAnimationController::UpdateAnimation(ZULD::Skeleton& skeleton, float dt) {
    if (!Animation) return 0;
    PreviousTime = Time;
    // Clamping to exactly kLastPhase is what makes the equality test below reliable.
    Time = std::min(Time + dt, kLastPhase);
    HandleTriggers(skeleton, PreviousTime, Time);
    // Without hold the controller falls back to idle but still returns 0, so it can take another
    // Play. With hold the phase stays at kLastPhase and the pose keeps being applied.
    if (Time == kLastPhase && !Hold) {
        delete Context;
        Context = nullptr;
        Animation = nullptr;
        Time = PreviousTime = 0.0f;
    }
    return 0;
}

void SingleAnimationController::ApplyAnimation(ZULD::Skeleton& skeleton) const {
    if (!Animation || !IsPlaying()) return;
    ClaimAllBones(skeleton);
    const float weight = Ease ? Ease(Time) : 1.0f;
    Animation->ApplyAnimation(skeleton, Time, weight, 1.0f, PreviousTime, Context);
}

ZULD::Bitfield const& SingleAnimationController::GetBoneCoverage() const {
    static const ZULD::Bitfield none;
    return Animation ? Animation->GetBoneCoverage() : none;
}

void SingleAnimationController::HandleTriggers(ZULD::Skeleton& skeleton, float from, float to) const {
    if (Animation) Animation->HandleTriggers(skeleton, from, to);
}

bool SingleAnimationController::TestAnimationFlag(unsigned short flag) const {
    return Animation && Animation->TestFlag(flag, Time);
}

float SingleAnimationController::GetTimeStep() const {
    return Animation ? Animation->GetTimeStep() * GetWeight() : 0.0f;
}
