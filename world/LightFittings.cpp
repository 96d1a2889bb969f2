// Light fittings and ambient light.
#include "world/LightFittings.h"

#include <algorithm>

#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "world/World.h"

// Null and repeated fittings are turned away, so a command reaches each fitting once and a single
// Remove takes it out completely.
bool MultiLightFitting::Add(ILightFitting* fitting) {
    if (!fitting || std::find(fittings.begin(), fittings.end(), fitting) != fittings.end()) return false;
    fittings.push_back(fitting);
    return true;
}

bool MultiLightFitting::Remove(ILightFitting* fitting) {
    auto it = std::find(fittings.begin(), fittings.end(), fitting);
    if (it == fittings.end()) return false;
    fittings.erase(it);
    return true;
}

ILightFittingManager* ILightFittingManager::Create(BrondelsWorld* world) {
    return new LightFittingManager(world);
}

// The list does not own its fittings, so none are deleted here.
LightFittingManager::~LightFittingManager() {
    Reset();
}

// Without a world the clock stands at 0, so an emergency sequence would start but not advance.
float LightFittingManager::Now() const {
    return world ? world->gameTime : 0.0f;
}

void LightFittingManager::HACKDoUndergroundFadeToRed() {
    // Only Reset brings the state back to none, so a second call cannot restart a sequence that is
    // under way.
    if (state != EMERGENCY_NONE) return;
    state = EMERGENCY_BLACKOUT;
    startTime = Now();
}

// The world resets the managers before the level's entities leave, so the
// level's fittings are still listed here; they remove themselves as they
// go, which ExpectNoFittings checks afterwards.
void LightFittingManager::Reset() {
    state = EMERGENCY_NONE;
}

void LightFittingManager::ExpectNoFittings() {
    if (!fittings.Empty())
        DbgPrint("WARNING: LightFittingManager::Reset: Lightfittings remaining in list, they've probably failed to "
                 "remove themselves.\n");
}

void LightFittingManager::Do(Action action, const MathLib::BBox3& box) {
    lastReached = 0;
    // A copy: a fitting's answer may take it out of the list.
    const std::vector<ILightFitting*> all = fittings.All();
    for (ILightFitting* f : all) {
        const MathLib::Vec3f p = f->GetPosition();
        const bool inside = p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y &&
                            p.z >= box.min.z && p.z <= box.max.z;
        if (!inside) continue;
        // Counted before the action is looked at, so an unknown action still reports the fittings
        // in the box.
        ++lastReached;
        switch (action) {
        case ACTION_ON: f->On(); break;
        case ACTION_OFF: f->Off(); break;
        case ACTION_BREAK: f->Break(); break;
        default: break;
        }
    }
}

void LightFittingManager::SetAllMultipliers(float m) {
    for (ILightFitting* f : fittings.All()) f->SetBrightnessMultiplier(m);
}

// Steps the emergency sequence by the world's clock, not by the argument. Each change of state
// restarts startTime, so t counts from the start of the current phase.
void LightFittingManager::Run(float) {
    const float now = Now();
    const float t = now - startTime;
    switch (state) {
    case EMERGENCY_BLACKOUT:
        if (t < kBlackoutSeconds) {
            SetAllMultipliers(1.0f - 8.0f * t);
            break;
        }
        // Brightness goes to 0 first, so colour, override and specular change while the fittings
        // are dark. The next phase starts from sin 0 = 0 and carries on from there.
        SetAllMultipliers(0.0f);
        for (ILightFitting* f : fittings.All()) f->SetOverrideColour({1.0f, 0.2f, 0.1f});
        for (ILightFitting* f : fittings.All()) f->SetOverride(true);
        for (ILightFitting* f : fittings.All()) f->SetSpecular(false);
        state = EMERGENCY_RED_RISING;
        startTime = now;
        break;
    case EMERGENCY_RED_RISING:
        // At the end of the rise t is about 0.785, and sin(1.57) is 1. The pulse then begins at
        // (cos 0 + 3) / 4 = 1, so brightness does not jump, and it swings down to (-1 + 3) / 4 =
        // 0.5 and back.
        SetAllMultipliers(MathLib::TableSin(2.0f * t));
        if (t > kRiseSeconds) {
            state = EMERGENCY_RED_PULSING;
            startTime = now;
        }
        break;
    case EMERGENCY_RED_PULSING: SetAllMultipliers((MathLib::TableCos(4.0f * t) + 3.0f) / 4.0f); break;
    default: break;
    }
}

IAmbientLightManager* IAmbientLightManager::Create() {
    return new AmbientLightManager;
}

void AmbientLightManager::Run(float) {
    Vorn::ILightManager* lights = theVorn ? theVorn->GetLightManager() : nullptr;
    if (!lights) return;
    // The two colours are kept apart and added on each run, so either can change without
    // disturbing the other.
    lights->SetAmbient(Vorn::Colour(defaultAmbient + nightVisionAdd));
}
