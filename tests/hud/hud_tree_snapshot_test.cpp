// A sample HUD tree through the real renderer: a development boot of 1-01
// gets, at frame 100 (after the level's start), a dialog on screen stack 0
// that takes the player view's HUD slot, so its tree alone is drawn over the
// level. The tree holds a digit of the big timer strip (segmented, variant
// 4) in front of a dark red box (front and back), a text, and a white box
// faded to half intensity beside a full one; the frame at 200 is probed
// where the tree put each leaf. The snapshot is the 640 × 448 display: screen
// line y is its row y − 16.
#include <gtest/gtest.h>

#include <string>

#include "game/player/Player.h"
#include "hud/HudSprites.h"
#include "hud/PlayerHud.h"
#include "platform/host/Frame.h"
#include "tests/common/BootSnapshot.h"
#include "world/SceneView.h"
#include "world/World.h"
#include "tests/common/DemoDisc.h"

namespace {

using MathLib::Vec2f;
using MathLib::Vec3f;
using MathLib::Vec4f;

// The HUD's own flat white sprite (in the HUD's table of image sizes, as
// every sprite's material must be: the front end's flat fill
// "untextured_alpha.shader" is no HUD image and has no size there).
constexpr const char* kPlainWhite = "Hud\\autogen\\blend_alpha\\plain_white.shader";

// The sample tree, each leaf placed by an offset from the screen's corner.
Hud::IElement* SampleTree() {
    Hud::IComposite* root = Hud::IComposite::Create();
    // A white digit in front of a dark red box.
    Hud::IMulti* digit =
        Hud::IMulti::CreateHorizontalSegmented("Hud\\autogen\\blend_alpha\\timer_numbers_big.shader", 12, 20.0f);
    digit->SetVariant(4);
    Hud::IElement* box =
        Hud::ITint::Create(Hud::ISprite::Create(kPlainWhite, Vec2f{200, 30}), Vec4f{0.6f, 0, 0, 1});
    root->Add(Hud::IOffset::Create(Hud::IFrame::CreateFrontBack(digit, box), Vec2f{220, 100}));
    // A text.
    root->Add(Hud::IOffset::Create(Hud::ITint::Create(Hud::IText::Create("SAMPLE TREE 42"), Vec4f{1, 1, 1, 1}),
                                   Vec2f{220, 220}));
    // A white box faded to half intensity beside one at full intensity.
    root->Add(Hud::IOffset::Create(
        Hud::IFading::Create(Hud::ISprite::Create(kPlainWhite, Vec2f{60, 30}), 0.5f, Vec3f{1, 1, 1}, 1.0f),
        Vec2f{300, 160}));
    root->Add(Hud::IOffset::Create(
        Hud::IFading::Create(Hud::ISprite::Create(kPlainWhite, Vec2f{60, 30}), 1.0f, Vec3f{1, 1, 1}, 1.0f),
        Vec2f{380, 160}));
    return root;
}

// A dialog drawing the sample tree in the first player's view.
class SampleTreeDialog : public BasicDialog {
public:
    SampleTreeDialog() : root(SampleTree()) {}
    ~SampleTreeDialog() override { delete root; }
    void Init() override {}
    int DeleteMe() override { return 1; }
    int Enter() override { return 1; }
    int Exit() override { return 1; }
    void Run(float dt, const Input*) override {
        // The view's HUD slot: the player's HUD runs first on the stack and
        // claims it each frame; this dialog takes it after.
        if (const ScreenStack* stack = theWorld->GetScreenManager().GetStack(0))
            for (int i = 0; i < stack->GetCount(); ++i)
                if (auto* hud = dynamic_cast<PlayerHud*>(stack->GetDialog(i)))
                    if (hud->player)
                        if (WorldSceneView* view = hud->player->GetMyWorldSceneView()) view->hud = this;
        root->Update(dt);
    }
    void PreRender(CameraModel*) override {
        Hud::IElement::Box box;
        box.right = 640.0f;
        box.bottom = 480.0f;
        root->PreRender(box);
    }
    void PostRender() override { root->PostRender(); }

    Hud::IElement* root;
};

struct TreeRgb {
    double r = 0, g = 0, b = 0;
};

// The mean colour of the screen rectangle (480-line coordinates).
[[maybe_unused]] TreeRgb TreeMean(const BootPicture& shot, int x0, int y0, int x1, int y1) {
    TreeRgb m;
    int n = 0;
    for (int y = y0 - 16; y < y1 - 16; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* c = shot.At(x, y);
            m.r += c[0];
            m.g += c[1];
            m.b += c[2];
            ++n;
        }
    if (n) m.r /= n, m.g /= n, m.b /= n;
    return m;
}

// Pixels of the rectangle brighter than 180 in every channel.
[[maybe_unused]] int TreeWhite(const BootPicture& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0 - 16; y < y1 - 16; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* c = shot.At(x, y);
            if (c[0] > 180 && c[1] > 180 && c[2] > 180) ++n;
        }
    return n;
}

#ifndef BRONDELS_SANITIZE
TEST(HudTreeSnapshot, SampleTreeThroughTheRenderer) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const BootPicture shot =
        BootSnapshot(std::string(BRONDELS_TEST_TMP) + "/hud_snapshot/tree", "1-01", 200, [] {
            if (platform::VBlankCount() == 100 && theWorld) theWorld->AddToScreenManager(new SampleTreeDialog, 0);
        });
    ASSERT_EQ(640, shot.width);
    ASSERT_EQ(448, shot.height);
    const TreeRgb box = TreeMean(shot, 250, 102, 416, 128);
    const TreeRgb faded = TreeMean(shot, 302, 162, 358, 188);
    const TreeRgb full = TreeMean(shot, 382, 162, 438, 188);
    // The box behind, dark red past the digit; the digit in front of it.
    EXPECT_GT(box.r, 140);
    EXPECT_LT(box.g, 30);
    EXPECT_LT(box.b, 30);
    EXPECT_EQ(0, TreeWhite(shot, 250, 102, 416, 128));
    EXPECT_GT(TreeWhite(shot, 220, 100, 240, 130), 40);
    // The text's glyphs on their line and nothing below it.
    EXPECT_GT(TreeWhite(shot, 220, 220, 400, 236), 100);
    EXPECT_EQ(0, TreeWhite(shot, 220, 240, 400, 256));
    // Full intensity is white; half intensity lets the level through.
    EXPECT_GT(full.r + full.g + full.b, 3 * 230.0);
    EXPECT_LT(faded.r + faded.g + faded.b, 3 * 215.0);
    EXPECT_GT(faded.r + faded.g + faded.b, 3 * 120.0);
}
#endif

} // namespace
