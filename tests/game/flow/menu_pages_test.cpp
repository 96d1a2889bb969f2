// The in-game menu renderer's fades, option lines and panels, without
// pictures: the page and veil fades, the option kinds' steps, the slider
// blocks, the player colours, the end screen's shown time, the results
// table's columns, the compliance fill and the NPC count shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/flow/GameStates/GameMenuRenderer.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/game/flow/FlowTestGame.h"

namespace {

// A step that adds up exactly in binary floating point.
constexpr float kStep = 1.0f / 64.0f;

// A page comes in over 0.25 s and goes in the same time; the veil follows
// its own fade, so IsFadedOut(true) waits for it.
TEST(MenuRenderer, PageAndVeilFades) {
    GameMenuRenderer r;
    GMScreen page;
    const std::uint32_t entries[2] = {1, 2};
    page.entries = entries;
    page.count = 2;
    int frames = 0;
    while (r.GetMenuFade() < 1.0f && frames < 100) {
        r.AddMenuScreen(&page, kStep);
        ++frames;
    }
    EXPECT_EQ(16, frames); // 0.25 s
    EXPECT_FLOAT_EQ(0.0f, r.mFade);
    // The veil has not moved: nobody ran it.
    EXPECT_EQ(0u, r.GetBackgroundColour());
    for (int i = 0; i < 20; ++i) r.RunBackgroundFade(kStep);
    EXPECT_EQ(0xc0000000u, r.GetBackgroundColour()); // exactly, past the end
    frames = 0;
    while (!r.IsFadedOut(false) && frames < 100) {
        r.AddMenuScreen(&page, -kStep);
        ++frames;
    }
    EXPECT_EQ(16, frames);
    EXPECT_FLOAT_EQ(1.0f, r.mFade);
    EXPECT_FALSE(r.IsFadedOut(true)); // the veil is still up
    r.RunBackgroundFade(-0.1f);
    EXPECT_FALSE(r.IsFadedOut(true));
    EXPECT_NE(0u, r.GetBackgroundColour() >> 24);
    r.RunBackgroundFade(-1.0f);
    EXPECT_TRUE(r.IsFadedOut(true));
    EXPECT_EQ(0u, r.GetBackgroundColour());
    EXPECT_FALSE(r.IsFadedIn(false));
}

// Each kind's left and right steps, on the line's own bounds.
TEST(MenuRenderer, OptionStepsByKind) {
    const std::uint32_t texts[4] = {10, 11, 12, 13};
    struct Case {
        const char* what;
        GMOption line;
        int start;
        bool right;
        int after;
    };
    std::uint8_t byte = 0;
    int number = 0;
    std::vector<Case> cases = {
        {"on/off flips left", GMOption::OnOff(1, texts, &byte), 0, false, 1},
        {"on/off flips right", GMOption::OnOff(1, texts, &byte), 1, true, 0},
        {"byte list wraps below 0", GMOption::ListByte(1, texts, &byte, 0, 3), 0, false, 3},
        {"byte list wraps above its maximum", GMOption::ListByte(1, texts, &byte, 0, 3), 3, true, 0},
        {"int list wraps below its minimum", GMOption::ListInt(1, texts, &number, 1, 3), 1, false, 3},
        {"int list wraps above its maximum", GMOption::ListInt(1, texts, &number, 1, 3), 3, true, 1},
        {"byte slider at 0 stays", GMOption::SliderByte(1, &byte, 0, 10, 1), 0, false, 0},
        {"byte slider up by its step", GMOption::SliderByte(1, &byte, 0, 10, 3), 9, true, 10},
        {"byte slider down to its minimum", GMOption::SliderByte(1, &byte, 2, 10, 3), 4, false, 2},
        {"int slider down to its minimum", GMOption::SliderInt(1, &number, 0, 10, 4), 2, false, 0},
        {"int slider up to its maximum", GMOption::SliderInt(1, &number, 0, 10, 4), 8, true, 10},
        {"label changes nothing", GMOption::Label(1), 5, true, 5},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        GMOptionsScreen page;
        page.lines = &c.line;
        page.count = 1;
        byte = static_cast<std::uint8_t>(c.start);
        number = c.start;
        c.right ? page.Increase() : page.Decrease();
        const bool isByte = c.line.kind == GMOption::kOnOff || c.line.kind == GMOption::kListByte ||
                            c.line.kind == GMOption::kSliderByte;
        if (c.line.kind == GMOption::kLabel) {
            EXPECT_EQ(5, number);
        } else {
            EXPECT_EQ(c.after, isByte ? static_cast<int>(byte) : number);
        }
    }
    float level = 0.5f;
    GMOption f = GMOption::SliderFloat(1, &level, 0.0f, 1.0f, 0.25f);
    GMOptionsScreen page;
    page.lines = &f;
    page.count = 1;
    page.Increase();
    page.Increase();
    EXPECT_FLOAT_EQ(1.0f, level);
    page.Decrease();
    EXPECT_FLOAT_EQ(0.75f, level);
}

// Buttons 6 and 7 move the selected line; the reversed line swaps them.
TEST(MenuRenderer, ProcessInputReadsTheButtonsOfItsPlayer) {
    struct Pressing : IGameInput {
        int button = -1;
        void Open(Game*) override {}
        void Close() override {}
        void Run() override {}
        bool IsPressed(int player, int b) override {
            if (player != 1 || b != button) return false;
            button = -1;
            return true;
        }
    } input;
    IGameInput* saved = IGameInput::ReplaceInstance(&input);
    {
        ScopedGameInfo info;
        FlowTestGame game;
        std::uint8_t value = 5;
        GMOption line = GMOption::SliderByte(1, &value, 0, 10, 1);
        GMOptionsScreen page;
        page.lines = &line;
        page.count = 1;
        struct Case {
            bool reversed;
            int button, after;
        } cases[] = {{false, 6, 4}, {false, 7, 6}, {true, 6, 6}, {true, 7, 4}, {false, 0, 5}};
        for (const Case& c : cases) {
            value = 5;
            line.reversed = c.reversed ? 1 : 0;
            input.button = c.button;
            page.ProcessInput(1);
            EXPECT_EQ(c.after, value) << c.reversed << " " << c.button;
        }
    }
    // Without a game nothing changes.
    std::uint8_t value = 5;
    GMOption line = GMOption::SliderByte(1, &value, 0, 10, 1);
    GMOptionsScreen page;
    page.lines = &line;
    page.count = 1;
    input.button = 7;
    page.ProcessInput(1);
    EXPECT_EQ(5, value);
    IGameInput::ReplaceInstance(saved);
}

TEST(MenuRenderer, SliderBlocks) {
    float f = 0.0f;
    int i = 0;
    std::uint8_t b = 0;
    struct Case {
        GMOption line;
        float fv;
        int iv;
        int blocks;
    } cases[] = {
        {GMOption::SliderFloat(1, &f, 0.0f, 10.0f, 1.0f), 0.0f, 0, 0},
        {GMOption::SliderFloat(1, &f, 0.0f, 10.0f, 1.0f), 10.0f, 0, 10},
        {GMOption::SliderFloat(1, &f, 2.0f, 4.0f, 1.0f), 3.0f, 0, 5},
        {GMOption::SliderInt(1, &i, 0, 10, 1), 0.0f, 7, 7},
        {GMOption::SliderInt(1, &i, 0, 3, 1), 0.0f, 2, 6},   // integer arithmetic
        {GMOption::SliderInt(1, &i, 4, 4, 1), 0.0f, 4, 0},   // no range: an empty bar
        {GMOption::SliderByte(1, &b, 0, 10, 1), 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        f = c.fv;
        i = c.iv;
        EXPECT_EQ(c.blocks, GameMenuRenderer::SliderBlocks(c.line)) << c.fv << " " << c.iv;
    }
}

TEST(MenuRenderer, PlayerColoursWinnerAndOthers) {
    ScopedGameInfo info;
    info->TeamPlay = 0;
    info->MatchWinner[2] = 1;
    GameMenuRenderer r;
    r.mFade = 0.5f;
    EXPECT_EQ(0xffb2f3fdu, r.GetPlayerColour(2, false));
    EXPECT_EQ(0xff5394c0u, r.GetPlayerColour(0, false));
    EXPECT_EQ(0x7f5394c0u, r.GetPlayerColour(1, true)); // alpha trunc(0.5 x 255)
}

// Twice the step: 0 to 3 in 1.5 s; back from 3 to 0 in 1 s (the time jumps
// from just under 1 to 0).
TEST(MissionPanels, EndScreenShownTime) {
    GameMenuRenderer r;
    GMEndScreen e;
    int frames = 0;
    while (e.shown < 3.0f && frames < 200) {
        r.AddEndScreen(&e, kStep);
        ++frames;
    }
    EXPECT_EQ(96, frames); // 1.5 s
    frames = 0;
    while (e.shown > 0.0f && frames < 200) {
        r.AddEndScreen(&e, -kStep);
        ++frames;
    }
    EXPECT_EQ(65, frames); // at 1.0 exactly it stays; the next step drops it to 0
}

// Width-0 columns take their heading's width + 10 (the headings are 0 wide
// here, without a text printer); a given width larger than that is the
// column's; the box adds the given widths as they are.
TEST(MissionPanels, ResultsColumnsAndCentres) {
    GameMenuRenderer r;
    const std::uint32_t headings[3] = {1, 2, 3};
    const float widths[3] = {0.0f, 150.0f, 5.0f};
    float centres[3] = {};
    GMResultScreen table;
    table.columns = 3;
    table.headings = headings;
    table.widths = widths;
    table.centres = centres;
    table.top = 100.0f;
    table.height = 200.0f;
    r.AddResultsScreen(&table, kStep);
    const float x = (640.0f - (10.0f + 150.0f + 5.0f)) / 2.0f;
    EXPECT_FLOAT_EQ(x + 5.0f, centres[0]);
    EXPECT_FLOAT_EQ(x + 10.0f + 75.0f, centres[1]);
    EXPECT_FLOAT_EQ(x + 160.0f + 5.0f, centres[2]);
}

TEST(MissionPanels, ComplianceFillAndNPCCount) {
    struct Case {
        float value, maximum;
        int whole;
        float partial;
    } cases[] = {{0.0f, 100.0f, 0, 0.0f}, {50.0f, 100.0f, 2, 0.0f}, {30.0f, 100.0f, 1, 0.2f},
                 {100.0f, 100.0f, 4, 0.0f}, {250.0f, 100.0f, 4, 0.0f}, {5.0f, 0.0f, 0, 0.0f}};
    for (const Case& c : cases) {
        int whole;
        float partial;
        GameMenuRenderer::ComplianceFill(c.value, c.maximum, whole, partial);
        EXPECT_EQ(c.whole, whole) << c.value;
        EXPECT_NEAR(c.partial, partial, 1e-5f) << c.value;
    }
    EXPECT_EQ(4, GameMenuRenderer::GetNPCThreshold(5, 3));
    EXPECT_EQ(4, GameMenuRenderer::GetNPCThreshold(5, 1));
    EXPECT_EQ(5, GameMenuRenderer::GetNPCThreshold(5, 2));
}

} // namespace
