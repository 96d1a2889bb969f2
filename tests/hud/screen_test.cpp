// The screen layer: stacks, clearing and ownership, input hand-out, the
// display split and pending windows; the full-screen effect and HUD
// graphic wrappers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vorn/PostEffects.h"
#include "Vorn/Sprite.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "hud/FullScreenEffect.h"
#include "hud/HUDGraphic.h"
#include "hud/ScreenManager.h"
#include "world/World.h"

namespace {

// One log shared by all the dialogs, so a test can compare the order of runs, exits and deletions
// across several of them.
std::vector<std::string> events;

struct Dialog : BasicDialog {
    // By default a dialog is not deleted by its stack, which the many dialogs living on a test's
    // own stack frame need, and it wants input. In the initialisers the name in brackets is the
    // parameter, the one outside it the member.
    explicit Dialog(std::string name, int deleteMe = 0, int input = 1) : name(std::move(name)), deleteMe(deleteMe) {
        hasInput = input;
    }
    ~Dialog() override { events.push_back(name + " deleted"); }
    void Init() override {}
    int DeleteMe() override { return deleteMe; }
    void Run(float, const Input* input) override {
        // Tells a null input record from a real one, so the log shows what the manager handed out.
        events.push_back(name + (input ? " run with input" : " run"));
        // Runs after the entry is logged, so a dialog that removes itself still shows up as having
        // run.
        if (onRun) onRun();
    }
    int Enter() override { return 0; }
    int Exit() override {
        events.push_back(name + " exit");
        return 0;
    }
    std::string name;
    int deleteMe;
    std::function<void()> onRun;
};

struct Window : ScreenWindow {
    std::vector<BasicDialog*> dialogs;
    int GetNumDialogs() override { return int(dialogs.size()); }
    // May return null, as in the pending window test; whoever fills a stack from a window has to
    // skip such entries.
    BasicDialog* GetDialog(int i) override { return dialogs[std::size_t(i)]; }
};

struct ScreenFixture : ::testing::Test {
    void SetUp() override { events.clear(); }
    // A test's local dialogs log their deletion as they go out of scope, after its last check;
    // this drops those entries.
    void TearDown() override { events.clear(); }
};

TEST_F(ScreenFixture, StacksAddRemoveAndClear) {
    ScreenStack stack;
    Dialog a("a"), b("b");
    stack.Add(&a);
    stack.Add(&b);
    // The same dialog may be on a stack twice; nothing filters duplicates.
    stack.Add(&a);
    EXPECT_EQ(3, stack.GetCount());
    EXPECT_EQ(&stack, a.owningStack);
    stack.Remove(&a); // both entries
    EXPECT_EQ(1, stack.GetCount());
    EXPECT_EQ(&b, stack.GetDialog(0));
    // An index past the end gives null and does not read beyond the list.
    EXPECT_EQ(nullptr, stack.GetDialog(1));
    // Ownership at Clear: DeleteMe 1 deletes, 0 and 2 do not; Exit first.
    auto* owned = new Dialog("owned", 1);
    Dialog kept2("kept2", 2);
    stack.Add(owned);
    stack.Add(&kept2);
    stack.Clear();
    // Clear goes from the first dialog to the last and finishes each before the next: "owned"
    // exits and is deleted before "kept2" exits.
    EXPECT_EQ((std::vector<std::string>{"b exit", "owned exit", "owned deleted", "kept2 exit"}), events);
    EXPECT_EQ(0, stack.GetCount());
    // A 17th dialog is refused.
    for (int i = 0; i < 17; ++i) stack.Add(&a);
    EXPECT_EQ(16, stack.GetCount());
    // One call takes out all sixteen entries of the same dialog.
    stack.Remove(&a);
    // A dialog never added clears nothing.
    Dialog lone("lone");
    // It has no owning stack to go to; b below finds its stack through the pointer that Add
    // stored.
    lone.ClearMyStack();
    stack.Add(&b);
    b.ClearMyStack();
    EXPECT_EQ(0, stack.GetCount());
}

TEST_F(ScreenFixture, ManagerRunsStacksInUseWithTheirInput) {
    ScreenManager manager;
    EXPECT_EQ(640.0f, manager.GetDisplayWidth());
    manager.SetNumScreenStacks(1);
    Dialog master("master"), s0("s0"), s1("s1"), quiet("quiet", 0, 0);
    // Index −1 is the master stack, which is separate from the numbered ones.
    manager.AddToScreenStack(&master, -1);
    manager.AddToScreenStack(&s0, 0);
    manager.AddToScreenStack(&s1, 1); // stack 1 is not in use: never runs
    manager.AddToScreenStack(&quiet, 0);
    manager.AddToScreenStack(&s0, 5);  // ignored
    manager.AddToScreenStack(&s0, -2); // ignored
    BrondelsWorld* savedWorld = theWorld;
    theWorld = nullptr; // no world: no input records
    manager.Run(0.1f);
    // The master stack runs first, then stack 0 in the order of adding. Neither the refused
    // indices 5 and −2 nor the unused stack 1 leaves a trace.
    EXPECT_EQ((std::vector<std::string>{"master run", "s0 run", "quiet run"}), events);
    theWorld = savedWorld;
    events.clear();
    manager.ClearScreenStack(1); // not in use: nothing
    EXPECT_EQ(1, manager.GetStack(1)->GetCount());
    // Unlike clearing, removing a dialog works on a stack that is not in use.
    manager.RemoveFromScreenStack(&s1, 1);
    EXPECT_EQ(0, manager.GetStack(1)->GetCount());
    // Two stacks: clearing stack 2 does nothing.
    manager.SetNumScreenStacks(2);
    manager.AddToScreenStack(&s0, 2);
    // With two in use the valid indices are 0 and 1, so stack 2 keeps its dialog.
    manager.ClearScreenStack(2);
    EXPECT_EQ(1, manager.GetStack(2)->GetCount());
    manager.RemoveFromScreenStack(&s0, 2);
    // Five stacks run only the master; clearing clears the four there are.
    manager.SetNumScreenStacks(5);
    manager.AddToScreenStack(&s0, 3);
    events.clear();
    manager.Run(0.1f);
    EXPECT_EQ((std::vector<std::string>{"master run"}), events);
    // The count of five exceeds the four stacks that exist, so the loop has to stop at four; stack
    // 3 is still reached.
    manager.ClearScreenStacks();
    EXPECT_EQ(0, manager.GetStack(3)->GetCount());
    EXPECT_EQ(nullptr, manager.GetStack(4));
    // The dialogs were declared after the manager and so are destroyed before it; the stacks are
    // emptied while their pointers are still valid.
    manager.ClearMasterStack();
}

TEST_F(ScreenFixture, PendingWindowsReplaceAStack) {
    ScreenManager manager;
    manager.SetNumScreenStacks(3);
    Dialog old("old"), a("a"), b("b");
    manager.AddToScreenStack(&old, 0);
    manager.AddToScreenStack(&old, 2);
    Window window;
    // The null in the middle must be skipped without losing b behind it, which gives the count of
    // 2 below.
    window.dialogs = {&a, nullptr, &b};
    manager.SetPendingWindow(&window, -1);
    BrondelsWorld* savedWorld = theWorld;
    theWorld = nullptr;
    manager.Run(0.0f);
    // The master window's dialogs go to stack 0; one stack stays in use.
    EXPECT_EQ(1, manager.GetNumScreenStacks());
    EXPECT_EQ(2, manager.GetStack(0)->GetCount());
    EXPECT_EQ(0, manager.GetStack(2)->GetCount());
    // "old" sat on stacks 0 and 2 and exits once for each. Both exits come before the new dialogs
    // run, which they do in the same frame.
    EXPECT_EQ((std::vector<std::string>{"old exit", "old exit", "a run", "b run"}), events);
    // An empty window for stack 0 just clears it.
    Window empty;
    manager.SetPendingWindow(&empty, 0);
    manager.Run(0.0f);
    EXPECT_EQ(0, manager.GetStack(0)->GetCount());
    // A dialog that removes itself while running: the next one waits a frame.
    manager.AddToScreenStack(&a, 0);
    manager.AddToScreenStack(&b, 0);
    a.onRun = [&] { manager.RemoveFromScreenStack(&a, 0); };
    events.clear();
    manager.Run(0.0f);
    // When a removes itself, b moves up into the place that has just been run, so this frame
    // passes it by.
    EXPECT_EQ((std::vector<std::string>{"a run"}), events);
    a.onRun = nullptr;
    theWorld = savedWorld;
    manager.ClearScreenStacks();
}

TEST(FullScreenEffects, AmountLivesInTheAlphaByte) {
    Vorn::FullScreenEffect* inner = new Vorn::FullScreenEffect("ScreenFade.shader", 0);
    FullScreenEffect effect(inner);
    effect.SetAmount(0.7f);
    effect.SetColour(0x00123456ul);
    // The colour word has 0 in its top byte and replaces the amount of 0.7 set before it. A caller
    // who wants both has to set the colour first.
    EXPECT_EQ(0.0f, effect.GetAmount());
    effect.SetAmount(0.5f);
    // 0.5 × 255 = 127.5 is cut to 127, or 0x7F, so the amount reads back as 127/255, a little
    // under 0.5.
    EXPECT_EQ(0x7F123456u, inner->GetColour().Word());
    EXPECT_FLOAT_EQ(127.0f / 255.0f, effect.GetAmount());
    struct {
        float in;
        unsigned alpha;
    } clamps[] = {{1.5f, 255}, {-1.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1.0f, 255}};
    for (const auto& c : clamps) {
        effect.SetAmount(c.in);
        // NaN needs care because it fails ordinary range comparisons; it has to end up as 0 like
        // the negative amount.
        EXPECT_EQ(c.alpha, inner->GetColour().Word() >> 24) << c.in;
    }
    // The overload for a Colour also replaces all four bytes, alpha included.
    effect.SetColour(Vorn::Colour::FromWord(0x80102030u));
    EXPECT_EQ(0x80102030u, inner->GetColour().Word());
    // Without a renderer effect every call is a no-op.
    FullScreenEffect none(nullptr);
    none.SetAmount(1.0f);
    none.SetColour(0xFFFFFFul);
    EXPECT_EQ(0.0f, none.GetAmount());
}

struct RecordingSprite : Vorn::ISpritePlottable {
    float x[4] = {}, y[4] = {}, u[4] = {}, v[4] = {};
    unsigned colour = 0;
    int colours = 0;
    float priority = 0;
    void SetVertexPosition(int i, float px, float py) override { x[i] = px, y[i] = py; }
    void SetVertexUV(int i, float pu, float pv) override { u[i] = pu, v[i] = pv; }
    // Keeps the last colour and counts the calls, so the test can tell that all four vertices were
    // coloured.
    void SetVertexColour(int, const Vorn::Colour& c) override { colour = c.Word(), ++colours; }
    void SetPriorityOrder(float z) override { priority = z; }
    Vorn::IShader* GetShader() override { return nullptr; }
};

TEST(HUDGraphics, QuadColourAndUnresolvedNames) {
    RecordingSprite sprite;
    HUDGraphic graphic(nullptr, &sprite);
    graphic.SetQuad(10, 20, 64, 32);
    // Vertex 3 is the far corner, 10 + 64 = 74 and 20 + 32 = 52; vertex 1 shares its x but stays
    // on the top edge at 20.
    EXPECT_EQ(74.0f, sprite.x[3]);
    EXPECT_EQ(52.0f, sprite.y[3]);
    EXPECT_EQ(74.0f, sprite.x[1]);
    EXPECT_EQ(20.0f, sprite.y[1]);
    graphic.SetVertexUV(2, 0.25f, 0.5f);
    EXPECT_EQ(0.5f, sprite.v[2]);
    graphic.SetColour(MathLib::Vec4f{1.0f, 0.5f, 0.0f, 2.0f});
    // The channels are packed as alpha, red, green, blue. Green 0.5 is cut to 0x7F, and the alpha
    // of 2.0 is limited to 0xFF so that it cannot spill out of its byte.
    EXPECT_EQ(0xFFFF7F00u, sprite.colour);
    EXPECT_EQ(4, sprite.colours);
    graphic.SetPriorityOrder(0.25f);
    EXPECT_EQ(0.25f, sprite.priority);
    graphic.SetVisibility(false); // no renderable: nothing
    // A name that resolves to nothing takes every call.
    IHUDGraphic* missing = IHUDGraphic::Create("Hud\\no-such.shader");
    // Create still returned an object, so a caller can draw with a missing image without testing
    // for null.
    missing->SetQuad(0, 0, 1, 1);
    missing->SetVertexUV(0, 0, 0);
    missing->SetColour(MathLib::Vec4f{1, 1, 1, 1});
    missing->SetVisibility(true);
    missing->SetPriorityOrder(1);
    delete missing;
}

} // namespace
