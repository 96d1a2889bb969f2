/*
 * Runs an underground bomb as a state machine: Init leads to state 3, an activation message arms
 * the bomb into state 4, and from there it ends in 5 when disarmed, or goes through 6 to 7 when it
 * blows up. State methods return the number of the state to run next, and Enter records a change.
 * The collision handler only raises flags, which Activated reads. The light is owned here while
 * the timer is lent by address to the world's manager, so RemoveMeFromWorld gives up both before
 * it calls the base class.
 */
#include "GameEntities/HEADERS/Bombs.h"

#include "GameEntities/HEADERS/MissionTrace.h"
#include "Vorn/Render.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/DbgPrint.h"
#include "world/LightFittings.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<UndergroundBomb> UndergroundBombFactoryBase{"UndergroundBomb", "ENTITYsentient", 2541180,
                                                                      1};

// Indexed by state number, so each name must stay at its state's place; 1 and 2 have no method in
// Despatch either.
const char* const UndergroundBomb::kStateNames[8] = {"Init",        "(none)",    "(none)",    "WaitForActivation",
                                                     "Activated",   "Deactivated", "Exploding", "Exploded"};

UndergroundBomb::~UndergroundBomb() {
    FreeLight();
}

void UndergroundBomb::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    // The reads carry no key, so their order alone decides which value lands in which field.
    CountdownTime = block->ReadSpawnBlockFLOAT();
    DeactivatedEvent = block->ReadSpawnBlockEFFECT();
    ExplodedEvent = block->ReadSpawnBlockEFFECT();
}

void UndergroundBomb::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    record->ReadFloatData(&CountdownTime);
    if (!record->ReadEffectData(&DeactivatedEvent)) DeactivatedEvent = effect{0, -1};
    if (!record->ReadEffectData(&ExplodedEvent)) ExplodedEvent = effect{0, -1};
}

void UndergroundBomb::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    // Takes CountdownTime as it stands now; a later change to that field does not reach a timer
    // already set.
    Timer = ICountdownTimerManager::CountdownTimer{0, CountdownTime};
    Active = DisarmContact = DetonationContact = false;
    Light = nullptr;
}

void UndergroundBomb::FreeLight() {
    delete Light;
    // The null lets FreeLight run again, from Activated, RemoveMeFromWorld or the destructor,
    // without a double delete.
    Light = nullptr;
}

void UndergroundBomb::RemoveTimer() {
    ICountdownTimerManager* m = theWorld ? theWorld->GetCountdownTimerManager() : nullptr;
    // The manager was given a pointer into this object, so the timer must be taken out before the
    // bomb goes. The flag makes a second call do nothing.
    if (m && timerRegistered) m->Remove(&Timer);
    timerRegistered = false;
}

void UndergroundBomb::RemoveMeFromWorld(bool fromOwnThread) {
    RemoveTimer();
    // The renderer light goes with the bomb, also after a blast.
    FreeLight();
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

void UndergroundBomb::EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool first) {
    ENTITYsentient::EntityCollisionHandler(other, rec, first);
    // Contacts before arming are remembered for the first armed frame.
    if (rec.ownContactNumber == 8)
        DisarmContact = true;
    else
        DetonationContact = true;
}

int UndergroundBomb::Enter(int next) {
    // Traced before the assignment, while the old state is still known. Both numbers index
    // kStateNames and must lie in 0 to 7.
    if (next != state) MissionTrace("underground bomb %d: %s -> %s", id, kStateNames[state], kStateNames[next]);
    state = next;
    return next;
}

int UndergroundBomb::Init() {
    forced = -1;
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetGravity(false);
    SetCollisionPassive(6);
    return Enter(3);
}

int UndergroundBomb::WaitForActivation() {
    if (!LookForMessage(MSG_ACTIVATE)) return 3;
    devices::ShowLook(*this, devices::Look::Second, 6, true);
    MathLib::Vec3f at = matrix.row[3].Xyz();
    MathLib::Matrix bone;
    // The bone's position is relative to the model, so the entity matrix carries it into the
    // world. Without the bone the light sits at the bomb's origin.
    if (GetBoneWorldTransform("light-dummy", bone)) at = matrix.TransformPoint(bone.row[3].Xyz());
    Vorn::ILightManager* lights = theVorn ? theVorn->GetLightManager() : nullptr;
    FreeLight();
    Light = lights ? lights->CreateOmni(at, 0.0f) : nullptr;
    if (Light) {
        Light->SetActive(true);
        Light->CastShadows(false);
        Light->SetColour(Vorn::Colour(249, 21, 21, 255));
        Light->SetMultiplier(0.6f);
        Light->SetAttenuation(70.0f);
        Light->SetSpecular(false);
    } else {
        DbgPrint("WARNING: Failed to create light for UndergroundBomb.\n");
    }
    MissionTrace("underground bomb %d: red light %s at (%.0f, %.0f, %.0f)", id, Light ? "on" : "missing", at.x, at.y,
                 at.z);
    Active = true;
    if (ICountdownTimerManager* m = theWorld ? theWorld->GetCountdownTimerManager() : nullptr) {
        // Activated subtracts the frame time itself, so the bomb counts down even when there is no
        // manager to register with.
        m->Add(&Timer);
        timerRegistered = true;
    }
    if (ILightFittingManager* f = theWorld ? theWorld->GetLightFittingManager() : nullptr) f->HACKDoUndergroundFadeToRed();
    MissionTrace("underground bomb %d: counting %.1f s", id, Timer.timeLeft);
    return Enter(4);
}

int UndergroundBomb::Activated() {
    if (DisarmContact || DetonationContact) {
        RemoveTimer();
        Active = false;
        devices::ShowLook(*this, devices::Look::Third, 6, true);
        FreeLight();
        // Disarming wins when both contacts have been made, whichever came first.
        if (DisarmContact) {
            devices::StartEvent(*this, DeactivatedEvent);
            return Enter(5);
        }
        return Enter(6);
    }
    Timer.timeLeft -= WorldFrameStep();
    // Exactly zero still counts as running. With 0.05 s left and steps of 0.04 s, the first frame
    // leaves 0.01 and stays in 4; the second gives -0.03 and goes on to 6.
    if (Timer.timeLeft >= 0.0f) return 4;
    RemoveTimer();
    Active = false;
    return Enter(6);
}

int UndergroundBomb::Deactivated() {
    return 5;
}

int UndergroundBomb::Exploding() {
    devices::SpawnExplosion(*this, 0, 1.0f, 1, 500.0f, -1, false);
    devices::StartEvent(*this, ExplodedEvent);
    // If the wait reports false, the state ends with the value in forced, and neither the mission
    // flag nor the second blast is reached.
    if (!devices::Wait(*this, 1.0f, forced)) return forced;
    if (theWorld) theWorld->flags |= WORLD_FLAG_MISSION_FAILED;
    MissionTrace("underground bomb %d: mission failed (world flag 0x400)", id);
    if (Entity* player = devices::FirstOfGroup("PLAYER")) {
        // The second blast is placed 300 lengths of the player's row[2] from the player: at origin
        // with row[2] = (0, 0, 1) it is at (0, 0, 300).
        const MathLib::Vec3f at = player->matrix.row[3].Xyz() + player->matrix.row[2].Xyz() * 300.0f;
        devices::SpawnExplosion(*this, 2, 1.0f, 0, 500.0f, -1, false, true, at);
    }
    return Enter(7);
}

int UndergroundBomb::Exploded() {
    return 7;
}

void UndergroundBomb::Despatch(int s, bool isTrigger) {
    static int (UndergroundBomb::*const kStates[])() = {
        &UndergroundBomb::FlagScriptScheduleManager, &UndergroundBomb::RunScript,
        &UndergroundBomb::FlagScriptExecutionManager, &UndergroundBomb::Init, nullptr, nullptr,
        &UndergroundBomb::WaitForActivation, &UndergroundBomb::Activated, &UndergroundBomb::Deactivated,
        &UndergroundBomb::Exploding, &UndergroundBomb::Exploded};
    // The table starts at state -3, so state s uses entry s + 3: state 4 finds Activated at entry
    // 7. The two nulls keep the later entries in step.
    DespatchStates(this, s, isTrigger, kStates, -3);
}
