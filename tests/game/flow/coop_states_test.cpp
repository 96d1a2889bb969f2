// The co-op campaign's machines and states without a world: the flow
// machine's names and its three co-op classes, the player machines' own
// states, the pause menu (items, restart with and without the sub-section
// record, quit, the continues line), the continue menu (clamped cursor,
// restart at once or through the equipment, quit), a player's equipment
// page (wrapping cursor, the profile written from the lists, leaving at its
// own fade 0, standing aside under another paused state) and the co-op
// result block.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FrontEnd/Quads.h"
#include "FrontEnd/SaveData.h"
#include "game/flow/GameStates/CoopStates.h"
#include "game/flow/GameStates/DialogStates.h"
#include "game/flow/GameStates/SinglePlayerStates.h"
#include "game/flow/GameStates/StateCreator.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/game/flow/FlowTestGame.h"

namespace {

// Buttons pressed once each, by player.
class CoopListInput : public IGameInput {
public:
    std::vector<std::pair<int, int>> waiting;
    void Open(Game*) override {}
    void Close() override {}
    void Run() override {}
    // Takes the first pair that matches both player and button out of the list, so a press is seen
    // once; a question about another player or button leaves it waiting. As the tests use them, 4
    // is up, 5 is down, 0 selects and 1 goes back.
    bool IsPressed(int player, int button) override {
        for (auto it = waiting.begin(); it != waiting.end(); ++it)
            if (it->first == player && it->second == button) {
                waiting.erase(it);
                return true;
            }
        return false;
    }
};

// A menu renderer that records what the states draw and answers the
// faded-out question as told.
class CoopRecordingRenderer : public GameMenuRenderer {
public:
    int menus = 0, options = 0, texts = 0;
    // The background fade is stubbed out, so a menu that waits for it stays where it is until a
    // test sets this to true.
    bool fadedOut = false;
    void RunBackgroundFade(float) override {}
    bool IsFadedOut(bool) override { return fadedOut; }
    void AddMenuScreen(GMScreen*, float) override { ++menus; }
    void AddOptionsScreen(GMOptionsScreen*, float) override { ++options; }
    void SetupForText(float) override { ++texts; }
};

// Two seated players (ids 100 and 101), their profiles, the confirmation
// machine, the input and a recording renderer; every global put back.
struct CoopSession {
    // Members are destroyed in reverse order, so the game goes first, while the profiles, the
    // input and the info it may use still exist. Moving game above them would break that.
    ScopedGameInfo info;
    Save_Data profiles[2];
    CoopListInput input;
    IGameInput* savedInput = IGameInput::ReplaceInstance(&input);
    bool cheats = g_EnableCheats;
    float quadZ = Quad_Z;
    // Put back after the game is gone (the game deletes the renderer it
    // holds when it goes).
    struct RestoreRenderer {
        // Read before the game member is constructed, so it holds the pointer from before the
        // session and not the renderer the game makes.
        GameMenuRenderer* saved = g_pGameMenuRenderer;
        ~RestoreRenderer() { g_pGameMenuRenderer = saved; }
    } restoreRenderer;
    CoopRecordingRenderer* renderer = nullptr;
    FlowTestGame game;
    GameStateData& data = game.StateData();
    CoopSession() {
        for (Save_Data& p : profiles) {
            // Zeroing comes first, because a restart record needs -1, not 0, to mean no point.
            std::memset(p.Bytes(), 0, sizeof p);
            p.Restart[0].SetRestartPoint(-1);
            p.Restart[1].SetRestartPoint(-1);
        }
        for (auto*& p : info->ActiveProfile) p = nullptr;
        info->ActiveProfile[0] = &profiles[0];
        info->ActiveProfile[1] = &profiles[1];
        info->GameType = 1;
        info->MissionMode = 0;
        info->ContinuesLeft = 3;
        info->ReturnState = 0;
        renderer = new CoopRecordingRenderer;
        delete g_pGameMenuRenderer; // the one the game made
        g_pGameMenuRenderer = renderer;
        game.Seat(0, 100);
        game.Seat(1, 101);
        game.SetMachine(GameStateData::kConfirm, GetConfirmStateMachine());
    }
    ~CoopSession() {
        // This body runs before the members are destroyed. The global has to be null by then, or
        // the game's own destructor would delete the renderer a second time.
        g_pGameMenuRenderer = nullptr;
        delete renderer;
        Quad_Z = quadZ;
        IGameInput::ReplaceInstance(savedInput);
        g_EnableCheats = cheats;
    }
    IState::Context Ctx(float dt = 1.0f / 60.0f) {
        IState::Context c;
        c.frameTime = dt;
        c.user = &data;
        return c;
    }
    void Answer(const char* answer) { data.machines[GameStateData::kConfirm]->SetState(answer); }
};

// Gives null for a null machine and also when the machine stands in no known state, as after
// SetState with a name it does not have.
const char* CoopNow(IStateMachine* m) {
    return m ? m->GetCurrentState().name : nullptr;
}

} // namespace

// ---------------------------------------------------------------- machines

TEST(CoopMachines, FlowNamesWithTheCoopClassesAndPlayerMachinesOfTheirOwn) {
    IStateMachine* flow = GetCoopStateMachine();
    auto* m = dynamic_cast<StateMachine*>(flow);
    ASSERT_NE(m, nullptr);
    // 15 is the length of the list below, so a state added to the flow must be added there too.
    EXPECT_EQ(m->GetNumStates(), 15);
    EXPECT_STREQ(CoopNow(flow), "normalPlay");
    for (const char* n : {"missionFailed", "missionComplete", "normalPlay", "objectives", "teamMemberDied",
                          "continue", "pause", "debug", "equipmentSelect", "doRestart", "doRestartLevel", "doQuit",
                          "options", "controllerOptions", "audioVideoOptions"}) {
        flow->SetState(n);
        ASSERT_STREQ(CoopNow(flow), n);
        IState* s = flow->GetCurrentState().state;
        const std::string name = n;
        bool ok = true;
        if (name == "continue") {
            ok = dynamic_cast<COState_Continue*>(s) != nullptr;
        } else if (name == "pause") {
            ok = dynamic_cast<COState_Pause*>(s) != nullptr;
        } else if (name == "equipmentSelect") {
            ok = dynamic_cast<MPState_EquipmentWait*>(s) != nullptr;
        } else if (name == "normalPlay") {
            ok = dynamic_cast<State_NormalPlay*>(s) != nullptr;
        } else if (name == "objectives") {
            ok = dynamic_cast<State_Objectives*>(s) != nullptr;
        }
        EXPECT_TRUE(ok) << name << "'s class";
    }
    flow->SetState("pause");
    auto* pause = dynamic_cast<COState_Pause*>(flow->GetCurrentState().state);
    ASSERT_NE(nullptr, pause);
    EXPECT_EQ(0, pause->cursor);
    flow->SetState("winner");
    EXPECT_EQ(CoopNow(flow), nullptr) << "no match states in the co-op flow";
    delete flow;
    IStateMachine* players[2];
    // Collects the state objects of both machines: 2 times 3 must give 6 different pointers. The
    // machines are deleted only after the loop, since a freed address could come back and look
    // like a shared state.
    std::set<IState*> seen;
    for (IStateMachine*& p : players) {
        p = GetCooperativePlayerStateMachine();
        EXPECT_EQ(3, dynamic_cast<StateMachine*>(p)->GetNumStates());
        EXPECT_STREQ(CoopNow(p), "normalPlay");
        for (const char* n : {"normalPlay", "equipmentSelect", "pleaseWait"}) {
            p->SetState(n);
            ASSERT_STREQ(CoopNow(p), n);
            EXPECT_TRUE(seen.insert(p->GetCurrentState().state).second) << "states are not shared";
        }
        p->SetState("equipmentSelect");
        EXPECT_NE(nullptr, dynamic_cast<COPState_EquipmentSelect*>(p->GetCurrentState().state));
    }
    for (IStateMachine* p : players) delete p;
}

// ---------------------------------------------------------------- pause

TEST(CoopStates, PauseItemsRestartAndQuit) {
    // With no sub-section point (-1) a restart goes through the equipment page, and record 0 keeps
    // doRestartLevel as the state to go to after it. With one (7) it goes to doRestartLevel
    // directly.
    struct Case {
        const char* what;
        bool cheats;
        int item;       // 1 restart, 3 quit
        int recordB;    // the sub-section record's point
        const char* pending;
        const char* flowReturn; // the slot-0 record's return state afterwards
        int question;
    };
    const Case cases[] = {
        {"restart without record B", false, 1, -1, "equipmentSelect", "doRestartLevel",
         static_cast<int>(LoseYourProgressText)},
        {"restart with record B", true, 1, 7, "doRestartLevel", nullptr, static_cast<int>(LoseYourProgressText)},
        {"quit", false, 3, 7, "doQuit", nullptr, static_cast<int>(QuitWithoutSavingText)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CoopSession s;
        // Set before the menu is built and entered, because the item count depends on it: 5 with
        // cheats, 4 without.
        g_EnableCheats = k.cheats;
        s.profiles[0].Restart[0].SetRestartPoint(5);
        s.profiles[0].Restart[1].SetRestartPoint(k.recordB);
        COState_Pause pause(4, 0);
        pause.Enter();
        EXPECT_EQ(pause.count, k.cheats ? 5 : 4);
        EXPECT_EQ(pause.screen.title, CoopPauseTitle);
        // Either player moves the shared cursor. Here player 1 goes up from 0 to the last item, 3
        // or 4, and player 0 goes down from there back to 0.
        s.input.waiting = {{1, 4}};
        pause.Run(s.Ctx());
        EXPECT_EQ(pause.cursor, pause.count - 1) << "up from resume wraps";
        s.input.waiting = {{0, 5}};
        pause.Run(s.Ctx());
        EXPECT_EQ(pause.cursor, 0);
        for (int i = 0; i < k.item; ++i) {
            s.input.waiting = {{1, 5}};
            pause.Run(s.Ctx());
        }
        // The question belongs to the player who pressed: record 5 gets player 1 and the text for
        // the chosen item, and phase 1 means the menu waits for the answer.
        s.input.waiting = {{1, 0}};
        pause.Run(s.Ctx());
        EXPECT_EQ(pause.phase, 1);
        EXPECT_EQ(s.data.records[5].textId, k.question);
        EXPECT_EQ(s.data.records[5].playerIndex, 1);
        s.Answer("YNDYes");
        pause.Run(s.Ctx());
        ASSERT_NE(nullptr, pause.pending);
        EXPECT_STREQ(pause.pending, k.pending);
        EXPECT_STREQ(CoopNow(s.data.machines[5]), "YNDInactive");
        if (k.flowReturn) {
            EXPECT_STREQ(s.data.records[0].returnState, k.flowReturn);
        }
        // The menu fades out before the state leaves, with record B too.
        EXPECT_EQ(nullptr, pause.Run(s.Ctx()));
        // Until now Run returned null although pending was set. Only with the menu faded out does
        // it hand over the next state.
        s.renderer->fadedOut = true;
        EXPECT_STREQ(pause.Run(s.Ctx()), k.pending);
        // Quitting sets return state 4 and wipes both restart records of profile 0; a restart
        // keeps them at 5 and recordB.
        const bool quit = k.item == 3;
        EXPECT_EQ(s.info->ReturnState, quit ? 4 : 0);
        EXPECT_EQ(s.profiles[0].Restart[0].RestartPoint(), quit ? -1 : 5);
        EXPECT_EQ(s.profiles[0].Restart[1].RestartPoint(), quit ? -1 : k.recordB);
    }
}

TEST(CoopStates, PauseContinuesLineAbsentInTheTimedMode) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        CoopSession s;
        s.info->MissionMode = static_cast<std::uint8_t>(mode);
        COState_Pause pause(4, 0);
        pause.Enter();
        pause.Render(s.Ctx());
        EXPECT_EQ(1, s.renderer->menus);
        // The text call is the continues line. MissionMode 1 leaves it out, while the menu itself
        // is drawn once in both modes.
        EXPECT_EQ(mode == 1 ? 0 : 1, s.renderer->texts);
    }
    char16_t line[16];
    CoopSession s;
    COState_Pause::ContinuesLine(line, 16);
    EXPECT_EQ(std::u16string(u" 3"), std::u16string(line)) << "without texts only the count";
    // The size includes the closing zero: 2 leaves room for the blank only, and the digit is
    // dropped.
    COState_Pause::ContinuesLine(line, 2);
    EXPECT_EQ(std::u16string(u" "), std::u16string(line)) << "cut at the buffer's end";
}

// ---------------------------------------------------------------- continue

TEST(CoopStates, ContinueCursorClampsAndRestartsOrQuits) {
    {
        SCOPED_TRACE("clamped cursor");
        CoopSession s;
        COState_Continue menu;
        menu.Enter();
        EXPECT_EQ(menu.screen.title, CoopContinueTitle);
        s.input.waiting = {{0, 4}};
        menu.Run(s.Ctx());
        EXPECT_EQ(0, menu.cursor) << "up at the first item stays";
        // Two presses wait for one Run. The first moves the cursor from 0 to 1, and the second
        // must neither pass the last item nor wrap to 0.
        s.input.waiting = {{0, 5}, {1, 5}};
        menu.Run(s.Ctx());
        EXPECT_EQ(1, menu.cursor) << "down at the last item stays";
        s.input.waiting = {{1, 1}};
        EXPECT_EQ(nullptr, menu.Run(s.Ctx())) << "no back button";
        EXPECT_EQ(nullptr, menu.pending);
    }
    {
        SCOPED_TRACE("restart with record B leaves at once");
        CoopSession s;
        s.profiles[0].Restart[1].SetRestartPoint(9);
        COState_Continue menu;
        menu.Enter();
        // fadedOut is still false here, yet the same Run that takes the press returns the state;
        // the pause menu would wait for the fade.
        s.input.waiting = {{1, 0}};
        EXPECT_STREQ(menu.Run(s.Ctx()), "doRestartLevel");
    }
    {
        SCOPED_TRACE("restart without record B");
        CoopSession s;
        COState_Continue menu;
        menu.Enter();
        s.input.waiting = {{1, 0}};
        EXPECT_EQ(nullptr, menu.Run(s.Ctx()));
        EXPECT_STREQ(menu.pending, "equipmentSelect");
        // Record 0 keeps who chose and where to go after the equipment: player 1 with id 101, then
        // doRestartLevel.
        EXPECT_EQ(1, s.data.records[0].playerIndex);
        EXPECT_EQ(101, s.data.records[0].playerId);
        EXPECT_STREQ(s.data.records[0].returnState, "doRestartLevel");
        EXPECT_EQ(nullptr, menu.Run(s.Ctx())) << "waits for the fade";
        s.renderer->fadedOut = true;
        EXPECT_STREQ(menu.Run(s.Ctx()), "equipmentSelect");
    }
    {
        SCOPED_TRACE("quit");
        CoopSession s;
        s.profiles[0].Restart[0].SetRestartPoint(4);
        s.profiles[0].Restart[1].SetRestartPoint(9);
        COState_Continue menu;
        menu.Enter();
        // Both presses are taken in one Run, the move before the select, so the select already
        // acts on item 1. No question is asked, and the restart records are wiped at the press,
        // before any fade.
        s.input.waiting = {{0, 5}, {0, 0}};
        menu.Run(s.Ctx());
        EXPECT_STREQ(menu.pending, "doQuit");
        EXPECT_EQ(4, s.info->ReturnState);
        EXPECT_EQ(-1, s.profiles[0].Restart[0].RestartPoint());
        EXPECT_EQ(-1, s.profiles[0].Restart[1].RestartPoint());
    }
}

// ---------------------------------------------------------------- a player's equipment

TEST(CoopStates, EquipmentPagePerPlayerWritesItsOwnProfile) {
    CoopSession s;
    s.data.currentMachine = 2; // player 1's machine
    // Player n uses machine and record n + 1, so the page takes its player, its pad and its
    // profile from record 2.
    GameStateRecord& r = s.data.records[2];
    r.playerIndex = 1;
    r.playerId = 101;
    r.returnState = "pleaseWait";
    COPState_EquipmentSelect page;
    page.Enter();
    page.Run(s.Ctx());
    EXPECT_EQ(2, page.screen.count);
    EXPECT_FLOAT_EQ(288.0f, page.screen.y) << "player 1's half";
    EXPECT_FLOAT_EQ(190.0f, page.screen.valueOffset);
    // The cursor wraps between the two options.
    s.input.waiting = {{1, 4}};
    page.Run(s.Ctx());
    EXPECT_EQ(1, page.cursor);
    s.input.waiting = {{1, 5}};
    page.Run(s.Ctx());
    EXPECT_EQ(0, page.cursor);
    s.input.waiting = {{0, 5}};
    page.Run(s.Ctx());
    EXPECT_EQ(0, page.cursor) << "another player's pad moves nothing";
    // The list entries into player 1's profile: the sniper rifle brings
    // secondary 3; player 0's profile is untouched.
    struct Case {
        int weapon, grenade;
        int primary, secondary, grenadeType;
    };
    // The first two numbers are positions in the lists, not the stored values: weapon 1 is stored
    // as 4 and grenade 2 as 3. The three results are consecutive bytes from SaveOffset::Equipment,
    // written on each Run without a select.
    for (const Case& k : {Case{3, 2, 3, 3, 3}, Case{1, 3, 4, 0, 4}, Case{0, 0, 1, 0, 0}}) {
        page.weapon = k.weapon;
        page.grenade = k.grenade;
        page.Run(s.Ctx());
        EXPECT_EQ(k.primary, s.profiles[1].U8(SaveOffset::Equipment));
        EXPECT_EQ(k.secondary, s.profiles[1].U8(SaveOffset::Equipment + 1));
        EXPECT_EQ(k.grenadeType, s.profiles[1].U8(SaveOffset::Equipment + 2));
        EXPECT_EQ(0, s.profiles[0].U8(SaveOffset::Equipment));
    }
    // Select: pending is the record's return state, returned at own fade 0.
    s.input.waiting = {{1, 0}};
    page.Run(s.Ctx());
    EXPECT_STREQ(page.pending, "pleaseWait");
    // The page watches its own level and not the renderer's fadedOut, which is false throughout:
    // 0.5 holds it back, 0 lets it go.
    page.screen.ownFadeLevel = 0.5f;
    EXPECT_EQ(nullptr, page.Run(s.Ctx()));
    page.screen.ownFadeLevel = 0.0f;
    EXPECT_STREQ(page.Run(s.Ctx()), "pleaseWait");
    EXPECT_EQ(1, r.showHUD) << "the record's HUD flags are not touched";
}

// ---------------------------------------------------------------- the co-op result block

TEST(CoopStates, ResultBlockOfEachPlayer) {
    struct Case {
        int shots, hits, failedOptionals, arrests;
        int accuracy, grade, arrestsShown;
    };
    // Statistics 3, 4, 8, 9 feed three counts; the arrests line is the
    // player's own count, not the team's statistic 6 (3 here).
    const int stats[14] = {20, 0, 0, 4, 2, 9, 3, 0, 1, 5, 0, 0, 0, 0};
    // Accuracy is hits in percent of shots, 2 of 8 giving 25; no shots give 0, and 9 hits from 3
    // shots stop at 100. The grade is 5 less the failed optionals, 5 - 1 = 4, but not under 1, so
    // 7 failures give 1. A negative arrest count shows as 0.
    for (const Case& k : {Case{0, 0, 0, 0, 0, 5, 0}, Case{8, 2, 1, 2, 25, 4, 2}, Case{3, 9, 7, -1, 100, 1, 0}}) {
        SCOPED_TRACE(k.shots);
        Save_Data p;
        std::memset(p.Bytes(), 0, sizeof p);
        State_MissionCompleted::WriteCoopResults(&p, 1, stats, k.arrests, k.shots, k.hits, 75.5f, k.failedOptionals);
        EXPECT_FLOAT_EQ(75.5f, p.F32(1316));
        EXPECT_EQ(k.accuracy, p.U8(1320));
        // The numbers are byte offsets in the profile. 4 and 1 are statistics 3 and 8 alone, and
        // the 7 further down is statistics 4 and 9 added, 2 + 5.
        EXPECT_EQ(4, p.U16(1322));
        EXPECT_EQ(k.arrestsShown, p.U16(1326));
        EXPECT_EQ(1, p.U16(1324));
        EXPECT_EQ(7, p.U16(1328));
        EXPECT_EQ(k.grade, p.U8(1330));
        EXPECT_EQ(0, p.F32(1296)) << "the campaign's own fields are left alone";
    }
}
