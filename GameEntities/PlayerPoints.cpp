/*
 * Puts three kinds of level marker into the world: places where players start, one-shot teleports
 * fired by level flags, and numbered checkpoints that record progress. The fields come from a
 * spawn block or a map record and must be filled before InitialiseEntityMembers, which uses them
 * to join world groups or to bind to the restart manager. After that Despatch runs one state
 * method at a time, and the number a method returns is the state to run next. The checkpoints
 * share the current restart number through the restart manager, and it decides whether a level
 * begins at one.
 */
#include "GameEntities/HEADERS/PlayerPoints.h"

#include "Components/EntityLibs/Operatable.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/MissionLists.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "game/flow/Game.h"
#include "world/PersistData.h"
#include "world/World.h"
#include "world/WorldManagers.h"

// constinit makes the compiler reject an initialiser that needs run-time work, so the entry is
// complete before any dynamic initialiser runs.
constinit EntityFactoryOf<PlayerSpawnPoint> PlayerSpawnPointFactoryBase{"PlayerSpawnPoint", "ENTITYsentient", 0x2d2e,
                                                                        1};
constinit EntityFactoryOf<PlayerTeleport> PlayerTeleportFactoryBase{"PlayerTeleport", "ENTITYsentient", 0x3638, 1};
constinit EntityFactoryOf<RestartPoint> RestartPointFactoryBase{"RestartPoint", "ENTITYsentient", 0x9d1e8, 1};

// ---- spawn points ---------------------------------------------------------------------

void PlayerSpawnPoint::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    // The block is read in sequence, so game type must stay ahead of team.
    SpawnGameType = block->ReadSpawnBlockINT();
    SpawnTeam = block->ReadSpawnBlockINT();
}

void PlayerSpawnPoint::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // A failed read falls back to 0, so a short record still gives a defined type and team.
    if (!record->ReadIntData(&SpawnGameType)) SpawnGameType = 0;
    if (!record->ReadIntData(&SpawnTeam)) SpawnTeam = 0;
}

void PlayerSpawnPoint::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    SetGravity(false);
    if (theWorld) {
        // The team groups apply to game type 7 alone. Type 7 with team 1 joins STF_BLUE_SPAWN and
        // SPAWN_POINT, while type 3 with team 1 joins only SPAWN_POINT.
        if (SpawnGameType == 7 && SpawnTeam == 0) theWorld->WORLDAddToWorldGroup(id, "STF_RED_SPAWN");
        if (SpawnGameType == 7 && SpawnTeam == 1) theWorld->WORLDAddToWorldGroup(id, "STF_BLUE_SPAWN");
        theWorld->WORLDAddToWorldGroup(id, "SPAWN_POINT");
    }
    flagsA |= ENTITY_INVISIBLE;
    // A marker with no body: the player placed on it is struck, not it.
    flagsA &= ~ENTITY_COLLISIONABLE;
}

int PlayerSpawnPoint::Init() {
    return 1;
}

int PlayerSpawnPoint::MainLoop() {
    return 1;
}

void PlayerSpawnPoint::Despatch(int state, bool isTrigger) {
    // The -3 passed below is the state number of the first entry, so the script handlers are -3 to
    // -1, Init is 0 and MainLoop is 1. Inserting an entry shifts the numbers that the methods
    // return.
    static int (PlayerSpawnPoint::*const kStates[])() = {
        &PlayerSpawnPoint::FlagScriptScheduleManager, &PlayerSpawnPoint::RunScript,
        &PlayerSpawnPoint::FlagScriptExecutionManager, &PlayerSpawnPoint::Init, &PlayerSpawnPoint::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- teleports ------------------------------------------------------------------------

void PlayerTeleport::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    // The list stays empty here, and UpdateState returns at once on an empty list.
    TeleportFlags.clear();
    TeleportFlagCount = 0;
    if (!block) return;
    TeleportPlayer = block->ReadSpawnBlockINT();
    block->ReadSpawnBlockINT(); // a spawned teleport carries no list
}

void PlayerTeleport::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    TeleportFlags.clear();
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    if (!record->ReadIntData(&TeleportPlayer)) TeleportPlayer = 0;
    // A failed read or a negative count becomes 0 before it is used as a length.
    if (!record->ReadIntData(&TeleportFlagCount) || TeleportFlagCount < 1) TeleportFlagCount = 0;
    TeleportFlags = MissionReadFlagList(record, TeleportFlagCount, "PlayerTeleport", mapIndex);
    // The count follows what was really read: a record that announces 5 flags but yields 3 ends
    // with 3.
    TeleportFlagCount = static_cast<int>(TeleportFlags.size());
}

// Polled from MainLoop. The first set flag in list order fires the teleport, and -1 stands for
// none, so flag numbers have to be non-negative.
void PlayerTeleport::UpdateState() {
    Game* game = Game::Instance();
    if (!game || TeleportFlags.empty() || !theWorld) return;
    int fired = -1;
    for (int flag : TeleportFlags)
        if (theWorld->GetWorldMap().IsLevelFlagSet(flag)) {
            fired = flag;
            break;
        }
    if (fired < 0) return;
    const int playerId = game->GetPlayerID(TeleportPlayer);
    Entity* player = playerId >= 0 ? theWorld->GetEntityFromWorld(playerId) : nullptr;
    if (player) {
        // The whole matrix is copied, so the player takes on the marker's facing as well as its
        // position.
        player->matrix = matrix;
        if (auto* physics = dynamic_cast<PHYSICSMODEL*>(player)) physics->SetPhysicRot(matrix);
        MissionTrace("teleport %d: flag %d moves player %d to (%.0f, %.0f, %.0f)", id, fired, playerId,
                     static_cast<double>(matrix.row[3].x), static_cast<double>(matrix.row[3].y),
                     static_cast<double>(matrix.row[3].z));
    } else {
        MissionTrace("teleport %d: flag %d, no player in slot %d", id, fired, TeleportPlayer);
    }
    // Reached with or without a player in the slot: a flag that fires while the slot is empty uses
    // the teleport up too.
    RemoveMeFromWorld(true);
}

int PlayerTeleport::Init() {
    SetGravity(false);
    return 1;
}

int PlayerTeleport::MainLoop() {
    UpdateState();
    return 1;
}

void PlayerTeleport::Despatch(int state, bool isTrigger) {
    static int (PlayerTeleport::*const kStates[])() = {
        &PlayerTeleport::FlagScriptScheduleManager, &PlayerTeleport::RunScript,
        &PlayerTeleport::FlagScriptExecutionManager, &PlayerTeleport::Init, &PlayerTeleport::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- checkpoints ----------------------------------------------------------------------

void RestartPoint::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    RestartNumber = block->ReadSpawnBlockINT();
    RestartEvent = block->ReadSpawnBlockEFFECT();
    ActivatedEvent = block->ReadSpawnBlockEFFECT();
}

void RestartPoint::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    if (!record->ReadIntData(&RestartNumber)) RestartNumber = 0;
    // A script number of -1 means no script, and it is tested before each ScriptStart in this
    // class.
    if (!record->ReadEffectData(&RestartEvent)) RestartEvent = effect{0, -1};
    if (!record->ReadEffectData(&ActivatedEvent)) ActivatedEvent = effect{0, -1};
}

void RestartPoint::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    // Binding uses RestartNumber, so the number must already have been read.
    if (theWorld && theWorld->GetRestartManager()) theWorld->GetRestartManager()->BindRestartPointToEntity(RestartNumber, this);
}

void RestartPoint::ShowActivatedMessage() {
    if (Game* game = Game::Instance()) {
        unsigned int block[2] = {kTextActivated, 0xFFFFFFFFu};
        game->NotifyGameEvent(GE_MESSAGE_TO_ALL, block);
    }
    if (ActivatedSound) Sound_Play(ActivatedSound, nullptr);
}

// A checkpoint that is not the current one goes to state 1 and waits to be operated. The current
// one replays its activation script, then starts its restart script, and goes straight to the
// final state.
int RestartPoint::Init() {
    SetGravity(false);
    flagsA |= ENTITY_INVISIBLE;
    Sound_SetRange(100.0f, 1500.0f);
    ActivatedSound = Sound_Load(kSound);
    IRestartManager* restart = theWorld ? theWorld->GetRestartManager() : nullptr;
    if (!restart || restart->GetCurrentRestartPoint() != RestartNumber) return 1;
    MissionTrace("checkpoint %d: the level starts here", RestartNumber);
    if (ActivatedEvent.script != -1) ScriptStart(ActivatedEvent.script, true);
    // The activation script has to finish before the restart script starts. SleepInState gives up
    // the turn, and a result of 0 or more is a state forced from outside, which is obeyed at once
    // without starting the restart script.
    while (flagsA & ENTITY_SCRIPT_RUNNING) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
    if (RestartEvent.script != -1) ScriptStart(RestartEvent.script, true);
    return 2;
}

int RestartPoint::WaitForOperate() {
    if (!LookForMessage(MSG_ACTIVATE)) return 1;
    IRestartManager* restart = theWorld ? theWorld->GetRestartManager() : nullptr;
    // Progress only moves forward. With current 1, operating checkpoint 3 makes 3 current;
    // operating checkpoint 2 afterwards stores nothing and shows no message.
    if (restart && restart->GetCurrentRestartPoint() < RestartNumber) {
        restart->SetCurrentRestartPoint(RestartNumber);
        Game* game = Game::Instance();
        if (game && pGameInfo && pGameInfo->ActiveProfile[0]) {
            game->CollectRestartInfo(&pGameInfo->ActiveProfile[0]->Restart[0]);
            MissionTrace("checkpoint %d: activated, record stored", RestartNumber);
        } else {
            MissionTrace("checkpoint %d: activated", RestartNumber);
        }
        ShowActivatedMessage();
    } else {
        MissionTrace("checkpoint %d: activated again, not newer", RestartNumber);
    }
    // Runs for an older checkpoint as well, since its script may still matter to the level. State
    // 2 then repeats itself, so later activations are not looked for.
    if (ActivatedEvent.script != -1) ScriptStart(ActivatedEvent.script, true);
    return 2;
}

int RestartPoint::Done() {
    return 2;
}

void RestartPoint::Despatch(int state, bool isTrigger) {
    static int (RestartPoint::*const kStates[])() = {
        &RestartPoint::FlagScriptScheduleManager, &RestartPoint::RunScript, &RestartPoint::FlagScriptExecutionManager,
        &RestartPoint::Init, &RestartPoint::WaitForOperate, &RestartPoint::Done};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
