/*
 * Turns the campaign player into another character type for a while and then gives the leader
 * back. MainLoop drives it: it waits for an assembled player, EnterSwitch stores position, health
 * and loadout in the Saved fields and applies the new ones, CanExit is polled, and ExitSwitch
 * restores from those same fields. Each wait goes through Yield, which keeps a forced state number
 * in forced; helpers then return false so that the state function can return that number. The fade
 * manager holds the address of FadeDone while Fading is true, so the flag must be withdrawn before
 * this object goes.
 */
#include "GameEntities/HEADERS/MainPlayerSwitch.h"

#include <algorithm>

#include "Components/EntityLibs/SpawnData.h"
#include "core/DbgPrint.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "world/PersistData.h"
#include "world/World.h"
#include "world/WorldEntities.h"
#include "world/WorldMap.h"

// The number is larger than the greatest int and braces refuse a narrowing conversion, hence the
// cast.
constinit EntityFactoryOf<MainPlayerSwitch> MainPlayerSwitchFactoryBase{"MainPlayerSwitch", "ENTITYsentient",
                                                                        static_cast<int>(0x8b907984), 1};

namespace {

constexpr int kSwitchFallInSignal = 0x60080; // MSG_ORDER_FALLIN_SIGNAL
constexpr int kSwitchFallInQuiet = 0x30080;  // MSG_ORDER_FALLIN_QUIET
constexpr int kSwitchBothAgents = 3;
constexpr float kSwitchEndWait = 0.5f;

// Zero without a world; the closing wait in MainLoop reads that as time standing still and stops.
float SwitchFrameStep() {
    return theWorld ? theWorld->frameStep : 0.0f;
}

// Puts the player at a place: the rotation rows and the position (fourth
// component 1). Its physics turns with it and it starts from rest there, so
// neither the old facing nor the old speed carries over.
void SwitchPlacePlayer(ENTITYVEXAMainPlayer& p, const MathLib::Matrix& rows, const MathLib::Vec3f& at) {
    // Only the three rotation rows come from rows. Its fourth row is ignored, so SavedMatrix can
    // be passed with an empty translation.
    for (int r = 0; r < 3; ++r) p.matrix.row[r] = rows.row[r];
    p.matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
    p.SetPhysicRot(p.matrix);
    p.relativeVelocity = p.absoluteVelocity = p.displacement = MathLib::Vec3f{0.0f, 0.0f, 0.0f};
    // Both remembered positions move too, so a difference taken against them does not contain the
    // jump.
    p.previousPosition = at;
    p.LastPosition = at;
}

} // namespace

// Replaces list with up to n integers from the record's instance data. The list is cleared first,
// so every early return leaves it empty, and a count of zero or less asks the record for no block.
void ReadSwitchList(PersistData* record, int n, std::vector<int>& list, int mapIndex, const char* what) {
    list.clear();
    if (!record || n <= 0) return;
    int size = 0;
    const unsigned char* block = record->GetInstanceData(size);
    if (!block) {
        DbgPrint("WARNING: MainPlayerSwitch::FromMap: map record %d lacks its %s block; the list is empty.\n",
                 mapIndex, what);
        return;
    }
    // Only whole four-byte entries count, and a negative size counts as none. With n = 5 and 14
    // bytes, 14 / 4 gives 3 entries and the last two bytes are ignored.
    const int held = std::min(n, std::max(0, size) / 4);
    if (held < n)
        DbgPrint("WARNING: MainPlayerSwitch::FromMap: map record %d's %s block holds %d of %d entries.\n", mapIndex,
                 what, held, n);
    for (int i = 0; i < held; ++i) {
        const unsigned char* p = block + 4 * i;
        // Built lowest byte first, so neither alignment nor the host's byte order matters: 2C 01
        // 00 00 gives 300. The shifts are unsigned because a high top byte would not fit a signed
        // int.
        list.push_back(static_cast<int>(static_cast<unsigned int>(p[0]) | static_cast<unsigned int>(p[1]) << 8 |
                                        static_cast<unsigned int>(p[2]) << 16 | static_cast<unsigned int>(p[3]) << 24));
    }
}

// Covers destruction in the middle of a fade, when the manager would otherwise keep a pointer into
// freed memory. After RemoveMeFromWorld Fading is false and this does nothing.
MainPlayerSwitch::~MainPlayerSwitch() {
    if (Fading && theWorld)
        if (IFadeManager* fades = theWorld->GetFadeManager()) fades->WithdrawDoneFlag(&FadeDone);
}

// The reads follow the record's field order and must not be rearranged. The two lists come after
// all the single fields, linked entities first.
void MainPlayerSwitch::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    record->ReadIntData(&SwitchToType);
    record->ReadIntData(&LinkedEntityCount);
    record->ReadEffectData(&EnterEvent);
    record->ReadEffectData(&ExitEvent);
    record->ReadIntData(&ExitFlagCount);
    record->ReadBoolData(&FadeOnEnterOut);
    record->ReadBoolData(&FadeOnEnterIn);
    record->ReadBoolData(&FadeOnExitOut);
    record->ReadBoolData(&FadeOnExitIn);
    record->ReadFloatData(&FadeTime);
    // The counts may stay higher than what the lists really hold; the exit checks walk the lists,
    // not the counts.
    if (LinkedEntityCount < 0) LinkedEntityCount = 0;
    if (ExitFlagCount < 0) ExitFlagCount = 0;
    ReadSwitchList(record, LinkedEntityCount, LinkedEntities, mapIndex, "linked entity");
    ReadSwitchList(record, ExitFlagCount, ExitFlags, mapIndex, "exit flag");
}

// Takes the same fields in the same order as FromMap, but both lists end up empty. CanExit then
// passes at its first test, so such a switch ends as soon as the enter script has finished.
void MainPlayerSwitch::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block || !block->HasData()) return;
    SwitchToType = block->ReadSpawnBlockINT();
    block->ReadSpawnBlockINT(); // the count: spawn data carries no lists
    EnterEvent = block->ReadSpawnBlockEFFECT();
    ExitEvent = block->ReadSpawnBlockEFFECT();
    // The second count is read and dropped only to reach the fields behind it.
    block->ReadSpawnBlockINT();
    FadeOnEnterOut = static_cast<int>(block->ReadSpawnBlockBOOL());
    FadeOnEnterIn = static_cast<int>(block->ReadSpawnBlockBOOL());
    FadeOnExitOut = static_cast<int>(block->ReadSpawnBlockBOOL());
    FadeOnExitIn = static_cast<int>(block->ReadSpawnBlockBOOL());
    FadeTime = block->ReadSpawnBlockFLOAT();
    LinkedEntityCount = ExitFlagCount = 0;
    LinkedEntities.clear();
    ExitFlags.clear();
}

void MainPlayerSwitch::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
}

// The flag is withdrawn before the base class removes the entity, and Fading is cleared so that
// the destructor does not withdraw it again.
void MainPlayerSwitch::RemoveMeFromWorld(bool fromOwnThread) {
    if (Fading && theWorld)
        if (IFadeManager* fades = theWorld->GetFadeManager()) fades->WithdrawDoneFlag(&FadeDone);
    Fading = false;
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

// Looks the player up by id on each call. A pointer must not be kept across a Yield, since the
// entity can disappear meanwhile.
ENTITYVEXAMainPlayer* MainPlayerSwitch::GetPlayer() const {
    if (PlayerID == -1 || !theWorld) return nullptr;
    return dynamic_cast<ENTITYVEXAMainPlayer*>(theWorld->GetEntityFromWorld(PlayerID));
}

// Finds the player afresh and stores its id even when it is not yet assembled. The answer is true
// only once Assembled is set, which Mainplayer::Init does at its very end.
bool MainPlayerSwitch::IsPlayerValid() {
    PlayerID = -1;
    if (!theWorld) return false;
    // Only the squad leader's class can be switched.
    auto* player = dynamic_cast<ENTITYVEXAMainPlayer*>(theWorld->GetEntityFromWorld(theWorld->WORLDFind(-1, "PLAYER", 1)));
    if (!player) return false;
    PlayerID = player->id;
    return player->Assembled;
}

// Sleeps once. A result of zero or more is a state to change to: it is kept in forced and false
// tells the caller to unwind.
bool MainPlayerSwitch::Yield() {
    const int f = SleepInState();
    if (f >= 0) {
        forced = f;
        return false;
    }
    return true;
}

// True means carry on, also when no fade is wanted or there is no manager. False comes only from a
// forced state during the wait.
bool MainPlayerSwitch::OptionalFade(unsigned int doFade, IFadeManager::Direction direction) {
    if (!doFade) return true;
    IFadeManager* fades = theWorld ? theWorld->GetFadeManager() : nullptr;
    if (!fades) return true;
    // Must be cleared before Do receives its address, or a value left from the last fade would end
    // the wait at once.
    FadeDone = false;
    Fading = true;
    fades->Do(direction, FadeTime, -1, &FadeDone);
    while (!FadeDone) {
        if (!Yield()) {
            fades->WithdrawDoneFlag(&FadeDone);
            Fading = false;
            return false;
        }
    }
    Fading = false;
    return true;
}

// Saves first, then changes. False means either a forced state or a missing player; MainLoop tells
// them apart by forced.
bool MainPlayerSwitch::EnterSwitch() {
    // 1.
    if (!OptionalFade(FadeOnEnterOut, IFadeManager::FADE_OUT)) return false;
    // Fetched after the fade, because the player may have gone while it ran.
    ENTITYVEXAMainPlayer* p = GetPlayer();
    if (!p) return false;
    PlayerInventory& inventory = p->Inventory;
    // 2. What the leader had.
    SavedLookPoint = p->GetLookPoint();
    SavedMatrix = p->matrix;
    SavedMatrix.row[3] = MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f};
    SavedPosition = p->matrix.row[3].Xyz();
    SavedHealth = p->GetAgentHealthCurrent(p->GetPlayerType());
    SavedWeaponTypes[0] = inventory.GetWeapon(0).GetType();
    SavedWeaponTypes[1] = inventory.GetWeapon(1).GetType();
    SavedWeaponSlot = inventory.GetActiveWeaponSlot();
    SavedGrenadeCount = inventory.GetGrenades().GetCount();
    // The ammunition belongs to the active weapon, so ExitSwitch has to restore the slot before it
    // writes this back.
    SavedAmmo = inventory.GetActiveWeapon().GetAmmoLeft();
    // 3. The squad falls in.
    p->ProcessOrderCommand(kSwitchFallInSignal, kSwitchBothAgents, SavedLookPoint, -1, 1);
    // 4. The player takes the switch's place.
    SwitchPlacePlayer(*p, matrix, matrix.row[3].Xyz());
    // 5. Loadout.
    inventory.SetWeapons(32, 32);
    // Slot 0 is chosen before the reload because ReloadAll acts on whichever weapon is active.
    inventory.SetActiveWeaponSlot(0);
    inventory.SetActiveWeaponChanged(false);
    inventory.GetActiveWeapon().ReloadAll();
    inventory.GetGrenades().SetCount(inventory.GetGrenades().GetMax());
    // 6-8.
    p->SetPlayerType(static_cast<AGENT>(SwitchToType));
    p->SetWeaponModel();
    // Health is stored per character type, so the type is changed first. The amount is the
    // leader's maximum, whatever the new type.
    p->SetAgentHealthCurrent(p->GetPlayerType(), p->GetAgentHealthMax(AGENT_LEADER));
    p->ResetForCharacterSwitch();
    PlayerTrace("%d switch %d enter: type %d at (%.0f, %.0f, %.0f), weapons %d/%d, health %.0f", p->id, id,
                static_cast<int>(p->GetPlayerType()), static_cast<double>(matrix.row[3].x),
                static_cast<double>(matrix.row[3].y), static_cast<double>(matrix.row[3].z),
                inventory.GetWeapon(0).GetType(), inventory.GetWeapon(1).GetType(),
                static_cast<double>(p->GetAgentHealthCurrent(p->GetPlayerType())));
    // 9.
    if (EnterEvent.script >= 0) ScriptStart(EnterEvent.script, true);
    // 10.
    return OptionalFade(FadeOnEnterIn, IFadeManager::FADE_IN);
}

// Mirrors EnterSwitch and relies on the Saved fields it filled. Loadout, type and health go back
// before the closing fade.
bool MainPlayerSwitch::ExitSwitch() {
    // 1.
    if (!OptionalFade(FadeOnExitOut, IFadeManager::FADE_OUT)) return false;
    ENTITYVEXAMainPlayer* p = GetPlayer();
    if (!p) return false;
    PlayerInventory& inventory = p->Inventory;
    // 2.
    if (p->IsZooming()) p->SetForceZooming(0);
    // 3.
    SwitchPlacePlayer(*p, SavedMatrix, SavedPosition);
    // 4.
    inventory.SetWeapons(SavedWeaponTypes[0], SavedWeaponTypes[1]);
    // Slot before ammunition: AmmoLeft is written to the weapon that is active after this call.
    inventory.SetActiveWeaponSlot(SavedWeaponSlot);
    inventory.SetActiveWeaponChanged(false);
    inventory.GetActiveWeapon().AmmoLeft = SavedAmmo;
    inventory.GetGrenades().SetCount(SavedGrenadeCount);
    // 5-6.
    p->SetPlayerType(AGENT_LEADER);
    p->SetAgentHealthCurrent(p->GetPlayerType(), SavedHealth);
    // 7-8.
    p->ProcessOrderCommand(kSwitchFallInQuiet, kSwitchBothAgents, SavedLookPoint, -1, 1);
    p->ResetForCharacterSwitch();
    PlayerTrace("%d switch %d exit: leader at (%.0f, %.0f, %.0f), weapons %d/%d, ammo %d, health %.0f", p->id, id,
                static_cast<double>(SavedPosition.x), static_cast<double>(SavedPosition.y),
                static_cast<double>(SavedPosition.z), inventory.GetWeapon(0).GetType(),
                inventory.GetWeapon(1).GetType(), inventory.GetActiveWeapon().GetAmmoLeft(),
                static_cast<double>(SavedHealth));
    // 9.
    if (ExitEvent.script >= 0) ScriptStart(ExitEvent.script, true);
    // 10.
    return OptionalFade(FadeOnExitIn, IFadeManager::FADE_IN);
}

// An entry answered with -2 counts as done, -1 holds the exit back, and any other answer is an
// entity id that must no longer be alive.
bool MainPlayerSwitch::CheckLinkedEntitiesDone() {
    if (!theWorld) return LinkedEntities.empty();
    for (int n : LinkedEntities) {
        const int e = theWorld->GetWorldMap().VerifyEntityInstantiated(n);
        if (e == -2) continue;
        if (e == -1 || IsEntityAlive(e)) return false;
    }
    return true;
}

// Entries of -1 are skipped, so {-1, 12} depends on flag 12 alone. Without a world a real flag
// counts as unset.
bool MainPlayerSwitch::IsExitFlagsSet() {
    for (int f : ExitFlags) {
        if (f == -1) continue;
        if (!theWorld || !theWorld->GetWorldMap().IsLevelFlagSet(f)) return false;
    }
    return true;
}

bool MainPlayerSwitch::CanExit() {
    return CheckLinkedEntitiesDone() && IsExitFlagsSet();
}

bool MainPlayerSwitch::WaitWhileScriptRuns() {
    while (flagsA & ENTITY_SCRIPT_RUNNING)
        if (!Yield()) return false;
    return true;
}

// Returning 1 selects MainLoop.
int MainPlayerSwitch::Init() {
    SetGravity(false);
    flagsA |= 0x100u;
    return 1;
}

int MainPlayerSwitch::MainLoop() {
    // Cleared on entry so that a number from an earlier run cannot be taken for a forced state
    // when EnterSwitch or ExitSwitch fails.
    forced = -1;
    // 1.
    while (!IsPlayerValid())
        if (!Yield()) return forced;
    // 2-3.
    if (!EnterSwitch()) return forced >= 0 ? forced : 2;
    if (!WaitWhileScriptRuns()) return forced;
    // 4. A player that has gone ends the switch without restoring.
    while (!CanExit()) {
        if (!GetPlayer()) {
            PlayerTrace("switch %d: the player has gone", id);
            return 2;
        }
        if (!Yield()) return forced;
    }
    // 5-6.
    if (!ExitSwitch()) return forced >= 0 ? forced : 2;
    if (!WaitWhileScriptRuns()) return forced;
    // 7. About half a second: the first step and the reaching step do not
    // yield.
    float waited = 0.0f;
    for (;;) {
        const float dt = SwitchFrameStep();
        // Written as a negated test so that a NaN step leaves the loop too.
        if (!(dt > 0.0f)) break; // no time passes: never wait for ever
        waited += dt;
        // With steps of 0.125 the sum reaches 0.5 on the fourth step, after three yields.
        if (waited >= kSwitchEndWait) break;
        if (!Yield()) return forced;
    }
    return 2;
}

// The removed flag keeps the removal to one time even if this state is entered again; afterwards
// it only sleeps.
int MainPlayerSwitch::Finish() {
    if (!removed) {
        removed = true;
        PlayerTrace("switch %d: removed", id);
        RemoveMeFromWorld(true);
    }
    for (;;)
        if (!Yield()) return forced;
}

void MainPlayerSwitch::Despatch(int state, bool isTrigger) {
    static int (MainPlayerSwitch::*const kStates[])() = {
        &MainPlayerSwitch::FlagScriptScheduleManager, &MainPlayerSwitch::RunScript,
        &MainPlayerSwitch::FlagScriptExecutionManager, &MainPlayerSwitch::Init, &MainPlayerSwitch::MainLoop,
        &MainPlayerSwitch::Finish};
    // The first table entry is state -3, so Init is 0, MainLoop 1 and Finish 2. The returned state
    // numbers depend on this order.
    DespatchStates(this, state, isTrigger, kStates, -3);
}
