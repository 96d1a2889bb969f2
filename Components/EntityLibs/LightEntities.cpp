/*
 * Binds light entities to renderer lights and animates some of them frame by frame. Omni lights
 * read their map record at once, while animating spot and directional lights keep a raw copy that
 * InitialiseEntityMembers decodes, so FromMap has to run before it. One record reader serves spawn
 * blocks, map records and the kept copy through a common source interface. LightAnimator turns the
 * record into brightness and on/off calls: Place sets the starting state, Update advances it, and
 * messages handled after the update toggle the light or put it out. A factory table at the end
 * creates the entities.
 */
#include "Components/EntityLibs/LightEntities.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/CRand.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "world/PersistData.h"
#include "world/World.h"

using MathLib::Vec3f;

namespace {

// A record's values from a spawn block.
class SpawnSource : public LightRecordSource {
public:
    explicit SpawnSource(SpawnData& b) : block(b) {}
    int Int() override { return block.ReadSpawnBlockINT(); }
    float Float() override { return block.ReadSpawnBlockFLOAT(); }

private:
    SpawnData& block;
};

// A record's values from map instance data (read checked against its length).
class PersistSource : public LightRecordSource {
public:
    explicit PersistSource(PersistData& r) : record(r) {}
    int Int() override {
        int v = 0;
        record.ReadIntData(&v);
        return v;
    }
    float Float() override {
        float v = 0.0f;
        record.ReadFloatData(&v);
        return v;
    }

private:
    PersistData& record;
};

// A record's values from the copy an entity keeps, after its header word.
class CopySource : public LightRecordSource {
public:
    CopySource(const unsigned char* d, int n) : data(d), length(n) {}
    int Int() override {
        unsigned int w = 0;
        // A short copy yields 0 for a missing value, and since the offset stays put, later reads
        // give 0 too. In 52 bytes, twelve values fit after the header word.
        if (length - at >= 4) {
            // Built lowest byte first, whatever the host's byte order or the data's alignment: 00
            // 00 80 3F gives 0x3F800000, which Float reinterprets as 1.0.
            w = static_cast<unsigned int>(data[at]) | static_cast<unsigned int>(data[at + 1]) << 8 |
                static_cast<unsigned int>(data[at + 2]) << 16 | static_cast<unsigned int>(data[at + 3]) << 24;
            at += 4;
        } else {
            DbgPrint("ERROR: light data ends before its animation record\n");
        }
        return static_cast<int>(w);
    }
    float Float() override {
        int w = Int();
        float f;
        std::memcpy(&f, &w, sizeof f);
        return f;
    }

private:
    const unsigned char* data;
    int length;
    int at = 4; // past the header word
};

} // namespace

// The order of the calls is the data layout, so the unused values must be read too. The short form
// takes 9 + 2 + 1 = 12 values and leaves the spot fields untouched; the spot form takes 6 more.
void ReadLightAnimationRecord(LightRecordSource& in, LightAnimationRecord& r, bool spot) {
    r.cyclePeriod = in.Float();
    r.cycleMinimum = in.Float();
    r.cycleCurve = in.Int();
    r.onTime = in.Float();
    r.offTime = in.Float();
    r.randomise = in.Int();
    r.switchedOn = in.Int();
    r.firstSwitchTime = in.Float();
    r.initialBlinkState = in.Int();
    if (spot) {
        r.rollSpeed = in.Float();
        r.yawSpeed = in.Float();
        r.pitchSpeed = in.Float();
        r.rollClamp = in.Float();
        r.yawClamp = in.Float();
        r.pitchClamp = in.Float();
    }
    in.Int(); // two values not used
    in.Int();
    r.goingOutMode = in.Int();
}

// ---- LightAnimator ----

float LightAnimator::Randomised(float seconds) const {
    // Settings other than 1 leave the time as given. Otherwise it is scaled by a random fraction
    // from 0 up to, but not including, 1: a draw at half range turns 2 seconds into about 1.
    if (record.randomise != 1) return seconds;
    const double factor = static_cast<double>(crand::Rand()) / (static_cast<double>(crand::kMax) + 1.0);
    return static_cast<float>(seconds * factor);
}

// The light's present multiplier becomes the base for all later brightness, so this has to run
// after the map's multiplier is applied and before Update changes it.
void LightAnimator::Place(Vorn::ILight* light) {
    baseMultiplier = light ? light->GetMultiplier() : 1.0f;
    phase = 0.0f;
    out = false;
    goingOutCountdown = 0.0f;
    blinkState = record.initialBlinkState > 0;
    // A nonzero first switch time wins over the starting state's own duration: with 0.5 given and
    // onTime 2, a lit light changes after 0.5 seconds, unless randomised. If the chosen time is 0,
    // the light doesn't blink.
    blinkTimer =
        record.firstSwitchTime != 0.0f ? record.firstSwitchTime : (blinkState ? record.onTime : record.offTime);
    blinkTimer = Randomised(blinkTimer);
    SetActive(light);
}

// Maps a phase between 0 and 1 to the same range. The sine starts at 0.5, peaks at phase 0.25 and
// reaches 0 at 0.75.
float LightAnimator::CurveValue() const {
    switch (record.cycleCurve) {
    case 1:
        return phase;
    case 2:
        return 1.0f - phase;
    default:
        return (std::sin(2.0f * static_cast<float>(M_PI) * phase) + 1.0f) / 2.0f;
    }
}

void LightAnimator::Update(Vorn::ILight* light, float dt) {
    if (out) {
        // Modes other than 1 were finished in GoOut, and a spent countdown means the sequence is
        // over.
        if (record.goingOutMode != 1 || goingOutCountdown <= 0.0f || !light) return;
        // The first frame has the full countdown and flares at 3 times the base. After that
        // brightness follows the square of the seconds left: 1.1 gives 1.21 times the base, 0.5
        // gives 0.25.
        light->SetMultiplier(goingOutCountdown >= kGoingOutSeconds
                                 ? baseMultiplier * kFlareMultiplier
                                 : baseMultiplier * goingOutCountdown * goingOutCountdown);
        goingOutCountdown -= dt;
        // In the last second the light flickers faster and faster as 4 / countdown grows: 0.9 left
        // gives 4, off; 0.75 gives 5, on; 0.6 gives 6, off.
        if (goingOutCountdown <= 0.0f)
            light->SetActive(false);
        else if (goingOutCountdown < 1.0f)
            light->SetActive(static_cast<int>(4.0f / goingOutCountdown) & 1);
        return;
    }
    // Keeps the fraction of a cycle: phase 0.9 plus 0.5 seconds of a 2 second period is 1.15, kept
    // as 0.15. The test also avoids dividing by zero.
    if (record.cyclePeriod > 0.0f) phase = std::fmod(phase + dt / record.cyclePeriod, 1.0f);
    if (light) {
        const float v = CurveValue();
        // Fits the curve between cycleMinimum and 1: a value of 0.5 with minimum 0.2 gives 0.5 *
        // 0.8 + 0.2 = 0.6 of the base. Without a period the phase stays 0, so a sine light holds
        // steady at the value for 0.5.
        light->SetMultiplier(baseMultiplier * (v * (1.0f - record.cycleMinimum) + record.cycleMinimum));
    }
    if (blinkTimer != 0.0f) {
        blinkTimer -= dt;
        if (blinkTimer <= 0.0f) {
            blinkState = !blinkState;
            const float next = blinkState ? record.onTime : record.offTime;
            // A zero duration makes the new state permanent: onTime 2 with offTime 0 gives one lit
            // spell, then darkness. Time overrun on the old timer isn't carried over.
            blinkTimer = next == 0.0f ? 0.0f : Randomised(next);
            SetActive(light);
        }
    }
}

void LightAnimator::Toggle(Vorn::ILight* light) {
    // A light switched on during the dark part of its blink stays dark until the blink state
    // turns.
    record.switchedOn = !record.switchedOn;
    SetActive(light);
}

void LightAnimator::GoOut(Vorn::ILight* light) {
    out = true;
    if (record.goingOutMode == 1)
        goingOutCountdown = kGoingOutSeconds;
    else if (light)
        light->SetActive(false);
}

void ProcessLightMessages(Entity& e, LightAnimator& a, Vorn::ILight* light) {
    // Drains the waiting activations, so two in one frame cancel out. They come before the out
    // message, so a toggle can't relight a light that was just put out.
    while (e.LookForMessage(MSG_LIGHT_ACTIVATE)) {
        e.flagsA &= ~ENTITY_LIGHT_SWITCH_PENDING;
        a.Toggle(light);
    }
    if (e.LookForMessage(MSG_LIGHT_OUT)) a.GoOut(light);
}

// ---- plain lights ----

void LightEntityBase::InitialiseEntityMembers() {
    ENTITYsentient_basic::InitialiseEntityMembers();
    SetGravity(false);
}

void LightEntityBase::FindLight(PersistData* record) {
    Vorn::ILightManager* lights = theVorn ? theVorn->GetLightManager() : nullptr;
    // A missing link anywhere, from the renderer to the record's name, leaves the light null, and
    // the code that uses it tests for that.
    light = lights && record && record->instanceName ? lights->GetLightByName(record->instanceName) : nullptr;
}

// Copies at most the room the entity has; the rest stays zero.
template <int N> static int CopyLightData(PersistData* record, unsigned char (&to)[N]) {
    // Cleared first so that a short or absent record leaves no old bytes. The result is the number
    // of bytes kept: 76 for a 100-byte record.
    std::memset(to, 0, N);
    if (!record || !record->instanceData || record->instanceDataLength <= 0) return 0;
    const int n = std::min(record->instanceDataLength, N);
    if (record->instanceDataLength > N)
        DbgPrint("WARNING: light data of %d bytes cut to %d\n", record->instanceDataLength, N);
    std::memcpy(to, record->instanceData, static_cast<size_t>(n));
    return n;
}

void LightEntityBase::CopyInstanceData(PersistData* record) {
    instanceDataLength = CopyLightData(record, instanceData);
}

void OmniLight::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient_basic::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0, unusedBool = 0;
    float unusedFloat = 0.0f;
    float c[3] = {1.0f, 1.0f, 1.0f};
    // Unused values are still read to reach specular and, for the animating omni light, the
    // animation record behind it.
    record->ReadHeader(&header);
    record->ReadVectorData(c);
    colour = Vec3f{c[0], c[1], c[2]};
    record->ReadFloatData(&multiplier);
    record->ReadBoolData(&unusedBool);
    record->ReadFloatData(&unusedFloat);
    record->ReadFloatData(&unusedFloat);
    record->ReadBoolData(&unusedBool);
    record->ReadBoolData(&specular);
    FindLight(record);
    if (!light) return;
    light->SetColour(Vorn::Colour(colour));
    light->SetMultiplier(multiplier);
    light->SetActive(true);
    light->SetSpecular(specular != 0);
}

int LightFittingOmniLight::RegisterContributor() {
    // A new entry has brightness 0 and counts in the mean, so a fitting that has reported nothing
    // still dims the mix.
    contributions.push_back(Contribution{});
    return static_cast<int>(contributions.size()) - 1;
}

bool LightFittingOmniLight::SetContribution(int index, const Contribution& c) {
    if (index < 0 || index >= static_cast<int>(contributions.size())) {
        DbgPrint("ERROR: light fitting contribution %d was never registered\n", index);
        return false;
    }
    contributions[static_cast<size_t>(index)] = c;
    Vec3f mixed = colour;
    float sum = 0.0f;
    bool anySpecular = false;
    for (const Contribution& k : contributions) {
        sum += k.brightness;
        anySpecular = anySpecular || k.specular;
        if (k.colourOverride) mixed = c.colour;
    }
    // The index check above ensures the list isn't empty here. Brightnesses 1 and 0 with a
    // multiplier of 2 set the light to 2 * 0.5 = 1.
    const float mean = sum / static_cast<float>(contributions.size());
    if (light) {
        light->SetMultiplier(multiplier * mean);
        light->SetColour(Vorn::Colour(mixed));
        light->SetSpecular(anySpecular);
    }
    return true;
}

void SpotLight::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient_basic::FromMap(record, mapIndex);
    CopyInstanceData(record);
    FindLight(record);
}

void DirectLight::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient_basic::FromMap(record, mapIndex);
    CopyInstanceData(record);
    FindLight(record);
}

void AmbientLight::FromMap(PersistData* record, int mapIndex) {
    PHYSICSMODEL::FromMap(record, mapIndex);
    instanceDataLength = CopyLightData(record, instanceData);
}

void AmbientLight::Run() {
    DbgPrint("TEST AMBIENT LIGHT IS RUNNING\n");
}

// ---- animating lights ----

// A spawned animating light: its parent and its record from the spawn block
// (it looks up no renderer light).
template <class L> static void ReadSpawnedRecord(L& e, int parent, SpawnData* block, bool spot) {
    // Set before the null test, so the parent is kept even without a block; the record then stays
    // as it was.
    e.parentId = parent;
    if (!block) return;
    SpawnSource in(*block);
    ReadLightAnimationRecord(in, e.animator.record, spot);
}

void AnimatingOmniLight::FromSpawn(int parent, SpawnData* block) {
    ReadSpawnedRecord(*this, parent, block, false);
}

void AnimatingOmniLight::FromMap(PersistData* record, int mapIndex) {
    OmniLight::FromMap(record, mapIndex);
    if (!record) return;
    // The animation record follows the omni light's fields.
    PersistSource in(*record);
    // Continues where OmniLight::FromMap stopped reading. Place follows because it needs both the
    // record's times and the multiplier applied there.
    ReadLightAnimationRecord(in, animator.record, false);
    animator.Place(light);
}

void AnimatingOmniLight::InitialiseEntityMembers() {
    OmniLight::InitialiseEntityMembers();
    flagsB |= ENTITYB_RUNS_IN_CUTSCENES;
}

// One frame of an animating light; once out, only the going-out sequence
// runs. A spot light is aimed along its entity's z axis.
static void AnimateLight(Entity& e, LightAnimator& a, Vorn::ILight* light, bool spot) {
    // Once out, a light no longer reads messages, so an activation can't revive it. One put out in
    // this frame starts its sequence in the next, as Update has already run.
    const bool wasOut = a.out;
    a.Update(light, WorldFrameStep());
    if (wasOut) return;
    if (spot && light) light->SetSpotlightDirection(e.matrix.row[2].Xyz());
    ProcessLightMessages(e, a, light);
}

void AnimatingOmniLight::Run() {
    AnimateLight(*this, animator, light, false);
}

// The spot and directional lights interpret their copied map data at
// initialisation (spawned ones read their record from the spawn block).
template <class L> static void PlaceFromCopy(L& e, bool spot) {
    // A spawned light has no copy, so the record from its spawn block is kept.
    if (e.instanceDataLength > 0) {
        CopySource in(e.instanceData, e.instanceDataLength);
        ReadLightAnimationRecord(in, e.animator.record, spot);
    }
    e.animator.Place(e.light);
    e.flagsB |= ENTITYB_RUNS_IN_CUTSCENES;
}

void AnimatingSpotLight::FromSpawn(int parent, SpawnData* block) {
    ReadSpawnedRecord(*this, parent, block, true);
}

void AnimatingSpotLight::InitialiseEntityMembers() {
    SpotLight::InitialiseEntityMembers();
    PlaceFromCopy(*this, true);
}

void AnimatingSpotLight::RemoveMeFromWorld(bool fromOwnThread) {
    // Undoes the pulsing; a later Place on the same light would otherwise take a dimmed value as
    // its base.
    if (light) light->SetMultiplier(animator.baseMultiplier);
    SpotLight::RemoveMeFromWorld(fromOwnThread);
}

void AnimatingSpotLight::Run() {
    SpotLight::Run();
    AnimateLight(*this, animator, light, true);
}

int AnimatingSpotLight::Init() {
    const LightAnimationRecord& r = animator.record;
    if (r.rollClamp != 0.0f) RollClamp(r.rollClamp);
    if (r.yawClamp != 0.0f) YawClamp(r.yawClamp);
    if (r.pitchClamp != 0.0f) PitchClamp(r.pitchClamp);
    return 1;
}

// Sweeps each axis to and fro: when a turn completes, the speed changes sign and the clamp is set
// again for the way back. The reversal is written into the record, so its speeds don't stay as
// loaded. A speed of 0 leaves that axis alone.
int AnimatingSpotLight::MainLoop() {
    LightAnimationRecord& r = animator.record;
    if (r.rollSpeed != 0.0f) {
        Roll(r.rollSpeed);
        if (RollCompleted()) {
            r.rollSpeed = -r.rollSpeed;
            RollClamp(r.rollClamp);
        }
    }
    if (r.yawSpeed != 0.0f) {
        Yaw(r.yawSpeed);
        if (YawCompleted()) {
            r.yawSpeed = -r.yawSpeed;
            YawClamp(r.yawClamp);
        }
    }
    if (r.pitchSpeed != 0.0f) {
        Pitch(r.pitchSpeed);
        if (PitchCompleted()) {
            r.pitchSpeed = -r.pitchSpeed;
            PitchClamp(r.pitchClamp);
        }
    }
    return 1;
}

void AnimatingSpotLight::Despatch(int state, bool isTrigger) {
    // The order gives the state numbers: 0 is Init, 1 is MainLoop.
    static int (AnimatingSpotLight::*const kStates[])() = {&AnimatingSpotLight::Init, &AnimatingSpotLight::MainLoop};
    DespatchStates(this, state, isTrigger, kStates);
}

void AnimatingDirectLight::FromSpawn(int parent, SpawnData* block) {
    ReadSpawnedRecord(*this, parent, block, false);
}

void AnimatingDirectLight::InitialiseEntityMembers() {
    DirectLight::InitialiseEntityMembers();
    PlaceFromCopy(*this, false);
}

void AnimatingDirectLight::RemoveMeFromWorld(bool fromOwnThread) {
    if (light) light->SetMultiplier(animator.baseMultiplier);
    DirectLight::RemoveMeFromWorld(fromOwnThread);
}

void AnimatingDirectLight::Run() {
    DirectLight::Run();
    AnimateLight(*this, animator, light, false);
}

// ---- the basic factory table ----

namespace {

// A light factory: its class id is given (one breaks the name rule).
template <class T> class LightFactory : public EntityFactory {
public:
    constexpr LightFactory(const char* n, int cls, int parent, unsigned int ver, int params)
        : name(n), classId(cls), parentId(parent), version(ver), numParams(params) {}
    // Versions above 0x7FFFFFFF, such as 0xDC8C766C, come out negative.
    int GetVersionID() const override { return static_cast<int>(version); }
    int GetEntityID() const override { return classId; }
    int GetParentEntityID() const override { return parentId; }
    Entity* Create() const override { return new T; }
    const char* GetName() const override { return name; }
    int GetNumParams() const override { return numParams; }

private:
    const char* name;
    int classId;
    int parentId;
    unsigned int version;
    int numParams;
};

// A nonzero parent id repeats the class id of the C++ base: 2723 is OmniLight, 2761 SpotLight and
// 4155 DirectLight.
LightFactory<OmniLight> OmniLightFactoryBase("OmniLight", 2723, 0, 0x1AFA32E, 1);
LightFactory<LightFittingOmniLight> LightFittingOmniLightFactoryBase("LightFittingOmniLight", 15952, 2723, 0x1AFA32E,
                                                                     1);
LightFactory<SpotLight> SpotLightFactoryBase("SpotLight", 2761, 0, 0x1AFA32E, 1);
LightFactory<DirectLight> DirectLightFactoryBase("DirectLight", 4155, 0, 0x1AFA32E, 1);
LightFactory<AmbientLight> AmbientLightFactoryBase("AmbientLight", 4997, 0, 0x1AFA32E, 1);
LightFactory<AnimatingSpotLight> AnimatingSpotLightFactoryBase("AnimatingSpotLight", 11766, 2761, 0xDC8C766C, 1);
LightFactory<AnimatingOmniLight> AnimatingOmniLightFactoryBase("AnimatingOmniLight", 11557, 2723, 0xC0E8E7C0, 1);
// Its id is not the one its name gives (14213).
LightFactory<AnimatingDirectLight> AnimatingDirectLightFactoryBase("AnimatingDirectLight", 12732, 4155, 0x877EBB2E, 0);

EntityFactory* const kBasicFactories[] = {
    &OmniLightFactoryBase,          &LightFittingOmniLightFactoryBase, &SpotLightFactoryBase,
    &DirectLightFactoryBase,        &AmbientLightFactoryBase,          &AnimatingSpotLightFactoryBase,
    &AnimatingOmniLightFactoryBase, &AnimatingDirectLightFactoryBase,
};

} // namespace

int GetNumBasicFactories() {
    return 7;
}

EntityFactory* GetBasicFactory(int index) {
    // The bound comes from the table itself, so 0 to 7 are valid, while -1 or 8 gives null.
    constexpr int n = static_cast<int>(sizeof kBasicFactories / sizeof kBasicFactories[0]);
    return index >= 0 && index < n ? kBasicFactories[index] : nullptr;
}
