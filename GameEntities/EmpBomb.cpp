/*
 * A bomb counts down, beeping faster and flickering a nearby light, until it explodes or is
 * disarmed. Each state method returns the number of the next: Init (0) goes to Activated (1),
 * which ends in Exploding (2) then Exploded (4), or in Deactivating (5) then Deactivated (6).
 * Message handling is separate from the states and leaves a finished disarm in Activation for the
 * countdown to pick up. EmpLight entities join a named group as they are initialised, and the
 * bomb's Init looks in that group for its light.
 */
#include "GameEntities/HEADERS/Bombs.h"

#include "Components/MathLib/RandKnuth.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "Vorn/Render.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/Util.h"
#include "world/World.h"

constinit EntityFactoryOf<EmpLight> EmpLightFactoryBase{"EmpLight", "OmniLight", 2103431224, 0};
constinit EntityFactoryOf<EmpBomb> EmpBombFactoryBase{"EmpBomb", "ENTITYVEXAOperatable",
                                                      static_cast<int>(0xe9767d28), 1};

const char* const EmpBomb::kStateNames[7] = {"Init",     "Activated", "Exploding",  "(none)",
                                             "Exploded", "Deactivating", "Deactivated"};

// ---- EmpLight ---------------------------------------------------------------------

void EmpLight::FromMap(PersistData* record, int mapIndex) {
    OmniLight::FromMap(record, mapIndex);
}

void EmpLight::InitialiseEntityMembers() {
    // The light's own initialisation runs before it joins its group.
    OmniLight::InitialiseEntityMembers();
    if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, "EmpLight");
}

void EmpLight::Despatch(int s, bool isTrigger) {
    static int (EmpLight::*const kStates[])() = {&EmpLight::Init, &EmpLight::MainLoop};
    DespatchStates(this, s, isTrigger, kStates, 0);
}

// ---- EmpBomb ----------------------------------------------------------------------

void EmpBomb::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAOperatable::FromSpawn(parentId, block);
    if (!block) return;
    // A spawned bomb reads its events and times; it has no sounds.
    DeactivatedEvent = block->ReadSpawnBlockEFFECT();
    ExplodedEvent = block->ReadSpawnBlockEFFECT();
    DisarmTime = block->ReadSpawnBlockFLOAT();
    CountdownTime = block->ReadSpawnBlockFLOAT();
}

void EmpBomb::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAOperatable::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // A failed read becomes script -1, which StartEvent treats as no event.
    if (!record->ReadEffectData(&DeactivatedEvent)) DeactivatedEvent = effect{0, -1};
    if (!record->ReadEffectData(&ExplodedEvent)) ExplodedEvent = effect{0, -1};
    record->ReadFloatData(&DisarmTime);
    record->ReadFloatData(&CountdownTime);
    for (KAV::ISndResource** s : {&BeepSound, &DeactivateSound, &TickLoopSound}) {
        int index = -1;
        if (!record->ReadIntData(&index)) index = -1;
        // A missing index, a null name and an empty name all end in a null sound, which the states
        // test for before playing.
        const char* name = index >= 0 ? record->GetFixupString(index) : "";
        *s = name && *name ? Sound_Load(name) : nullptr;
    }
}

void EmpBomb::InitialiseEntityMembers() {
    ENTITYVEXAOperatable::InitialiseEntityMembers();
    // Copies CountdownTime into the timer, so the spawn block or map record must have been read by
    // now; a later change would not reach the count.
    Timer = ICountdownTimerManager::CountdownTimer{0, CountdownTime};
    Active = false;
    LightID = -1;
}

void EmpBomb::RemoveMeFromWorld(bool fromOwnThread) {
    // The manager was given the address of Timer, which is a member of this bomb, so it has to let
    // go before the entity does.
    RemoveTimer();
    ENTITYVEXAOperatable::RemoveMeFromWorld(fromOwnThread);
}

KAV::ISndResource* EmpBomb::MySoundResource(int i) const {
    KAV::ISndResource* const sounds[3] = {BeepSound, DeactivateSound, TickLoopSound};
    return i >= 0 && i < 3 ? sounds[i] : nullptr;
}

void EmpBomb::ProcessMyMessages() {
    // The agent's finished disarm is kept before the base dispatch can take
    // it; only the countdown acts on it.
    devices::Take(*this, MSG_ACTIVATE, Activation);
    ENTITYVEXAOperatable::ProcessMyMessages();
    devices::AnswerOperateInfo(*this, MathLib::Vec3f{5.0f, DisarmTime, 0.0f});
}

void EmpBomb::SemaphoreSelectionData(int requesterId) {
    // Active is set when the countdown starts and cleared by CommonExplodeAndDeactivate, so a bomb
    // that has gone off or been disarmed answers that it offers nothing to select.
    if (Active)
        devices::SendSelectOperatable(*this, requesterId, 1, 0, 1, 0, 0);
    else
        devices::SendSelectNone(*this, requesterId);
}

void EmpBomb::EnquireMethod(int requesterId) {
    devices::SendEnquire(*this, requesterId, 1, 0, 1, 0, -1.0f, -1);
}

EmpLight* EmpBomb::Light() const {
    if (LightID < 0) return nullptr;
    // The light is looked up by id at each use, so no pointer is held across frames; a null result
    // makes the setters do nothing.
    return dynamic_cast<EmpLight*>(EntityFromWorld(LightID));
}

void EmpBomb::SetLightIntensity(float intensity) {
    if (EmpLight* l = Light())
        if (Vorn::ILight* r = l->GetUnderlyingLight()) r->SetMultiplier(intensity);
}

void EmpBomb::SetLightColour(MathLib::Vec3f const& colour) {
    if (EmpLight* l = Light())
        if (Vorn::ILight* r = l->GetUnderlyingLight()) r->SetColour(Vorn::Colour(colour));
}

void EmpBomb::DoLightFlash() {
    const int cls = theWorld ? theWorld->ClassIDFromName("LightFlash") : 0;
    // The 56 bytes cover five floats, two colour vectors, two flags and a last float: 20 + 24 + 8
    // + 4. The two vectors written first are placement and are not counted. LightFlash::FromSpawn
    // reads the rest in this order.
    if (SetUpSpawnBlock(cls, SPAWN_RELATIVE, 56)) {
        SpawnData* b = EntitySpawnBlock;
        b->SetSpawnBlockVECTOR(MathLib::Vec3f{0, 40, 0});
        b->SetSpawnBlockVECTOR(MathLib::Vec3f{0, 0, 0});
        for (float f : {0.2f, 4000.0f, 100.0f, 2.0f, -1.0f}) b->SetSpawnBlockFLOAT(f);
        b->SetSpawnBlockVECTOR(MathLib::Vec3f{1.0f, 1.5f, 2.0f});
        b->SetSpawnBlockVECTOR(MathLib::Vec3f{0.0f, 0.25f, 0.5f});
        b->SetSpawnBlockBOOL(0);
        b->SetSpawnBlockBOOL(0);
        b->SetSpawnBlockFLOAT(0.5f);
        SpawnEntity(cls, SPAWN_RELATIVE);
    }
    DeleteSpawnBlock();
    ++flashes;
}

void EmpBomb::AddTimer() {
    ICountdownTimerManager* m = theWorld ? theWorld->GetCountdownTimerManager() : nullptr;
    // The flag keeps a second entry into Activated, such as after a forced state, from adding the
    // same timer twice.
    if (m && !timerRegistered) {
        m->Add(&Timer);
        timerRegistered = true;
    }
}

void EmpBomb::RemoveTimer() {
    ICountdownTimerManager* m = theWorld ? theWorld->GetCountdownTimerManager() : nullptr;
    if (m && timerRegistered) m->Remove(&Timer);
    timerRegistered = false;
}

void EmpBomb::CommonExplodeAndDeactivate() {
    if (TickLoopSound) Sound_Stop(TickLoopSound);
    Active = false;
    RemoveTimer();
}

bool EmpBomb::BeepDue(float beepClock, float remaining) {
    // The wait between beeps shrinks with the time left. At 10 s left the clock must pass
    // sqrt(12.5) - 2, about 1.54 s; at 3 s left, about 0.35 s. Below roughly 2.8 s the 0.3 s floor
    // is the longer of the two and sets the pace.
    return beepClock > 0.3f && (beepClock + 2.0f) * (beepClock + 2.0f) > remaining + 2.5f;
}

int EmpBomb::Enter(int next) {
    // Traces only real changes. next must lie in 0 to 6, since it indexes kStateNames.
    if (next != state) MissionTrace("emp bomb %d: %s -> %s", id, kStateNames[state], kStateNames[next]);
    state = next;
    return next;
}

int EmpBomb::Init() {
    forced = -1;
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetGravity(false);
    SetCollisionPassive(6);
    LightID = -1;
    if (WorldEntities* w = EntityWorld()) {
        // Only the nearest member of the group is tried: if it is not an EmpLight, LightID stays
        // -1 and the bomb runs without a light.
        if (Entity* nearest = Util::GetNearestEntity(w->GetWorldGroups(), "EmpLight", matrix.row[3].Xyz())) {
            if (dynamic_cast<EmpLight*>(nearest))
                LightID = nearest->id;
            else
                DbgPrint("WARNING: EmpBomb::Init: Member of group \"EmpLight\" was not of type EmpLight?\n");
        }
    }
    MissionTrace("emp bomb %d: light %d", id, LightID);
    SetLightColour(MathLib::Vec3f{0.8f, 0.8f, 1.0f});
    SetLightIntensity(0.0f);
    Sound_SetRange(200.0f, 2000.0f);
    return Enter(1);
}

int EmpBomb::Activated() {
    AddTimer();
    Active = true;
    if (TickLoopSound) Sound_Play(TickLoopSound, nullptr);
    MissionTrace("emp bomb %d: counting %.1f s", id, Timer.timeLeft);
    float beepClock = 0.0f;
    for (;;) {
        const float dt = WorldFrameStep();
        Timer.timeLeft -= dt;
        beepClock += dt;
        if (BeepDue(beepClock, Timer.timeLeft)) {
            if (BeepSound) Sound_PlayWithVolume(BeepSound, 0.4f, nullptr, 0);
            ++beeps;
            MissionTrace("emp bomb %d: beep at %.2f s left", id, Timer.timeLeft);
            beepClock = 0.0f;
            const int cls = theWorld ? theWorld->ClassIDFromName("LightFlash") : 0;
            if (SetUpSpawnBlock(cls, SPAWN_RELATIVE, 56)) {
                SpawnData* b = EntitySpawnBlock;
                b->SetSpawnBlockVECTOR(MathLib::Vec3f{0, 100, 0});
                b->SetSpawnBlockVECTOR(MathLib::Vec3f{0, 0, 0});
                for (float f : {0.2f, 100.0f, 500.0f, 0.5f, 0.0f}) b->SetSpawnBlockFLOAT(f);
                b->SetSpawnBlockVECTOR(MathLib::Vec3f{1.0f, 1.5f, 2.0f});
                b->SetSpawnBlockVECTOR(MathLib::Vec3f{0.0f, 0.25f, 0.5f});
                b->SetSpawnBlockBOOL(0);
                b->SetSpawnBlockBOOL(0);
                b->SetSpawnBlockFLOAT(0.5f);
                SpawnEntity(cls, SPAWN_RELATIVE);
            }
            DeleteSpawnBlock();
        }
        // The explosion is tested before the disarm, so a disarm that arrives in the frame the
        // time runs out comes too late. A hit by an entity sets the bomb off however much time is
        // left.
        if (Timer.timeLeft <= 0.0f || (MyCollStatus() & COLLSTAT_HIT_BY_ENTITY)) return Enter(2);
        // Activation.seen covers a message already taken by ProcessMyMessages; LookForMessage
        // covers one still waiting.
        if (Activation.seen || LookForMessage(MSG_ACTIVATE)) {
            Activation.seen = false;
            flagsA |= ENTITY_SIGNALLING;
            return Enter(5);
        }
        // Maps x from -1..1 to 0.5..1: (-1 + 3) / 4 = 0.5 and (1 + 3) / 4 = 1, so the light
        // flickers without going dark.
        SetLightIntensity((MathLib::gRandKnuth.RandUnit().x + 3.0f) * 0.25f);
        const int f = SleepInState();
        if (f >= 0) return f;
    }
}

int EmpBomb::Exploding() {
    CommonExplodeAndDeactivate();
    const int cls = theWorld ? theWorld->ClassIDFromName("EmpExplosion") : 0;
    // Four bytes hold the one float EmpExplosion::FromSpawn reads, the radius.
    if (SetUpSpawnBlock(cls, SPAWN_PARENT_MATRIX, 4)) {
        EntitySpawnBlock->SetSpawnBlockFLOAT(2000.0f);
        SpawnEntity(cls, SPAWN_PARENT_MATRIX);
    }
    DeleteSpawnBlock();
    devices::StartEvent(*this, ExplodedEvent);
    SetLightIntensity(0.0f);
    for (int i = 0; i < 4; ++i) {
        DoLightFlash();
        MissionTrace("emp bomb %d: flash %d", id, i + 1);
        // Four flashes have three gaps of 0.25 s, so the state lasts about 0.75 s; there is no
        // wait after the last.
        if (i < 3 && !devices::Wait(*this, 0.25f, forced)) return forced;
    }
    return Enter(4);
}

int EmpBomb::Exploded() {
    // This resting state returns its own number and drops a disarm that arrives after the blast.
    Activation.seen = false;
    return 4;
}

int EmpBomb::Deactivating() {
    CommonExplodeAndDeactivate();
    if (DeactivateSound) Sound_Play(DeactivateSound, nullptr);
    devices::StartEvent(*this, DeactivatedEvent);
    MissionTrace("emp bomb %d: disarmed with %.2f s left", id, Timer.timeLeft);
    float intensity = 1.0f;
    for (;;) {
        // Fades from 1 to 0 at one unit a second, so in about a second. A frame step of zero would
        // never lower the intensity, hence the second test for leaving the loop.
        intensity -= WorldFrameStep();
        if (intensity <= 0.0f || !(WorldFrameStep() > 0.0f)) break;
        SetLightIntensity(intensity);
        const int f = SleepInState();
        if (f >= 0) return f;
    }
    SetLightIntensity(0.0f);
    return Enter(6);
}

int EmpBomb::Deactivated() {
    Activation.seen = false;
    return 6;
}

void EmpBomb::Despatch(int s, bool isTrigger) {
    // State 3 has no handler and no state method here returns 3; the null keeps the later entries
    // at 4, 5 and 6.
    static int (EmpBomb::*const kStates[])() = {
        &EmpBomb::FlagScriptScheduleManager, &EmpBomb::RunScript, &EmpBomb::FlagScriptExecutionManager,
        &EmpBomb::Init,      &EmpBomb::Activated,  &EmpBomb::Exploding, nullptr, &EmpBomb::Exploded,
        &EmpBomb::Deactivating, &EmpBomb::Deactivated};
    DespatchStates(this, s, isTrigger, kStates, -3);
}
