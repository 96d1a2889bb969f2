#include "Components/Zuld/Zuld.h"

#include <algorithm>
#include <cmath>

namespace ZULD {

ControllerPool<SimpleAnimationController> gSACPool;
ControllerPool<CycleAnimationController> gCACPool;

bool AnimationController::Advance(float dt, float seconds) {
    if (IsUpdating()) {
        weight = std::min(1.0f, weight + blendInSpeed * dt);
        time += dt * speed / (seconds > 0.0f ? seconds : 1.0f);
        if (time >= 1.0f) {
            // Whole loops are taken at once: a long step (or a very short
            // animation) must not spin one loop at a time, and past 2^24 a
            // single 1.0 is lost to rounding and the time would never drop.
            const float whole = std::floor(time);
            if (loopCount < 0) {
                time -= whole;
            } else if (static_cast<double>(whole) <= static_cast<double>(loopCount)) {
                loopCount -= static_cast<int>(whole);
                time -= whole;
            } else {
                loopCount = 0;
                time = 1.0f;
                if (blendOutSpeed < 0.0f)
                    flags &= ~CTRL_UPDATING; // stays on its last frame
                else
                    Stop();
            }
        }
    }
    return !(flags & CTRL_HELD) && !IsPlaying();
}

void SimpleAnimationController::Initialise(const Animation* anim, int prio) {
    animation = anim;
    speed = 1.0f;
    time = previousTime = weight = 0.0f;
    loopCount = 0;
    blendInSpeed = anim ? anim->blendInSpeed : 0.0f;
    blendOutSpeed = anim ? anim->blendOutSpeed : 0.0f;
    priority = prio;
}

void CycleAnimationController::Initialise(int prio) {
    std::fill(animations, animations + kMaxAnimations, nullptr);
    std::fill(positions, positions + kMaxAnimations, 0.0f);
    loopCount = -1;
    speed = 1.0f;
    blendInSpeed = blendOutSpeed = 0.5f;
    cyclePosition = 0.0f;
    time = 0.0f;
    priority = prio;
}

void CycleAnimationController::SetAnimation(int index, float position, const Animation* anim) {
    if (index < 0 || index >= kMaxAnimations) return;
    animations[index] = anim;
    positions[index] = position;
}

const Animation* Skeleton::GetAnimation(const char* name) const {
    if (!name) return nullptr;
    for (const Animation& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

void Skeleton::AddAnimationController(AnimationController* c) {
    if (!c) return;
    if (!c->IsPlaying()) c->Start();
    // A new controller replaces the ones of its priority that nobody holds
    // any more (neither held nor kept out of the pool): they stop and are
    // retired at the next update.
    for (AnimationController* o : controllers)
        if (o != c && o->priority == c->priority && !(o->flags & (CTRL_HELD | CTRL_NOT_POOLED))) o->Stop();
    auto at = std::find_if(controllers.begin(), controllers.end(),
                           [c](const AnimationController* o) { return o->priority < c->priority; });
    controllers.insert(at, c);
}

void Skeleton::Retire(AnimationController* c) {
    c->Stop();
    if (c->flags & CTRL_DELETE_WHEN_DONE)
        delete c;
    else if (!(c->flags & CTRL_NOT_POOLED) && c->pool)
        c->pool->Return(c);
}

void Skeleton::UpdateAnimations(float dt) {
    numPendingTriggers = 0;
    std::vector<AnimationController*> keep;
    for (AnimationController* c : controllers) {
        auto* simple = dynamic_cast<SimpleAnimationController*>(c);
        const bool updating = c->IsUpdating();
        const float before = c->GetTime();
        const bool done = c->Advance(dt, simple && simple->animation ? simple->animation->duration : 1.0f);
        if (simple && simple->animation && updating) CollectTriggers(*simple, before, c->GetTime());
        if (done)
            Retire(c);
        else
            keep.push_back(c);
    }
    controllers.swap(keep);
}

void Skeleton::CollectTriggers(const SimpleAnimationController& c, float from, float to) {
    for (const Animation::Trigger& t : c.animation->triggers) {
        // A controller that looped passed the end and came round again.
        const bool passed = to >= from ? (t.time > from && t.time <= to) : (t.time > from || t.time <= to);
        if (passed && numPendingTriggers < kMaxTriggers) pendingTriggers[numPendingTriggers++].type = t.type;
    }
}

void Skeleton::RemoveAllAnimations() {
    std::vector<AnimationController*> all;
    all.swap(controllers);
    for (AnimationController* c : all) Retire(c);
}

} // namespace ZULD
