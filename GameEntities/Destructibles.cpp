/*
 * Runs eight kinds of level prop that change their look, sound or effects when struck or switched.
 * Settings come in through FromSpawn or FromMap, Init sets up model and collision, and Despatch
 * then runs one state method at a time, whose return value names the next state. Collision
 * handlers run apart from the states, so most just leave a mark in HitFlag or health for the
 * waiting state to find; the crate does its work in the handler itself. A broken prop shows
 * another sub-model or plays a clip, then rests in a state that returns its own number.
 */
#include "GameEntities/HEADERS/Destructibles.h"

#include <algorithm>
#include <cmath>

#include "Components/EntityLibs/MessagePacket.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/Operatable.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<AlarmSpeaker> AlarmSpeakerFactoryBase{"AlarmSpeaker", "ENTITYanimatedsentient",
                                                                static_cast<int>(0xd5485064), 1};
constinit EntityFactoryOf<Crate> CrateFactoryBase{"Crate", "ENTITYsentient", 0x79cae810, 1};
constinit EntityFactoryOf<DestructableComputerConsole> DestructableComputerConsoleFactoryBase{
    "DestructableComputerConsole", "ENTITYsentient", 0, 0};
constinit EntityFactoryOf<DestructableCup> DestructableCupFactoryBase{"DestructableCup", "ENTITYsentient", 0x1c8, 1};
constinit EntityFactoryOf<DestructableFireExtinguisher> DestructableFireExtinguisherFactoryBase{
    "DestructableFireExtinguisher", "ENTITYanimatedsentient", 0, 0};
constinit EntityFactoryOf<DestructableVendingMachine> DestructableVendingMachineFactoryBase{
    "DestructableVendingMachine", "ENTITYsentient", 0x52a3, 1};
constinit EntityFactoryOf<DestructableWaterCooler> DestructableWaterCoolerFactoryBase{"DestructableWaterCooler",
                                                                                      "ENTITYsentient", 0, 0};
constinit EntityFactoryOf<GenericDestructable> GenericDestructableFactoryBase{"GenericDestructable",
                                                                              "ENTITYanimatedsentient", 0xfd02, 1};

namespace {
using MathLib::Vec3f;
// Contact number that the handlers below compare with otherContactNumber; a match breaks the prop
// or empties its health.
constexpr int kDestructableContactKind = 10;

// Reads the collision status as it stands at the moment of the call. The states that poll it also
// test HitFlag, which keeps a contact reported between two polls.
bool DestructableStruck(const ENTITYcollisionable& e) {
    return (e.collisionStatus & COLLSTAT_HIT_BY_ENTITY) != 0;
}
// Callers use the result directly as an array index with hi as the element count, so they depend
// on it staying below hi. Without a world it is 0, the first element.
int DestructableRandInt(int hi) {
    return theWorld ? theWorld->WORLDRandRangeInt(0, hi) : 0;
}
// Without a world the time stays 0, so intervals measured from it come out as 0.
float DestructableNow() {
    return theWorld ? static_cast<float>(theWorld->worldTime) : 0.0f;
}
int DestructableSubModels(const Entity& e) {
    return e.model ? e.model->GetNumSubModels() : 0;
}
// Negative numbers become 0, which lets callers pass "count - 1" without checking: a model with no
// sub-models gives -1 and shows 0. The upper end is not clamped, so callers keep k below the
// count.
void DestructableShow(Entity& e, int k) {
    if (e.model) e.model->SetSubModel(std::max(0, k));
}
effect DestructableReadLink(PersistData* r) {
    effect e{0, -1};
    // The default is written again on failure because a failed read may already have changed part
    // of e.
    if (!r->ReadEffectData(&e)) e = effect{0, -1};
    return e;
}
float DestructableReadFloat(PersistData* r) {
    float f = 0.0f;
    if (!r->ReadFloatData(&f)) f = 0.0f;
    return f;
}
// An unreadable value becomes 0, which is itself meaningful to the callers: it selects fix-up
// string 0 for a sound and the mug for a cup.
int DestructableReadInt(PersistData* r) {
    int i = 0;
    if (!r->ReadIntData(&i)) i = 0;
    return i;
}
// The sound named by the record's fix-up string of that index; none for an
// index outside the record's strings.
KAV::ISndResource* DestructableFixupSound(PersistData* r, int index) {
    const char* name = index >= 0 ? r->GetFixupString(index) : "";
    return name && *name ? Entity::Sound_Load(name) : nullptr;
}
} // namespace

// ---- AlarmSpeaker -----------------------------------------------------------------

namespace {
// Row numbers are the action numbers given to MainActionChange, so row 0 is the clip that
// Destroying plays.
const ENTITYanimatedsentient::animactionmap kSpeakerActions[] = {{"BREAK", nullptr, 0, "break", nullptr}};
}

// The reads take values from the block one after another, so their order is the layout that a
// spawner must write. The base class takes its own part first. The block carries no alarm sound,
// unlike the map record.
void AlarmSpeaker::FromSpawn(int parentId, SpawnData* b) {
    ENTITYanimatedsentient::FromSpawn(parentId, b);
    if (!b) return;
    NearRange = b->ReadSpawnBlockFLOAT();
    FarRange = b->ReadSpawnBlockFLOAT();
    Activated = b->ReadSpawnBlockEFFECT();
    Deactivated = b->ReadSpawnBlockEFFECT();
    Destroyed = b->ReadSpawnBlockEFFECT();
}

// The record is read in sequence: base class data, header, sound index, two ranges, three links.
// Moving or dropping one read shifts every later field. A missing record leaves the fields as they
// were.
void AlarmSpeaker::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    AlarmSound = DestructableFixupSound(record, DestructableReadInt(record));
    NearRange = DestructableReadFloat(record);
    FarRange = DestructableReadFloat(record);
    Activated = DestructableReadLink(record);
    Deactivated = DestructableReadLink(record);
    Destroyed = DestructableReadLink(record);
}

void AlarmSpeaker::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    InitialiseActionMap(kSpeakerActions, 0);
    HitFlag = 0;
}

// Any contact at all breaks the speaker, whatever hit it and however hard. The base handler is not
// called; the flag is acted on when the current state next runs.
void AlarmSpeaker::EntityCollisionHandler(ENTITYcollisionable*, COLLISION_REC&, bool) {
    HitFlag = 1;
}

int AlarmSpeaker::Init() {
    SetGravity(false);
    // Uses the ranges from the spawn block or record, so Init has to run after they are loaded.
    Sound_SetRange(NearRange, FarRange);
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetCollisionPassive(6);
    // Clearing the flag makes the speaker start silent. Something has to set it afterwards for
    // DeactivatedState to move on.
    flagsA &= ~ENTITY_ACTIVATED;
    return 1;
}

// The hit is tested before the switch, so a speaker that is struck and activated in the same pass
// is destroyed without sounding or firing its Activated link. Returns 1 to keep waiting, 2 for
// ActivatedState and 3 for Destroying.
int AlarmSpeaker::DeactivatedState() {
    if (HitFlag) return 3;
    if (!(flagsA & ENTITY_ACTIVATED)) return 1;
    if (AlarmSound) Sound_Play(AlarmSound, nullptr);
    FireDestructableLink(this, Activated);
    PropsTrace("speaker %d: activated", id);
    return 2;
}

// Mirror of DeactivatedState: the sound and link belong to the change of state, not to the state,
// so each happens once per switch. A speaker may go back and forth between 1 and 2 until it is
// hit.
int AlarmSpeaker::ActivatedState() {
    if (HitFlag) return 3;
    if (flagsA & ENTITY_ACTIVATED) return 2;
    Sound_StopAll();
    FireDestructableLink(this, Deactivated);
    PropsTrace("speaker %d: deactivated", id);
    return 1;
}

int AlarmSpeaker::Destroying() {
    // The alarm may still be playing when this is entered from ActivatedState.
    Sound_StopAll();
    MainActionChange(0, 0, ACTION_NORMAL);
    // Both bursts are spawned with SPAWN_WORLD, so they need the speaker's world position, taken
    // from the translation row of its matrix.
    const Vec3f at = matrix.row[3].Xyz();
    SpawnDestructableBurst(this, DestructableBurst::AlarmSmoke, SPAWN_WORLD, at, Vec3f{0, 0, 0});
    SpawnDestructableBurst(this, DestructableBurst::AlarmSparks, SPAWN_WORLD, at, Vec3f{0, 0, 0});
    FireDestructableLink(this, Destroyed);
    PropsTrace("speaker %d: destroyed", id);
    return 4;
}

int AlarmSpeaker::DestroyedState() {
    return 4;
}

// The table starts with three script states, and the offset of -3 makes Init state 0. The numbers
// returned by the states follow from this: 1 is DeactivatedState, 2 ActivatedState, 3 Destroying,
// 4 DestroyedState. Inserting a method in the middle changes the meaning of those return values.
void AlarmSpeaker::Despatch(int state, bool isTrigger) {
    static int (AlarmSpeaker::*const kStates[])() = {
        &AlarmSpeaker::FlagScriptScheduleManager, &AlarmSpeaker::RunScript, &AlarmSpeaker::FlagScriptExecutionManager,
        &AlarmSpeaker::Init,           &AlarmSpeaker::DeactivatedState, &AlarmSpeaker::ActivatedState,
        &AlarmSpeaker::Destroying,     &AlarmSpeaker::DestroyedState};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- Crate --------------------------------------------------------------------------

void Crate::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
    if (!b) return;
    for (effect& s : Stages) s = b->ReadSpawnBlockEFFECT();
    // Six further links, each read over the fourth stage's.
    for (int i = 0; i < 6; ++i) Stages[3] = b->ReadSpawnBlockEFFECT();
}

// After the header come the stage links, then one string index per impact sound. An index that
// names no sound leaves a null entry, which the collision handler checks for.
void Crate::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    for (effect& s : Stages) s = DestructableReadLink(record);
    for (KAV::ISndResource*& s : ImpactSounds) s = DestructableFixupSound(record, DestructableReadInt(record));
}

void Crate::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    LastSoundTime = 0.0f;
}

// Each contact moves the crate on by one sub-model until the last is shown; after that, hits only
// make sound. The look and its link change here and not in a state, so MainLoop has nothing to do.
// A crate without a model can still sound.
void Crate::EntityCollisionHandler(ENTITYcollisionable*, COLLISION_REC&, bool) {
    if (model) {
        const int k = model->GetSubModel() + 1;
        if (k < model->GetNumSubModels()) {
            model->SetSubModel(k);
            SetCollision(22);
            // Sub-model 0 is the whole crate, so sub-model k uses link k - 1: the first hit shows
            // 1 and fires Stages[0], the fourth shows 4 and fires Stages[3]. Sub-models from 5 up
            // fire no link.
            if (k >= 1 && k <= 4) FireDestructableLink(this, Stages[k - 1]);
            PropsTrace("crate %d: stage %d", id, k);
        }
    }
    const float now = DestructableNow();
    // Limits the sound, not the damage: contacts at times 1.0, 1.1 and 1.3 advance three stages
    // but start sounds only at 1.0 and 1.3. As LastSoundTime begins at 0, a hit in the first 0.25
    // of world time is silent.
    if (now - LastSoundTime > 0.25f) {
        LastSoundTime = now;
        Sound_SetRange(200.0f, 2000.0f);
        KAV::ISndResource* s = ImpactSounds[DestructableRandInt(6)];
        if (s) Sound_PlayWithVolume(s, 0.5f, nullptr, 0);
        ++SoundsPlayed;
    }
}

int Crate::Init() {
    SetGravity(false);
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetCollision(22);
    return 1;
}

int Crate::MainLoop() {
    return 1;
}

// Init is state 0 and MainLoop state 1, where the crate stays.
void Crate::Despatch(int state, bool isTrigger) {
    static int (Crate::*const kStates[])() = {&Crate::FlagScriptScheduleManager, &Crate::RunScript,
                                              &Crate::FlagScriptExecutionManager, &Crate::Init, &Crate::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- DestructableComputerConsole ----------------------------------------------------------

void DestructableComputerConsole::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
}

void DestructableComputerConsole::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
}

void DestructableComputerConsole::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    HitFlag = 0;
}

// The base handler sees every contact, but only the matching contact number sets the flag. Other
// hits can still break the console through the collision status that Pristine reads.
void DestructableComputerConsole::EntityCollisionHandler(ENTITYcollisionable* o, COLLISION_REC& rec, bool f) {
    ENTITYsentient::EntityCollisionHandler(o, rec, f);
    if (rec.otherContactNumber == kDestructableContactKind) HitFlag = 1;
}

int DestructableComputerConsole::Init() {
    SetGravity(false);
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetCollision(16);
    ExplodeSounds[0] = Sound_Load("Sfx\\Strat-specific\\DestructableComputerConsole\\pc-explode01.wav");
    ExplodeSounds[1] = Sound_Load("Sfx\\Strat-specific\\DestructableComputerConsole\\pc-explode02.wav");
    Sound_SetRange(500.0f, 15000.0f);
    return 1;
}

// Tests the four causes in turn and stops at the first that holds, so BrokenBy names the first
// match even when several apply. Returns 1 while none does; otherwise it does the breaking once
// and returns 2.
int DestructableComputerConsole::Pristine() {
    if (DestructableStruck(*this))
        BrokenBy = "struck";
    else if (Explosion::IsInside(this, 1.0f, nullptr, nullptr, nullptr))
        BrokenBy = "explosion";
    else if (EmpExplosion::IsInside(this))
        BrokenBy = "pulse";
    else if (HitFlag)
        BrokenBy = "contact";
    else
        return 1;
    KAV::ISndResource* s = ExplodeSounds[DestructableRandInt(2)];
    if (s) Sound_Play(s, nullptr);
    // Picks sub-model 1 if there is one, else 0. With three sub-models min(1, 2) gives 1; with one
    // it gives 0; with no model it gives -1, which DestructableShow and the trace both turn into
    // 0.
    const int shown = std::min(1, DestructableSubModels(*this) - 1);
    DestructableShow(*this, shown);
    // Collision is set again after the sub-model changes, as after the other sub-model changes in
    // these props.
    SetCollision(16);
    PropsTrace("console %d: broken (%s), sub-model %d", id, BrokenBy, std::max(0, shown));
    return 2;
}

int DestructableComputerConsole::Damaged() {
    return 2;
}

void DestructableComputerConsole::Despatch(int state, bool isTrigger) {
    using C = DestructableComputerConsole;
    static int (C::*const kStates[])() = {&C::FlagScriptScheduleManager, &C::RunScript, &C::FlagScriptExecutionManager,
                                          &C::Init, &C::Pristine, &C::Damaged};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- DestructableCup ----------------------------------------------------------------

void DestructableCup::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
    if (!b) return;
    CupKind = b->ReadSpawnBlockINT();
}

// A record whose kind cannot be read yields 0, and so a mug. The same value later chooses the
// burst, which keeps model and debris matched.
void DestructableCup::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    CupKind = DestructableReadInt(record);
}

void DestructableCup::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    HitFlag = 0;
}

void DestructableCup::EntityCollisionHandler(ENTITYcollisionable* o, COLLISION_REC& rec, bool f) {
    ENTITYsentient::EntityCollisionHandler(o, rec, f);
    if (rec.otherContactNumber == kDestructableContactKind) HitFlag = 1;
}

int DestructableCup::Init() {
    SetGravity(false);
    // The cup always shows its own model, whatever its record named.
    ENTITYLoadModel(CupKind != 0 ? "SceneItems\\Cups\\bank-beaker.mtxt" : "SceneItems\\Cups\\bank-mug.mtxt", nullptr);
    SetCollisionPassive(6);
    return 1;
}

// Waits in state 1 for either sign of a hit, then smashes the cup in a single pass and moves to 2,
// so the burst is spawned once.
int DestructableCup::MainLoop() {
    if (!DestructableStruck(*this) && !HitFlag) return 1;
    // The last sub-model is the smashed look, however many the model has; a model with only one
    // keeps its look.
    DestructableShow(*this, DestructableSubModels(*this) - 1);
    SetCollisionPassive(6);
    // The point is passed on untransformed because the burst is placed relative to the cup.
    SpawnDestructableBurst(this, CupKind != 0 ? DestructableBurst::CupBeaker : DestructableBurst::CupMug,
                           SPAWN_RELATIVE, DestructablePoint(this, "CirclePoint"), Vec3f{0, 0, 0});
    PropsTrace("cup %d: smashed (%s)", id, CupKind != 0 ? "beaker" : "mug");
    return 2;
}

int DestructableCup::Smashed() {
    return 2;
}

void DestructableCup::Despatch(int state, bool isTrigger) {
    using C = DestructableCup;
    static int (C::*const kStates[])() = {&C::FlagScriptScheduleManager, &C::RunScript, &C::FlagScriptExecutionManager,
                                          &C::Init, &C::MainLoop, &C::Smashed};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- DestructableFireExtinguisher -------------------------------------------------------

namespace {
const ENTITYanimatedsentient::animactionmap kExtinguisherActions[] = {{"fall", nullptr, 0, "fall", nullptr}};
}

void DestructableFireExtinguisher::FromSpawn(int parentId, SpawnData* b) {
    ENTITYanimatedsentient::FromSpawn(parentId, b);
}

void DestructableFireExtinguisher::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
}

void DestructableFireExtinguisher::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    InitialiseActionMap(kExtinguisherActions, 0);
    HitFlag = 0;
}

void DestructableFireExtinguisher::EntityCollisionHandler(ENTITYcollisionable* o, COLLISION_REC& rec, bool f) {
    ENTITYanimatedsentient::EntityCollisionHandler(o, rec, f);
    if (rec.otherContactNumber == kDestructableContactKind) HitFlag = 1;
}

int DestructableFireExtinguisher::Init() {
    SetGravity(false);
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetCollisionPassive(6);
    return 1;
}

// Starts the fall at once and delays the spray, holding the state open across frames with
// SleepInState. Returns 1 while unhit and 2 after spraying.
int DestructableFireExtinguisher::WaitForHit() {
    if (!DestructableStruck(*this) && !HitFlag) return 1;
    MainActionChange(0, 0, ACTION_NORMAL);
    PropsTrace("extinguisher %d: falls", id);
    float waited = 0.0f;
    // Stops before the step that would reach 1.0. With a frame step of 0.25 it sleeps three times
    // and leaves with waited at 0.75; a step of 1.0 or more skips the wait.
    while (waited + WorldFrameStep() < 1.0f) {
        waited += WorldFrameStep();
        const int forced = SleepInState();
        // A result of 0 or more is a state imposed from elsewhere. It must be returned at once,
        // and the spray is then left out.
        if (forced >= 0) return forced;
    }
    SpawnDestructableBurst(this, DestructableBurst::Extinguisher, SPAWN_RELATIVE,
                           DestructablePoint(this, "emitter-of-death"), Vec3f{0, 0, 0});
    PropsTrace("extinguisher %d: sprays", id);
    return 2;
}

int DestructableFireExtinguisher::Fallen() {
    return 2;
}

void DestructableFireExtinguisher::Despatch(int state, bool isTrigger) {
    using C = DestructableFireExtinguisher;
    static int (C::*const kStates[])() = {&C::FlagScriptScheduleManager, &C::RunScript, &C::FlagScriptExecutionManager,
                                          &C::Init, &C::WaitForHit, &C::Fallen};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- DestructableVendingMachine -----------------------------------------------------------

void DestructableVendingMachine::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
    if (!b) return;
    DestroyedLink = b->ReadSpawnBlockEFFECT();
}

void DestructableVendingMachine::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    DestroyedLink = DestructableReadLink(record);
}

// A matching contact takes all the health in one go, whatever was left. The break itself waits
// until Pristine next runs.
void DestructableVendingMachine::EntityCollisionHandler(ENTITYcollisionable* o, COLLISION_REC& rec, bool f) {
    ENTITYsentient::EntityCollisionHandler(o, rec, f);
    if (rec.otherContactNumber == kDestructableContactKind) SetHealth(0.0f);
}

int DestructableVendingMachine::Init() {
    SetGravity(false);
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetCollision(16);
    // Health has to be above 0 before Pristine first runs, or the machine would break straight
    // away.
    SetHealth(300.0f);
    Hum = Sound_Load("Sfx\\Strat-specific\\DestructableVendingMachine\\soda-machinehum.wav");
    Crackle = Sound_Load("Sfx\\Strat-specific\\DestructableVendingMachine\\vendingmachine-crackle.wav");
    ExplodeSound = Sound_Load("Sfx\\Strat-specific\\DestructableVendingMachine\\vendingmachine-explode.wav");
    Sound_SetRange(200.0f, 2000.0f);
    if (Hum) Sound_PlayWithVolume(Hum, 0.25f, nullptr, 0);
    return 1;
}

// Watches health alone, so anything that brings it to 0 or below sets off the break. Returns 1
// until then and 2 once the break is done.
int DestructableVendingMachine::Pristine() {
    if (health > 0.0f) return 1;
    FireDestructableLink(this, DestroyedLink);
    // Ends the hum started in Init. It has to come before the explosion sound, which it would
    // otherwise cut off, and the wider range is likewise set before that sound starts.
    Sound_StopAll();
    Sound_SetRange(500.0f, 50000.0f);
    if (ExplodeSound) Sound_Play(ExplodeSound, nullptr);
    DestructableShow(*this, std::min(1, DestructableSubModels(*this) - 1));
    SetCollision(16);
    // The model points are local, and both the blast and the bursts are spawned in world space, so
    // each is transformed here.
    const Vec3f a = matrix.TransformPoint(DestructablePoint(this, "Dummy02"));
    const Vec3f b = matrix.TransformPoint(DestructablePoint(this, "Dummy01"));
    // A harmless blast: no world event, no broken fittings.
    const int cls = theWorld ? theWorld->ClassIDFromName("Explosion") : -1;
    // The 48 bytes hold two vectors of 12 bytes each and six values of 4 bytes. The values are
    // written in the order the explosion reads them, so neither the order nor the types can change
    // on one side alone.
    if (SetUpSpawnBlock(cls, SPAWN_WORLD, 48)) {
        SpawnData* s = EntitySpawnBlock;
        // The blast takes x and y from one point and z from the other, while each point gets a
        // burst of its own below.
        s->SetSpawnBlockVECTOR(Vec3f{b.x, b.y, a.z});
        s->SetSpawnBlockVECTOR(Vec3f{0, 0, 0});
        s->SetSpawnBlockINT(0);
        s->SetSpawnBlockFLOAT(0.3f);
        s->SetSpawnBlockINT(1);
        s->SetSpawnBlockFLOAT(500.0f);
        s->SetSpawnBlockINT(-1);
        s->SetSpawnBlockBOOL(0);
        SpawnEntity(cls, SPAWN_WORLD);
        DeleteSpawnBlock();
    }
    SpawnDestructableBurst(this, DestructableBurst::VendingMachine, SPAWN_WORLD, b, Vec3f{0, 0, 0});
    SpawnDestructableBurst(this, DestructableBurst::VendingMachine, SPAWN_WORLD, a, Vec3f{0, 0, 0});
    PropsTrace("vending machine %d: destroyed (health %.0f)", id, health);
    return 2;
}

int DestructableVendingMachine::Damaged() {
    return 2;
}

void DestructableVendingMachine::Despatch(int state, bool isTrigger) {
    using C = DestructableVendingMachine;
    static int (C::*const kStates[])() = {&C::FlagScriptScheduleManager, &C::RunScript, &C::FlagScriptExecutionManager,
                                          &C::Init, &C::Pristine, &C::Damaged};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- DestructableWaterCooler ----------------------------------------------------------------

void DestructableWaterCooler::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
}

void DestructableWaterCooler::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
}

void DestructableWaterCooler::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    HitFlag = 0;
}

void DestructableWaterCooler::EntityCollisionHandler(ENTITYcollisionable* o, COLLISION_REC& rec, bool f) {
    ENTITYsentient::EntityCollisionHandler(o, rec, f);
    if (rec.otherContactNumber == kDestructableContactKind) HitFlag = 1;
}

int DestructableWaterCooler::Init() {
    SetGravity(false);
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetCollision(16);
    Sound_SetRange(500.0f, 50000.0f);
    ExplodeSound = Sound_Load("Sfx\\Strat-specific\\DestructableWaterCooler\\watercooler-explode.wav");
    return 1;
}

// Breaks on a hit seen in the collision status or kept in HitFlag, then goes to state 2 for good,
// so the jets and pool are spawned once.
int DestructableWaterCooler::Pristine() {
    if (!DestructableStruck(*this) && !HitFlag) return 1;
    if (ExplodeSound) Sound_Play(ExplodeSound, nullptr);
    DestructableShow(*this, std::min(1, DestructableSubModels(*this) - 1));
    SetCollision(16);
    // Four jets from the same height, a quarter turn apart. They are relative to the cooler, so
    // the pattern turns with it.
    for (float turn : {45.0f, 135.0f, 225.0f, 315.0f})
        SpawnDestructableBurst(this, DestructableBurst::WaterJet, SPAWN_RELATIVE, Vec3f{0, 130, 0},
                               Vec3f{0, turn, 0});
    SpawnDestructableBurst(this, DestructableBurst::WaterPool, SPAWN_RELATIVE, Vec3f{0, 105, 0}, Vec3f{0, 0, 0});
    PropsTrace("cooler %d: destroyed", id);
    return 2;
}

int DestructableWaterCooler::DestroyedState() {
    return 2;
}

void DestructableWaterCooler::Despatch(int state, bool isTrigger) {
    using C = DestructableWaterCooler;
    static int (C::*const kStates[])() = {&C::FlagScriptScheduleManager, &C::RunScript, &C::FlagScriptExecutionManager,
                                          &C::Init, &C::Pristine, &C::DestroyedState};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- GenericDestructable ------------------------------------------------------------------

namespace {
// The row order is fixed by the numbers used below: 0 is idle, 1 the jiggle, 2 to 9 the destroying
// clips and 10 the destroyed pose. A row added in between would shift them.
const ENTITYanimatedsentient::animactionmap kGenericActions[] = {
    {"generic_destructable-idle", nullptr, -1, "generic_destructable-idle", nullptr},
    {"generic_destructable-jiggle-00", nullptr, 0, "generic_destructable-jiggle-00", nullptr},
    {"generic_destructable-destroying-00", nullptr, 0, "generic_destructable-destroying-00", nullptr},
    {"generic_destructable-destroying-01", nullptr, 0, "generic_destructable-destroying-01", nullptr},
    {"generic_destructable-destroying-02", nullptr, 0, "generic_destructable-destroying-02", nullptr},
    {"generic_destructable-destroying-03", nullptr, 0, "generic_destructable-destroying-03", nullptr},
    {"generic_destructable-destroying-04", nullptr, 0, "generic_destructable-destroying-04", nullptr},
    {"generic_destructable-destroying-05", nullptr, 0, "generic_destructable-destroying-05", nullptr},
    {"generic_destructable-destroying-06", nullptr, 0, "generic_destructable-destroying-06", nullptr},
    {"generic_destructable-destroying-07", nullptr, 0, "generic_destructable-destroying-07", nullptr},
    {"generic_destructable-destroyed", nullptr, 0, "generic_destructable-destroyed", nullptr}};
} // namespace

// Turns the share of health left into a damage look, keeping the last sub-model for Destroying.
// With n = 5 and m = 100, health 75 gives 4 - 3 - 1 = 0, 50 gives 1 and 10 gives 3. Fewer than two
// sub-models leave only look 0.
int GenericDestructable::DamageSubModel(float h, float m, int n) {
    if (n < 2) return 0;
    // A maximum of 0 or a ratio that is not finite counts as no health left, which leads to the
    // worst damage look and avoids converting a bad float to int.
    const float share = m > 0.0f && std::isfinite(h / m) ? h / m : 0.0f;
    const float scaled = std::trunc(share * static_cast<float>(n - 1));
    const float k = static_cast<float>(n - 1) - scaled - 1.0f;
    // Full health (or more) gives -1; only 0 … n - 2 are damage looks.
    if (!(k > 0.0f)) return 0;
    // Health below 0 makes k larger than the range, so it is held at n - 2: for n = 5 and h = -50
    // of 100, k is 5 and the result 3.
    return k >= static_cast<float>(n - 2) ? n - 2 : static_cast<int>(k);
}

void GenericDestructable::FromSpawn(int parentId, SpawnData* b) {
    ENTITYanimatedsentient::FromSpawn(parentId, b);
    if (!b) return;
    MaxHealth = b->ReadSpawnBlockFLOAT();
    DestroyedLink = b->ReadSpawnBlockEFFECT();
}

void GenericDestructable::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // An unreadable maximum becomes 0. Init copies it to health, so the first contact would then
    // destroy the prop.
    MaxHealth = DestructableReadFloat(record);
    DestroyedLink = DestructableReadLink(record);
}

void GenericDestructable::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    InitialiseActionMap(kGenericActions, 0);
    HitFlag = 0;
}

// Every contact sets HitFlag so that Idle reacts, even when no health is lost. The matching
// contact number also empties health, which turns that reaction into destruction.
void GenericDestructable::EntityCollisionHandler(ENTITYcollisionable* o, COLLISION_REC& rec, bool f) {
    ENTITYanimatedsentient::EntityCollisionHandler(o, rec, f);
    HitFlag = 1;
    if (rec.otherContactNumber == kDestructableContactKind) SetHealth(0.0f);
}

// Plays an action to its end inside the current state, sleeping between tries until it is accepted
// and then until it completes. Returns -1 when it has played out, or a forced state of 0 or more,
// which the caller must return in turn.
int GenericDestructable::PlayOut(int action) {
    while (!MainActionChange(action, 0, ACTION_NORMAL)) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
    while (!MainActionComplete(0)) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
    return -1;
}

int GenericDestructable::Init() {
    SetGravity(false);
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetCollisionPassive(22);
    MakeMeCollidable();
    // MaxHealth must already be loaded; Idle later measures damage against the same value.
    SetHealth(MaxHealth);
    MainActionChange(0, 0, ACTION_NORMAL);
    return 1;
}

// Handles one hit per pass: destroy if health is gone, otherwise jiggle and update the damage
// look. Without a model the hit stays pending, and only the activate message can lead to
// Destroying.
int GenericDestructable::Idle() {
    if (HitFlag && model) {
        // Cleared before the jiggle, which spans several frames, so a new contact during it sets
        // the flag again and is handled on the next pass.
        HitFlag = 0;
        if (health <= 0.0f) return 2;
        if (HasAnimation(1)) {
            PropsTrace("picture %d: jiggle (health %.0f)", id, health);
            const int forced = PlayOut(1);
            if (forced >= 0) return forced;
            // The jiggle has finished, so the idle clip is requested until accepted; otherwise the
            // prop would stay on the jiggle's action.
            while (!MainActionChange(0, 0, ACTION_NORMAL)) {
                const int f = SleepInState();
                if (f >= 0) return f;
            }
        }
        const int n = DestructableSubModels(*this);
        if (n >= 2) {
            // Health is read after the jiggle, so damage taken while it played is included in the
            // look.
            const int k = DamageSubModel(health, MaxHealth, n);
            DestructableShow(*this, k);
            SetCollisionPassive(22);
            PropsTrace("picture %d: damage look %d (health %.0f)", id, k, health);
        }
    }
    // The message destroys the prop whatever its health, with no hit needed.
    if (LookForMessage(MSG_ACTIVATE)) return 2;
    return 1;
}

// Shows the destroyed look and fires the link before any clip plays, so linked effects start with
// the break and not after it. Then it plays one destroying clip at random, if the model has any.
int GenericDestructable::Destroying() {
    DestructableShow(*this, DestructableSubModels(*this) - 1);
    SetCollisionPassive(22);
    FireDestructableLink(this, DestroyedLink);
    // Counts the destroying clips the model has in an unbroken run from action 2, up to eight. A
    // gap ends the count: with clips 00, 01 and 03, k is 2 and 03 is never chosen.
    int k = 0;
    while (k < 8 && HasAnimation(2 + k)) ++k;
    if (k == 0) {
        // -1 records that no clip was played; the destroyed pose is skipped as well.
        DestroyAnimation = -1;
        PropsTrace("picture %d: destroyed (no destroying clip)", id);
        return 3;
    }
    const int r = DestructableRandInt(k);
    // Actions 0 and 1 are idle and jiggle, so r = 3 plays action 5, the clip ending in 03.
    DestroyAnimation = 2 + r;
    PropsTrace("picture %d: destroying (clip %d of %d)", id, r, k);
    const int forced = PlayOut(2 + r);
    if (forced >= 0) return forced;
    MainActionChange(10, 0, ACTION_NORMAL);
    PropsTrace("picture %d: destroyed", id);
    return 3;
}

// Final state: later hits still set HitFlag, but nothing here reads it.
int GenericDestructable::DestroyedState() {
    return 3;
}

// Init is state 0, then Idle 1, Destroying 2 and DestroyedState 3, matching the numbers those
// methods return.
void GenericDestructable::Despatch(int state, bool isTrigger) {
    using C = GenericDestructable;
    static int (C::*const kStates[])() = {&C::FlagScriptScheduleManager, &C::RunScript, &C::FlagScriptExecutionManager,
                                          &C::Init, &C::Idle, &C::Destroying, &C::DestroyedState};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
