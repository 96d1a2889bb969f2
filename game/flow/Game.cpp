// The game object, its restart records and level names, the sorted
// objective lists and the full-screen tints.
#include "game/flow/Game.h"
#include "game/flow/MultiPlayerGame.h"
#include "game/flow/SinglePlayerGame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Components/EntityLibs/Collisionable.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/CCTVCamera.h"
#include "GameEntities/HEADERS/Countdown.h"
#include "GameEntities/HEADERS/GenericObjective.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "core/MainLoop.h"
#include "game/ai/AIController.h"
#include "game/flow/FlowTrace.h"
#include "game/flow/CoopGame.h"
#include "game/flow/ObjectiveModes.h"
#include "game/flow/Pause.h"
#include "game/flow/GameStates/GameMenuRenderer.h"
#include "game/flow/State.h"
#include "game/player/Player.h"
#include "hud/GameHud.h"
#include "platform/host/Microphone.h"
#include "platform/host/Settings.h"
#include "world/SceneView.h"
#include "world/Util.h"
#include "world/World.h"
#include "world/WorldAudio.h"
#include "world/WorldManagers.h"
#include "platform/host/GameWarnings.h"

// Set by the constructor; null when no game exists.
Game* Game::ms_pGame = nullptr;
float Game::MinimumBlur = 0.0f;
std::uint8_t Game::AlwaysFilter = 0;
std::uint8_t Game::DebugOptionDisplayHUD = 1;
ConfigFile g_ConfigFile;
SortedObjectivesList g_SortedObjectivesList;

// Indexed by the profile's mission byte, with the sub-section filled into the format: entry 7 with
// sub-section 2 gives "7-02". LevelFileNameFromGameInfo and IsFirstSubSection both compare the
// byte with the literal 22, so a change in the number of rows has to be made there too.
const MissionInfo g_atMissionInfo[22] = {
    {"1-0%d", 1, 0},  {"2-0%d", 1, 0},  {"3-0%d", 1, 0},  {"4-0%d", 1, 0},  {"5-0%d", 1, 0},  {"6-0%d", 1, 0},
    {"7-0%d", 1, 0},  {"7-0%d", 2, 0},  {"7-0%d", 3, 0},  {"8-0%d", 1, 0},  {"9-0%d", 1, 0},  {"10-0%d", 1, 0},
    {"11-0%d", 1, 0}, {"12-0%d", 1, 0}, {"13-0%d", 1, 0}, {"13-0%d", 2, 0}, {"14-0%d", 1, 0}, {"16-0%d", 1, 0},
    {"16-0%d", 2, 0}, {"17-0%d", 2, 0}, {"18-0%d", 1, 0}, {"18-0%d", 2, 0},
};
// The first digit is fixed and the profile's mission byte follows it: co-op mission 2 gives
// "32-01", and map 5 in the format below gives "45-01".
const char* const g_pszCoopBaseLevelName = "3%d-01";
const char* const g_pszDeathMatchBaseLevelName = "4%d-01";

namespace {

// The objective texts: this program's own ids, one per objective number,
// spread by a multiplicative hash so no two numbers share an id.
struct ObjectiveTextTable {
    unsigned int ids[kObjectiveTextCount];
    // The multiplier is odd, so the multiplication is one-to-one in 32 bits, and the XOR keeps it
    // so. Number 0 gives 0x9E3779B1 ^ 0x0B000000 = 0x953779B1.
    constexpr ObjectiveTextTable() : ids() {
        for (int n = 0; n < kObjectiveTextCount; ++n)
            ids[n] = 0x0B000000u ^ (static_cast<unsigned int>(n + 1) * 2654435761u);
    }
};
constexpr ObjectiveTextTable kObjectiveTexts;

// The visiting order is that of the world search, and callers lean on it: CollectRestartInfo hands
// out record entries by it, and SortList keeps it between objectives of equal priority.
template <class Visit> void ForEachObjective(Visit visit) {
    Util::WorldGroupEntitySearch search;
    for (Entity* e = search.NewSearch(GenericObjective::kGroup); e; e = search.Next())
        if (auto* o = dynamic_cast<GenericObjective*>(e)) visit(o);
}

// Null without game info or without an active profile for player 0, so callers have to test the
// result.
Save_Data* Profile0() {
    return pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
}

// The developer pause menu's render options that the host asks to have on
// from the start, set as that page sets them: the world's debug text,
// trigger-box and sound-region drawing, and the surveillance cameras' cones.
void GameApplyHostRenderSwitches() {
    // As the developer menu's render page sets them.
    for (int n : platform::GetSettings().renderSwitches) Pause::SetRenderSwitch(n, true);
}

// A dynamic_cast also matches derived classes, so the three games built on DeathMatchGame are
// asked for before it; asked first, DeathMatchGame would claim them all.
const char* GameClassName(const Game* game) {
    if (dynamic_cast<const SinglePlayerGame*>(game)) return "SinglePlayerGame";
    if (dynamic_cast<const CoopGame*>(game)) return "CoopGame";
    if (dynamic_cast<const KingOfTheHillGame*>(game)) return "KingOfTheHillGame";
    if (dynamic_cast<const SecureTheFlagGame*>(game)) return "SecureTheFlagGame";
    if (dynamic_cast<const HoldTheBabyGame*>(game)) return "HoldTheBabyGame";
    if (dynamic_cast<const DeathMatchGame*>(game)) return "DeathMatchGame";
    return "Game";
}

// Entries 0-5 are mandatory and 6-9 optional, so entry 8 prints as "optional 2". An id of -1 marks
// an unused entry.
void TraceRecordObjectives(const char* what, const RESTART_INFO& r) {
    if (!FlowTraceOn()) return;
    for (int i = 0; i < 10; ++i) {
        if (r.ObjectiveId(i) == -1) continue;
        FlowTrace("%s: %s %d: number %d, status %d, state 0x%02X, masks 0x%X 0x%X 0x%X 0x%X", what,
                  i < 6 ? "mandatory" : "optional", i < 6 ? i : i - 6, r.ObjectiveId(i), r.ObjectiveState(i),
                  r.ObjectiveStateByte(i), r.ObjectiveFlags(i, 0), r.ObjectiveFlags(i, 1), r.ObjectiveFlags(i, 2),
                  r.ObjectiveFlags(i, 3));
    }
}

} // namespace

// The macros spell out one initialiser per number; the last row, starting at 370, covers 370 to
// 379. The values are compile-time constants, so the table is filled before any static constructor
// could read it. Raising kObjectiveTextCount needs more rows here, or the added entries would be
// 0.
const unsigned int ObjectiveText[kObjectiveTextCount] = {
#define BRONDELS_OT(n) kObjectiveTexts.ids[n]
#define BRONDELS_OT10(n)                                                                                         \
    BRONDELS_OT(n), BRONDELS_OT(n + 1), BRONDELS_OT(n + 2), BRONDELS_OT(n + 3), BRONDELS_OT(n + 4),              \
        BRONDELS_OT(n + 5), BRONDELS_OT(n + 6), BRONDELS_OT(n + 7), BRONDELS_OT(n + 8), BRONDELS_OT(n + 9)
    BRONDELS_OT10(0),   BRONDELS_OT10(10),  BRONDELS_OT10(20),  BRONDELS_OT10(30),  BRONDELS_OT10(40),
    BRONDELS_OT10(50),  BRONDELS_OT10(60),  BRONDELS_OT10(70),  BRONDELS_OT10(80),  BRONDELS_OT10(90),
    BRONDELS_OT10(100), BRONDELS_OT10(110), BRONDELS_OT10(120), BRONDELS_OT10(130), BRONDELS_OT10(140),
    BRONDELS_OT10(150), BRONDELS_OT10(160), BRONDELS_OT10(170), BRONDELS_OT10(180), BRONDELS_OT10(190),
    BRONDELS_OT10(200), BRONDELS_OT10(210), BRONDELS_OT10(220), BRONDELS_OT10(230), BRONDELS_OT10(240),
    BRONDELS_OT10(250), BRONDELS_OT10(260), BRONDELS_OT10(270), BRONDELS_OT10(280), BRONDELS_OT10(290),
    BRONDELS_OT10(300), BRONDELS_OT10(310), BRONDELS_OT10(320), BRONDELS_OT10(330), BRONDELS_OT10(340),
    BRONDELS_OT10(350), BRONDELS_OT10(360), BRONDELS_OT10(370),
#undef BRONDELS_OT10
#undef BRONDELS_OT
};

// Numbers outside the table, including the -1 of an unused entry, give 0.
unsigned int ObjectiveTextId(int number) {
    return number >= 0 && number < kObjectiveTextCount ? ObjectiveText[number] : 0u;
}

// ---------------------------------------------------------------- objectives

void SortedObjectivesList::AddObjective(GenericObjective** slots, int count, GenericObjective* objective) {
    // Inserts into a fixed array kept in descending SortPriority. The filled slots must be
    // contiguous from the front, because the first null ends the search. An objective that ranks
    // below every entry of a full list is left out.
    if (!slots || !objective || count <= 0) return;
    for (int i = 0; i < count; ++i) {
        if (!slots[i]) {
            slots[i] = objective;
            return;
        }
        // The comparison is strict, so equal priorities keep their order of arrival. Adding 7 to a
        // full list of 9, 5, 3 stops at the 5, moves it down over the 3 and gives 9, 7, 5.
        if (slots[i]->SortPriority < objective->SortPriority) {
            // Push the rest down one; the last entry falls off.
            for (int k = count - 1; k > i; --k) slots[k] = slots[k - 1];
            slots[i] = objective;
            return;
        }
    }
}

// The lists are emptied before the refill, because AddObjective does not look for duplicates and
// would enter the same objective a second time.
void SortedObjectivesList::SortList() {
    std::fill(std::begin(primary), std::end(primary), nullptr);
    std::fill(std::begin(secondary), std::end(secondary), nullptr);
    ForEachObjective([&](GenericObjective* o) {
        // Only inactive objectives are left out; completed and failed ones keep their place in the
        // lists.
        if (o->Status == GenericObjective::STATUS_INACTIVE) return;
        if (o->IsOptional)
            AddObjective(secondary, kSecondary, o);
        else
            AddObjective(primary, kPrimary, o);
    });
}

// ---------------------------------------------------------------- life

Game::Game() {
    for (GameMessageBuffer& b : messageBuffers) b = GameMessageBuffer();
    // From here on Instance() answers this object, although the constructor of the derived class
    // has not run yet.
    ms_pGame = this;
    state.game = this;
    // Co-op turns voice control off for each slot, whatever the profile or the microphone says.
    const bool coop = pGameInfo && pGameInfo->GameType == 1;
    for (int p = 0; p < kPlayerSlots && pGameInfo; ++p) {
        const Save_Data* profile = pGameInfo->ActiveProfile[p];
        // The profile's voice control (options byte 53, which the voice
        // screen turns on); off in co-op.
        std::uint8_t voice = coop || !profile ? 0 : (profile->U8(SaveOffset::VoiceControl) != 0 ? 1 : 0);
        // The host's microphone stands for the voice screen: it keeps
        // player 0's voice control on outside co-op.
        if (!coop && p == 0 && platform::MicrophoneAttached()) voice = 1;
        pGameInfo->VoiceControlEnabled[p] = voice;
        if (theWorld) theWorld->UpdateControllerButtonMappingFromGameInfo(p);
    }
    g_pGameMenuRenderer = CreateGameMenuRenderer();
    if (IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr) {
        // The profile stores volumes in tenths: a byte of 7 sets 0.7. Without a profile the audio
        // keeps the volumes it has.
        if (const Save_Data* profile = Profile0()) {
            audio->SetVolume("Music", profile->U8(SaveOffset::MusicVolume) * 0.1f);
            audio->SetVolume("Speaker", profile->U8(SaveOffset::SpeakerVolume) * 0.1f);
            audio->SetVolume("Game3D", profile->U8(SaveOffset::GameVolume) * 0.1f);
        }
    }
    IGameInput::Instance()->Open(this);
    // The players the level made before the game existed (their own
    // registration found no game) join now, each in its number's slot.
    if (theWorld) {
        // The FindPlayerNum test passes over players that already hold a slot, and RegisterPlayer
        // itself refuses a player number outside 0-3.
        Util::WorldGroupEntitySearch search;
        for (Entity* e = search.NewSearch("PLAYER"); e; e = search.Next())
            if (e->id >= 0 && FindPlayerNum(e->id) == -1) Game::RegisterPlayer(e->id);
    }
}

Game::~Game() {
    // Uses the stored name, because the derived parts are already destroyed at this point and
    // GameClassName would answer "Game" for every class.
    FlowTrace("game deleted: %s", traceName);
    IGameInput::Instance()->Close();
    delete g_pGameMenuRenderer;
    g_pGameMenuRenderer = nullptr;
    // Another game constructed in the meantime has put itself in ms_pGame, and clearing the
    // pointer unconditionally would take it away from that game.
    if (ms_pGame == this) ms_pGame = nullptr;
    // The game owns its machines from SetMachine on, so they end with it.
    for (IStateMachine*& m : state.machines) {
        delete m;
        m = nullptr;
    }
}

Game* Game::Instance() {
    return ms_pGame;
}

// Takes ownership of the machine in every case: a slot outside the range deletes it at once,
// otherwise it replaces and deletes the slot's old machine. It must therefore be a new object, not
// the one the slot already holds. Null empties the slot.
void Game::SetMachine(int slot, IStateMachine* machine) {
    if (slot < 0 || slot >= GameStateData::kMachines) {
        delete machine;
        return;
    }
    delete state.machines[slot];
    state.machines[slot] = machine;
    // Only a StateMachine has a slot number for its trace lines; another kind of machine, or null,
    // is installed without a trace.
    if (auto* m = dynamic_cast<StateMachine*>(machine)) {
        m->traceSlot = slot;
        const NamedState now = m->GetCurrentState();
        FlowTrace("slot %d: machine built, initial state %s", slot, now.name ? now.name : "(none)");
    }
}

Game* Game::CreateFromGameInfo() {
    int type = pGameInfo ? pGameInfo->GameType : 0;
    if (type < 0 || type > 7) {
        FlowTrace("unknown game type %d: single player", type);
        // The corrected type is written back as well, so later readers of GameType agree with the
        // class of game that is made here.
        type = 0;
        if (pGameInfo) pGameInfo->GameType = 0;
    }
    Game* game = nullptr;
    if (type == 1) {
        game = new CoopGame;
    } else if (IsGameTypeCompetitiveMultiplayer(type)) {
        // Types 5, 6 and 7 have classes of their own, and the remaining competitive types use
        // DeathMatchGame itself. The casts give the branches of the conditional a common pointer
        // type.
        DeathMatchGame* dm = type == 5   ? new HoldTheBabyGame
                             : type == 6 ? static_cast<DeathMatchGame*>(new KingOfTheHillGame)
                             : type == 7 ? static_cast<DeathMatchGame*>(new SecureTheFlagGame)
                                         : new DeathMatchGame;
        // HighestPlayerIndex counts from 0, so an index of 3 asks for 4 players; the result is
        // held to 1-4.
        dm->Init(std::clamp(pGameInfo->HighestPlayerIndex + 1, 1, 4));
        game = dm;
    } else {
        game = new SinglePlayerGame;
    }
    game->traceName = GameClassName(game);
    if (FlowTraceOn()) {
        // An entry such as " 3:-2147483648" takes at most 14 characters, so four of them use 56 of
        // the 96 and n stays inside the buffer.
        char slots[96] = "";
        int n = 0;
        for (int s = 0; s < kPlayerSlots; ++s)
            if (game->players[s].id != -1)
                n += std::snprintf(slots + n, sizeof slots - static_cast<unsigned>(n), " %d:%d", s, game->players[s].id);
        FlowTrace("game made: type %d, %s, %d players%s", type, GameClassName(game), game->playerCount, slots);
    }
    return game;
}

// ---------------------------------------------------------------- level names

bool Game::LevelFileNameFromGameInfo(char* buffer, unsigned int size) {
    // Returns false with the buffer untouched when the buffer, the game info or player 0's profile
    // is missing.
    if (!buffer || size == 0 || !pGameInfo) return false;
    Save_Data* profile = Profile0();
    if (!profile) return false;
    // The mission mode picks one of two neighbouring profile bytes: mode 1 reads the byte after
    // CurrentMission, and co-op does the same from CoopCurrentMission.
    const int mode = pGameInfo->MissionMode ? 1 : 0;
    int written = -1;
    switch (pGameInfo->GameType) {
    case 0: {
        int mission = profile->U8(SaveOffset::CurrentMission + mode);
        if (mission >= 22) {
            // A profile byte beyond the table: the first mission.
            FlowTrace("mission %d outside the table: mission 0", mission);
            mission = 0;
        }
        int sub;
        // Restart types 1 and 2 keep the sub-section stored in the profile. Any other start goes
        // back to the mission's first one and stores it, so IsFirstSubSection agrees afterwards.
        // MissionSaveDataCheck sets the type back to 0, so a name asked for after it starts the
        // mission over.
        if (pGameInfo->RestartType == 1 || pGameInfo->RestartType == 2) {
            sub = profile->U8(SaveOffset::SubSection);
        } else {
            sub = g_atMissionInfo[mission].firstSubSection;
            profile->SetU8(SaveOffset::SubSection, static_cast<std::uint8_t>(sub));
        }
        written = std::snprintf(buffer, size, g_atMissionInfo[mission].format, sub);
        break;
    }
    case 1:
        written = std::snprintf(buffer, size, g_pszCoopBaseLevelName, profile->U8(SaveOffset::CoopCurrentMission + mode));
        break;
    case 2: case 3: case 4: case 5: case 6: case 7:
        written = std::snprintf(buffer, size, g_pszDeathMatchBaseLevelName, profile->U8(SaveOffset::MpMap));
        break;
    default:
        return false;
    }
    // Only a formatting error is negative. A name longer than the buffer is cut by snprintf and
    // still returns true, so the caller has to provide enough room.
    if (written < 0) return false;
    FlowTrace("level name %s (type %d, restart type %d)", buffer, pGameInfo->GameType, pGameInfo->RestartType);
    return true;
}

bool Game::IsFirstSubSection() {
    const Save_Data* profile = Profile0();
    if (!profile || !pGameInfo) return false;
    const int mission = profile->U8(SaveOffset::CurrentMission + (pGameInfo->MissionMode ? 1 : 0));
    // A byte beyond the table answers false here, whereas the level name falls back to mission 0.
    if (mission >= 22) return false;
    return profile->U8(SaveOffset::SubSection) == g_atMissionInfo[mission].firstSubSection;
}

// Mission mode 1 is tested first and gives no continues at any difficulty. Missing game info and a
// difficulty outside 0-2 both give 5, the same as difficulty 1.
int Game::GetStartingContinues() {
    if (!pGameInfo) return 5;
    if (pGameInfo->MissionMode == 1) return 0;
    switch (pGameInfo->Difficulty) {
    case 0: return 9;
    case 1: return 5;
    case 2: return 3;
    default: return 5;
    }
}

// ---------------------------------------------------------------- players

void Game::RegisterPlayer(int entityId) {
    WorldEntities* world = EntityWorld();
    // The slot comes from the entity's own PlayerNumber, not from the first free slot. An id that
    // is not in the world, or is not a player, leaves slot at -1 and is refused below.
    auto* player = world ? dynamic_cast<ENTITYVEXAPlayer*>(world->GetEntityFromWorld(entityId)) : nullptr;
    const int slot = player ? player->PlayerNumber : -1;
    if (slot < 0 || slot >= kPlayerSlots) {
        FlowTrace("player %d refused: player number %d outside 0-3", entityId, slot);
        return;
    }
    // Registering the same entity again changes nothing, so it is not counted twice.
    if (players[slot].id == entityId) return;
    if (players[slot].id != -1) {
        FlowTrace("player %d takes slot %d from player %d", entityId, slot, players[slot].id);
        // The former holder does not pass through UnregisterPlayer, so its share of the count is
        // given up here. With the increment below, a takeover leaves playerCount as it was.
        --playerCount;
    }
    players[slot].id = entityId;
    players[slot].out = 0;
    ++playerCount;
    FlowTrace("player %d registered in slot %d (%d players)", entityId, slot, playerCount);
}

void Game::UnregisterPlayer(int entityId) {
    for (int s = 0; s < kPlayerSlots; ++s) {
        // An empty slot also holds -1, so without the second test a call with -1 would match each
        // empty slot and lower the count for it.
        if (players[s].id != entityId || entityId == -1) continue;
        players[s] = GamePlayerSlot{};
        --playerCount;
        FlowTrace("player %d left slot %d", entityId, s);
    }
}

// Works on the current game through ms_pGame and does nothing when there is none. Only the slots
// and the count are reset; machines, records and message buffers stay as they are.
void Game::ClearPlayers() {
    if (!ms_pGame) return;
    for (GamePlayerSlot& s : ms_pGame->players) s = GamePlayerSlot{};
    ms_pGame->playerCount = 0;
}

int Game::FindPlayerNum(int entityId) const {
    // Without this test -1 would match the first empty slot and pass for a registered player.
    if (entityId == -1) return -1;
    for (int s = 0; s < kPlayerSlots; ++s)
        if (players[s].id == entityId) return s;
    return -1;
}

int Game::FindFreePlayerSlot() const {
    for (int s = 0; s < kPlayerSlots; ++s)
        if (players[s].id == -1) return s;
    return -1;
}

int Game::GetPlayerID(int slot) const {
    if (slot < 0 || slot >= kPlayerSlots) return -1;
    if (players[slot].id != -1) return players[slot].id;
    // While no player at all is registered, slot 0 answers entity id 0 instead of -1. Once any
    // slot is filled, an empty slot 0 answers -1 like the others.
    return slot == 0 && playerCount == 0 ? 0 : -1;
}

// Three switches have to be on together: the debug option, the player's own record and the flow's
// record. A player number outside 0-3 skips the second and depends on the other two.
bool Game::ShouldHUDRender(int player) {
    if (!DebugOptionDisplayHUD) return false;
    if (player >= 0 && player < kPlayerSlots && !state.records[player + 1].showHUD) return false;
    return state.records[GameStateData::kFlow].showHUD != 0;
}

// The pad may vibrate while the flow is in normal play and the player's own machine is in normal
// play or showing scores. A missing machine does not forbid it. The helper dereferences its
// machine, so null has to be tested before each call.
bool Game::PadVibrationCheck(int player) {
    auto stateIs = [](IStateMachine* m, int name) {
        const NamedState s = m->GetCurrentState();
        return s.name && std::strcmp(s.name, gs_apszStateStrings[name]) == 0;
    };
    if (player >= 0 && player < kPlayerSlots) {
        IStateMachine* own = state.machines[player + 1];
        if (own && !stateIs(own, SS_NORMAL_PLAY) && !stateIs(own, SS_SCORES)) return false;
    }
    IStateMachine* flow = state.machines[GameStateData::kFlow];
    return !flow || stateIs(flow, SS_NORMAL_PLAY);
}

void Game::FindGangLeaderCount() {
    const int difficulty = pGameInfo ? pGameInfo->Difficulty : 1;
    // Difficulties 0, 1 and 2 ask for 1, 2 and 3 leaders. A value above 2 first gets 2 here and is
    // then set to 0 by the next line.
    state.gangLeaderCount = difficulty == 0 ? 1 : difficulty == 2 ? 3 : 2;
    if (difficulty > 2) state.gangLeaderCount = 0;
    state.gangLeadersArrested = 0;
    state.gangLeadersKilled = 0;
    FlowTrace("gang leaders: %d for difficulty %d", state.gangLeaderCount, difficulty);
}

// ---------------------------------------------------------------- frames

void Game::Run(float dt) {
    // This reading governs the clocks only. The flag is read again before the message buffers, so
    // a pause that changes while the machines run already counts there in the same frame.
    const bool paused = theWorld && (theWorld->flags & WORLD_FLAG_PAUSED);
    if (!firstRunDone) {
        // Raised once per game object, so the host's switches are not applied again over later
        // changes made in the pause menu.
        firstRunDone = true;
        GameApplyHostRenderSwitches();
    }
    // 1. The clocks.
    if (!paused) {
        // Holds the clock from before this step, so the two differ by the last unpaused step.
        // Neither the clock nor the profile's play time counts paused frames.
        state.previousClock = state.clock;
        state.clock += dt;
        if (Save_Data* profile = Profile0()) profile->SetF32(SaveOffset::PlayTime, profile->F32(SaveOffset::PlayTime) + dt);
    }
    // 2. The motion blur's floor.
    if (IMotionBlurManager* blur = IMotionBlurManager::GetInstance()) blur->SetMinimumValue(MinimumBlur);
    // 3-4. The machines, each with its own record current.
    for (GameStateRecord& r : state.records) r.showMessages = 0;
    // Slot order is running order: the flow first, then the players' machines, then the
    // confirmation. The showMessages flags have just been zeroed, so a player's messages are drawn
    // in Render only if the flag is raised again after that.
    for (int slot = 0; slot < GameStateData::kMachines; ++slot) {
        state.currentMachine = slot;
        // Slots 1-4 belong to players 0-3. Without a registered player the machine is not run and
        // stays in the state it is in.
        if (slot >= 1 && slot <= 4 && players[slot - 1].id == -1) continue;
        if (state.machines[slot]) state.machines[slot]->Run(dt, &state);
    }
    // 5. The message buffers.
    if (!(theWorld && (theWorld->flags & WORLD_FLAG_PAUSED)))
        for (int s = 0; s < kPlayerSlots; ++s)
            if (players[s].id != -1) messageBuffers[s].Process();
}

// A living player's messages start left of the centre, by 280 with one or two players and by 120
// with more; a dead player's are centred. For a viewport from 0 to 640 and two players the centre
// is 320 and x is 40; for one from 0 to 320 and four players, 160 - 120 gives 40 as well.
void Game::MessagePlacement(float left, float top, float right, float bottom, int players, bool alive, float& x,
                            float& y, bool& centred) {
    const float cx = (left + right) * 0.5f;
    y = (top + bottom) * 0.5f;
    centred = !alive;
    x = alive ? cx - (players < 3 ? 280.0f : 120.0f) : cx;
}

void Game::Render(float dt) {
    // Taken before any machine or message stores its triangles and handed to DrawInStoredOrder
    // afterwards, so it has to stay the first step.
    const int stored = GameMenuRenderer::ScreenTrianglesStored();
    for (int slot = 0; slot < GameStateData::kMachines; ++slot) {
        state.currentMachine = slot;
        if (slot >= 1 && slot <= 4 && players[slot - 1].id == -1) continue;
        if (state.machines[slot]) state.machines[slot]->Render(dt, &state);
    }
    if (!(theWorld && (theWorld->flags & WORLD_FLAG_PAUSED))) {
        for (int s = 0; s < kPlayerSlots; ++s) {
            // Record s + 1 is the player's own; record 0 is the flow's.
            if (players[s].id == -1 || !state.records[s + 1].showMessages) continue;
            Entity* player = theWorld ? theWorld->GetEntityFromWorld(players[s].id) : nullptr;
            WorldSceneView* view = player ? player->GetMyWorldSceneView() : nullptr;
            if (!view) continue;
            const RenderViewPort& port = view->GetMyRenderViewPort();
            auto* body = dynamic_cast<ENTITYcollisionable*>(player);
            // An entity that has no health to ask for counts as alive and gets the left-hand
            // placing.
            const bool alive = !body || body->MyHealth() > 0.0f;
            float x, y;
            bool centred;
            MessagePlacement(port.left, port.top, port.right, port.bottom, playerCount, alive, x, y, centred);
            messageBuffers[s].Render(x, y, centred);
        }
    }
    // The screens and messages are drawn in the order they were stored.
    GameMenuRenderer::DrawInStoredOrder(stored);
    if (g_pGameMenuRenderer) g_pGameMenuRenderer->Render();
}

// ---------------------------------------------------------------- events

void Game::RecordEvent(GameEventID_e event, const void* data) {
    // Keeps the first four bytes behind data whatever their type, so data must be null or point to
    // at least four readable bytes. A float of 1.5 is kept as 0x3FC00000, and null is kept as 0.
    std::uint32_t bits = 0;
    if (data) std::memcpy(&bits, data, sizeof bits);
    notifiedEvents.push_back(NotifiedEvent{event, bits});
}

// What data points to depends on the event: a float for the countdown, a GameHudMessage for one
// player, a GameNotice for all. With null these events are recorded and otherwise ignored. The
// range test below relies on the per-frame events being neighbours in the enum. The answer is 1 on
// every path.
int Game::NotifyGameEvent(GameEventID_e event, void* data) {
    // The per-frame events are not kept: the list would grow every frame.
    if (event >= GE_PLAYER_PRE_RENDER && event <= GE_HUD_POST_RENDER) return 1;
    RecordEvent(event, data);
    switch (event) {
    case GE_ADJUST_COUNTDOWN:
        if (data) {
            float seconds;
            std::memcpy(&seconds, data, sizeof seconds);
            // Adjustments add up until something takes them: +10 followed by -4 leaves +6 pending.
            state.countdownAdjustment += seconds;
            FlowTrace("countdown adjustment %+.2f s (pending %+.2f s)", seconds, state.countdownAdjustment);
        }
        break;
    case GE_MESSAGE_TO_PLAYER:
        if (data) {
            auto* m = static_cast<GameHudMessage*>(data);
            // A slot outside 0-3 gets no line: the sender sees a null text.
            if (m->slot < 0 || m->slot >= kPlayerSlots) {
                m->text = nullptr;
                break;
            }
            // The sender gets the buffer's own line back through the message and writes the text
            // there itself. The line is emptied first, so it shows nothing until that happens.
            m->text = messageBuffers[m->slot].NewMessage(m->key);
            m->text[0] = 0;
        }
        break;
    case GE_MESSAGE_TO_ALL:
        if (data) {
            const auto* n = static_cast<const GameNotice*>(data);
            for (int s = 0; s < kPlayerSlots; ++s) {
                if (players[s].id == -1) continue;
                char16_t* text = messageBuffers[s].NewMessage(n->key);
                // The line holds 127 characters and the terminator.
                char16_t line[1024] = {};
                // AddStringToBuffer is not told the length of a message line, so the text is built
                // in a larger buffer and cut afterwards: of 200 characters 127 are copied, and the
                // terminator goes to index 127.
                char16_t* end = AddStringToBuffer(line, n->textId);
                const long count = std::min<long>(end - line, GameMessageBuffer::kChars - 1);
                std::copy(line, line + count, text);
                text[count] = 0;
            }
        }
        break;
    case GE_RESTART_LEVEL:
        if (IStateMachine* flow = state.machines[GameStateData::kFlow]) {
            FlowTrace("restart event: slot 0 set to doRestartLevel");
            // The restart is only requested here; the work is left to the flow machine's state.
            // Without a flow machine the event is just recorded.
            flow->SetState(gs_apszStateStrings[SS_DO_RESTART_LEVEL]);
        }
        break;
    default:
        break;
    }
    return 1;
}

// ---------------------------------------------------------------- restart records

void Game::CollectRestartInfo(RESTART_INFO* record) {
    // Writes the session into the record and, as a second result, refreshes the objective summary
    // in player 0's profile. MissionSaveDataCheck reads the record back, so a change to the layout
    // here has to be made there too.
    if (!record) return;
    RESTART_INFO& r = *record;
    // 1. The restart point.
    IRestartManager* restart = theWorld ? theWorld->GetRestartManager() : nullptr;
    // An id of -1 also means "no record" to MissionSaveDataCheck, so what is collected without a
    // restart point is passed over when the mission is next set up.
    r.SetRestartPoint(restart ? restart->GetCurrentRestartPoint() : -1);
    // 2. The leader, the agents and the loadout.
    auto* leader = players[0].id == -1 || !theWorld
                       ? nullptr
                       : dynamic_cast<ENTITYVEXAPlayer*>(theWorld->GetEntityFromWorld(players[0].id));
    // Only player 0 is stored. Without that entity these fields keep what the record held before.
    if (leader) {
        r.SetPlayerHealth(leader->MyHealth());
        r.SetAgentHealth(0, leader->GetAgentHealthCurrent(static_cast<AGENT>(0)));
        r.SetAgentHealth(1, leader->GetAgentHealthCurrent(static_cast<AGENT>(1)));
        r.SetGrenadeCount(static_cast<std::uint8_t>(leader->Inventory.GetGrenades().GetCount()));
        r.SetGrenadeType(static_cast<std::uint8_t>(leader->Inventory.GetGrenades().GetType()));
        r.SetWeaponProfile(0, static_cast<std::uint8_t>(leader->Inventory.GetWeapon(0).GetProfile()));
        r.SetWeaponProfile(1, static_cast<std::uint8_t>(leader->Inventory.GetWeapon(1).GetProfile()));
    }
    // 3. The session and the NPC statistics.
    r.SetContinuesLeft(pGameInfo ? pGameInfo->ContinuesLeft : 0);
    r.SetDifficulty(pGameInfo ? pGameInfo->Difficulty : 1);
    r.SetCountdown(state.countdown);
    if (AIController* ai = theWorld ? theWorld->GetAIController() : nullptr) {
        NPCGameStat stats;
        ai->GetStats(&stats, -1);
        r.SetStats(stats.values);
    }
    // 4. The objectives: 6 mandatory and 4 optional entries in search order.
    for (int i = 0; i < 10; ++i) {
        // All ten entries are emptied before the refill; otherwise a level with fewer objectives
        // would keep entries of an earlier collection, and those would be restored later.
        r.SetObjectiveId(i, -1);
        r.SetObjectiveState(i, 0);
        r.SetObjectiveStateByte(i, 0);
        for (int w = 0; w < 4; ++w) r.SetObjectiveFlags(i, w, 0);
    }
    int mandatory = 0, optional = 0;
    ForEachObjective([&](GenericObjective* o) {
        // Stays -1 for a seventh mandatory or a fifth optional objective, which is then not
        // stored. The second optional objective gets entry 6 + 1 = 7.
        int i = -1;
        if (!o->IsOptional && mandatory < 6) i = mandatory++;
        if (o->IsOptional && optional < 4) i = 6 + optional++;
        if (i < 0) return;
        r.SetObjectiveId(i, o->TextIndex);
        r.SetObjectiveState(i, o->Status);
        r.SetObjectiveStateByte(i, o->TriggerBits);
        const std::vector<int>* lists[4] = {&o->ActivateFlags, &o->DeactivateFlags, &o->CompleteFlags, &o->FailFlags};
        for (int w = 0; w < 4; ++w)
            r.SetObjectiveFlags(i, w, GenericObjective::GetFlags(lists[w]->data(), static_cast<int>(lists[w]->size())));
    });
    // 5. Player 0's objective summary from the sorted lists.
    g_SortedObjectivesList.SortList();
    if (Save_Data* profile = Profile0()) {
        // The result byte is 0 for active, 1 for completed, 2 for failed and 255 for an empty
        // place, whose id is all ones. An objective with any other status leaves the profile's
        // bytes unchanged.
        auto summary = [&](GenericObjective* o, int idOffset, int resultOffset) {
            if (!o) {
                profile->SetU32(idOffset, 0xFFFFFFFFu);
                profile->SetU8(resultOffset, 255);
                return;
            }
            const unsigned int text = ObjectiveTextId(o->TextIndex);
            if (o->Status == GenericObjective::STATUS_COMPLETED) {
                profile->SetU32(idOffset, text);
                profile->SetU8(resultOffset, 1);
            } else if (o->Status == GenericObjective::STATUS_FAILED) {
                profile->SetU32(idOffset, text);
                profile->SetU8(resultOffset, 2);
            } else if (o->Status == GenericObjective::STATUS_ACTIVE) {
                profile->SetU32(idOffset, text);
                profile->SetU8(resultOffset, 0);
            }
        };
        // Ids take four bytes and results one, so the objective at index 2 is stored 8 bytes into
        // the id block and 2 bytes into the result block.
        for (int i = 0; i < SortedObjectivesList::kPrimary; ++i)
            summary(g_SortedObjectivesList.GetPrimaryObjectives()[i], SaveOffset::PrimaryObjectives + 4 * i,
                    SaveOffset::PrimaryResults + i);
        for (int i = 0; i < SortedObjectivesList::kSecondary; ++i)
            summary(g_SortedObjectivesList.GetSecondaryObjectives()[i], SaveOffset::SecondaryObjectives + 4 * i,
                    SaveOffset::SecondaryResults + i);
    }
    // 6. Gang leaders, the countdown counter and the clock.
    r.SetStateByte(0, static_cast<std::uint8_t>(std::clamp(state.gangLeadersArrested, 0, 255)));
    // Each tally has one byte in the record. Without the clamp a plain cast would turn 256 into 0
    // and -1 into 255.
    r.SetStateByte(1, static_cast<std::uint8_t>(std::clamp(state.gangLeadersKilled, 0, 255)));
    CountdownCounter* counter = CountdownCounter::GetInstance();
    r.SetCountdownValue(counter ? counter->GetValue() : CountdownCounter::kNoCounter);
    r.SetClock(state.clock);
    FlowTrace("restart record collected: id %d, counter %d, clock %.2f, countdown %.2f, continues %d",
              r.RestartPoint(), r.CountdownValue(), r.Clock(), r.Countdown(), r.ContinuesLeft());
    TraceRecordObjectives("collected", r);
}

// Sets up the session from player 0's profile, or from defaults when neither record holds a
// restart id. Record A is preferred. Record B restores less: it brings back no restart point, no
// NPC statistics and no world flags of the objectives. The steps build on each other, since the
// map flags in step 3 need the difficulty settled in step 2.
void Game::MissionSaveDataCheck() {
    Save_Data* profile = Profile0();
    IRestartManager* restart = theWorld ? theWorld->GetRestartManager() : nullptr;
    const RESTART_INFO* record = nullptr;
    bool recordA = false;
    int badDifficulty = -1, badObjectives = 0;
    // 1. Which record.
    if (profile && profile->Restart[0].RestartPoint() != -1) {
        record = &profile->Restart[0];
        recordA = true;
        if (restart) restart->SetCurrentRestartPoint(record->RestartPoint());
        if (AIController* ai = theWorld ? theWorld->GetAIController() : nullptr) {
            NPCGameStat stats;
            record->GetStats(stats.values);
            ai->RestoreFromRecord(stats);
        }
    } else if (profile && profile->Restart[1].RestartPoint() != -1) {
        record = &profile->Restart[1];
        // Record B is used for its session values only. Clearing the current point makes
        // CoopGame::PlayerReposition choose a placement instead of the restart matrix.
        if (restart) restart->SetCurrentRestartPoint(-1);
    }
    // 2. Countdown, difficulty, continues, clock.
    if (record) {
        state.countdown = record->Countdown();
        int difficulty = record->Difficulty();
        if (difficulty > 2) {
            // A record from a card may hold anything: normal difficulty.
            badDifficulty = difficulty;
            difficulty = 1;
        }
        if (pGameInfo) {
            pGameInfo->Difficulty = static_cast<std::uint8_t>(difficulty);
            // The difficulty is taken from the record for every restart type, but the continues
            // only for type 1; otherwise the session's own count stands.
            if (pGameInfo->RestartType == 1) pGameInfo->ContinuesLeft = record->ContinuesLeft();
        }
        state.clock = record->Clock();
        FlowTrace("restart record %s restored: id %d, counter %d, clock %.2f, countdown %.2f, difficulty %d",
                  recordA ? "A" : "B", record->RestartPoint(), record->CountdownValue(), state.clock, state.countdown,
                  difficulty);
    } else {
        state.countdown = 120.0f;
        // Only type 0, a fresh start, refills the continues. Another type without a record carries
        // on with the count the session has.
        if (pGameInfo && pGameInfo->RestartType == 0) {
            pGameInfo->ContinuesLeft = static_cast<std::uint8_t>(GetStartingContinues());
            // The mission starts from its beginning: its accuracy counts its
            // own rounds, not an earlier mission's or attempt's of the
            // sitting. (A continue or the next sub-section keeps them.)
            for (int p = 0; p < GameInfo::kPlayers; ++p) pGameInfo->StatShots[p] = pGameInfo->StatHits[p] = 0;
            FlowTrace("continues %d", pGameInfo->ContinuesLeft);
        }
    }
    // 3. The difficulty's map flags.
    if (WorldEntities* w = EntityWorld(); w && pGameInfo) {
        // Leaves at most one of map flags 0-2 set: difficulty 2 sets flag 2 and clears 0 and 1.
        // The clearing matters because a flag from another difficulty would otherwise stay beside
        // the new one.
        for (int flag = 0; flag < 3; ++flag) {
            if (flag == pGameInfo->Difficulty)
                w->GetWorldMap().SetGameFlag(flag);
            else
                w->GetWorldMap().ClearGameFlag(flag);
        }
    }
    // 4. Gang leaders and the objectives.
    if (record) {
        state.gangLeadersArrested = record->StateByte(0);
        state.gangLeadersKilled = record->StateByte(1);
        // Objectives are matched by their text number, not by position, so the search order may
        // differ from the one in which the record was collected. The first matching entry wins,
        // and an objective without an entry keeps the values it has.
        ForEachObjective([&](GenericObjective* o) {
            const int first = o->IsOptional ? 6 : 0;
            const int last = o->IsOptional ? 10 : 6;
            for (int i = first; i < last; ++i) {
                const int number = record->ObjectiveId(i);
                // Tested before the range check, because an unused entry is normal and must not be
                // reported as damage.
                if (number == -1) continue;
                if (number < 0 || number >= kObjectiveTextCount) {
                    ++badObjectives;
                    continue;
                }
                if (number != o->TextIndex) continue;
                o->Status = record->ObjectiveState(i);
                o->TriggerBits = record->ObjectiveStateByte(i);
                if (recordA) {
                    // The order of the four lists has to equal the one in CollectRestartInfo,
                    // since the record knows them only by index 0-3.
                    const std::vector<int>* lists[4] = {&o->ActivateFlags, &o->DeactivateFlags, &o->CompleteFlags,
                                                        &o->FailFlags};
                    for (int k = 0; k < 4; ++k)
                        GenericObjective::SetFlags(lists[k]->data(), static_cast<int>(lists[k]->size()),
                                                   record->ObjectiveFlags(i, k));
                }
                MissionTrace("objective %d: restored, status %d, bits 0x%02X", o->TextIndex, o->Status, o->TriggerBits);
                FlowTrace("objective %d restored from record %s: status %d, state 0x%02X%s", number,
                          recordA ? "A" : "B", o->Status, o->TriggerBits, recordA ? ", flags" : "");
                break;
            }
        });
    }
    // One message for what a damaged record held.
    if (badDifficulty >= 0 || badObjectives > 0) {
        char what[160] = "";
        // Stays 0 when the difficulty was in range, so the objective part then starts at the front
        // of the buffer. The later test of n keeps the write position inside it.
        int n = 0;
        if (badDifficulty >= 0)
            n = std::snprintf(what, sizeof what, ", difficulty %d outside 0-2 taken as 1", badDifficulty);
        if (badObjectives > 0 && n >= 0 && n < static_cast<int>(sizeof what))
            std::snprintf(what + n, sizeof what - static_cast<unsigned>(n), ", %d objective entries outside 0-%d skipped",
                          badObjectives, kObjectiveTextCount - 1);
        platform::ReportToUser(platform::LineKind::RefusedData, "brondels: restart record %s%s\n", recordA ? "A" : "B",
                               what);
    }
    // 5.
    if (pGameInfo) pGameInfo->RestartType = 0;
}

// ---------------------------------------------------------------- helpers

void BreakUpTime(float s, int& minutes, int& tens, int& units, int& tenths) {
    // The casts cut instead of rounding, and each step works on what the last one left: 83.5 gives
    // 1 minute with 23.5 left, 2 tens with 3.5 left, 3 units and 5 tenths. Minutes are not split
    // into hours.
    minutes = static_cast<int>(s / 60.0f);
    float r = s - static_cast<float>(minutes) * 60.0f;
    tens = static_cast<int>(r / 10.0f);
    r -= static_cast<float>(tens) * 10.0f;
    units = static_cast<int>(r);
    tenths = static_cast<int>((r - static_cast<float>(units)) * 10.0f);
    // A time below zero yields negative parts, such as -5 units for -5 seconds; they are raised to
    // 0, so it reads as no time left.
    minutes = std::max(minutes, 0);
    tens = std::max(tens, 0);
    units = std::max(units, 0);
    tenths = std::max(tenths, 0);
}

namespace {
// Puts the amount in the top byte, where the callers OR the colour in below it: 64 gives
// 0x40000000. The fraction is dropped.
unsigned int TintAlpha(float amount) {
    // Clamped before the shift: a gas level above 8.5 would wrap.
    const float a = std::clamp(amount, 0.0f, 255.0f);
    return static_cast<unsigned int>(a) << 24;
}
} // namespace

// Level 2 gives 60, which is 0x3C, and so 0x3C004100. From level 8.5 on the alpha stays at 255.
unsigned int GasTint(float level) {
    return TintAlpha(std::trunc(level * 30.0f)) | 0x004100u;
}

// The alpha follows the share of the time left: all of it gives 128, half gives 64 and so
// 0x40888888. A duration of 0 counts as a share of 0, which avoids the division.
unsigned int FlashTint(float timeLeft, float duration) {
    const float r = duration != 0.0f ? timeLeft / duration : 0.0f;
    return TintAlpha(std::trunc(r * 128.0f)) | 0x888888u;
}

// Only alpha is set, so the colour part is black: 0.5 gives 0x40000000. A value below zero is
// clamped to no tint.
unsigned int TranqTint(float spring) {
    return TintAlpha(std::trunc(spring * 128.0f));
}

// Like the two effects below, adds no fade at all when its value is exactly 0 or the renderer is
// missing. The game's constructor creates that renderer and its destructor deletes it.
void DoGasEffect(ENTITYVEXAPlayer* player) {
    if (!player || player->GasLevel == 0.0f || !g_pGameMenuRenderer) return;
    g_pGameMenuRenderer->AddFade(player, GasTint(player->GasLevel));
}

// Only the time left decides whether there is a fade; the duration just scales its strength.
void DoFlashEffect(ENTITYVEXAPlayer* player) {
    if (!player || player->FlashTime == 0.0f || !g_pGameMenuRenderer) return;
    g_pGameMenuRenderer->AddFade(player, FlashTint(player->FlashTime, player->FlashDuration));
}

void DoTranqEffect(ENTITYVEXAPlayer* player) {
    if (!player || player->TranqSpring.GetCurrent() == 0.0f || !g_pGameMenuRenderer) return;
    g_pGameMenuRenderer->AddFade(player, TranqTint(player->TranqSpring.GetCurrent()));
}

// Returns true when the event was one of the four gang-leader events, so the caller can tell it
// from the rest. The value points to the leader's entity id. With null a killed or arrested leader
// is still counted, but the list stays as it is.
bool Game::CountGangLeaderEvent(GameEventID_e event, const void* value, GangLeaderList& leaders) {
    std::int32_t id = -1;
    if (value) std::memcpy(&id, value, sizeof id);
    // Frees each slot that holds the id. An id of -1 is excluded, since it stands for a free slot
    // already.
    auto remove = [&] {
        if (!value) return;
        for (int& g : leaders.ids)
            if (g == id && id != -1) g = -1;
    };
    switch (event) {
    case GE_GANG_LEADER_KILLED:
        ++state.gangLeadersKilled;
        remove();
        break;
    case GE_GANG_LEADER_ARRESTED:
        ++state.gangLeadersArrested;
        remove();
        break;
    case GE_ARRESTED_GANG_LEADER_KILLED:
        // This leader was counted as arrested before, so it moves from one tally to the other: 2
        // arrested and 1 killed become 1 and 2.
        --state.gangLeadersArrested;
        ++state.gangLeadersKilled;
        remove();
        break;
    case GE_GANG_LEADER_SPAWNED:
        // Takes the first free slot and stops, as the id would otherwise fill all the free ones.
        // With no slot free the leader goes unlisted and gets no marker. The tallies do not
        // change.
        if (value)
            for (int& g : leaders.ids)
                if (g == -1) {
                    g = id;
                    break;
                }
        break;
    default:
        return false;
    }
    FlowTrace("gang leaders: arrested %d, killed %d (event %d)", state.gangLeadersArrested, state.gangLeadersKilled,
              static_cast<int>(event));
    return true;
}

// Marker k belongs to list entry k. Passing the markers as a reference to an array of kSize makes
// the compiler refuse an array of another length.
void Game::PreRenderCuffMarkers(GangLeaderList& leaders, GameHUDMarker* const (&markers)[GangLeaderList::kSize],
                                ENTITYVEXAPlayer* player) {
    for (int k = 0; k < GangLeaderList::kSize; ++k) {
        if (leaders[k] == -1) continue;
        Entity* leader = theWorld ? theWorld->GetEntityFromWorld(leaders[k]) : nullptr;
        if (!leader) {
            // The entity has left the world, so its slot is freed for the next leader that spawns.
            // This happens even when no player is given and nothing is drawn.
            leaders[k] = -1;
            continue;
        }
        if (player) markers[k]->PreRender(player, leader);
    }
}
