// The game object: the mode by game type, level names from the mission
// tables, continues, player slots, the objective lists, the time split,
// pad vibration by the machines' states, the tints and the base events.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FrontEnd/SaveData.h"
#include "GameEntities/HEADERS/GenericObjective.h"
#include "core/FileSystem.h"
#include "core/LevelList.h"
#include "platform/ee/cd.h"
#include "platform/host/Entry.h"
#include "platform/host/Settings.h"
#include "game/flow/GameStates/StateCreator.h"
#include "game/flow/CoopGame.h"
#include "game/flow/MultiPlayerGame.h"
#include "game/flow/ObjectiveModes.h"
#include "game/flow/SinglePlayerGame.h"
#include "game/flow/State.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/core/disc_fixture.h"
#include "tests/game/flow/FlowTestGame.h"
#include "world/World.h"

namespace {

// The object's class is found by casting, and the game info's type is read back after creation
// because an unknown type is rewritten there: 9 and -3 both give a single-player game and leave
// GameType at 0.
TEST(Game, CreateFromGameInfoByType) {
    struct Case {
        int type;
        const char* kind;
        int typeAfter;
    } cases[] = {{0, "single", 0}, {1, "coop", 1}, {2, "dm", 2},   {3, "dm", 3},       {4, "dm", 4},
                 {5, "bag", 5},    {6, "hill", 6}, {7, "flags", 7}, {9, "single", 0}, {-3, "single", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ScopedGameInfo info;
        info->GameType = c.type;
        std::unique_ptr<Game> game(Game::CreateFromGameInfo());
        ASSERT_EQ(game.get(), Game::Instance());
        // The cast to DeathMatchGame is tried after the three objective modes, so an object that
        // is also a DeathMatchGame still reports its more specific kind. The "?" shows up as a
        // failed comparison if no class matches.
        const std::string kind = dynamic_cast<SinglePlayerGame*>(game.get()) ? "single"
                                 : dynamic_cast<CoopGame*>(game.get())        ? "coop"
                                 : dynamic_cast<HoldTheBabyGame*>(game.get()) ? "bag"
                                 : dynamic_cast<KingOfTheHillGame*>(game.get()) ? "hill"
                                 : dynamic_cast<SecureTheFlagGame*>(game.get()) ? "flags"
                                 : dynamic_cast<DeathMatchGame*>(game.get())  ? "dm"
                                                                               : "?";
        EXPECT_EQ(c.kind, kind);
        EXPECT_EQ(c.typeAfter, info->GameType);
        EXPECT_NE(nullptr, g_pGameMenuRenderer);
        // Destroying the game must clear both globals, so the next case starts with no instance
        // and no menu renderer.
        game.reset();
        EXPECT_EQ(nullptr, Game::Instance());
        EXPECT_EQ(nullptr, g_pGameMenuRenderer);
    }
}

// Each row sets the profile bytes and the restart type, then checks the name, the return value and
// the sub-section byte left behind. Restart type 0 replaces the stored sub-section with the
// mission's first one (5 becomes 2 for mission 7), while 1 and 2 keep it. In the co-op and match
// rows the first number is 30 plus the co-op level or 40 plus the map, so co-op level 2 gives
// "32-01".
TEST(Game, LevelNamesFromTheMissionTables) {
    struct Case {
        int type, mission, restart, stored, coop, map;
        const char* name;   // "" when nothing is written
        int storedAfter;    // profile byte 255 afterwards
    } cases[] = {
        {0, 7, 0, 5, 0, 0, "7-02", 2},  // mission 7 starts at sub-section 2, stored
        {0, 7, 2, 3, 0, 0, "7-03", 3},  // the stored sub-section
        {0, 7, 1, 4, 0, 0, "7-04", 4},
        {0, 2, 0, 9, 0, 0, "3-01", 1},  // a new profile's mission
        {0, 19, 0, 1, 0, 0, "17-02", 2},
        {1, 0, 0, 1, 0, 0, "30-01", 1}, // co-op level 0
        {1, 0, 0, 1, 2, 0, "32-01", 1},
        {2, 0, 0, 1, 0, 1, "41-01", 1}, // deathmatch map 1
        {7, 0, 0, 1, 0, 0, "40-01", 1},
        {9, 0, 0, 1, 0, 0, "", 1},      // writes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedGameInfo info;
        info->GameType = c.type;
        info->RestartType = c.restart;
        Save_Data& p = *info->ActiveProfile[0];
        p.SetU8(SaveOffset::CurrentMission, static_cast<std::uint8_t>(c.mission));
        p.SetU8(SaveOffset::SubSection, static_cast<std::uint8_t>(c.stored));
        p.SetU8(SaveOffset::CoopCurrentMission, static_cast<std::uint8_t>(c.coop));
        p.SetU8(SaveOffset::MpMap, static_cast<std::uint8_t>(c.map));
        // The buffer starts empty, so the row whose type writes nothing still compares equal to
        // "".
        char name[32] = "";
        // The return value says whether a name was written: true for the rows with a name, false
        // for type 9.
        EXPECT_EQ(c.name[0] != 0, Game::LevelFileNameFromGameInfo(name, sizeof name));
        EXPECT_STREQ(c.name, name);
        EXPECT_EQ(c.storedAfter, p.U8(SaveOffset::SubSection));
    }
    // The timed mode reads its own current-mission byte.
    ScopedGameInfo info;
    // With mode 1 the mission comes from the byte after CurrentMission. Mission index 9 gives
    // level "8-01", so the index is not the number in the name.
    info->MissionMode = 1;
    info->ActiveProfile[0]->SetU8(SaveOffset::CurrentMission + 1, 9);
    char name[32] = "";
    Game::LevelFileNameFromGameInfo(name, sizeof name);
    EXPECT_STREQ("8-01", name);
    // The answer comes without a Game object: this test creates none and sets up only the game
    // info.
    EXPECT_TRUE(Game::IsFirstSubSection());
}

// A new player never meets a first mission the disc lacks: the level of
// each mission a new profile has open, in both sets of the campaign and of
// the co-op campaign, is on the demo disc.
TEST(Game, TheDemoDiscHoldsTheLevelOfEachMissionANewProfileOpens) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    testdisc::KeepFileMode keep;
    // The disc folder and boot mode are process-wide settings, so their old values are kept here
    // and put back after the loops.
    const std::string disc = platform::GetSettings().discDir;
    const platform::BootMode boot = platform::CurrentBoot();
    platform::GetSettings().discDir = std::string(BRONDELS_DEMO_DIR) + "/disc";
    // The disc map is refreshed after each change of discDir, both here and when the old folder is
    // put back, so that it matches the folder in use.
    platform::CdRefreshMap();
    testdisc::MountDisc();
    platform::SetCurrentBoot(platform::BootMode::Disc);
    for (int type : {0, 1})
        for (int set : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "game type " << type << " set " << set);
            ScopedGameInfo info;
            info->GameType = static_cast<std::uint8_t>(type);
            info->MissionMode = static_cast<std::uint8_t>(set);
            Save_Data& p = *info->ActiveProfile[0];
            p.ResetProfile();
            const bool coop = type == 1;
            // Each campaign keeps one current-mission byte per set, side by side, so set 1 uses
            // the byte after set 0's.
            const int current = (coop ? SaveOffset::CoopCurrentMission : SaveOffset::CurrentMission) + set;
            int open = 0;
            for (int m = 0; m < (coop ? SaveOffset::CoopMissions : SaveOffset::Missions); ++m) {
                // A zero record marks a mission the fresh profile has not opened; those are left
                // out, as their levels need not be on the disc.
                if (p.U8(Save_Data::MissionRecord(set, m, coop)) == 0) continue;
                ++open;
                // The name is worked out from the profile's current mission, so each open mission
                // is made the current one before asking.
                p.SetU8(current, static_cast<std::uint8_t>(m));
                char name[32] = "";
                ASSERT_TRUE(Game::LevelFileNameFromGameInfo(name, sizeof name));
                EXPECT_TRUE(LevelAvailable(name)) << "mission " << m << ": level " << name;
            }
            // Without this count a profile with no open mission would pass, since the loop would
            // have checked nothing.
            EXPECT_GE(open, 1) << "a new profile can start the campaign";
        }
    platform::SetCurrentBoot(boot);
    platform::GetSettings().discDir = disc;
    platform::CdRefreshMap();
    FileSystem::ResetForTest();
}

// Difficulties 0, 1 and 2 give 9, 5 and 3 continues, and the out-of-range 7 gets the same 5 as
// difficulty 1. Mission mode 1 gives none, at difficulty 0 as at 2.
TEST(Game, StartingContinues) {
    struct Case {
        int difficulty, mode, continues;
    } cases[] = {{0, 0, 9}, {1, 0, 5}, {2, 0, 3}, {7, 0, 5}, {0, 1, 0}, {2, 1, 0}};
    for (const Case& c : cases) {
        ScopedGameInfo info;
        info->Difficulty = static_cast<std::uint8_t>(c.difficulty);
        info->MissionMode = static_cast<std::uint8_t>(c.mode);
        EXPECT_EQ(c.continues, Game::GetStartingContinues()) << c.difficulty << " " << c.mode;
    }
}

TEST(Game, ConstructionRecordsAndPlayerSlots) {
    // Declared before the game so that it is destroyed after it: the game info outlives the game
    // that was built on it.
    ScopedGameInfo info;
    FlowTestGame game;
    const GameStateData& d = game.StateData();
    EXPECT_EQ(&game, d.game);
    EXPECT_FLOAT_EQ(120.0f, d.countdown);
    EXPECT_EQ(-1, d.hillHolder);
    for (const GameStateRecord& r : d.records) {
        EXPECT_EQ(-1, r.playerIndex);
        EXPECT_EQ(-1, r.playerId);
        EXPECT_EQ(nullptr, r.returnState);
        EXPECT_EQ(1, r.showHUD);
        EXPECT_EQ(0, r.showMessages);
        EXPECT_EQ(1, r.thirdFlag);
    }
    // -1 is nobody's id even while empty slots hold -1.
    EXPECT_EQ(-1, game.FindPlayerNum(-1));
    EXPECT_EQ(0, game.FindFreePlayerSlot());
    // Seating slots 0 and 2 leaves a gap, so the search for a free slot has to return 1 and not
    // simply the number of players.
    game.Seat(0, 40);
    game.Seat(2, 41);
    EXPECT_EQ(2, game.FindPlayerNum(41));
    EXPECT_EQ(1, game.FindFreePlayerSlot());
    EXPECT_EQ(-1, game.GetPlayerID(1));
    // An index past the last slot answers -1, the same as the empty slot 1 above.
    EXPECT_EQ(-1, game.GetPlayerID(7));
    // A number outside 0-3 is refused (no world entity here: nothing seats).
    game.RegisterPlayer(99);
    // Still the two seated by hand, so the refused registration took no slot.
    EXPECT_EQ(2, game.GetPlayerCount());
}

// The parts are minutes, tens of seconds, seconds and tenths: 125.5 is 2 minutes and 05.5 seconds,
// giving 2, 0, 5, 5. 59.9 stays 0, 5, 9, 9 and is not rounded up to a minute, and a negative time
// reads as all zeros.
TEST(Game, BreakUpTime) {
    struct Case {
        float s;
        int m, t, u, d;
    } cases[] = {{125.5f, 2, 0, 5, 5}, {125.3f, 2, 0, 5, 3}, {0.0f, 0, 0, 0, 0}, {59.9f, 0, 5, 9, 9}, {-4.0f, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        int m, t, u, d;
        BreakUpTime(c.s, m, t, u, d);
        EXPECT_EQ((std::vector<int>{c.m, c.t, c.u, c.d}), (std::vector<int>{m, t, u, d})) << c.s;
    }
}

// Ordered by display order, largest first, equal values after the earlier
// ones; entries pushed past the last slot are dropped.
TEST(Game, SortedObjectiveSlots) {
    // Priorities 3, 7, 3, 9, 1 go in one by one. After three the slots hold 7, 3, 3; the 9 goes in
    // front and fills the fourth slot, and the 1 finds no room. The two 3s keep their order of
    // arrival, o[0] before o[2].
    GenericObjective o[5];
    const int order[5] = {3, 7, 3, 9, 1};
    for (int i = 0; i < 5; ++i) o[i].SortPriority = order[i];
    GenericObjective* slots[4] = {};
    for (GenericObjective& x : o) SortedObjectivesList::AddObjective(slots, 4, &x);
    EXPECT_EQ((std::vector<GenericObjective*>{&o[3], &o[1], &o[0], &o[2]}),
              (std::vector<GenericObjective*>(slots, slots + 4)));
}

// Vibration: the player's machine in "normalPlay" or "scores" (or none),
// and the flow machine in "normalPlay" (or none).
TEST(Game, PadVibrationByMachineStates) {
    // Builds a machine that is already in the wanted state without being run. The states are blank
    // because only the current state's name matters here, and the builder is deleted once the
    // machine exists.
    auto machine = [](int initial) {
        IStateMachineBuilder* b = IStateMachineBuilder::Create();
        for (int name : {SS_NORMAL_PLAY, SS_SCORES, SS_PAUSE})
            b->Add(NamedState{gs_apszStateStrings[name], IStateCreator::Create_MPPState_Blank()});
        IStateMachine* m = b->Build(gs_apszStateStrings[initial]);
        delete b;
        return m;
    };
    // Both machines must agree when both are present. "scores" counts only for the player's own
    // machine: the last row refuses vibration because the flow is in "scores", although the player
    // is in "normalPlay".
    struct Case {
        int flow, own; // -1: no machine
        bool allowed;
    } cases[] = {{-1, -1, true},
                 {SS_NORMAL_PLAY, -1, true},
                 {SS_PAUSE, -1, false},
                 {SS_NORMAL_PLAY, SS_SCORES, true},
                 {-1, SS_SCORES, true},
                 {-1, SS_PAUSE, false},
                 {SS_SCORES, SS_NORMAL_PLAY, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flow << " " << c.own);
        ScopedGameInfo info;
        FlowTestGame game;
        if (c.flow >= 0) game.SetMachine(GameStateData::kFlow, machine(c.flow));
        // Player 1's machine, to match the player asked about in PadVibrationCheck(1) below.
        if (c.own >= 0) game.SetMachine(GameStateData::kPlayer0 + 1, machine(c.own));
        EXPECT_EQ(c.allowed, game.PadVibrationCheck(1));
    }
}

// The tints' alpha is clamped before it is shifted into the top byte.
TEST(Game, TintColours) {
    // Alpha 0x3c is 60, or 30 per unit, so 9.0 asks for 270 and is held at 255. Keeping only the
    // low byte would leave 14.
    EXPECT_EQ(0x3c004100u, GasTint(2.0f));
    EXPECT_EQ(0xff004100u, GasTint(9.0f)); // 270 would wrap into a faint tint
    // Here the second argument drives the alpha: 2.0 gives 64 and 0.0 gives 0, while the grey
    // stays the same.
    EXPECT_EQ(0x40888888u, FlashTint(1.0f, 2.0f));
    EXPECT_EQ(0x00888888u, FlashTint(1.0f, 0.0f));
    EXPECT_EQ(0x80000000u, TranqTint(1.0f));
    EXPECT_EQ(0xff000000u, TranqTint(3.0f));
}

// Event 8 adds to the countdown adjustment; 16 restarts the level through
// the flow machine; everything answers 1; events 4-7 are not listed.
TEST(Game, BaseEvents) {
    ScopedGameInfo info;
    FlowTestGame game;
    IStateMachineBuilder* b = IStateMachineBuilder::Create();
    b->Add(NamedState{gs_apszStateStrings[SS_NORMAL_PLAY], IStateCreator::Create_MPPState_Blank()});
    // The restart event switches to this state by name, so the machine needs it as well as the
    // starting one.
    b->Add(NamedState{gs_apszStateStrings[SS_DO_RESTART_LEVEL], IStateCreator::Create_MPPState_Blank()});
    game.SetMachine(GameStateData::kFlow, b->Build(gs_apszStateStrings[SS_NORMAL_PLAY]));
    delete b;
    float seconds = 10.0f;
    // The event's data is a pointer to the seconds. Adjustments add up and may be negative: 10 and
    // then -4 leave 6.
    EXPECT_EQ(1, game.NotifyGameEvent(GE_ADJUST_COUNTDOWN, &seconds));
    seconds = -4.0f;
    game.NotifyGameEvent(GE_ADJUST_COUNTDOWN, &seconds);
    EXPECT_FLOAT_EQ(6.0f, game.StateData().countdownAdjustment);
    EXPECT_EQ(1, game.NotifyGameEvent(GE_RESTART_LEVEL, nullptr));
    // Checked without running the game in between: the event itself changes the state.
    EXPECT_STREQ("doRestartLevel", game.Machine(GameStateData::kFlow)->GetCurrentState().name);
    int packet[2] = {5, 0};
    EXPECT_EQ(1, game.NotifyGameEvent(GE_HUD_UPDATE, packet));
    EXPECT_EQ(1, game.NotifyGameEvent(GE_GANG_LEADER_SPAWNED, packet));
    // Five events were sent but four are listed, as the gang leader's is answered and left out.
    EXPECT_EQ(4u, game.notifiedEvents.size()); // 8, 8, 16, 15
}

// With the world paused the clock stands still and the message buffers are
// not processed; the machines still run.
TEST(Game, PausedWorldStopsTheClockAndTheMessages) {
    ScopedGameInfo info;
    BrondelsWorld world;
    world.WorldStart();
    // The global world is swapped for a local one. The inner block destroys the game before the
    // old pointer is put back, so the game never outlives the world it ran in.
    BrondelsWorld* saved = theWorld;
    theWorld = &world;
    {
        FlowTestGame game;
        game.Seat(0, 100);
        // Counts its runs through a pointer to the test's own variable, as the state itself is
        // handed to the builder. Returning null names no next state, so the machine stays here and
        // runs it again each frame.
        struct Counting : IState {
            int* runs;
            explicit Counting(int* runs) : runs(runs) {}
            const char* Run(const Context&) override {
                ++*runs;
                return nullptr;
            }
        };
        int runs = 0;
        IStateMachineBuilder* b = IStateMachineBuilder::Create();
        b->Add(NamedState{gs_apszStateStrings[SS_NORMAL_PLAY], new Counting(&runs)});
        game.SetMachine(GameStateData::kFlow, b->Build(gs_apszStateStrings[SS_NORMAL_PLAY]));
        delete b;
        GameHudMessage m{0, 1u, nullptr};
        game.NotifyGameEvent(GE_MESSAGE_TO_PLAYER, &m);
        // The text went in as null, so a text here shows that the notification filled it in.
        ASSERT_NE(nullptr, m.text);
        world.frameStep = 0.25f;
        game.Run(0.25f);
        EXPECT_FLOAT_EQ(0.25f, game.StateData().clock);
        // Sampled after the first unpaused frame, so the later checks compare with this value and
        // do not depend on a line's starting life.
        const float life = game.messageBuffers[0].lines[0].life;
        world.flags |= WORLD_FLAG_PAUSED;
        game.Run(0.25f);
        EXPECT_FLOAT_EQ(0.25f, game.StateData().clock);
        EXPECT_FLOAT_EQ(life, game.messageBuffers[0].lines[0].life);
        // One run before the pause and one during it.
        EXPECT_EQ(2, runs);
        world.flags &= ~WORLD_FLAG_PAUSED;
        game.Run(0.25f);
        // Two unpaused frames of 0.25 s make 0.5; the paused one between them added nothing. The
        // line's life has lost just one step since it was sampled.
        EXPECT_FLOAT_EQ(0.5f, game.StateData().clock);
        EXPECT_FLOAT_EQ(life - 0.25f, game.messageBuffers[0].lines[0].life);
    }
    theWorld = saved;
}

} // namespace
