/*
 * Implements the props of the multiplayer modes: a grenade box, a health station, a briefcase, a
 * hill and a flag. Each reads its settings from a spawn block or a map record, then joins a named
 * world group and hides itself in InitialiseEntityMembers, so it stays unseen until its invisible
 * bit is cleared. Four of them share one small state table through PropDespatch and do their work
 * elsewhere: the box in Run, the flag when it is operated. The health station has a table of its
 * own, with a waiting and a healing state. Radii are squared once after loading, to be compared
 * with squared distances.
 */
#include "GameEntities/HEADERS/MultiplayerProps.h"

#include "Components/EntityLibs/Operatable.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "Vorn/VornInternal.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "hud/UniCode.h"
#include "world/PersistData.h"
#include "world/Util.h"
#include "world/World.h"

constinit EntityFactoryOf<DM_GrenadePickup> DM_GrenadePickupFactoryBase{"DM_GrenadePickup", "ENTITYsentient", 0xe5ce,
                                                                        1};
constinit EntityFactoryOf<DM_HealthPoint> DM_HealthPointFactoryBase{"DM_HealthPoint", "ENTITYVEXAOperatable", 0x38f64,
                                                                    0};
constinit EntityFactoryOf<HTB_Baby> HTB_BabyFactoryBase{"HTB_Baby", "ENTITYsentient", 0x92e, 1};
constinit EntityFactoryOf<KOTH_Hill> KOTH_HillFactoryBase{"KOTH_Hill", "ENTITYsentient", 0x7424, 1};
constinit EntityFactoryOf<STF_Flag> STF_FlagFactoryBase{"STF_Flag", "ENTITYVEXAOperatable", 0x2c9c3d, 1};

// The flag names' text ids, one per flag of the maps; their texts are in
// the text tables.
const unsigned int STF_Flag::FlagNames[kNumFlagNames] = {
    0x5A3E0C01u, 0x5A3E0C02u, 0x5A3E0C03u, 0x5A3E0C04u, 0x5A3E0C05u, 0x5A3E0C06u, 0x5A3E0C07u, 0x5A3E0C08u, 0x5A3E0C09u,
    0x5A3E0C0Au, 0x5A3E0C0Bu, 0x5A3E0C0Cu, 0x5A3E0C0Du, 0x5A3E0C0Eu, 0x5A3E0C0Fu, 0x5A3E0C10u, 0x5A3E0C11u, 0x5A3E0C12u,
    0x5A3E0C13u, 0x5A3E0C14u, 0x5A3E0C15u, 0x5A3E0C16u, 0x5A3E0C17u, 0x5A3E0C18u, 0x5A3E0C19u, 0x5A3E0C1Au, 0x5A3E0C1Bu,
    0x5A3E0C1Cu, 0x5A3E0C1Du, 0x5A3E0C1Eu, 0x5A3E0C1Fu, 0x5A3E0C20u, 0x5A3E0C21u, 0x5A3E0C22u, 0x5A3E0C23u, 0x5A3E0C24u,
    0x5A3E0C25u, 0x5A3E0C26u, 0x5A3E0C27u, 0x5A3E0C28u, 0x5A3E0C29u, 0x5A3E0C2Au, 0x5A3E0C2Bu, 0x5A3E0C2Cu};

namespace {
// Reads a record's header word (the props' records open with it).
void PropHeader(PersistData* record) {
    unsigned int header = 0;
    record->ReadHeader(&header);
}

// A failed read gives 0, whatever the reader left in the variable.
float PropFloat(PersistData* record) {
    float v = 0.0f;
    if (!record->ReadFloatData(&v)) v = 0.0f;
    return v;
}

int PropInt(PersistData* record) {
    int v = 0;
    if (!record->ReadIntData(&v)) v = 0;
    return v;
}

// Sets the invisible bit and nothing else; the grenade box clears the same bit in Run to show
// itself again.
void PropShowHidden(Entity* e) {
    e->flagsA |= ENTITY_INVISIBLE;
}

// Makes an inactive white light 200 units above the point, or returns null without an engine, a
// light manager or a light. The caller owns the result and deletes it in its RemoveMeFromWorld.
// Starting white matters to the flag: its SetColour compares the light with red or blue, and white
// matches neither, so a team's flag gets its model on the first call.
Vorn::ILight* PropLight(const MathLib::Vec3f& at) {
    Vorn::ILightManager* lights = Vorn::theVornEngine ? Vorn::theVornEngine->GetLightManager() : nullptr;
    Vorn::ILight* light = lights ? lights->CreateOmni(at + MathLib::Vec3f{0.0f, 200.0f, 0.0f}, 0.0f) : nullptr;
    if (!light) return nullptr;
    light->SetActive(false);
    light->CastShadows(false);
    light->SetColour(Vorn::Colour(1.0f, 1.0f, 1.0f, 1.0f));
    light->SetMultiplier(1.0f);
    light->SetAttenuation(500.0f);
    light->SetSpecular(false);
    return light;
}

// Compares the low 24 bits of the packed colours, so a difference in the top byte alone does not
// count.
bool SameRgb(const Vorn::Colour& a, const Vorn::Colour& b) {
    return (a.value & 0x00FFFFFFu) == (b.value & 0x00FFFFFFu);
}

// The state table of the props that load, then run their main loop: the
// script managers, then the prop's Init and MainLoop (handed over by the
// prop, whose own they are).
template <class Prop>
void PropDespatch(Prop* prop, int state, bool isTrigger, int (Prop::*init)(), int (Prop::*mainLoop)()) {
    // Built on each call, since the last two entries are arguments. The first entry is state -3,
    // which makes init state 0 and mainLoop state 1; that is why both return 1.
    int (Prop::*const states[])() = {&Prop::FlagScriptScheduleManager, &Prop::RunScript,
                                      &Prop::FlagScriptExecutionManager, init, mainLoop};
    prop->DespatchStates(prop, state, isTrigger, states, -3);
}

// Left squared to spare the root; compare it only with a squared radius.
float PropDistanceSquared(const Entity* a, const Entity* b) {
    const MathLib::Vec3f d = a->matrix.row[3].Xyz() - b->matrix.row[3].Xyz();
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Appends 8-bit text to a UTF-16 line, keeping room for the terminator;
// the new end.
char16_t* PropAppend(char16_t* at, char16_t* end, const char* text) {
    // The cast through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
    // 0x00E9 and not 0xFFE9. The loop stops one short of end, which leaves a place for the
    // terminator.
    for (; text && *text && at < end - 1; ++text) *at++ = static_cast<char16_t>(static_cast<unsigned char>(*text));
    *at = 0;
    return at;
}

// Works like the 8-bit form: null text adds nothing but still terminates the line, and text that
// does not fit is cut off.
char16_t* PropAppend(char16_t* at, char16_t* end, const char16_t* text) {
    for (; text && *text && at < end - 1; ++text) *at++ = *text;
    *at = 0;
    return at;
}

// Without the text tables the line stays as it was, because the null text adds nothing.
char16_t* PropAppendText(char16_t* at, char16_t* end, unsigned int textId) {
    return PropAppend(at, end, pUniCode ? pUniCode->PrintedString(textId) : nullptr);
}
} // namespace

// ---- the grenade box ------------------------------------------------------------------

void DM_GrenadePickup::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    // The reads must keep this order, since the block holds plain values one after another.
    // FromMap reads the same three fields in the same order.
    PickupRadius = block->ReadSpawnBlockFLOAT();
    GrenadeType = block->ReadSpawnBlockINT();
    RespawnTime = block->ReadSpawnBlockFLOAT();
}

void DM_GrenadePickup::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    PropHeader(record);
    PickupRadius = PropFloat(record);
    GrenadeType = PropInt(record);
    RespawnTime = PropFloat(record);
}

void DM_GrenadePickup::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    SetGravity(false);
    ENTITYLoadModel(kModel, nullptr);
    if (theWorld) theWorld->WORLDAddToWorldGroup(id, "DM_GRENADES");
    // Run does nothing beyond its base call while this is false, so the box can neither be taken
    // nor count down.
    PickupsEnabled = false;
    PropShowHidden(this);
    // Squared in place, so a radius of 150 becomes 22500. This must happen exactly once after
    // FromSpawn or FromMap has set the radius; a second pass would square it again.
    PickupRadius *= PickupRadius;
}

int DM_GrenadePickup::Init() {
    Sound_SetRange(200.0f, 2000.0f);
    CollectedSound = Sound_Load("Sfx\\Level-specific\\DMatch-Specific\\grenade\\collected.wav");
    return 1;
}

// Nothing to do here: the pickup is handled in Run, and returning 1 keeps the box in this state.
int DM_GrenadePickup::MainLoop() {
    return 1;
}

// Has two phases. While the countdown is above zero the box is out of play and only time passes;
// otherwise it looks for a player close enough to take it.
void DM_GrenadePickup::Run() {
    ENTITYsentient::Run();
    if (!PickupsEnabled) return;
    if (RespawnCountdown > 0.0f) {
        RespawnCountdown -= WorldFrameStep();
        if (RespawnCountdown <= 0.0f) {
            flagsA &= ~ENTITY_INVISIBLE;
            MissionTrace("grenades %d: back", id);
        }
        // Also leaves on the frame in which the box comes back, so it can be taken from the next
        // run on.
        return;
    }
    Util::WorldGroupEntitySearch search;
    for (Entity* e = search.NewSearch("PLAYER"); e; e = search.Next()) {
        auto* player = dynamic_cast<ENTITYVEXAPlayer*>(e);
        // Group members that are not players are passed over. The edge is exclusive: a player
        // exactly at the radius is still outside.
        if (!player || PropDistanceSquared(player, this) >= PickupRadius) continue;
        PlayerGrenades& grenades = player->Inventory.GetGrenades();
        // A player who carries grenades of another type cannot take the box. One with none left,
        // or with the same type, can.
        if (grenades.GetCount() != 0 && grenades.GetType() != GrenadeType) continue;
        flagsA |= ENTITY_INVISIBLE;
        RespawnCountdown = RespawnTime;
        // The count is replaced, not added to: with a pickup count of 3, a player holding 2 of the
        // same type ends with 3.
        grenades.SetCount(g_ConfigFile.PickupGrenadeCount);
        grenades.SetType(GrenadeType);
        if (CollectedSound) Sound_Play(CollectedSound, nullptr);
        MissionTrace("grenades %d: taken by %d (%d of type %d)", id, player->id, grenades.GetCount(), GrenadeType);
        // One box serves one player at a time, so the search ends with the first who qualifies.
        break;
    }
}

void DM_GrenadePickup::Despatch(int state, bool isTrigger) {
    PropDespatch(this, state, isTrigger, &DM_GrenadePickup::Init, &DM_GrenadePickup::MainLoop);
}

// ---- the health station ---------------------------------------------------------------

void DM_HealthPoint::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAOperatable::FromSpawn(parentId, block);
}

void DM_HealthPoint::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAOperatable::FromMap(record, mapIndex);
}

void DM_HealthPoint::InitialiseEntityMembers() {
    ENTITYVEXAOperatable::InitialiseEntityMembers();
    if (theWorld) theWorld->WORLDAddToWorldGroup(id, "DM_HEALTH");
    PropShowHidden(this);
    SetAutoRemoveFromOpItemsAfterOperate(false);
    // Cleared after the base class has set up its members, so the station starts out not operable
    // as well as hidden.
    flagsA &= ~ENTITY_OPERABLE;
    FirstUse = true;
    FullReported = false;
    HealAccumulator = 0.0f;
}

void DM_HealthPoint::SemaphoreSelectionData(int requesterId) {
    if (!theWorld) return;
    packet* supplement = nullptr;
    // The 5 matches the five values added below; change both together. If the packet cannot be
    // opened, no reply goes out.
    if (!OpenMessageData(&supplement, 5)) return;
    for (int v : {1, 1, 1, 1, 0}) AddMessagePacketBlockINT(v);
    theWorld->WORLDSendMessage(id, MSG_SELECT_REPLY_OPERATABLE, requesterId, matrix.row[3].Xyz(), id, supplement);
    CloseMessageData(supplement);
}

void DM_HealthPoint::EnquireMethod(int requesterId) {
    if (theWorld) {
        packet* supplement = nullptr;
        if (OpenMessageData(&supplement, 5)) {
            AddMessagePacketBlockINT(1);
            AddMessagePacketBlockINT(1);
            AddMessagePacketBlockINT(1);
            // The flag sends its OperateTime in this place; the station sends zero.
            AddMessagePacketBlockFLOAT(0.0f);
            AddMessagePacketBlockINT(0);
            theWorld->WORLDSendMessage(id, 0x800040, requesterId, matrix.row[3].Xyz(), 1, supplement);
            CloseMessageData(supplement);
        }
    }
    // Kept even when no reply could be sent. BeingOperated looks up this id to find whom to heal.
    Operator = requesterId;
}

// Turns two messages into latches for the states: ActivateSeen takes WaitingToBeOperated on to
// healing, and HoldSeen ends BeingOperated. Each latch stays set until the state that uses it
// clears it.
void DM_HealthPoint::ProcessMyMessages() {
    if (LookForMessage(MSG_ACTIVATE)) {
        ActivateSeen = true;
        Activator = -1;
        // Reset before the reads, so that the values of an earlier message do not linger.
        ActivatorVector = {999999.0f, 999999.0f, 999999.0f};
        ReadMessageVector(ActivatorVector);
        ReadMessageID(Activator);
    }
    if (LookForMessage(kOperateHold)) {
        HoldSeen = true;
        Holder = -1;
        HolderVector = {999999.0f, 999999.0f, 999999.0f};
        ReadMessageVector(HolderVector);
        ReadMessageID(Holder);
    }
    ENTITYVEXAOperatable::ProcessMyMessages();
}

int DM_HealthPoint::Init() {
    // A station that already has its model from the map keeps it.
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kModel, nullptr);
    SetCollisionPassive(6);
    SetGravity(false);
    Sound_SetRange(200.0f, 2000.0f);
    IdleSound = Sound_Load("Sfx\\Level-specific\\DMatch-Specific\\HealthPoint\\Idle.wav");
    GiveSound = Sound_Load("Sfx\\Level-specific\\DMatch-Specific\\HealthPoint\\GiveHealth.wav");
    FullSound = Sound_Load("Sfx\\Level-specific\\DMatch-Specific\\HealthPoint\\HealthFull.wav");
    FullErrorSound = Sound_Load("Sfx\\Level-specific\\DMatch-Specific\\HealthPoint\\HealthFullError.wav");
    return 1;
}

// State 1. It returns 1 until an activate message has been latched, then 2 to start healing.
int DM_HealthPoint::WaitingToBeOperated() {
    if (!ActivateSeen) {
        // The idle hum is a looped wave: asked every frame, it starts once
        // and loops on (a one-shot wave is not started over itself). A
        // station its mode leaves hidden is silent.
        if (IdleSound) {
            const bool playing = Sound_IsPlaying(IdleSound);
            if (flagsA & ENTITY_INVISIBLE) {
                if (playing) Sound_Stop(IdleSound);
            } else if (!playing) {
                Sound_Play(IdleSound, nullptr);
            }
        }
        return 1;
    }
    if (IdleSound) Sound_Stop(IdleSound);
    ActivateSeen = false;
    // Lets BeingOperated tell an operator who arrives with full health from one who is healed up
    // to it.
    FirstUse = true;
    MissionTrace("health %d: operated by %d", id, Operator);
    return 2;
}

// State 2, which heals a little on each run. Only the HoldSeen latch leads back to waiting; a
// missing operator or full health just keeps the station in this state.
int DM_HealthPoint::BeingOperated() {
    if (HoldSeen) {
        // Zero marks a fresh session, so the next heal plays the giving sound at once.
        HealAccumulator = 0.0f;
        HoldSeen = false;
        MissionTrace("health %d: let go", id);
        return 1;
    }
    auto* player = Operator != -1 && theWorld ? dynamic_cast<ENTITYcollisionable*>(theWorld->GetEntityFromWorld(Operator))
                                              : nullptr;
    // The operator may have left the world or may not be a collisionable entity; then nothing is
    // healed and the state goes on.
    if (!player) return 2;
    const float maximum = PlayerMaxHealth();
    if (player->MyHealth() >= maximum) {
        if (FirstUse) {
            FirstUse = false;
            if (FullErrorSound) Sound_Play(FullErrorSound, nullptr);
            MissionTrace("health %d: %d already full", id, Operator);
        } else if (!FullReported) {
            if (GiveSound) Sound_Stop(GiveSound);
            if (FullSound) Sound_Play(FullSound, nullptr);
            // Keeps the full sound from starting again on every run; the next heal clears it.
            FullReported = true;
            MissionTrace("health %d: %d full", id, Operator);
        }
        return 2;
    }
    // A tenth of the maximum per unit of frame time, so the speed does not depend on the frame
    // rate: a maximum of 100 and a step of 0.02 give 0.2.
    const float amount = maximum * WorldFrameStep() * 0.1f;
    player->IncrementHealth(amount, -1);
    // The last step can overshoot: 99.9 plus 0.2 would be 100.1 and is cut back to 100.
    if (player->MyHealth() > maximum) player->SetHealth(maximum);
    // The giving sound plays on the first heal of a session and again each time more than 50
    // points have been given since it last played. The amount is added after this test, so the
    // accumulator does not stay at zero and replay the sound on each run.
    if (HealAccumulator > 50.0f || HealAccumulator == 0.0f) {
        if (GiveSound) Sound_Play(GiveSound, nullptr);
        HealAccumulator = 0.0f;
        MissionTrace("health %d: healing %d (%.0f)", id, Operator, static_cast<double>(player->MyHealth()));
    }
    FullReported = false;
    FirstUse = false;
    HealAccumulator += amount;
    return 2;
}

void DM_HealthPoint::Despatch(int state, bool isTrigger) {
    // Numbered from -3, so Init is state 0, WaitingToBeOperated 1 and BeingOperated 2, the numbers
    // these methods return.
    static int (DM_HealthPoint::*const kStates[])() = {
        &DM_HealthPoint::FlagScriptScheduleManager, &DM_HealthPoint::RunScript,
        &DM_HealthPoint::FlagScriptExecutionManager, &DM_HealthPoint::Init, &DM_HealthPoint::WaitingToBeOperated,
        &DM_HealthPoint::BeingOperated};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- the briefcase --------------------------------------------------------------------

void HTB_Baby::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (block) PickupRadius = block->ReadSpawnBlockFLOAT();
}

void HTB_Baby::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    PropHeader(record);
    PickupRadius = PropFloat(record);
}

void HTB_Baby::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    SetGravity(false);
    ENTITYLoadModel(kModel, nullptr);
    if (theWorld) theWorld->WORLDAddToWorldGroup(id, "HTB_BABY");
    Carried = false;
    PropShowHidden(this);
    // Squared in place like the grenade box's radius, so this too must run once per load.
    PickupRadius *= PickupRadius;
}

// Silences the hum at once when the bag is taken. After a drop MainLoop starts it again, provided
// the bag is visible.
void HTB_Baby::TogglePickedUp(bool carried) {
    Carried = carried;
    if (carried && IdleSound) Sound_Stop(IdleSound);
    MissionTrace("briefcase %d: %s", id, carried ? "taken" : "dropped");
}

int HTB_Baby::Init() {
    Sound_SetRange(100.0f, 1500.0f);
    IdleSound = Sound_Load("Sfx\\Level-specific\\DMatch-Specific\\Bagman\\idle.wav");
    CollectedSound = Sound_Load("Sfx\\Level-specific\\DMatch-Specific\\Bagman\\collected.wav");
    DroppedSound = Sound_Load("Sfx\\Level-specific\\DMatch-Specific\\Bagman\\dropped.wav");
    return 1;
}

int HTB_Baby::MainLoop() {
    // Asked every frame while it lies; the hum is a looped wave, so it
    // starts once and loops on (a one-shot wave is not started over
    // itself). Carried, or hidden by a mode without the bag, it is silent.
    if (!IdleSound) return 1;
    const bool playing = Sound_IsPlaying(IdleSound);
    if (Carried || (flagsA & ENTITY_INVISIBLE)) {
        if (playing) Sound_Stop(IdleSound);
    } else if (!playing) {
        Sound_Play(IdleSound, nullptr);
    }
    return 1;
}

void HTB_Baby::Despatch(int state, bool isTrigger) {
    PropDespatch(this, state, isTrigger, &HTB_Baby::Init, &HTB_Baby::MainLoop);
}

// ---- the hill -------------------------------------------------------------------------

void KOTH_Hill::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    StartHill = block->ReadSpawnBlockBOOL();
    HillRadius = block->ReadSpawnBlockFLOAT();
}

void KOTH_Hill::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    PropHeader(record);
    // An unreadable value counts as not being the start hill.
    if (!record->ReadBoolData(&StartHill)) StartHill = 0;
    HillRadius = PropFloat(record);
}

void KOTH_Hill::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    SetGravity(false);
    ENTITYLoadModel(kModel, nullptr);
    if (theWorld) theWorld->WORLDAddToWorldGroup(id, "KOTH_HILL");
    PropShowHidden(this);
    HillRadius *= HillRadius;
    // The light has to exist before SetColour, which does nothing without one. The -1 stands for
    // no team and leaves the light off.
    HillLight = PropLight(matrix.row[3].Xyz());
    SetColour(-1);
}

// Team 0 lights the hill red and team 1 blue; any other number switches the light off.
void KOTH_Hill::SetColour(int team) {
    if (!HillLight) return;
    if (team == 0 || team == 1) {
        HillLight->SetColour(team == 0 ? Vorn::Colour(1.0f, 0.0f, 0.0f, 1.0f) : Vorn::Colour(0.0f, 0.0f, 1.0f, 1.0f));
        HillLight->SetActive(true);
    } else {
        HillLight->SetActive(false);
    }
}

// The hill owns its light, so it is deleted here. Clearing the pointer lets a repeated call delete
// null, which does nothing, and makes a later SetColour return early.
void KOTH_Hill::RemoveMeFromWorld(bool fromOwnThread) {
    delete HillLight;
    HillLight = nullptr;
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

int KOTH_Hill::Init() {
    Sound_SetRange(200.0f, 5000.0f);
    EnteredSound = Sound_Load("Sfx\\Level-specific\\DMatch-Specific\\Containment\\PlayerEntered.wav");
    MovingSound = Sound_Load("Sfx\\Level-specific\\DMatch-Specific\\Containment\\Moving.wav");
    return 1;
}

// Returning 1 keeps the hill in this state; it does no work of its own here.
int KOTH_Hill::MainLoop() {
    return 1;
}

void KOTH_Hill::Despatch(int state, bool isTrigger) {
    PropDespatch(this, state, isTrigger, &KOTH_Hill::Init, &KOTH_Hill::MainLoop);
}

// ---- the flag -------------------------------------------------------------------------

void STF_Flag::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAOperatable::FromSpawn(parentId, block);
    if (!block) return;
    OperateTime = block->ReadSpawnBlockFLOAT();
    OwnerTeam = block->ReadSpawnBlockINT();
    FlagNameIndex = block->ReadSpawnBlockINT();
}

void STF_Flag::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAOperatable::FromMap(record, mapIndex);
    if (!record) return;
    PropHeader(record);
    OperateTime = PropFloat(record);
    OwnerTeam = PropInt(record);
    FlagNameIndex = PropInt(record);
}

void STF_Flag::InitialiseEntityMembers() {
    ENTITYVEXAOperatable::InitialiseEntityMembers();
    // Made before SetColour, which both lights it and reads its colour to decide whether the model
    // has to change.
    FlagLight = PropLight(matrix.row[3].Xyz());
    SetGravity(false);
    SetColour();
    if (theWorld) theWorld->WORLDAddToWorldGroup(id, "STF_FLAG");
    PropShowHidden(this);
    SetAutoRemoveFromOpItemsAfterOperate(false);
    flagsA &= ~ENTITY_OPERABLE;
}

// Shows the owner through the model and the light, and returns whether a model was loaded. The
// light's colour serves as the record of the team last shown: if it already matches the owner,
// nothing is done and the result is false. Without a light there is nothing to compare, so the
// model is loaded each time and the result is true.
bool STF_Flag::SetColour() {
    const char* model = "SCENEITEMS\\MULTIPLAYER\\FLAG-NEUTRAL.AMF";
    if (OwnerTeam == 0 || OwnerTeam == 1) {
        const Vorn::Colour want =
            OwnerTeam == 0 ? Vorn::Colour(1.0f, 0.0f, 0.0f, 1.0f) : Vorn::Colour(0.0f, 0.0f, 1.0f, 1.0f);
        if (FlagLight && SameRgb(FlagLight->GetColour(), want)) return false;
        if (FlagLight) {
            FlagLight->SetActive(true);
            FlagLight->SetColour(want);
        }
        model = OwnerTeam == 0 ? "SCENEITEMS\\MULTIPLAYER\\FLAG-RED.AMF" : "SCENEITEMS\\MULTIPLAYER\\FLAG-BLUE.AMF";
    } else if (FlagLight) {
        FlagLight->SetActive(false);
    }
    ENTITYLoadModel(model, nullptr);
    return true;
}

void STF_Flag::RemoveMeFromWorld(bool fromOwnThread) {
    // Owned by the flag and released just as the hill does with its light.
    delete FlagLight;
    FlagLight = nullptr;
    ENTITYVEXAOperatable::RemoveMeFromWorld(fromOwnThread);
}

void STF_Flag::SemaphoreSelectionData(int requesterId) {
    if (!theWorld) return;
    packet* supplement = nullptr;
    if (!OpenMessageData(&supplement, 5)) return;
    // The same five values as the health station's reply, in a packet opened for five.
    for (int v : {1, 1, 1, 1, 0}) AddMessagePacketBlockINT(v);
    theWorld->WORLDSendMessage(id, MSG_SELECT_REPLY_OPERATABLE, requesterId, matrix.row[3].Xyz(), id, supplement);
    CloseMessageData(supplement);
}

void STF_Flag::EnquireMethod(int requesterId) {
    if (!theWorld) return;
    packet* supplement = nullptr;
    if (!OpenMessageData(&supplement, 5)) return;
    AddMessagePacketBlockINT(1);
    AddMessagePacketBlockINT(1);
    AddMessagePacketBlockINT(1);
    // Must go in as a float in fourth place, the slot where the health station sends zero.
    AddMessagePacketBlockFLOAT(OperateTime);
    AddMessagePacketBlockINT(0);
    theWorld->WORLDSendMessage(id, 0x800040, requesterId, matrix.row[3].Xyz(), 1, supplement);
    CloseMessageData(supplement);
}

void STF_Flag::ProcessMyMessages() {
    ENTITYVEXAOperatable::ProcessMyMessages();
    // Loops until no request is left, so several players who ask in the same frame each get a
    // reply carrying OperateTime.
    while (LookForMessage(kOperateInfoRequest)) {
        int requester = -1;
        ReadMessageID(requester);
        if (theWorld)
            theWorld->WORLDSendMessage(id, kOperateInfoReply, requester, MathLib::Vec3f{1.0f, OperateTime, 0.0f}, -1,
                                       nullptr);
    }
}

// Messages are taken in here, since the flag's MainLoop does nothing with them.
void STF_Flag::Run() {
    ENTITYVEXAOperatable::Run();
    ProcessMyMessages();
}

// Puts together the capturing player's name, the secure message and the flag's name. The buffer
// must have room for kMessageChars characters; longer text is cut so that the terminator still
// fits. A slot out of range or without a profile gives an empty name, and the rest of the line
// follows.
void STF_Flag::WriteCaptureLine(char16_t* buffer, int operatorSlot) const {
    if (!buffer) return;
    char16_t* end = buffer + kMessageChars;
    char16_t* at = buffer;
    *at = 0;
    const Save_Data* profile =
        pGameInfo && operatorSlot >= 0 && operatorSlot < GameInfo::kPlayers ? pGameInfo->ActiveProfile[operatorSlot]
                                                                            : nullptr;
    at = PropAppend(at, end, profile ? profile->Name().c_str() : "");
    at = PropAppendText(at, end, FlagSecureMessage);
    // An index outside the table names no flag.
    if (FlagNameIndex >= 0 && FlagNameIndex < kNumFlagNames) at = PropAppendText(at, end, FlagNames[FlagNameIndex]);
    *at = 0;
}

// Handles a capture when the operator is one of the four players: it changes the owner, tells each
// player present, then updates the look and plays a sound. Any other operator leaves the owner
// alone, but the operate request is recorded either way.
void STF_Flag::OperateMethod(int operatorId) {
    Game* game = Game::Instance();
    int slot = -1;
    // Without a game the loop does not run and slot stays -1, so the code below can use game
    // unchecked once slot is valid.
    for (int s = 0; game && s < 4; ++s)
        if (game->GetPlayerID(s) == operatorId) {
            slot = s;
            break;
        }
    if (slot >= 0) {
        // Without game info the capture counts for team 0.
        OwnerTeam = pGameInfo ? pGameInfo->PlayerTeam[slot] : 0;
        for (int s = 0; s < 4; ++s) {
            if (game->GetPlayerID(s) == -1) continue;
            // Passed by address and filled in by the receiver, so the order and types of the
            // fields are part of the event's contract. The buffer starts as null, and a line is
            // written only if the receiver supplied one.
            struct {
                int slot;
                int text;
                char16_t* buffer;
            } line{s, -1, nullptr};
            game->NotifyGameEvent(GE_MESSAGE_TO_PLAYER, &line);
            // Passes the capturer's slot, not s, so that each player reads the same name.
            if (line.buffer) WriteCaptureLine(line.buffer, slot);
        }
        // Has to follow the change of OwnerTeam. A result of false means the flag already showed
        // this team, and the error sound is played instead.
        const bool changed = SetColour();
        KAV::ISndResource* sound = changed ? ChangeFlagSound : ChangeFlagErrorSound;
        if (sound) Sound_Play(sound, nullptr);
        MissionTrace("flag %d: captured by %d for team %d%s", id, operatorId, OwnerTeam, changed ? "" : " (held)");
    }
    OperateRequested = true;
    OperateOperator = operatorId;
    OperateVector = {0.0f, 0.0f, 0.0f};
}

int STF_Flag::Init() {
    Sound_SetRange(200.0f, 5000.0f);
    ChangeFlagSound = Sound_Load("Sfx\\Level-Specific\\DMatch-Specific\\SecureAndHold\\ChangeFlag.wav");
    ChangeFlagErrorSound = Sound_Load("Sfx\\Level-Specific\\DMatch-Specific\\SecureAndHold\\ChangeFlagError.wav");
    return 1;
}

int STF_Flag::MainLoop() {
    return 1;
}

void STF_Flag::Despatch(int state, bool isTrigger) {
    PropDespatch(this, state, isTrigger, &STF_Flag::Init, &STF_Flag::MainLoop);
}
