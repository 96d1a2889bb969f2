// The single-player flow: the machines' names, the restart and quit states,
// normal play's countdown, the mission results, the mission record, the
// pause and continue menus, the option pages' cursors, the developer menu's
// steps and formats, and the single-player game's hints and gang leaders.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "FrontEnd/SaveData.h"
#include "core/MainLoop.h"
#include "game/flow/GameStates/SinglePlayerStates.h"
#include "game/flow/GameStates/StateCreator.h"
#include "game/flow/Pause.h"
#include "game/flow/SinglePlayerGame.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/game/flow/FlowTestGame.h"

namespace {

// Presses the buttons of a list for player 0, each once.
class ListInput : public IGameInput {
public:
    // Buttons still to be reported. One that a state does not ask for stays here for a later Run,
    // so tests assign a fresh list before each step.
    std::vector<int> waiting;
    void Open(Game*) override {}
    void Close() override {}
    void Run() override {}
    // Finds the button anywhere in the list and removes one occurrence, so a button listed twice
    // answers two queries.
    bool IsPressed(int player, int button) override {
        if (player != 0) return false;
        for (auto it = waiting.begin(); it != waiting.end(); ++it)
            if (*it == button) {
                // Erasing invalidates the iterator, which is why the loop is left at once.
                waiting.erase(it);
                return true;
            }
        return false;
    }
};

// Gives a test its own game info, input and zeroed profile. The input is declared before the saved
// pointer because the initialiser of saved already installs it.
struct Session {
    ScopedGameInfo info;
    ListInput input;
    IGameInput* saved = IGameInput::ReplaceInstance(&input);
    Save_Data profile;
    Session() {
        // Clears the whole profile first and then sets the restart points: 0 is a valid point, and
        // -1 stands for none.
        std::memset(profile.Bytes(), 0, sizeof profile);
        profile.Restart[0].SetRestartPoint(-1);
        profile.Restart[1].SetRestartPoint(-1);
        // Empties the other players' entries too, so the profile of this session is the sole
        // active one.
        for (auto*& p : info->ActiveProfile) p = nullptr;
        info->ActiveProfile[0] = &profile;
        info->GameType = 0;
        info->MissionMode = 0;
        info->ContinuesLeft = 5;
        info->RestartType = 1;
    }
    // Puts the former input back before the list input is destroyed, so the global does not keep
    // pointing at it.
    ~Session() { IGameInput::ReplaceInstance(saved); }
};

// Builds the context that a state's Run receives. It carries the address of the data and not a
// copy, so the data has to outlive the call; the default step is a sixtieth of a second.
IState::Context Ctx(GameStateData& data, float dt = 1.0f / 60.0f, float t = 0.0f) {
    IState::Context c;
    c.frameTime = dt;
    c.timeInState = t;
    c.user = &data;
    return c;
}

} // namespace

// Every name a state of the flow machine returns or sets is one of its own.
TEST(SinglePlayerMachines, EveryNameIsRegisteredAndBuildsShareNothing) {
    IStateMachine* a = GetSinglePlayerStateMachine();
    IStateMachine* b = GetSinglePlayerStateMachine();
    // The state count is read through the concrete class, so the cast has to succeed before the
    // next check can use it.
    auto* ma = dynamic_cast<StateMachine*>(a);
    ASSERT_NE(ma, nullptr);
    EXPECT_EQ(ma->GetNumStates(), 15);
    EXPECT_STREQ(a->GetCurrentState().name, "normalPlay");
    // One entry for each of the fifteen states; a state added to the machine needs its name here
    // and a higher count.
    const int names[] = {SS_MISSION_FAILED, SS_MISSION_COMPLETE, SS_NORMAL_PLAY, SS_OBJECTIVES, SS_TEAM_MEMBER_DIED,
                         SS_CONTINUE, SS_PAUSE, SS_DEBUG, SS_EQUIPMENT_SELECT, SS_DO_RESTART, SS_DO_RESTART_LEVEL,
                         SS_DO_QUIT, SS_OPTIONS, SS_CONTROLLER_OPTIONS, SS_AUDIO_VIDEO_OPTIONS};
    std::set<IState*> seen;
    for (int n : names) {
        a->SetState(gs_apszStateStrings[n]);
        ASSERT_STREQ(a->GetCurrentState().name, gs_apszStateStrings[n]);
        b->SetState(gs_apszStateStrings[n]);
        // Both machines are in the state of the same name, yet the objects differ, so running one
        // cannot alter fields held by the other's states.
        EXPECT_NE(a->GetCurrentState().state, b->GetCurrentState().state);
        seen.insert(a->GetCurrentState().state);
    }
    // Fifteen distinct addresses show that no two names lead to the same state object.
    EXPECT_EQ(seen.size(), 15u);
    // The caller owns the machines it is given.
    delete a;
    delete b;
    IStateMachine* confirm = GetConfirmStateMachine();
    EXPECT_STREQ(confirm->GetCurrentState().name, "YNDInactive");
    for (const char* n : {"yesNoDialog", "YNDYes", "YNDNo", "YNDInactive"}) {
        confirm->SetState(n);
        EXPECT_STREQ(confirm->GetCurrentState().name, n);
    }
    delete confirm;
    // The option states' line counts.
    State_ControllerOptions controller;
    State_AudioVideoOptions audio;
    EXPECT_EQ(controller.screen.count, 10);
    EXPECT_EQ(audio.screen.count, 4);
}

TEST(SinglePlayerRestart, ContinuesRestartTypesAndQuit) {
    Session s;
    FlowTestGame game;
    // Two seated players make this co-op, which is why a restart costs two continues.
    game.Seat(0, 10);
    game.Seat(1, 11);
    GameStateData& data = game.StateData();
    // The states receive the state block through the context, so the game has to be entered in it
    // before the first Run.
    data.game = &game;
    // Co-op spends two continues, never below none.
    State_DoRestart restart;
    s.info->ContinuesLeft = 5;
    restart.Enter();
    restart.Run(Ctx(data));
    // The second Run without a new Enter costs nothing: 5 - 2 = 3, where paying twice would leave
    // 1.
    restart.Run(Ctx(data));
    EXPECT_EQ(s.info->ContinuesLeft, 3);
    EXPECT_EQ(s.info->RestartType, 2);
    // One continue against a cost of two ends at 0; plain unsigned subtraction would wrap to a
    // large number.
    s.info->ContinuesLeft = 1;
    restart.Enter();
    restart.Run(Ctx(data));
    EXPECT_EQ(s.info->ContinuesLeft, 0);
    // The timed mode's quit stores the countdown; another quit leaves it.
    State_DoQuit quit;
    data.countdown = 42.5f;
    // The 7 is a marker that shows whether the quit wrote here: mode 0 leaves it, mode 1 replaces
    // it with the countdown of 42.5.
    s.info->MissionTime = 7.0f;
    s.info->MissionMode = 0;
    quit.Enter();
    quit.Run(Ctx(data));
    EXPECT_EQ(s.info->MissionTime, 7.0f);
    s.info->MissionMode = 1;
    quit.Enter();
    quit.Run(Ctx(data));
    EXPECT_EQ(s.info->MissionTime, 42.5f);
    // Restart of the mission: records emptied, type 0, state block reset.
    s.profile.Restart[0].SetRestartPoint(3);
    data.teamMemberDied = 1;
    data.clock = 9.0f;
    State_DoRestartLevel level;
    // This flag is global and would outlast the test, so its value is saved here and put back at
    // the end.
    const bool savedReset = g_bResetToFirstSubSection;
    level.Enter();
    level.Run(Ctx(data));
    EXPECT_EQ(s.info->RestartType, 0);
    EXPECT_EQ(s.profile.Restart[0].RestartPoint(), -1);
    EXPECT_EQ(data.teamMemberDied, 0);
    EXPECT_EQ(data.clock, 0.0f);
    g_bResetToFirstSubSection = savedReset;
}

TEST(SinglePlayerNormalPlay, CountdownPaysTheAdjustmentAtTenSecondsASecond) {
    struct Case {
        // The expected countdown is 100, less the seconds run, plus the part of the adjustment
        // already paid; left is the part still owed.
        float adjustment, seconds, countdown, left;
    };
    // Second row: half a second at ten a second pays 5 of the 15, so the countdown reads 104.5 and
    // 10 remain. Third row: -4 is used up after 0.4 seconds, and the rest of the second just
    // counts down, to 95.
    const Case cases[] = {
        {15.0f, 1.5f, 100.0f - 1.5f + 15.0f, 0.0f}, // paid over 1.5 s
        {15.0f, 0.5f, 100.0f - 0.5f + 5.0f, 10.0f},
        {-4.0f, 1.0f, 100.0f - 1.0f - 4.0f, 0.0f},
        {0.0f, 1.0f, 99.0f, 0.0f},
    };
    for (const Case& k : cases) {
        float countdown = 100.0f, adjustment = k.adjustment;
        // Adding a half before the cast rounds to the nearest step, so 1.5 seconds give 15 steps
        // even if the product falls slightly below.
        for (int i = 0; i < static_cast<int>(k.seconds * 10.0f + 0.5f); ++i)
            State_NormalPlay::RunCountdown(countdown, adjustment, 0.1f);
        EXPECT_NEAR(countdown, k.countdown, 1e-3f) << k.adjustment;
        EXPECT_NEAR(adjustment, k.left, 1e-3f) << k.adjustment;
    }
}

TEST(SinglePlayerNormalPlay, MissionResults) {
    Save_Data p;
    std::memset(p.Bytes(), 0, sizeof p);
    // Mostly distinct counters, so a result taken from the wrong entry tends to show.
    int s[14] = {20, 1, 2, 3, 4, 30, 5, 6, 7, 8, 10, 9, 10, 11};
    State_NormalPlay::WriteMissionResults(&p, s, 0, 0, 12.5f, 5, 5, true, 2);
    EXPECT_EQ(p.U8(1284), 1);
    EXPECT_EQ(p.U8(1285), 1);
    EXPECT_EQ(p.U8(1286), 0);
    EXPECT_EQ(p.U8(1287), 0); // s[11] = 9
    EXPECT_EQ(p.U8(1288), 1);
    EXPECT_EQ(p.U8(1289), 1);
    EXPECT_EQ(p.U8(1290), 1);
    EXPECT_EQ(p.F32(1296), 12.5f);
    EXPECT_EQ(p.U8(1300), 0); // no shot fired
    // The two failures come off a full 5, which gives 3.
    EXPECT_EQ(p.U8(1301), 3); // two optional failures
    EXPECT_EQ(p.U16(1302), 17);
    EXPECT_EQ(p.U16(1304), 3);
    // s[5] less s[8], s[6] and s[7], which is 12.
    EXPECT_EQ(p.U16(1306), 30 - 7 - 5 - 6);
    EXPECT_EQ(p.U16(1308), 7);
    EXPECT_EQ(p.U16(1310), 5);
    EXPECT_EQ(p.U16(1312), 12);
    // 30 hits from 10 shots would be 300 percent, so the share is held at 100. With nine failures
    // the rating stops at its lowest value, 1.
    State_NormalPlay::WriteMissionResults(&p, s, 10, 30, 1.0f, 4, 5, false, 9);
    EXPECT_EQ(p.U8(1300), 100); // capped
    EXPECT_EQ(p.U8(1301), 1);
    EXPECT_EQ(p.U8(1284), 0);
}

TEST(SinglePlayerEndScreens, MissionRecordOutsideItsTableIsSkipped) {
    Save_Data p;
    std::memset(p.Bytes(), 0, sizeof p);
    EXPECT_TRUE(State_MissionCompleted::UpdateMissionRecord(&p, 0, 1, 2, 3));
    // The table starts at 260. A block takes 352 bytes, which is 22 records of 16, so record 2 of
    // block 1 begins at 260 + 352 + 32, and the result sits 11 bytes into it.
    EXPECT_EQ(p.U8(260 + 352 + 32 + 11), 3);
    EXPECT_EQ(p.U16(1436), 3);
    EXPECT_EQ(p.U8(1315), 3);
    // The mission is finished and the next one open; the count of finished
    // missions (byte 16) follows.
    EXPECT_EQ(p.U8(260 + 352 + 32), 2);
    EXPECT_EQ(p.U8(260 + 352 + 48), 1);
    EXPECT_EQ(p.U8(16), 1);
    // A result of 2 does not replace the stored 3, yet the call returns true: the return value
    // tells that the record exists, not that it improved.
    EXPECT_TRUE(State_MissionCompleted::UpdateMissionRecord(&p, 0, 1, 2, 2)); // not better
    EXPECT_EQ(p.U16(1436), 3);
    // Copies the table from 260 up to 1284, so a stray write to any record shows, not just one to
    // the expected place.
    const std::vector<std::uint8_t> before(p.Bytes() + 260, p.Bytes() + 1284);
    // Index 22 is one past the block: 260 + 22 * 16 is 612, the first record of the next block.
    // With 1 as the first argument the limit is lower, and 10 is already refused.
    EXPECT_FALSE(State_MissionCompleted::UpdateMissionRecord(&p, 0, 0, 22, 4));
    EXPECT_FALSE(State_MissionCompleted::UpdateMissionRecord(&p, 1, 0, 10, 4));
    EXPECT_EQ(before, std::vector<std::uint8_t>(p.Bytes() + 260, p.Bytes() + 1284));
}

TEST(SinglePlayerMenus, PauseEntriesAndContinueMenu) {
    Session s;
    FlowTestGame game;
    game.Seat(0, 10);
    GameStateData& data = game.StateData();
    data.game = &game;
    // The cheats switch is global; it is saved here and put back after the loop.
    const bool cheats = g_EnableCheats;
    struct Case {
        bool cheats;
        int continues, count, first;
    };
    // Cheats append one entry, action 6, after the usual last action 5. Without continues the
    // entry with action 1 is missing, so action 2 moves up to index 1 and the count falls to 5.
    for (const Case& k : {Case{false, 5, 6, 1}, Case{true, 5, 7, 1}, Case{false, 0, 5, 2}}) {
        g_EnableCheats = k.cheats;
        s.info->ContinuesLeft = static_cast<std::uint8_t>(k.continues);
        State_Pause pause;
        pause.Enter();
        EXPECT_EQ(pause.count, k.count);
        EXPECT_EQ(pause.actions[1], k.first);
        EXPECT_EQ(pause.actions[pause.count - 1], k.cheats ? 6 : 5);
    }
    g_EnableCheats = cheats;
    // The continue menu: 4 entries with continues, 2 without (no wrap).
    s.info->ContinuesLeft = 1;
    State_Continue menu;
    menu.Enter();
    EXPECT_EQ(menu.count, 4);
    s.info->ContinuesLeft = 0;
    // Entering again recounts the entries, so the same menu object shrinks from 4 to 2.
    menu.Enter();
    EXPECT_EQ(menu.count, 2);
    // Button 4 moves up and 5 moves down. Up on the first entry leaves the selection at 0.
    s.input.waiting = {4};
    menu.Run(Ctx(data));
    EXPECT_EQ(menu.selection, 0);
    s.input.waiting = {5, 5};
    menu.Run(Ctx(data));
    // With two entries the last index is 1, and a further press down does not bring the selection
    // back to 0.
    EXPECT_EQ(menu.selection, 1);
}

TEST(SinglePlayerOptions, CursorsAndTheDeveloperSequence) {
    Session s;
    FlowTestGame game;
    game.Seat(0, 10);
    GameStateData& data = game.StateData();
    data.game = &game;
    // Selects machine 0, whose record names player 0, the one player for whom the list input
    // reports presses.
    data.currentMachine = 0;
    data.records[0].playerIndex = 0;
    State_Options options;
    options.Enter();
    s.input.waiting = {4};
    options.Run(Ctx(data));
    EXPECT_EQ(options.cursor, 0); // up on the first entry stays
    // Both presses are handled in one Run: down moves the cursor to entry 1 first, and the accept
    // then opens that entry's page.
    s.input.waiting = {5, 0};
    options.Run(Ctx(data));
    EXPECT_EQ(options.cursor, 1);
    EXPECT_STREQ(options.pending, "audioVideoOptions");
    // Exit looks at the pending state: going to a page keeps the cursor for the return, going back
    // to pause resets it.
    options.Exit();
    EXPECT_EQ(options.cursor, 1); // kept from a page
    options.Enter();
    s.input.waiting = {1};
    options.Run(Ctx(data));
    options.Exit();
    EXPECT_EQ(options.cursor, 0); // reset on "pause"
    // The audio/video page's cursor wraps; cancel restores the profile.
    State_AudioVideoOptions page;
    // The volume is set before Enter, because the value present on entry is what cancel writes
    // back.
    s.profile.SetU8(SaveOffset::MusicVolume, 5);
    page.Enter();
    s.input.waiting = {4};
    page.Run(Ctx(data));
    // Up from the first of the four entries goes to the last, 3, unlike the options list above,
    // which stays at 0.
    EXPECT_EQ(page.cursor, 3);
    // Stands for a change made on the page; cancelling has to bring back the 5.
    s.profile.SetU8(SaveOffset::MusicVolume, 3);
    s.input.waiting = {2};
    page.Run(Ctx(data));
    EXPECT_EQ(s.profile.U8(SaveOffset::MusicVolume), 5);
}

TEST(DeveloperMenu, GrenadeCountRestartPointAndFormats) {
    struct Step {
        int from, accept, left, right;
    };
    // From 10 on, accept adds ten, while right jumps from 10 straight to 65000. Left goes down by
    // one and stops at 0.
    for (const Step& k : {Step{9, 10, 8, 10}, Step{10, 20, 9, 65000}, Step{0, 1, 0, 1}}) {
        EXPECT_EQ(Pause::GrenadeCountAccept(k.from), k.accept) << k.from;
        EXPECT_EQ(Pause::GrenadeCountLeft(k.from), k.left) << k.from;
        EXPECT_EQ(Pause::GrenadeCountRight(k.from), k.right) << k.from;
    }
    // Left undoes the jump and returns to 10, not to 64999.
    EXPECT_EQ(Pause::GrenadeCountLeft(65000), 10);
    // The restart points form a ring from -1 to 10, so a step past either end comes out at the
    // other.
    EXPECT_EQ(Pause::RestartPointRight(10), -1);
    EXPECT_EQ(Pause::RestartPointLeft(-1), 10);
    EXPECT_EQ(Pause::RestartPointLeft(0), -1);
    EXPECT_EQ(Pause::NumberLine("Forward Speed", 4.55f, true), "Forward Speed <4.550000>");
    // An unselected line has spaces where the selected one has its angle brackets, so the number
    // keeps its column.
    EXPECT_EQ(Pause::NumberLine("Forward Speed", 4.5f, false), "Forward Speed  4.500000");
    // The render page's cones switch is the cameras' own.
    const bool cones = Pause::GetRenderSwitch(2);
    // Writes the opposite value, reads it back and then restores it, since the switch outlives the
    // test.
    Pause::SetRenderSwitch(2, !cones);
    EXPECT_EQ(Pause::GetRenderSwitch(2), !cones);
    Pause::SetRenderSwitch(2, cones);
}

TEST(SinglePlayerGameEvents, HintsByPriority) {
    Session s;
    SinglePlayerGame game;
    // Sends one notice to all players. The notice is a local, so it is valid only during the call.
    auto notice = [&](std::uint32_t text, std::uint32_t key) {
        GameNotice n{text, key};
        game.NotifyGameEvent(GE_MESSAGE_TO_ALL, &n);
    };
    notice(0x7dc10433u, 0xffffffffu); // red, priority 4
    EXPECT_EQ(game.hintPriority, 4);
    notice(0x12345678u, 0xffffffffu); // general replaces it
    EXPECT_EQ(game.hintPriority, 6);
    notice(0x7dc10433u, 0xffffffffu); // red does not replace a general one
    EXPECT_EQ(game.hintPriority, 6);
    // A larger number wins: 8 replaces the general hint's 6, while the red hint's 4 could not.
    notice(0xfc37f096u, 0xffffffffu);
    EXPECT_EQ(game.hintPriority, 8);
    notice(0xe0aa884fu, 0xffffffffu); // blocked while the 8 lasts
    EXPECT_EQ(game.hintPriority, 8);
    notice(0x1u, 0x5u); // another key: nothing
    EXPECT_EQ(game.hintPriority, 8);
    // A message to one player is never shown; only the door hint is.
    char16_t* text = nullptr;
    GameHudMessage m{0, 0x1u, nullptr};
    game.NotifyGameEvent(GE_MESSAGE_TO_PLAYER, &m);
    text = m.text;
    // The handler fills in the message's text pointer even though no hint is shown. It points into
    // the game object and is valid only while the game exists.
    EXPECT_EQ(text, game.scratch);
    EXPECT_EQ(game.hintPriority, 8);
    // Clears the hint by hand; with the 8 still standing, the door hint's priority of 3 could not
    // get through.
    game.hintPriority = -1;
    GameHudMessage door{0, SinglePlayerGame::kDoorHint, nullptr};
    game.NotifyGameEvent(GE_MESSAGE_TO_PLAYER, &door);
    EXPECT_EQ(game.hintPriority, 3);
}

TEST(SinglePlayerGameEvents, GangLeadersAndTeamDeaths) {
    Session s;
    SinglePlayerGame game;
    GameStateData& data = game.StateData();
    // The counters are compared with their starting values, so the test does not depend on what
    // they begin at.
    const int before = data.gangLeadersArrested;
    // Leaders fill the five markers in the order they appear, so id 5 lands at index 4 and id 6
    // finds no place.
    for (std::int32_t id = 1; id <= 6; ++id) game.NotifyGameEvent(GE_GANG_LEADER_SPAWNED, &id);
    EXPECT_EQ(game.gangLeaders[4], 5); // the sixth has no marker
    std::int32_t sixth = 6, second = 2;
    game.NotifyGameEvent(GE_GANG_LEADER_ARRESTED, &sixth);
    // The arrest counts even though the sixth leader has no marker to clear.
    EXPECT_EQ(data.gangLeadersArrested, before + 1);
    game.NotifyGameEvent(GE_GANG_LEADER_ARRESTED, &second);
    // The marker is emptied to -1 in place; the arrest brings the count to two above the start.
    EXPECT_EQ(game.gangLeaders[1], -1);
    const int killed = data.gangLeadersKilled;
    game.NotifyGameEvent(GE_ARRESTED_GANG_LEADER_KILLED, &second);
    // Killing an arrested leader moves him from one count to the other: arrested drops from two
    // above the start to one, and killed rises by one.
    EXPECT_EQ(data.gangLeadersArrested, before + 1);
    EXPECT_EQ(data.gangLeadersKilled, killed + 1);
    EXPECT_EQ(data.teamMemberDied, 0);
    game.NotifyGameEvent(GE_AGENT_DEAD, nullptr);
    EXPECT_EQ(data.teamMemberDied, 1);
    EXPECT_TRUE(game.IsPlayerInControl());
}
