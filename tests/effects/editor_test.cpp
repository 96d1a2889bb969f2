// The particle editor in 0-30 driven by pad 0's script: the test entity
// opens it hidden, Build fails to start the default system (no attribute
// bounds its particles' lifetime), Select shows the menu, the cursor picks
// a renderer, raises the emission frequency with the right stick, picks a
// fading colour and chooses a lifetime attribute; Build then starts the
// system and writes its text; Select hides the menu. The "effects" lines
// and the written text equal their goldens, the text builds and starts a
// system again, and the pictures show the panel, the cursor's line and the
// scrolled list.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "effects/EffectsFxps.h"
#include "effects/EffectsUtil.h"
#include "tests/effects/Level030Boot.h"
#include "tests/effects/RegistryTestKit.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/SceneRun.h"

// Under the sanitizers every frame draws the whole screen: slow there, and
// this scene is over 800 frames of 0-30. It runs in the plain build; the
// sanitized build still loads and fuzzes the effect files it edits.
#ifndef BRONDELS_SANITIZE

namespace {

const std::string kEditorGolden = std::string(BRONDELS_SOURCE_DIR) + "/tests/effects/golden/";

std::string ReadEditorText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The mean brightness (r + g + b) / 3 of a box.
double MeanBrightness(const BootPicture& p, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) {
            const std::uint8_t* c = p.At(x, y);
            sum += (c[0] + c[1] + c[2]) / 3.0;
        }
    return n ? sum / n : 0.0;
}

// The top row of the panel's text: the first row from the top (below the
// player's health bar's rows) with a pixel bright enough to be text.
int FirstTextRow(const BootPicture& p) {
    for (int y = 40; y < p.height; ++y)
        for (int x = 200; x < 440; ++x) {
            const std::uint8_t* c = p.At(x, y);
            if (c[0] + c[1] + c[2] >= 150) return y;
        }
    return -1;
}

// The brightest pixel of each of the panel's first `lines` text lines (16
// pixels each, from the top row of its text), over the labels' stretch
// left of the crosshair.
std::vector<int> LineBrightness(const BootPicture& p, int top, int lines) {
    std::vector<int> out;
    for (int k = 0; k < lines; ++k) {
        int most = 0;
        for (int y = top - 3 + 16 * k; y < top - 3 + 16 * (k + 1) && y < p.height; ++y)
            for (int x = 90; x < 290; ++x) {
                const std::uint8_t* c = p.At(x, y);
                most = std::max(most, (c[0] + c[1] + c[2]) / 3);
            }
        out.push_back(most);
    }
    return out;
}

TEST(ParticleEditor, PadScriptEditsBuildsAndHides) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/editor030";
    const std::string dump = dir + "-dump.txt";
    std::filesystem::remove(dump);
    const SceneRunCheck command; // the README's command (tests/e2e/scene_runs.txt)
    const Level030Run run =
        BootLevel030(dir, 810, {150, 520, 800}, {"effects"}, kEditorGolden + "editor_030.pads", dump);
    ASSERT_TRUE(run.ok) << run.lines;
    const std::string lines = ChannelFromLevelStart(run.lines, "effects");
    // Build before the edits does not start; after them it does.
    const size_t notStarted = lines.find("editor rebuilt: not started (no lifetime bound)");
    const size_t started = lines.find("editor rebuilt: started");
    ASSERT_NE(std::string::npos, notStarted);
    ASSERT_NE(std::string::npos, started) << lines;
    EXPECT_LT(notStarted, started);
    EXPECT_NE(std::string::npos, lines.find("renderer Point Sprite Renderer"));
    EXPECT_NE(std::string::npos, lines.find("emissionFrequency 15.000 per second"));
    EXPECT_NE(std::string::npos, lines.find("colour Fading Colour Attribute"));
    EXPECT_NE(std::string::npos, lines.find("editor hidden"));

    // The last rebuild's text: what the menus held, parsed back, bound to a
    // transform, starts.
    const std::string text = ReadEditorText(dump);
    ASSERT_EQ(0u, text.rfind("FXPS\n", 0)) << text;
    {
        EffectsUtil::ScopedEmptyRegistry registry;
        EffectsUtil::Register_SimpleParticleSystem();
        EffectsUtil::Register_Effects_VornPointSpriteParticleRenderer();
        EffectsUtil::Register_Effects_VornLimitedSizePointSpriteParticleRenderer();
        EffectsUtil::RegisterParticleConstructors();
        EffectsUtil::Register_Int();
        EffectsUtil::Register_Bool();
        std::string reason;
        std::unique_ptr<EffectsUtil::IValue> tree(EffectsUtil::Parse(text.c_str(), &reason));
        ASSERT_NE(nullptr, tree) << reason;
        EffectsUtil::Register_Matrix();
        MathLib::Matrix at = MathLib::Matrix::_identity;
        EffectsUtil::globalEnvironment.BindValue(
            "Transform", EffectsUtil::ReverseInstantiate(EffectsUtil::globalEnvironment.GetType("Matrix"), &at));
        Effects::IParticleSystem* system = nullptr;
        EffectsUtil::Instantiate(tree.get(), &system);
        EffectsUtil::globalEnvironment.UnbindValue("Transform");
        ASSERT_NE(nullptr, system);
        EXPECT_TRUE(system->Initialise());
        EXPECT_TRUE(system->Start(0.0f));
        delete system;
    }

    const BootPicture shown = ReadBootPicture(BootSnapshotPath(dir, 150));
    const BootPicture scrolled = ReadBootPicture(BootSnapshotPath(dir, 520));
    const BootPicture hidden = ReadBootPicture(BootSnapshotPath(dir, 800));
    for (const BootPicture* p : {&shown, &scrolled, &hidden}) ASSERT_EQ(640, p->width);
    // The panel darkens the left of the screen while shown, not once hidden.
    EXPECT_LT(MeanBrightness(shown, 0, 300, 440, 448), MeanBrightness(hidden, 0, 300, 440, 448) * 0.5);
    // At 520 the list has scrolled: its text starts higher than at 150.
    const int before = FirstTextRow(shown), after = FirstTextRow(scrolled);
    ASSERT_GT(before, 0);
    // At 150 the cursor is on the first line: its text is drawn opaque, every
    // other line's faint (0xFF against 0x66 alpha), so the first line's
    // brightest pixel stands well above every other line's.
    ASSERT_NE(std::string::npos, lines.find("editor cursor line 0: Simple Particle System"));
    const std::vector<int> bright = LineBrightness(shown, before, 12);
    EXPECT_GE(bright[0], 200);
    for (std::size_t k = 1; k < bright.size(); ++k) EXPECT_LT(bright[k] * 4, bright[0] * 3) << "line " << k;
    EXPECT_LT(after, before);

    const std::string golden = ReadEditorText(kEditorGolden + "editor_030_effects.txt");
    const std::string goldenDump = ReadEditorText(kEditorGolden + "editor_030_fxdump.txt");
    if (lines != golden) std::ofstream(dir + "/editor_030_effects.txt") << lines;
    EXPECT_EQ(golden, lines) << "the new lines are in " << dir << "/editor_030_effects.txt";
    EXPECT_EQ(goldenDump, text) << "the new text is in " << dump;
}

} // namespace

#endif // BRONDELS_SANITIZE
