// The game input: one press per push of a control, presses kept until asked
// for or released, the eight menu buttons, empty slots, the sticks'
// hysteresis and their auto-repeat into control states 4-7.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "game/flow/GameInput.h"
#include "tests/game/flow/FlowTestGame.h"

namespace {

// Reads controls from a table the test sets; 1/60 s frames.
class FakeInput : public GameInput {
public:
    std::map<std::pair<int, int>, float> held; // (player, control) -> value
    float step = 1.0f / 60.0f;

protected:
    float ReadControl(int player, int control, int) override {
        auto it = held.find({player, control});
        return it == held.end() ? 0.0f : it->second;
    }
    float FrameTime() override { return step; }
};

struct InputTest : ::testing::Test {
    FlowTestGame game;
    FakeInput input;
    void SetUp() override {
        game.Seat(0, 100);
        input.Open(&game);
        input.Run(); // a control counts once it has been seen released
    }
    void Hold(int control, float value = 1.0f) { input.held[{0, control}] = value; }
    void Release(int control) { input.held.erase({0, control}); }
};

TEST_F(InputTest, OnePressPerPushKeptUntilAskedOrReleased) {
    // Held over three frames: one press.
    Hold(27);
    input.Run();
    input.Run();
    EXPECT_TRUE(input.IsPressed(0, 1));
    input.Run();
    EXPECT_FALSE(input.IsPressed(0, 1));
    // Released and pressed again: a second press.
    Release(27);
    input.Run();
    Hold(27);
    input.Run();
    EXPECT_TRUE(input.IsPressed(0, 1));
    // A press nobody asks for waits while held, and goes with the release.
    Release(27);
    input.Run();
    Hold(26);
    input.Run();
    input.Run();
    Release(26);
    input.Run();
    EXPECT_FALSE(input.IsPressed(0, 2));
}

// Control 31 presses buttons 0 and 3: the first question consumes it.
TEST_F(InputTest, SharedControlAnswersTheFirstQuestion) {
    Hold(31);
    input.Run();
    EXPECT_TRUE(input.IsPressed(0, 0));
    EXPECT_FALSE(input.IsPressed(0, 3));
    // Each button by its own controls.
    struct Case {
        int control, button;
    } cases[] = {{24, 0}, {27, 1}, {26, 2}, {31, 3}, {32, 4}, {33, 5}, {34, 6}, {35, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        input.held.clear();
        input.Run();
        Hold(c.control);
        input.Run();
        for (int b = 0; b < 8; ++b) {
            if (b != c.button && !(c.control == 31 && b == 0)) {
                EXPECT_FALSE(input.IsPressed(0, b)) << b;
            }
        }
        EXPECT_TRUE(input.IsPressed(0, c.button));
    }
}

TEST_F(InputTest, EmptySlotsAndClosedInputAnswerFalse) {
    input.held[{1, 24}] = 1.0f;
    input.Run();
    EXPECT_FALSE(input.IsPressed(1, 0));
    EXPECT_FALSE(input.IsPressed(-1, 0));
    EXPECT_FALSE(input.IsPressed(4, 0));
    EXPECT_FALSE(input.IsPressed(0, 8));
    input.Close();
    Hold(24);
    input.Run();
    EXPECT_FALSE(input.IsPressed(0, 0));
}

// The trackers need a change of more than 0.2 to switch.
TEST(GameInputStick, HysteresisTable) {
    GameInput::StickTracker t;
    struct Step {
        float value;
        GameInput::StickResult result;
        float level;
    } steps[] = {
        {0.15f, GameInput::kReleased, 0.0f},     // not above 0 + 0.2
        {0.25f, GameInput::kJustDeflected, 0.25f},
        {0.19f, GameInput::kHeld, 0.25f},        // not below 0.25 - 0.2
        {0.45f, GameInput::kHeld, 0.45f},        // the level follows the peak
        {0.24f, GameInput::kJustReleased, 0.24f}, // below 0.45 - 0.2
        {0.30f, GameInput::kReleased, 0.24f},    // not above 0.44
        {0.10f, GameInput::kReleased, 0.10f},    // the trough
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        EXPECT_EQ(s.result, GameInput::Track(t, s.value));
        EXPECT_FLOAT_EQ(s.level, t.level);
    }
}

// A held stick repeats after 0.3 s, then every 0.1 s, into control states
// 4-7; vertical positive wins over horizontal.
TEST_F(InputTest, StickDirectionsRepeatWithPriority) {
    input.step = 0.045f;
    Hold(GameInput::kStickVertical, 0.8f);
    Hold(GameInput::kStickHorizontal, -0.8f);
    std::vector<int> frames;
    for (int f = 0; f < 14; ++f) {
        input.Run();
        if (input.Control(0, 4).pressed) frames.push_back(f);
        EXPECT_FALSE(input.Control(0, 6).pressed) << f; // always beaten by vertical
    }
    // Deflected at frame 0; held from frame 1: the timer passes 0.3 s at
    // frame 7 (0.315), then 0.1 s comes off at each pass (frames 9, 12).
    EXPECT_EQ((std::vector<int>{0, 7, 9, 12}), frames);
}

TEST(GameInputStick, EachDirectionItsControlState) {
    struct Case {
        int control;
        float value;
        int state;
    } cases[] = {{GameInput::kStickVertical, 0.8f, 4},
                 {GameInput::kStickVertical, -0.8f, 5},
                 {GameInput::kStickHorizontal, -0.8f, 6},
                 {GameInput::kStickHorizontal, 0.8f, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        FlowTestGame game;
        game.Seat(0, 100);
        FakeInput input;
        input.Open(&game);
        input.Run();
        input.held[{0, c.control}] = c.value;
        input.Run();
        for (int s = 4; s < 8; ++s) EXPECT_EQ(s == c.state, input.Control(0, s).pressed != 0) << s;
        // No menu button reads the stick's states.
        for (int b = 0; b < 8; ++b) EXPECT_FALSE(input.IsPressed(0, b)) << b;
    }
}

} // namespace
