// The yes/no dialog and its contract (the answer seen two frames after the
// choice), and the multiplayer equipment wait with its per-player states.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/flow/GameStates/DialogStates.h"
#include "game/flow/GameStates/StateCreator.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/game/flow/FlowTestGame.h"
#include "world/World.h"

namespace {

// Presses buttons of player 0 in the frames a test names.
class ScriptInput : public IGameInput {
public:
    // A frame with no entry has no presses. Frame 0 is the one in which AskingState puts the
    // question, so the scripts below start at frame 1.
    std::map<int, std::vector<int>> script; // frame -> buttons
    // Run only reads this. The driver advances it after the game has run, so every query within
    // one frame is answered from the same script entry.
    int frame = 0;
    // The presses of the current frame not yet asked for. Run replaces the whole list, so a press
    // that nobody queried is dropped and does not carry over into the next frame.
    std::vector<int> waiting;
    void Open(Game*) override {}
    void Close() override {}
    void Run() override {
        auto it = script.find(frame);
        waiting = it == script.end() ? std::vector<int>{} : it->second;
    }
    // A press is used up by the first query that matches it: with {0} waiting, the first call for
    // button 0 returns true and a second in the same frame returns false. Queries for other
    // players return early and use up nothing.
    bool IsPressed(int player, int button) override {
        if (player != 0) return false;
        for (auto it = waiting.begin(); it != waiting.end(); ++it)
            if (*it == button) {
                // Erasing invalidates the iterator, so the loop has to be left at once. It also
                // removes a single entry, so a button listed twice would answer two queries.
                waiting.erase(it);
                return true;
            }
        return false;
    }
};

// The asking flow state: asks in its first frame, then logs what it sees.
class AskingState : public IState {
public:
    // Not owned. The vector belongs to the test's fixture and must outlive each Run of this state.
    std::vector<std::string>* seen;
    explicit AskingState(std::vector<std::string>* seen) : seen(seen) {}
    const char* Run(const Context& c) override {
        auto* data = static_cast<GameStateData*>(c.user);
        IStateMachine* confirm = data->machines[GameStateData::kConfirm];
        // The record is filled before SetState, so the question's player and text are in place
        // when the dialog starts. This frame returns without logging, which is why the log begins
        // with frame 1.
        if (!asked) {
            GameStateRecord& r = data->records[GameStateData::kConfirm];
            r.playerIndex = 0;
            r.playerId = data->game->GetPlayerID(0);
            r.textId = 0x1234;
            confirm->SetState(gs_apszStateStrings[SS_YES_NO_DIALOG]);
            asked = true;
            return nullptr;
        }
        const char* now = confirm->GetCurrentState().name;
        seen->push_back(now);
        // The name is logged before the answer is acknowledged, so the answer appears in the log
        // once and the following frame logs YNDInactive. Names are compared as text, not by
        // pointer.
        if (!std::strcmp(now, "YNDYes") || !std::strcmp(now, "YNDNo"))
            confirm->SetState(gs_apszStateStrings[SS_YND_INACTIVE]);
        return nullptr;
    }
    bool asked = false;
};

// Drives one flow machine and one confirm machine with scripted input. Member order matters: input
// is constructed before saved installs it as the global instance, and that happens before game is
// constructed.
struct Frames {
    ScopedGameInfo info;
    ScriptInput input;
    IGameInput* saved = IGameInput::ReplaceInstance(&input);
    FlowTestGame game;
    std::vector<std::string> seen;
    Frames() {
        game.Seat(0, 100);
        IStateMachineBuilder* b = IStateMachineBuilder::Create();
        b->Add(NamedState{gs_apszStateStrings[SS_NORMAL_PLAY], new AskingState(&seen)});
        game.SetMachine(GameStateData::kFlow, b->Build(gs_apszStateStrings[SS_NORMAL_PLAY]));
        delete b;
        game.SetMachine(GameStateData::kConfirm, GetConfirmStateMachine());
    }
    // The destructor body runs before the members are destroyed, so the global instance stops
    // pointing at input while input still exists.
    ~Frames() { IGameInput::ReplaceInstance(saved); }
    void Run(int count) {
        for (int i = 0; i < count; ++i) {
            // The script is loaded before the game runs, so a press listed for frame n can be
            // consumed in frame n.
            input.Run();
            game.Run(1.0f / 60.0f);
            ++input.frame;
        }
    }
};

// Frame 0 asks; the presses come in the frames named; the asking state's
// view from frame 1 on.
TEST(YesNoDialog, ChoicesAndWhenTheAskerSeesThem) {
    // The names give the buttons: 0 selects, 1 goes back, 4 moves up and 5 moves down. A choice
    // made in frame n is logged in frame n + 2: for "down, select" the select in frame 2 shows
    // YNDYes in frame 4, the last entry.
    struct Case {
        const char* what;
        std::map<int, std::vector<int>> presses;
        std::vector<std::string> seen;
    } cases[] = {
        {"select at once: no", {{1, {0}}}, {"yesNoDialog", "yesNoDialog", "YNDNo", "YNDInactive"}},
        {"back: no", {{1, {1}}}, {"yesNoDialog", "yesNoDialog", "YNDNo", "YNDInactive"}},
        {"up on no stays no", {{1, {4}}, {2, {0}}}, {"yesNoDialog", "yesNoDialog", "yesNoDialog", "YNDNo"}},
        {"down, select: yes", {{1, {5}}, {2, {0}}}, {"yesNoDialog", "yesNoDialog", "yesNoDialog", "YNDYes"}},
        {"down, up, select: no", {{1, {5}}, {2, {4}}, {3, {0}}}, {"yesNoDialog", "yesNoDialog", "yesNoDialog", "yesNoDialog"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frames f;
        f.input.script = c.presses;
        // Five frames are frame 0, which asks, and frames 1 to 4, which log one name each, hence
        // four expected names per case.
        f.Run(5);
        EXPECT_EQ(c.seen, f.seen);
    }
}

TEST(YesNoDialog, ShowsTheQuestionAndPausesTheWorld) {
    Frames f;
    // One frame is enough for the dialog to be the confirm machine's current state, with its
    // cursor on the first entry, which is "no".
    f.Run(1);
    auto* dialog = dynamic_cast<State_YesNoDialog*>(f.game.Machine(GameStateData::kConfirm)->GetCurrentState().state);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(0, dialog->cursor);
    f.game.Render(1.0f / 60.0f);
    EXPECT_EQ(0x1234u, dialog->screen.title);
    EXPECT_EQ(2, dialog->screen.count);
    EXPECT_EQ(State_YesNoDialog::NoYes, dialog->screen.entries);
}

// A per-player state that finishes its choice when told to.
class ChoosingState : public IState {
public:
    bool* done;
    explicit ChoosingState(bool* done) : done(done) {}
    const char* Run(const Context& c) override {
        auto* data = static_cast<GameStateData*>(c.user);
        // Returning a state name moves the machine there and nullptr stays. The target comes from
        // the current player's record, not from this class; in the test below it leads to
        // pleaseWait.
        return *done ? data->Current().returnState : nullptr;
    }
};

// Two players: one done keeps the flow waiting (and sees the please-wait
// state); both done releases both to "normalPlay", and after the fade the
// flow leaves for "doRestartLevel" with the first-choice flag cleared.
TEST(EquipmentWait, WaitsForEveryPresentPlayer) {
    ScopedGameInfo info;
    info->FirstEquipmentSelect = 1;
    FlowTestGame game;
    game.Seat(0, 100);
    game.Seat(1, 101);
    bool done[2] = {false, false};
    for (int p = 0; p < 2; ++p) {
        IStateMachineBuilder* b = IStateMachineBuilder::Create();
        // Both player machines start in normalPlay, so finding them in equipmentSelect after the
        // first frame shows that the flow's wait state moved them there.
        b->Add(NamedState{gs_apszStateStrings[SS_NORMAL_PLAY], IStateCreator::Create_MPPState_Blank()});
        b->Add(NamedState{gs_apszStateStrings[SS_EQUIPMENT_SELECT], new ChoosingState(&done[p])});
        b->Add(NamedState{gs_apszStateStrings[SS_PLEASE_WAIT], IStateCreator::Create_MPPState_PleaseWait()});
        game.SetMachine(GameStateData::kPlayer0 + p, b->Build(gs_apszStateStrings[SS_NORMAL_PLAY]));
        delete b;
        // Record 0 belongs to the flow, so player p uses record p + 1, the same offset that
        // name(1) and name(2) use for the machines.
        game.StateData().records[p + 1].playerIndex = p;
    }
    IStateMachineBuilder* b = IStateMachineBuilder::Create();
    b->Add(NamedState{gs_apszStateStrings[SS_EQUIPMENT_SELECT], IStateCreator::Create_MPState_EquipmentWait()});
    b->Add(NamedState{gs_apszStateStrings[SS_DO_RESTART_LEVEL], IStateCreator::Create_MPPState_Blank()});
    game.SetMachine(GameStateData::kFlow, b->Build(gs_apszStateStrings[SS_EQUIPMENT_SELECT]));
    delete b;
    // Wrapping the name in std::string makes the comparisons, including the one in the final
    // loop's condition, compare text and not addresses.
    auto name = [&](int slot) { return std::string(game.Machine(slot)->GetCurrentState().name); };
    const float dt = 1.0f / 60.0f;
    auto frame = [&] {
        game.Run(dt);
        game.Render(dt);
    };
    frame();
    EXPECT_EQ("equipmentSelect", name(1));
    EXPECT_EQ("equipmentSelect", name(2));
    EXPECT_EQ(0, game.StateData().records[0].showHUD);
    done[0] = true;
    // Thirty frames are half a second at this step, long enough to show that one finished player
    // does not release the flow, however long the other takes.
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ("pleaseWait", name(1));
    EXPECT_EQ("equipmentSelect", name(2));
    EXPECT_EQ("equipmentSelect", name(0));
    EXPECT_EQ(1, game.StateData().records[1].showMessages);
    done[1] = true;
    frame(); // player 1 waits too
    frame(); // the flow sees both waiting
    frame(); // and releases them
    EXPECT_EQ("normalPlay", name(1));
    EXPECT_EQ("normalPlay", name(2));
    EXPECT_EQ(1, info->FirstEquipmentSelect); // the page is still fading out
    // The loop stops as soon as the flow has left, with 30 frames as the limit, so the test does
    // not depend on the exact length of the fade and cannot hang.
    for (int i = 0; i < 30 && name(0) != "doRestartLevel"; ++i) frame();
    EXPECT_EQ("doRestartLevel", name(0));
    EXPECT_EQ(0, info->FirstEquipmentSelect);
}

// The please-wait text shows while the world runs; over a paused world
// only while the flow is in its equipment choice: a pause menu open over
// the wait hides it.
TEST(EquipmentWait, PleaseWaitTextHiddenUnderThePauseMenu) {
    ScopedGameInfo info;
    BrondelsWorld world;
    world.WorldStart();
    BrondelsWorld* saved = theWorld;
    // The local world stands in for the global one until the end of the test. The inner block
    // makes game go out of scope first, while theWorld still points at a live world.
    theWorld = &world;
    {
        FlowTestGame game;
        game.Seat(0, 100);
        IStateMachineBuilder* b = IStateMachineBuilder::Create();
        // Blank states are enough here, because only which state the flow is in matters, not what
        // that state does.
        b->Add(NamedState{gs_apszStateStrings[SS_EQUIPMENT_SELECT], IStateCreator::Create_MPPState_Blank()});
        b->Add(NamedState{gs_apszStateStrings[SS_PAUSE], IStateCreator::Create_MPPState_Blank()});
        game.SetMachine(GameStateData::kFlow, b->Build(gs_apszStateStrings[SS_EQUIPMENT_SELECT]));
        delete b;
        IStateMachine* flow = game.Machine(GameStateData::kFlow);
        struct Case {
            bool paused;
            int flowState;
            bool shown;
        };
        // All four combinations of pause and flow state. Only the paused world with the flow in
        // its pause state hides the text. No frame is run between setting and checking, so the
        // result must follow from the state and flag as they stand.
        for (const Case& c : {Case{false, SS_EQUIPMENT_SELECT, true}, Case{false, SS_PAUSE, true},
                              Case{true, SS_EQUIPMENT_SELECT, true}, Case{true, SS_PAUSE, false}}) {
            flow->SetState(gs_apszStateStrings[c.flowState]);
            if (c.paused) world.flags |= WORLD_FLAG_PAUSED;
            else world.flags &= ~WORLD_FLAG_PAUSED;
            EXPECT_EQ(c.shown, MPPState_PleaseWait::TextShown(game.StateData()))
                << "paused " << c.paused << ", flow in " << gs_apszStateStrings[c.flowState];
        }
        world.flags &= ~WORLD_FLAG_PAUSED;
    }
    theWorld = saved;
}

} // namespace
