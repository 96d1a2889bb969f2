// The light flash, the light-fitting trigger, the emergency-lights switch and
// the light fitting's controller.
#include "GameEntities/HEADERS/LightFlash.h"

#include <cmath>

#include "Components/Algorithms/Interpolate"
#include "Components/EntityLibs/ModelInstance.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "core/DbgPrint.h"
#include "world/World.h"

constinit EntityFactoryOf<LightFlash> LightFlashFactoryBase{"LightFlash", "ENTITYsentient",
                                                            static_cast<int>(0xd6a63238), 1};
constinit EntityFactoryOf<LightFittingTrigger> LightFittingTriggerFactoryBase{"LightFittingTrigger", "ENTITYsentient",
                                                                              0x4eb8, 1};
constinit EntityFactoryOf<OnOperateDoEmergencyLights> OnOperateDoEmergencyLightsFactoryBase{
    "OnOperateDoEmergencyLights", "ENTITYsentient", 0, 0};

using MathLib::Vec3f;

// ---- LightFlash -------------------------------------------------------------------

void LightFlash::FromSpawn(int parentId, SpawnData* block) {
    // The block is read front to back, so the reads below must keep its field order, which is also
    // that of FromMap. Without a block the members keep their values.
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    duration = block->ReadSpawnBlockFLOAT();
    startAttenuation = block->ReadSpawnBlockFLOAT();
    endAttenuation = block->ReadSpawnBlockFLOAT();
    startMultiplier = block->ReadSpawnBlockFLOAT();
    endMultiplier = block->ReadSpawnBlockFLOAT();
    startColour = block->ReadSpawnBlockVECTOR();
    endColour = block->ReadSpawnBlockVECTOR();
    specular = block->ReadSpawnBlockBOOL();
    castShadows = block->ReadSpawnBlockBOOL();
    curveExponent = block->ReadSpawnBlockFLOAT();
}

void LightFlash::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    record->ReadFloatData(&duration);
    record->ReadFloatData(&startAttenuation);
    record->ReadFloatData(&endAttenuation);
    record->ReadFloatData(&startMultiplier);
    record->ReadFloatData(&endMultiplier);
    record->ReadVectorData(&startColour);
    record->ReadVectorData(&endColour);
    record->ReadBoolData(&specular);
    record->ReadBoolData(&castShadows);
    record->ReadFloatData(&curveExponent);
}

// Creates the light with the start values, so the parameters must have been read before this runs.
// With no engine or light manager the flash still runs its time, just without a light.
void LightFlash::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    elapsed = 0.0f;
    Vorn::ILightManager* lights = Vorn::theVornEngine ? Vorn::theVornEngine->GetLightManager() : nullptr;
    light = lights ? lights->CreateOmni(matrix.row[3].Xyz(), 0.0f) : nullptr;
    if (!light) return;
    light->SetActive(true);
    light->CastShadows(castShadows == 1);
    light->SetColour(Vorn::Colour(startColour));
    light->SetMultiplier(startMultiplier);
    light->SetAttenuation(startAttenuation);
    light->SetSpecular(specular == 1);
}

void LightFlash::RemoveMeFromWorld(bool fromOwnThread) {
    // The flash owns its light. Clearing the pointer makes a second removal harmless, since
    // deleting null does nothing, and UpdateLight tests it.
    delete light;
    light = nullptr;
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

// Moves the light along the curve from its start to its end values. The duration must be above
// zero, which MainLoop checks before it calls this.
void LightFlash::UpdateLight() {
    // Counted even without a light, because MainLoop reports the elapsed time.
    elapsed += WorldFrameStep();
    if (elapsed == 0.0f || !light) return;
    // The exponent bends the course: 1 is linear, above 1 lingers near the start. With a duration
    // of 2 s, 0.5 s elapsed and an exponent of 2, t is 0.25^2 = 0.0625, so an attenuation going
    // from 100 to 500 stands at 125.
    const float t = static_cast<float>(
        std::pow(static_cast<double>(elapsed) / static_cast<double>(duration), static_cast<double>(curveExponent)));
    const float attenuation = Algorithms::LinearInterpolate(startAttenuation, endAttenuation, t);
    const float multiplier = Algorithms::LinearInterpolate(startMultiplier, endMultiplier, t);
    const Vec3f colour = Algorithms::LinearInterpolate(startColour, endColour, t);
    // Vorn::Colour scales each component by 255 and clamps it.
    light->SetColour(Vorn::Colour(colour));
    light->SetMultiplier(multiplier);
    light->SetAttenuation(attenuation);
}

int LightFlash::Init() {
    SetGravity(false);
    const Vec3f at = matrix.row[3].Xyz();
    PropsTrace("light flash %d: start at (%.0f, %.0f, %.0f), %.2f s, attenuation %.0f to %.0f, multiplier %.1f to "
               "%.1f%s",
               id, at.x, at.y, at.z, duration, startAttenuation, endAttenuation, startMultiplier, endMultiplier,
               light ? "" : ", no light");
    return 1;
}

int LightFlash::MainLoop() {
    // A duration of zero or less skips the fade, and with it the division by the duration, and the
    // flash is removed at once.
    if (duration > 0.0f) {
        float timer = 0.0f;
        for (bool first = true;; first = false) {
            // Sleeps just when another step would still fall short of the duration. With a
            // duration of 0.1 and steps of 0.04 it sleeps at 0.04, then at 0.08 runs the last
            // update without sleeping, as 0.12 is past the end.
            if (!first && timer + WorldFrameStep() < duration) {
                const int f = SleepInState();
                // A forced state leaves without removing the flash, so the light stays as it is.
                if (f >= 0) return f;
            }
            UpdateLight();
            timer += WorldFrameStep();
            if (timer >= duration) break;
        }
    }
    PropsTrace("light flash %d: end after %.2f s", id, elapsed);
    // This also deletes the light, so the elapsed time is traced before it.
    RemoveMeFromWorld(true);
    return 1;
}

void LightFlash::Despatch(int state, bool isTrigger) {
    // The last argument below is the number of the first entry: the three script states are -3 to
    // -1, Init is 0 and MainLoop is 1.
    static int (LightFlash::*const kStates[])() = {&LightFlash::FlagScriptScheduleManager, &LightFlash::RunScript,
                                                   &LightFlash::FlagScriptExecutionManager, &LightFlash::Init,
                                                   &LightFlash::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- LightFittingTrigger ----------------------------------------------------------

void LightFittingTrigger::FromSpawn(int parentId, SpawnData* block) {
    // The half extents come before the action in the block as well as in the map record, so both
    // readers must change together.
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    halfExtents = block->ReadSpawnBlockVECTOR();
    action = block->ReadSpawnBlockINT();
}

void LightFittingTrigger::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    record->ReadVectorData(&halfExtents);
    record->ReadIntData(&action);
}

int LightFittingTrigger::Init() {
    SetGravity(false);
    return 1;
}

// Handles the activations that are waiting, then returns its own number, so the trigger can be
// used again and again.
int LightFittingTrigger::MainLoop() {
    while (LookForMessage(MSG_ACTIVATE_FITTINGS)) {
        // The box is built anew for each message, so it follows the trigger if that has moved. A
        // centre of 100 with a half extent of 50 spans 50 to 150 on that axis.
        const Vec3f at = matrix.row[3].Xyz();
        MathLib::BBox3 box;
        box.min = at - halfExtents;
        box.max = at + halfExtents;
        box.centre = at;
        box.extents = halfExtents;
        ILightFittingManager* m = theWorld ? theWorld->GetLightFittingManager() : nullptr;
        // Stays 0 in the trace when there is no world or no manager.
        int reached = 0;
        if (m) {
            m->Do(static_cast<ILightFittingManager::Action>(action), box);
            // Read straight after Do, as it tells of the manager's latest action.
            reached = m->LastReached();
        }
        PropsTrace("fitting trigger %d: action %d, fittings reached %d%s", id, action, reached,
                   action < 0 || action > 2 ? " (no such action: none switched)" : "");
    }
    return 1;
}

void LightFittingTrigger::Despatch(int state, bool isTrigger) {
    static int (LightFittingTrigger::*const kStates[])() = {
        &LightFittingTrigger::FlagScriptScheduleManager, &LightFittingTrigger::RunScript,
        &LightFittingTrigger::FlagScriptExecutionManager, &LightFittingTrigger::Init, &LightFittingTrigger::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- OnOperateDoEmergencyLights ---------------------------------------------------

int OnOperateDoEmergencyLights::Init() {
    // Returning 0 comes back to this same state, so Init doubles as the waiting loop and needs no
    // state of its own.
    if (!LookForMessage(MSG_ACTIVATE_FITTINGS)) return 0;
    ILightFittingManager* m = theWorld ? theWorld->GetLightFittingManager() : nullptr;
    if (m) m->HACKDoUndergroundFadeToRed();
    PropsTrace("emergency lights %d: fade to red asked for", id);
    // The switch works once: it removes itself after the first message, whether or not there was a
    // manager to ask.
    RemoveMeFromWorld(true);
    return 0;
}

void OnOperateDoEmergencyLights::Despatch(int state, bool isTrigger) {
    static int (OnOperateDoEmergencyLights::*const kStates[])() = {
        &OnOperateDoEmergencyLights::FlagScriptScheduleManager, &OnOperateDoEmergencyLights::RunScript,
        &OnOperateDoEmergencyLights::FlagScriptExecutionManager, &OnOperateDoEmergencyLights::Init};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- Controller -------------------------------------------------------------------

Controller::~Controller() = default;

// The controller must have been made with new, and the caller must not touch it afterwards.
// LightFitting::RemoveMeFromWorld takes it out of the manager first and then clears its own
// pointer.
void Controller::Release() {
    delete this;
}

// Pushes the whole current state to the model and the light. The setters below call it after
// changing one member, so a change shows at once.
void Controller::Update() {
    ModelUpdate();
    LightUpdate();
}

void Controller::SetOverrideColour(const Vec3f& colour) {
    overrideColour = colour;
    Update();
}

void Controller::SetOverride(bool on) {
    override_ = on;
    Update();
}

void Controller::SetBrightnessMultiplier(float factor) {
    brightnessMultiplier = factor;
    Update();
}

void Controller::SetSpecular(bool on) {
    specular = on;
    Update();
}

void Controller::SetDestroyBrightnessMultiplier(float factor) {
    destroyBrightnessMultiplier = factor;
    Update();
}

void Controller::SetOnOffBrightnessMultiplier(float factor) {
    onOffBrightnessMultiplier = factor;
    Update();
}

// The fitting's state loops sleep frozen and compare the desired state when they run, so a new
// wish goes unnoticed until the flag is cleared. A controller without a fitting has nothing to
// wake.
void Controller::Wake() {
    if (fitting) fitting->flagsB &= ~ENTITYB_FROZEN;
}

// Records a wish; the brightness changes when the fitting enters its On state. A broken fitting
// cannot be lit again.
void Controller::On() {
    if (desiredStratState != STATE_BROKEN) desiredStratState = STATE_ON;
    Wake();
}

void Controller::Off() {
    if (desiredStratState != STATE_BROKEN) desiredStratState = STATE_OFF;
    Wake();
}

// Overrides either other state, and neither On nor Off can undo it.
void Controller::Break() {
    desiredStratState = STATE_BROKEN;
    Wake();
}

// Picks the sub-model from the number the model has. With three, 0 is lit, 1 broken and 2 off;
// with two, 1 serves for both broken and off; any other number stays at 0. Broken is tested first,
// so it wins over off. The comparisons are exact because the fitting's states set a plain 0.
int Controller::WantedSubModel(int n, float destroy, float onOff) {
    if (destroy == 0.0f) return n == 2 || n == 3 ? 1 : 0;
    if (onOff == 0.0f) return n == 3 ? 2 : n == 2 ? 1 : 0;
    return 0;
}

void Controller::ModelUpdate() {
    if (!model) return;
    const int wanted = WantedSubModel(model->GetNumSubModels(), destroyBrightnessMultiplier, onOffBrightnessMultiplier);
    // This runs on each brightness change, so for a flickering light often. Leaving early spares
    // the switch and the collision call when the sub-model stays the same.
    if (model->GetSubModel() == wanted) return;
    model->SetSubModel(wanted);
    // Sets the collision again for the new sub-model, with the value used in LightFitting::Init,
    // where it is written as 22.
    if (fitting) fitting->SetCollisionPassive(0x16);
}

void Controller::LightUpdate() {
    // A fitting without a light still gets its model updated, as ModelUpdate does not depend on
    // this.
    if (!light || !light->GetUnderlyingLight()) return;
    LightFittingOmniLight::Contribution c;
    c.brightness = Intensity();
    c.colour = overrideColour;
    c.colourOverride = override_;
    c.specular = specular;
    // Replaces this fitting's share under the index it got from RegisterContributor, so others
    // registered with the same light keep theirs.
    light->SetContribution(contributionIndex, c);
}
