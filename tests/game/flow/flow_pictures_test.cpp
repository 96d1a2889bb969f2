// The single-player flow on screen: development boots driven by the flow's
// pad scripts (hand-driven clock, 1/60 s a frame) are snapshot and probed.
// The snapshot is the 640 x 448 display: screen line y is its row y - 16.
//  - 3-01's end screen 1.5 s after the mission is complete: the title and
//    the message show over the letterbox's black bars.
//  - 3-01's pause menu: the veil darkens the level behind the menu; its
//    continues line shows under it, and a question asked from it shows
//    over it with its answers.
//  - 1-05's render page: with "Render CCTV Cones" switched on the cameras'
//    cones are drawn in red lines over the level.
//  - 3-01's developer pages: the agent page's lines with its cursor's, and
//    back in play the agents' panels and the weapon in its old position.
//  - 40-01's first equipment pages (two players): each half's weapon line
//    shows its label and the weapon's name over the line's box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/BootSnapshot.h"
#include "tests/common/DemoDisc.h"

namespace {

[[maybe_unused]] std::string FlowPads(const char* name) {
    std::ifstream in(std::string(BRONDELS_SOURCE_DIR) + "/tests/game/flow/data/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Boots "-map level" with a pad script until the last frame of `frames`
// and reads each frame's snapshot (empty pictures when the boot failed).
[[maybe_unused]] std::vector<BootPicture> FlowSnapshots(const std::string& dir, const std::string& level, const std::string& pads,
                                       const std::vector<long long>& frames) {
    std::filesystem::create_directories(dir);
    for (long long f : frames) std::filesystem::remove(BootSnapshotPath(dir, f));
    const bool ok = RunBootChild([&] {
        UseHandDrivenClock();
        platform::Settings& settings = platform::GetSettings();
        UseFreshCards();
        UseBootPadScript(dir, pads);
        settings.frameLimit = frames.back() + 1;
        settings.pace = false;
        for (long long f : frames) settings.snapshotFrames.push_back({f, f});
        settings.snapshotDir = dir;
        std::string arg = level;
        char prog[] = "host0:brondels.elf", map[] = "-map";
        char* argv[] = {prog, map, arg.data(), nullptr};
        BrondelsMain(3, argv); // ends the process itself at the frame limit
        _exit(3);
    });
    std::vector<BootPicture> pictures;
    for (long long f : frames) pictures.push_back(ok ? ReadBootPicture(BootSnapshotPath(dir, f)) : BootPicture{});
    return pictures;
}

// What a screen rectangle (480-line coordinates) holds: the pixels whose
// brightest channel is over `bright`, the brightest channel seen, the mean
// of the channels' sum, the pixels of pure red and those of red text.
struct Area {
    int bright = 0, brightest = 0, red = 0, darkRed = 0;
    double mean = 0.0;
};

[[maybe_unused]] Area Probe(const BootPicture& shot, int x0, int y0, int x1, int y1, int bright = 120) {
    Area a;
    long long sum = 0, n = 0;
    for (int y = y0 - 16; y < y1 - 16; ++y)
        for (int x = x0; x < x1; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            const int top = std::max({c[0], c[1], c[2]});
            a.brightest = std::max(a.brightest, top);
            if (top > bright) ++a.bright;
            if (c[0] > 180 && c[1] < 70 && c[2] < 70) ++a.red;
            if (c[0] > 150 && c[1] < 100) ++a.darkRed;
            sum += c[0] + c[1] + c[2];
            ++n;
        }
    a.mean = n ? static_cast<double>(sum) / static_cast<double>(n) : 0.0;
    return a;
}

const std::string kDir = std::string(BRONDELS_TEST_TMP) + "/flow_pictures/";

} // namespace

#ifndef BRONDELS_SANITIZE
TEST(FlowPictures, EndScreenTitleAndMessageShowOverTheLetterbox) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    // mission_301 completes the mission at about frame 505: at 596 the
    // screen has come in whole (3 units at 2 a second).
    const std::vector<BootPicture> shots = FlowSnapshots(kDir + "end_301", "3-01", FlowPads("mission_301.pads"), {596});
    const BootPicture& shot = shots[0];
    ASSERT_EQ(640, shot.width);
    // The bars: black from the top to 130 and from 350 down.
    EXPECT_LT(Probe(shot, 0, 16, 640, 50).brightest, 40);
    EXPECT_LT(Probe(shot, 0, 420, 640, 464).brightest, 40);
    EXPECT_LT(Probe(shot, 0, 60, 150, 100).brightest, 40);
    // "Mission Complete" centred at (320, 80) on the upper bar, "Primary
    // objectives achieved" at (320, 380) on the lower one.
    EXPECT_GT(Probe(shot, 180, 60, 460, 100).bright, 600);
    EXPECT_GT(Probe(shot, 220, 370, 420, 392).bright, 250);
}

TEST(FlowPictures, PauseMenuVeilsTheLevel) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    // pause_301 presses start at frame 100: 95 is normal play, at 150 the
    // menu has come in over the veiled level; at 280 the audio/video page
    // is in with its cursor on the music volume.
    const std::vector<BootPicture> shots =
        FlowSnapshots(kDir + "pause_301", "3-01", FlowPads("pause_301.pads"), {95, 150, 280});
    for (const BootPicture& shot : shots) ASSERT_EQ(640, shot.width);
    // Left of the menu's box and below it the level shows through darkened.
    const Area before = Probe(shots[0], 0, 300, 60, 460), paused = Probe(shots[1], 0, 300, 60, 460);
    EXPECT_GT(before.mean, 100.0);
    EXPECT_LT(paused.mean, before.mean * 0.5);
    EXPECT_GT(paused.mean, 0.0);
    // The menu's entries are printed over it.
    EXPECT_GT(Probe(shots[1], 100, 120, 540, 290, 90).bright, 5000);
    // The music volume's line (144 to 160), the cursor's: the slider's white
    // frame lies round the blocks between the two arrows (whose art ends at
    // 316 and starts at 492); none of it shows by the arrows, up to the
    // row's line at 524 or on to the table's edge at 540.
    auto white = [&](int x0, int x1) {
        int n = 0;
        for (int y = 144 - 16; y < 160 - 16; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* c = shots[2].At(x, y);
                n += std::min({c[0], c[1], c[2]}) > 200;
            }
        return n;
    };
    EXPECT_GT(white(330, 480), 100);
    EXPECT_EQ(0, white(276, 320));
    EXPECT_EQ(0, white(490, 522));
    EXPECT_EQ(0, white(527, 539));
}

TEST(FlowPictures, PauseQuestionShowsOverTheMenu) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    // pause_question_301 opens the pause menu at frame 104 and asks "Quit
    // without saving?" at about 160: at 140 the menu is in, at 190 the
    // question has been on screen half a second.
    const std::vector<BootPicture> shots =
        FlowSnapshots(kDir + "pause_question_301", "3-01", FlowPads("pause_question_301.pads"), {140, 190});
    ASSERT_EQ(640, shots[0].width);
    ASSERT_EQ(640, shots[1].width);
    const BootPicture &menu = shots[0], &question = shots[1];
    // The menu alone prints its continues line under its box.
    EXPECT_GT(Probe(menu, 260, 360, 380, 380, 120).bright, 150);
    // The question's header bar and its two answers, NO (the cursor, in the
    // highlight's red) above YES, show over the menu.
    EXPECT_GT(Probe(question, 180, 152, 460, 176).bright, 2000);
    EXPECT_GT(Probe(question, 190, 176, 230, 200).darkRed, 8);
    EXPECT_GT(Probe(question, 190, 202, 230, 226, 120).bright, 20);
    EXPECT_EQ(0, Probe(menu, 190, 202, 230, 226).darkRed);
    // The question's box darkens the menu's entries beside it.
    const Area entriesBefore = Probe(menu, 110, 130, 170, 250, 90), entriesAsked = Probe(question, 110, 130, 170, 250, 90);
    EXPECT_GT(entriesBefore.bright, 500);
    EXPECT_LT(entriesAsked.bright, entriesBefore.bright / 4);
}

TEST(FlowPictures, RenderPageShowsTheCamerasCones) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    // cones_105 switches the cones on and is back in play by about frame
    // 560; at 90 (before the pause) none are drawn.
    const std::vector<BootPicture> shots =
        FlowSnapshots(kDir + "cones_105", "1-05", FlowPads("cones_105.pads"), {90, 630});
    ASSERT_EQ(640, shots[0].width);
    ASSERT_EQ(640, shots[1].width);
    EXPECT_EQ(0, Probe(shots[0], 0, 16, 640, 216).red);
    // The cones' lines cross the brick wall, whose own red takes the pure
    // red out of their blended edges: about 760 pixels stay pure red.
    EXPECT_GT(Probe(shots[1], 0, 16, 640, 216).red, 500);
}

TEST(FlowPictures, DeveloperPagesShowTheirValuesAndTheirEffects) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    // devpages_301: at 95 normal play; at 600 the agent page with "Show
    // AgentInfo" just switched on; back in play by about 720, with the
    // weapon in its old position and the agents' panels shown.
    const std::vector<BootPicture> shots =
        FlowSnapshots(kDir + "devpages_301", "3-01", FlowPads("devpages_301.pads"), {95, 600, 800});
    for (const BootPicture& shot : shots) ASSERT_EQ(640, shot.width);
    auto count = [](const BootPicture& shot, int x0, int y0, int x1, int y1, auto test) {
        int n = 0;
        for (int y = y0 - 16; y < y1 - 16; ++y)
            for (int x = x0; x < x1; ++x) n += test(shot.At(x, y));
        return n;
    };
    auto yellow = [](const std::uint8_t* c) { return c[0] > 110 && c[1] > 110 && c[2] < 70; };
    auto panelText = [](const std::uint8_t* c) { return c[1] > 200 && c[2] > 200 && c[0] < 180; };
    auto dark = [](const std::uint8_t* c) { return std::max({c[0], c[1], c[2]}) < 32; };
    // The agent page's lines from (50, 100): the cursor's "Show AgentInfo
    // ON" in the highlight's yellow, the next line not; the heading above.
    EXPECT_GT(count(shots[1], 50, 92, 200, 110, yellow), 150);
    EXPECT_EQ(0, count(shots[1], 50, 112, 200, 128, yellow));
    EXPECT_GT(Probe(shots[1], 50, 72, 200, 90).bright, 150);
    // The agents' panels from (50, 60) and (320, 60) in play after the
    // page's switch, none before.
    for (int x : {50, 320}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(0, count(shots[0], x, 60, x + 250, 250, panelText));
        EXPECT_GT(count(shots[2], x, 60, x + 250, 250, panelText), 1000);
    }
    // "In Your Face" off: the rifle is no longer carried low at the bottom
    // of the view but held up at its old place, over the wall on the right.
    EXPECT_EQ(0, count(shots[0], 580, 230, 630, 290, dark));
    EXPECT_GT(count(shots[2], 580, 230, 630, 290, dark), 1000);
    EXPECT_GT(count(shots[0], 420, 330, 520, 440, dark), 2000);
    EXPECT_LT(count(shots[2], 420, 330, 520, 440, dark), 100);
}

TEST(FlowPictures, MatchEquipmentPagesShowTheWeaponLine) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    // Two pads, nobody confirms: at frame 194 both halves show their page.
    const std::vector<BootPicture> shots = FlowSnapshots(
        kDir + "equipment_4001", "40-01", "tap 0 on\nplug 0 dualshock2\nplug 1 dualshock2\nnext 300\n", {194});
    const BootPicture& shot = shots[0];
    ASSERT_EQ(640, shot.width);
    // "Primary Weapon" at (116, y) and "Assault Rifle" right of the line's
    // middle, in the highlight's red, at y 104 (upper half) and 296 (lower).
    for (int y : {104, 296}) {
        SCOPED_TRACE(y);
        EXPECT_GT(Probe(shot, 110, y - 9, 230, y + 11).darkRed, 60);
        EXPECT_GT(Probe(shot, 360, y - 9, 460, y + 11).darkRed, 50);
    }
}
// One round on 3-01 (shot_301: R1 tapped at 140, the round at 152). The
// frame of the round shows the rifle's flash: light added at the muzzle,
// lying along the barrel from the lower right in towards the view's centre
// (wider than tall; a flash standing up from the muzzle is a tall column),
// and the next frame none. The round brings the rifle up from its low
// carry to the raised hold for five seconds, as firing does (at 430 the
// gun's side of the view still differs from before the round). The office
// guard, which has seen the sniper beside the leader, hits the leader once
// at about frame 465, raising the rifle for five seconds more. Past 8.5 s
// without a move since the round, the idle's fidget turns the rifle over
// (from about 775 to 875); after it the rifle has settled back to its rest
// (950 matches 139 there).
TEST(FlowPictures, OneRoundFlashesOnceAndTheRifleComesBackToRest) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::vector<BootPicture> shots =
        FlowSnapshots(kDir + "shot_301", "3-01", FlowPads("shot_301.pads"), {139, 151, 152, 153, 430, 950});
    for (const BootPicture& p : shots) ASSERT_EQ(640, p.width);
    const BootPicture &rest = shots[0], &before = shots[1], &flash = shots[2], &after = shots[3];
    struct Lit {
        int pixels = 0, x0 = 640, y0 = 448, x1 = -1, y1 = -1;
    };
    auto lit = [](const BootPicture& from, const BootPicture& to) {
        Lit l;
        for (int y = 100; y < 400; ++y)
            for (int x = 360; x < 620; ++x) {
                const std::uint8_t *a = from.At(x, y), *b = to.At(x, y);
                if (int(b[0]) < int(a[0]) + 60 || int(b[1]) < int(a[1]) + 60) continue;
                ++l.pixels;
                l.x0 = std::min(l.x0, x), l.x1 = std::max(l.x1, x);
                l.y0 = std::min(l.y0, y), l.y1 = std::max(l.y1, y);
            }
        return l;
    };
    const Lit shot = lit(before, flash);
    EXPECT_GE(shot.pixels, 1500);
    EXPECT_GT(shot.x1 - shot.x0, shot.y1 - shot.y0) << "x " << shot.x0 << "-" << shot.x1 << ", y " << shot.y0 << "-"
                                                    << shot.y1;
    // The flash saturates what it lies over; the frames round it hold no
    // more near-white than the scene's own (the next frame's view is kicked
    // aside by the round, so it is counted, not compared pixel by pixel).
    auto white = [](const BootPicture& p) {
        int n = 0;
        for (int y = 100; y < 400; ++y)
            for (int x = 360; x < 620; ++x) n += std::min(p.At(x, y)[0], p.At(x, y)[1]) >= 240;
        return n;
    };
    EXPECT_GE(white(flash), white(before) + 1500);
    EXPECT_LE(white(after), white(before) + 100);
    auto moved = [&rest](const BootPicture& p) {
        int n = 0;
        for (int y = 200; y < 448; ++y)
            for (int x = 360; x < 520; ++x)
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(rest.At(x, y)[c]) - int(p.At(x, y)[c])) > 24) {
                        ++n;
                        break;
                    }
        return n;
    };
    EXPECT_GT(moved(shots[4]), 10000);
    EXPECT_LT(moved(shots[5]), 3000);
}
#endif
