// Animation controllers: time, loops and blend weight, the weight budgets
// they give the bones, the simple and cycle controllers and their pools.
#include <algorithm>
#include <climits>
#include <cmath>

#include "Components/Zuld/Zuld.h"

namespace ZULD {

// Advances animation controllers and applies their animations to a skeleton. Time runs from 0 to 1
// over one loop whatever the animation's length, and GetTimeStep converts seconds into that scale.
// UpdateAnimation moves the time, fires the triggers passed and works out the blend;
// ApplyAnimation then uses that blend, setting the bones' budgets before the animation adds its
// weight. The simple controller plays one animation, while the cycle controller mixes two
// neighbours chosen by cycleParameter.
AnimationControllerPool<SimpleAnimationController> gSACPool;
AnimationControllerPool<CycleAnimationController> gCACPool;

namespace {
// Fires the triggers of `loops` whole loops; stops early once a loop adds
// nothing or the skeleton holds all it can (every further loop would
// queue the same triggers, or be dropped).
void WholeLoops(AnimationController const& c, Skeleton& s, long long loops) {
    for (long long i = 0; i < loops; ++i) {
        const int before = s.numPendingTriggers;
        // The range ends just past 1 so that a trigger at the very end of the loop lies inside it.
        c.HandleTriggers(s, 0.0f, 1.0001f);
        if (s.numPendingTriggers == before || s.numPendingTriggers >= Skeleton::kMaxTriggers) break;
    }
}
} // namespace

// ---------------------------------------------------------------- blend managed

int BlendManagedAnimationController::UpdateAnimation(Skeleton& skeleton, float dt) {
    // Returns 1 when the controller has ended or has no weight left, 2 when fully blended in, and
    // 0 otherwise; CTRL_HELD and CTRL_NO_FULL_BLEND turn the 1 and the 2 into 0.
    const float ts = GetTimeStep();
    const float step = dt * ts * speed;
    // Despite their names the blend speeds act as durations in seconds, here turned into fractions
    // of a loop. With blendInSpeed 0.5, speed 1 and dt 0.1, the blend grows by 0.2 per update.
    const float in = blendInSpeed * ts;
    const float out = blendOutSpeed * ts;
    if (!IsPlaying()) return (flags & CTRL_HELD) ? 0 : 1;
    previousTime = time;
    // How far the blend-out has got before this step; it is positive once less than out remains to
    // be played. With no loops left, out 0.25, time 0.8 and step 0.05, g is 0.05 and u 0.1, so the
    // blend is 1 - 0.1 / 0.25 = 0.6.
    const float g = out + time - static_cast<float>(loopCount) - 1.0f;
    float u = 0.0f;
    if (!((flags & CTRL_HOLD_UNTIL_BLENDED) && blend != 1.0f)) time = time + step;
    if (time >= 1.0f) {
        // Finishes the current loop's triggers while previousTime still refers to it, before the
        // time wraps.
        HandleTriggers(skeleton, previousTime, 1.0001f);
        const float whole = std::floor(time);
        // Past 2^31 loops the count is the same for every purpose.
        const long long n0 = whole < 2147483647.0f ? static_cast<long long>(whole) : INT_MAX;
        long long n = n0;
        time = time - whole;
        if (loopCount >= 0) {
            long long left = static_cast<long long>(loopCount) - n;
            u = out + time - static_cast<float>(left) - 1.0f;
            if (left < 0) {
                n = n + left;
                left = 0;
                // Stays just under 1 so the last pose is kept instead of wrapping to the first.
                time = 0.9999f;
                // A negative blend-out freezes the animation on its last pose with its weight
                // kept. Otherwise it stops, and as u is at least out by now, a positive out brings
                // the blend to 0 or below.
                if (out < 0.0f) {
                    flags &= ~CTRL_UPDATING;
                    u = 0.0f;
                } else {
                    Stop();
                }
            }
            loopCount = static_cast<int>(left);
            WholeLoops(*this, skeleton, n - 1);
            if (loopCount > 0) HandleTriggers(skeleton, 0.0f, time);
        } else {
            WholeLoops(*this, skeleton, n - 1);
            HandleTriggers(skeleton, 0.0f, time);
            // A count of -1 loops without end; a lower one climbs by one towards -1 at each update
            // that passes a loop's end.
            if (loopCount < -1) ++loopCount;
        }
    } else {
        HandleTriggers(skeleton, previousTime, time);
        if (loopCount >= 0) u = g + step;
    }
    // A negative blend-in leaves the blend as it was set from elsewhere.
    if (in < 0.0f) return 0;
    if (u > 0.0f) {
        // A blend-out of no length ends at once.
        blend = out > 0.0f ? 1.0f - u / out : 0.0f;
    } else if (in == 0.0f) {
        // Handled apart because the branch below divides by in.
        blend = 1.0f;
    } else {
        blend = std::min(blend + step / in, 1.0f);
    }
    if (blend <= 0.0f) return (flags & CTRL_HELD) ? 0 : 1;
    if (blend >= 1.0f) return (flags & CTRL_NO_FULL_BLEND) ? 0 : 2;
    return 0;
}

float BlendManagedAnimationController::MovementScale() const {
    // While the time is held for the blend-in, movement is held too, so the two do not drift
    // apart.
    return ((flags & CTRL_HOLD_UNTIL_BLENDED) && blend < 1.0f) ? 0.0f : speed;
}

void BlendManagedAnimationController::SetBudgets(Skeleton& skeleton, float b) {
    for (Bone& bone : skeleton.bones) {
        // Gives a bone up to b more weight without letting its total pass 1, and scale is the
        // share of b that fits. A bone with 0.7 used and b of 0.5 gets limit 1 and scale 0.6. The
        // caller must pass b above 0.
        bone.limit = std::min(bone.usedWeight + b, 1.0f);
        bone.scale = (bone.limit - bone.usedWeight) / b;
    }
}

// ---------------------------------------------------------------- simple

SimpleAnimationController::~SimpleAnimationController() { delete context; }

void SimpleAnimationController::Initialise(Animation const* anim, int prio) {
    // A controller can be initialised again, so the previous animation's context goes first.
    delete context;
    context = anim ? anim->CreateAnimationContext() : nullptr;
    animation = anim;
    priority = prio;
    speed = 1.0f;
    time = previousTime = blend = 0.0f;
    loopCount = 0;
    blendInSpeed = anim ? anim->GetBlendInSpeed() : 0.0f;
    blendOutSpeed = anim ? anim->GetBlendOutSpeed() : 0.0f;
}

void SimpleAnimationController::ApplyAnimation(Skeleton& skeleton) const {
    // Written as a negated test so a NaN blend is turned away as well, along with the zero that
    // SetBudgets would divide by.
    if (!IsPlaying() || !(blend > 0.0f) || !animation) return;
    SetBudgets(skeleton, blend);
    animation->ApplyAnimation(skeleton, time, blend, MovementScale(), previousTime, context);
}

Bitfield const& SimpleAnimationController::GetBoneCoverage() const {
    static const Bitfield none;
    return animation ? animation->GetBoneCoverage() : none;
}

void SimpleAnimationController::HandleTriggers(Skeleton& skeleton, float from, float to) const {
    if (animation) animation->HandleTriggers(skeleton, from, to);
}

bool SimpleAnimationController::TestAnimationFlag(unsigned short flag) const {
    return animation && animation->TestFlag(flag, time);
}

// ---------------------------------------------------------------- cycle

CycleAnimationController::~CycleAnimationController() {
    for (AnimationContext* c : contexts) delete c;
}

void CycleAnimationController::Initialise(int prio) {
    for (int i = 0; i < kMaxAnimations; ++i) {
        delete contexts[i];
        contexts[i] = nullptr;
        animations[i] = nullptr;
        values[i] = 0.0f;
    }
    cycleParameter = 0.0f;
    loopCount = -1;
    speed = 1.0f;
    blendInSpeed = blendOutSpeed = 0.5f;
    time = previousTime = blend = 0.0f;
    priority = prio;
}

// Fill the slots from 0 without gaps and with rising values: FindAnimations stops at the first
// empty slot and relies on the order.
void CycleAnimationController::SetAnimation(int slot, float value, Animation const* anim) {
    if (slot < 0 || slot >= kMaxAnimations) return;
    animations[slot] = anim;
    values[slot] = value;
    if (anim) {
        delete contexts[slot];
        contexts[slot] = anim->CreateAnimationContext();
    }
}

// Picks the slots on either side of cycleParameter and returns the second one's share. Values 0, 1
// and 3 with a parameter of 2 give slots 1 and 2 and a share of 0.5. Below the first value the
// share is 0, and past the last filled slot both indices name that slot.
float CycleAnimationController::FindAnimations(int& i, int& j) const {
    const float p = cycleParameter;
    int k = 0;
    if (!(p < values[1]) && animations[1]) {
        k = 1;
        while (k < kMaxAnimations - 1 && animations[k + 1] && values[k + 1] <= p) ++k;
    }
    if (k < kMaxAnimations - 1 && animations[k + 1]) {
        i = k;
        j = k + 1;
        return p < values[k] ? 0.0f : (p - values[k]) / (values[k + 1] - values[k]);
    }
    i = j = k;
    return 0.0f;
}

void CycleAnimationController::ApplyAnimation(Skeleton& skeleton) const {
    if (!IsPlaying() || !(blend > 0.0f)) return;
    // One budget covers both animations, since their two weights add up to blend.
    SetBudgets(skeleton, blend);
    int i = 0, j = 0;
    const float f = FindAnimations(i, j);
    if (!animations[i] || !animations[j]) return;
    const float m = MovementScale();
    // Both animations get the same loop time, which keeps cycles of different lengths in step.
    animations[i]->ApplyAnimation(skeleton, time, blend * (1.0f - f), m, previousTime, contexts[i]);
    animations[j]->ApplyAnimation(skeleton, time, blend * f, m, previousTime, contexts[j]);
}

// True for an animation in any slot, even one that cycleParameter currently gives no weight.
bool CycleAnimationController::IsAnimPlaying(Animation const* a) const {
    for (Animation const* x : animations)
        if (x == a) return true;
    return false;
}

Bitfield const& CycleAnimationController::GetBoneCoverage() const {
    return UnionBoneCoverage(animations, kMaxAnimations, coverage);
}

void CycleAnimationController::HandleTriggers(Skeleton& skeleton, float from, float to) const {
    HandleAllTriggers(animations, kMaxAnimations, skeleton, from, to);
}

bool CycleAnimationController::TestAnimationFlag(unsigned short flag) const {
    return AnyTestFlag(animations, kMaxAnimations, flag, time);
}

float CycleAnimationController::GetTimeStep() const {
    int i = 0, j = 0;
    const float f = FindAnimations(i, j);
    if (!animations[i] || !animations[j]) return 1.0f;
    // Mixes the two rates with the same share as the poses: rates 1 and 2 at a share of 0.25 give
    // 1.25 loops per second.
    return animations[i]->GetTimeStep() * (1.0f - f) + animations[j]->GetTimeStep() * f;
}

} // namespace ZULD
