// The light fitting entity.
#include "GameEntities/HEADERS/LightFitting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Components/EntityLibs/ModelInstance.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "core/DbgPrint.h"
#include "effects/EffectsUtil.h"
#include "world/World.h"

constinit EntityFactoryOf<LightFitting> LightFittingFactoryBase{"LightFitting", "ENTITYsentient_basic", 0x1f4b290, 1};

namespace {

using MathLib::Vec3f;

const char* const kBreakSounds[3] = {
    "Sfx\\Strat-specific\\LightFitting\\light-fitting-break1.wav",
    "Sfx\\Strat-specific\\LightFitting\\light-fitting-break2.wav",
    "Sfx\\Strat-specific\\LightFitting\\light-fitting-break3.wav",
};
const char* const kFlickerSounds[5] = {
    "Sfx\\Strat-specific\\LightFitting\\lightflicker01.wav", "Sfx\\Strat-specific\\LightFitting\\lightflicker02.wav",
    "Sfx\\Strat-specific\\LightFitting\\lightflicker03.wav", "Sfx\\Strat-specific\\LightFitting\\lightflicker04.wav",
    "Sfx\\Strat-specific\\LightFitting\\lightflicker05.wav",
};
const char* const kSparkPoints[6] = {"sparkpoint",   "sparkpoint01", "sparkpoint02",
                                     "sparkpoint03", "sparkpoint04", "sparkpoint05"};

float Sin(double radians) {
    return MathLib::TableSin(static_cast<float>(radians));
}

} // namespace

LightFitting::LightFitting() = default;
LightFitting::~LightFitting() = default;

// Spreads the fittings over 4096 time offsets, so that neighbours in the map do not flicker in
// step. The multiplier is odd, so any 4096 consecutive indices give distinct offsets: index 1
// gives 2481, index 2 gives 866. Going through a 32-bit unsigned value keeps a negative index well
// defined and the product within 64 bits.
int LightFitting::PhaseOffset(int mapIndex) {
    const std::uint64_t k = static_cast<std::uint32_t>(mapIndex);
    return static_cast<int>((k * 2654435761ull) % 4096u);
}

// Gives the on/off multiplier of one flicker pattern at time t. The period must be above zero,
// since t is divided by it; Init switches the flicker off when it is not. A mode with no pattern
// gives 0, the same multiplier that Off sets.
float LightFitting::FlickerBrightness(int mode, double t, float period) {
    const double p = period;
    const double u = t / p;
    // A pulse that is 1 at the start of a period and dies away fast: a tenth of the way in it is
    // 0.9^10, about 0.35, and halfway 0.5^10, about 0.001.
    auto saw = [p](double at) { return std::pow(1.0 - std::fmod(at, p) / p, 10.0); };
    switch (mode) {
    // The mean of five sines lies between -1 and 1. The odd power keeps its sign but flattens
    // middling values: a mean of 0.5 becomes about 0.03, so just the moments when the waves nearly
    // line up show.
    case 1: {
        const double mean = (Sin(0.2 * u) + Sin(u) + Sin(13.0 * u) + Sin(19.0 * u) + Sin(31.0 * u)) / 5.0;
        return static_cast<float>(std::pow(mean, 5.0));
    }
    // With the mean within -1 to 1 the result stays between 0.35 and 0.85: the light wavers but
    // does not go out.
    case 2: {
        const double mean = (Sin(u) + Sin(176.0 * u) + Sin(23.0 * u) + Sin(29.0 * u) + Sin(61.0 * u)) / 5.0;
        return static_cast<float>(0.6 + 0.25 * mean);
    }
    case 3:
        return static_cast<float>(saw(t));
    case 4:
        // Two pulses a period. The shifted one peaks 0.15 of a period ahead of the plain one, so
        // with a period of 2 the peaks fall at 1.7 and 2.0.
        return static_cast<float>(std::max(saw(t), saw(t + 0.15 * p)));
    default:
        return 0.0f;
    }
}

void LightFitting::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient_basic::FromSpawn(parentId, block);
}

// The reads step through the record, so their order has to match its layout. Without a record the
// id list is left empty and the other members keep their values.
void LightFitting::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient_basic::FromMap(record, mapIndex);
    lightIds.clear();
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    record->ReadIntData(&lightIdCount);
    record->ReadFloatData(&mapHealth);
    record->ReadBoolData(&initialState);
    record->ReadIntData(&flickerMode);
    record->ReadFloatData(&flickerPeriod);
    record->ReadFloatData(&unused);
    SetHealth(mapHealth);
    if (lightIdCount <= 0) return;
    // The ids lie in the record's raw block: as many as both the count and
    // the block allow.
    int size = 0;
    const unsigned char* raw = record->GetInstanceData(size);
    // A count of 5 with a 12-byte block gives 3 ids, so the loop below cannot read past the block.
    const int n = raw ? std::min(lightIdCount, size / 4) : 0;
    if (n < lightIdCount)
        DbgPrint("WARNING: LightFitting::FromMap: map record %d names %d light ids, its block holds %d.\n", mapIndex,
                 lightIdCount, n);
    for (int i = 0; i < n; ++i) {
        std::uint32_t w = 0;
        // Copied byte by byte because the raw block need not be aligned for a 32-bit read.
        std::memcpy(&w, raw + 4 * i, 4); // little-endian host
        lightIds.push_back(static_cast<int>(w));
    }
}

// Undoes what Init set up. A fitting that has no controller, because Init has not run or this was
// called before, skips that part.
void LightFitting::RemoveMeFromWorld(bool fromOwnThread) {
    if (controller) {
        // The manager has to drop its pointer first, as Release deletes the controller.
        if (theWorld && theWorld->GetLightFittingManager()) theWorld->GetLightFittingManager()->Remove(controller);
        controller->Release();
        controller = nullptr;
    }
    lightIds.clear();
    lightIds.shrink_to_fit();
    ENTITYsentient_basic::RemoveMeFromWorld(fromOwnThread);
}

// A steady fitting freezes itself in On. Clearing the flag lets that loop run again and notice
// that the health has reached zero.
void LightFitting::DecrementHealth(float d, void const* info) {
    ENTITYsentient_basic::DecrementHealth(d, info);
    flagsB &= ~ENTITYB_FROZEN;
}

void LightFitting::PostLightOut() {
    if (!theWorld) return;
    // Counts just the events that the world accepted.
    if (theWorld->WORLDRegisterWorldEvent(id, EVT_LIGHT_OUT, matrix.row[3].Xyz(), id, nullptr)) ++lightOutEvents;
}

int LightFitting::Init() {
    for (int i = 0; i < 3; ++i) breakSounds[i] = Sound_Load(kBreakSounds[i]);
    for (int i = 0; i < 5; ++i) flickerSounds[i] = Sound_Load(kFlickerSounds[i]);
    Sound_SetRange(200.0f, 4000.0f);
    DoNotCastRealtimeShadows();
    SetCollisionPassive(22);
    SetGravity(false);
    SetHealth(1.0f);

    // A flicker with no positive period would divide by zero: burn steady.
    if (flickerMode != 0 && !(flickerPeriod > 0.0f)) {
        DbgPrint("WARNING: LightFitting::Init: fitting %d has flicker mode %d with period %g; it burns steady.\n", id,
                 flickerMode, static_cast<double>(flickerPeriod));
        flickerMode = 0;
    }

    LightFittingOmniLight* light = nullptr;
    if (!lightIds.empty() && theWorld) {
        // The first id alone is followed; a fitting drives at most one light. A negative result
        // means that the light could not be instantiated.
        const int entityId = theWorld->GetWorldMap().VerifyEntityInstantiated(lightIds[0]);
        Entity* e = entityId >= 0 ? theWorld->GetEntityFromWorld(entityId) : nullptr;
        if (!e)
            DbgPrint("ERROR: LightFitting::Init: Light id didn't point to valid entity.\n");
        else if (e->classId == theWorld->ClassIDFromName("LightFittingOmniLight"))
            light = dynamic_cast<LightFittingOmniLight*>(e);
    }

    // The fitting owns the controller until RemoveMeFromWorld. Its links are filled in before the
    // first Update, which reads them.
    controller = new Controller;
    controller->light = light;
    controller->model = model;
    controller->position = matrix.row[3].Xyz();
    controller->fitting = this;
    if (light && light->GetUnderlyingLight()) {
        controller->specular = light->specular != 0;
        // The index names this fitting's share of the light. It must be known before Update,
        // because LightUpdate passes it along with the contribution.
        controller->contributionIndex = light->RegisterContributor();
    }
    controller->Update();
    if (theWorld && theWorld->GetLightFittingManager()) theWorld->GetLightFittingManager()->Add(controller);
    // These calls set just the desired state. The fitting enters it through state 1, which is
    // returned below.
    switch (initialState) {
    case 0:
        controller->On();
        break;
    case 1:
        controller->Off();
        break;
    case 2:
        controller->Break();
        break;
    default:
        break;
    }
    const Vec3f at = matrix.row[3].Xyz();
    PropsTrace("fitting %d: at (%.0f, %.0f, %.0f), %d sub-models, initial %u, flicker mode %d, period %.2f, %s", id,
               at.x, at.y, at.z, model ? model->GetNumSubModels() : 0, initialState, flickerMode, flickerPeriod,
               light ? "light" : "no light");
    return 1;
}

// Turns the controller's wish into a state number, which is an index into the table in Despatch.
// With no controller or no clear wish it stays in this state.
int LightFitting::DispatchOnDesiredState() {
    switch (controller ? controller->GetDesiredStratState() : -1) {
    case Controller::STATE_ON:
        return 2;
    case Controller::STATE_OFF:
        return 3;
    case Controller::STATE_BROKEN:
        return 4;
    default:
        return 1;
    }
}

int LightFitting::On() {
    controller->SetOnOffBrightnessMultiplier(1.0f);
    PropsTrace("fitting %d: lit, flicker mode %d", id, flickerMode);
    const double phase = PhaseOffset(mapIndex);
    // The first pass does not sleep, so the pattern's brightness and a wish changed in the
    // meantime take effect at once.
    for (bool first = true;; first = false) {
        if (!first) {
            const int f = SleepInState();
            // A result of zero or more is a state forced from outside, and it has to be returned
            // for the switch to happen.
            if (f >= 0) return f;
        }
        if (flickerMode != 0) {
            const double t = (theWorld ? theWorld->worldTime : 0.0) + phase;
            const float before = controller->GetOnOffBrightnessMultiplier();
            const float b = FlickerBrightness(flickerMode, t, flickerPeriod);
            // No pattern rises above 1, so this never plays; kept for a
            // pattern that would.
            if (b > 1.0f && before <= 1.0f && theWorld) {
                KAV::ISndResource* s = flickerSounds[theWorld->WORLDRandRangeInt(0, 5)];
                if (s) Sound_PlayWithVolume(s, 0.5f, nullptr, 0);
            }
            controller->SetOnOffBrightnessMultiplier(b);
        }
        // Break changes the desired state, so the next test leaves the loop and state 1 leads on
        // to Break.
        if (MyHealth() <= 0.0f) controller->Break();
        if (controller->GetDesiredStratState() != Controller::STATE_ON) return 1;
        // A steady light has nothing to update and can sleep until Wake or DecrementHealth clears
        // the flag. A flickering one must keep running.
        if (flickerMode == 0) flagsB |= ENTITYB_FROZEN;
    }
}

int LightFitting::Off() {
    controller->SetOnOffBrightnessMultiplier(0.0f);
    // Posted just for a fitting that began lit; one that began off or broken has not gone out.
    if (initialState == 0) PostLightOut();
    PropsTrace("fitting %d: off%s", id, initialState == 0 ? ", light out posted" : "");
    // The flag is set again before each sleep, since whatever woke the fitting has cleared it.
    // Damage wakes it too, but health is next looked at in On.
    while (controller->GetDesiredStratState() == Controller::STATE_OFF) {
        flagsB |= ENTITYB_FROZEN;
        const int f = SleepInState();
        if (f >= 0) return f;
    }
    return 1;
}

int LightFitting::Break() {
    sparks = 0;
    for (const char* point : kSparkPoints) {
        MathLib::Matrix m;
        // Models carry differing numbers of spark points, so a missing one is skipped.
        if (!GetBoneWorldTransform(point, m)) continue;
        // The point's transform is the model's own: placed by the fitting's.
        EffectsUtil::Persistent::Spawn(kSparks, m * matrix);
        ++sparks;
    }
    KAV::ISndResource* s = theWorld ? breakSounds[theWorld->WORLDRandRangeInt(0, 3)] : nullptr;
    if (s) Sound_Play(s, nullptr);
    const float total = theWorld ? theWorld->WORLDRandRange(0.1f, 0.975f) : 0.1f;
    PropsTrace("fitting %d: breaks, %d sparks, flickers out over %.2f s", id, sparks, total);
    float d = total;
    for (;;) {
        // The remaining time d sits in the divisor, so k climbs faster and faster and the light
        // blinks quicker towards the end: d = 0.85 gives 2 (dark), 0.55 gives 3 (lit), 0.38 gives
        // 4 (dark), 0.29 gives 5 (lit).
        const int k = MathLib::FloatToInt(2.0f / (d + 0.1f));
        const float r = theWorld ? theWorld->WORLDRandRange(0.1f, 3.0f * d) : 0.0f;
        float m = (k & 1) ? r : 0.0f;
        // An extra burst during the first 0.075 s, added even when k is even.
        if (total - d < 0.075f) m += 2.0f;
        controller->SetDestroyBrightnessMultiplier(m);
        d -= WorldFrameStep();
        const int f = SleepInState();
        if (f >= 0) return f;
        if (d <= 0.0f) break;
    }
    // Exactly zero matters here: WantedSubModel compares with 0 to choose the broken sub-model.
    controller->SetDestroyBrightnessMultiplier(0.0f);
    if (initialState == 0) PostLightOut();
    PropsTrace("fitting %d: broken%s", id, initialState == 0 ? ", light out posted" : "");
    // Broken is final, as the controller's On and Off do not leave STATE_BROKEN. Just a forced
    // state ends this loop.
    for (;;) {
        flagsB |= ENTITYB_FROZEN;
        const int f = SleepInState();
        if (f >= 0) return f;
    }
}

void LightFitting::Despatch(int state, bool isTrigger) {
    // The order is fixed by the numbers the state methods return: 0 is Init, 1 the dispatcher, 2
    // On, 3 Off and 4 Break.
    static int (LightFitting::*const kStates[])() = {&LightFitting::Init, &LightFitting::DispatchOnDesiredState,
                                                     &LightFitting::On, &LightFitting::Off, &LightFitting::Break};
    DespatchStates(this, state, isTrigger, kStates, 0);
}
