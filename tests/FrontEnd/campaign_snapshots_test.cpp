// Picture probes of the campaign loop's snapshots. The loop itself runs as
// the whole-program test reelboot_campaign_loop_replays, which writes its
// first run's snapshots; the test reelboot_campaign_loop_pictures then runs
// these probes over that folder (BRONDELS_CAMPAIGN_SNAPSHOTS). Without the
// folder they are skipped. The frames are those the loop's test names; the
// snapshot is the 640 x 448 display: screen line y is its row y - 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/BootSnapshot.h"

namespace {

BootPicture CampaignShot(long long frame) {
    const char* dir = std::getenv("BRONDELS_CAMPAIGN_SNAPSHOTS");
    return dir ? ReadBootPicture(BootSnapshotPath(dir, frame)) : BootPicture{};
}

struct CampaignRegion {
    int x0, y0, x1, y1; // screen coordinates (480 lines), y clipped to the picture
};

// Mean and spread of the brightness (r + g + b) / 3 over a region.
void CampaignBrightness(const BootPicture& shot, CampaignRegion r, double& mean, double& spread) {
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = r.y0 - 16; y < r.y1 - 16; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            const double v = (c[0] + c[1] + c[2]) / 3.0;
            sum += v;
            sum2 += v * v;
            ++n;
        }
    mean = n ? sum / n : 0;
    spread = n ? std::sqrt(std::max(0.0, sum2 / n - mean * mean)) : 0;
}

// Glyph edges: neighbouring pixels whose red plus green differ by more than
// 60 (text is drawn in light colours over the darker, softer backgrounds).
int CampaignEdges(const BootPicture& shot, CampaignRegion r) {
    int n = 0;
    for (int y = r.y0 - 16; y < r.y1 - 16; ++y)
        for (int x = r.x0 + 1; x < r.x1; ++x) {
            if (x < 1 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            const std::uint8_t* left = shot.At(x - 1, y);
            if (std::abs(int(c[0]) + c[1] - left[0] - left[1]) > 60) ++n;
        }
    return n;
}

// Grey pixels of middle brightness (the equipment's models are lit grey
// shapes; the front end's background is blue and its ring blue or red).
int CampaignGreyPixels(const BootPicture& shot, CampaignRegion r) {
    int n = 0;
    for (int y = r.y0 - 16; y < r.y1 - 16; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
            if (hi - lo < 16 && hi > 50 && hi < 170) ++n;
        }
    return n;
}

// Pixels whose red stands above their blue by more than `by` (and above
// their green by more than `green`).
int CampaignWarmPixels(const BootPicture& shot, CampaignRegion r, int by, int green = 0) {
    int n = 0;
    for (int y = r.y0 - 16; y < r.y1 - 16; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            if (c[0] > c[2] + by && c[0] > c[1] + green) ++n;
        }
    return n;
}

TEST(CampaignSnapshots, EveryScreenDrawsItsContent) {
    if (!std::getenv("BRONDELS_CAMPAIGN_SNAPSHOTS")) GTEST_SKIP() << "no campaign loop snapshots named";
    const CampaignRegion whole{0, 16, 640, 464};
    // No frame of the loop is one flat colour (a screen whose archive stage
    // lacks the front end's pictures drew a flat grey frame).
    for (long long frame : {640, 720, 890, 1100, 1450, 1690, 2150, 2450, 2680, 2720, 2800, 3151, 3382, 4022, 4102, 4262, 4462, 4662, 7262}) {
        SCOPED_TRACE(frame);
        const BootPicture shot = CampaignShot(frame);
        ASSERT_EQ(640, shot.width);
        ASSERT_EQ(448, shot.height);
        double mean = 0, spread = 0;
        CampaignBrightness(shot, whole, mean, spread);
        EXPECT_GT(spread, 8.0) << "mean " << mean;
    }
    struct Probe {
        long long frame;
        const char* what;
        CampaignRegion region;
        int minEdges;
    };
    // Text where each screen prints it.
    const Probe texts[] = {
        {640, "title page: instruction line", {490, 420, 600, 440}, 20},
        {7262, "title page after the attract movie: instruction line", {490, 420, 600, 440}, 20},
        {1100, "briefing: the text band", {56, 324, 584, 419}, 20},
        {3151, "debriefing: the grade letter", {322, 360, 352, 392}, 6},
        {3151, "debriefing: the line labels", {64, 100, 300, 300}, 100},
        {2680, "profile windows after the mission: the card to save on", {60, 188, 580, 208}, 40},
        {2720, "profile windows after the mission: the save done", {290, 150, 350, 166}, 6},
    };
    for (const Probe& p : texts) {
        SCOPED_TRACE(p.what);
        EXPECT_GE(CampaignEdges(CampaignShot(p.frame), p.region), p.minEdges);
    }
    // The title page's logo in the middle, lit in its orange, and the
    // background's city strips around it, their skylines against a warm
    // dusk glow (pixels redder than their blue and green elsewhere).
    {
        const BootPicture shot = CampaignShot(640);
        const CampaignRegion logo{230, 110, 410, 330};
        EXPECT_GT(CampaignWarmPixels(shot, logo, 60, 30), 5000);
        EXPECT_GT(CampaignWarmPixels(shot, whole, 20) - CampaignWarmPixels(shot, logo, 20), 500);
    }
    // Equipment: the primary weapon's model near the centre.
    EXPECT_GT(CampaignGreyPixels(CampaignShot(1450), {240, 180, 400, 320}), 300);
    // The controller diagram's progress bar at 0.4, shown by frame 1610 (the
    // display shows a rendered frame a few frames later while the level
    // loads): 20 of its 50 cells (6 apart from x 170, line 420) orange.
    {
        const BootPicture shot = CampaignShot(1610);
        int orange = 0, grey = 0;
        for (int cell = 0; cell < 50; ++cell) {
            const int x = 170 + 6 * cell + 3, y = 420 + 8 - 16;
            if (x >= shot.width || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            if (c[0] > 120 && c[0] > c[1] + 30 && c[1] > c[2] + 30) ++orange;
            if (std::abs(int(c[0]) - c[1]) < 12 && std::abs(int(c[1]) - c[2]) < 12 && c[0] > 40) ++grey;
        }
        EXPECT_EQ(20, orange);
        EXPECT_EQ(30, grey);
    }
    // The end screen's letterbox: black bands above and below the view.
    {
        const BootPicture shot = CampaignShot(2150);
        double top = 0, bottom = 0, middle = 0, spread = 0;
        CampaignBrightness(shot, {0, 16, 640, 100}, top, spread);
        CampaignBrightness(shot, {0, 380, 640, 464}, bottom, spread);
        CampaignBrightness(shot, {0, 160, 640, 320}, middle, spread);
        EXPECT_LT(top, 12.0);
        EXPECT_LT(bottom, 12.0);
        EXPECT_GT(middle, 20.0);
    }
}

} // namespace

namespace {

// Pixels within 16 of a colour in each channel.
int CampaignPixelsNear(const BootPicture& shot, CampaignRegion r, int red, int green, int blue) {
    int n = 0;
    for (int y = r.y0 - 16; y < r.y1 - 16; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            if (std::abs(c[0] - red) < 16 && std::abs(c[1] - green) < 16 && std::abs(c[2] - blue) < 16) ++n;
        }
    return n;
}

// The upgrade screen's crosses: red (green and blue alike, well under the
// red), which the magazine icons' orange bars (green far above blue) are not.
int CampaignRedPixels(const BootPicture& shot, CampaignRegion r) {
    int n = 0;
    for (int y = r.y0 - 16; y < r.y1 - 16; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            if (c[0] > 110 && c[0] > c[1] + 60 && c[1] < c[2] + 25) ++n;
        }
    return n;
}

// Pixels of two equal-sized boxes (left edges xa and xb, from line y0, w x h)
// whose colours differ by more than 40 (red + green + blue): the strip's
// three result boxes hold the same face picture, and a tick is drawn over
// it in those the best result reached.
int CampaignBoxesDiffer(const BootPicture& shot, int xa, int xb, int y0, int w, int h) {
    int n = 0;
    for (int y = y0 - 16; y < y0 - 16 + h; ++y)
        for (int dx = 0; dx < w; ++dx) {
            if (xa + dx >= shot.width || xb + dx >= shot.width || y < 0 || y >= shot.height) continue;
            const std::uint8_t* a = shot.At(xa + dx, y);
            const std::uint8_t* b = shot.At(xb + dx, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 40) ++n;
        }
    return n;
}

// Pixels of the w x h box at (x0, y0) in the tick's green, dimmed under
// the difficulty question's veil (green above red and blue); the face
// picture behind the boxes is grey and blue.
int CampaignTickPixels(const BootPicture& shot, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0 - 16; y < y0 - 16 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            if (x >= shot.width || y < 0 || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            if (c[1] > c[0] + 15 && c[1] > c[2] + 15) ++n;
        }
    return n;
}

TEST(CampaignSnapshots, TheStripTicksTheMissionAndTheUpgradeScreenCrossesUnboughtSteps) {
    if (!std::getenv("BRONDELS_CAMPAIGN_SNAPSHOTS")) GTEST_SKIP() << "no campaign loop snapshots named";
    // Frame 3382, the strip after the debriefing, its difficulty question
    // open over it: mission 2's best is one arrest, so the third of its
    // three result boxes (x 104, 152 and 200 from line 268) carries the
    // tick, and the first two only the face. Before them, the grade "A" that
    // the profile update after the mission recorded.
    const BootPicture strip = CampaignShot(3382);
    // (The mission's plan lies behind the second and third boxes only, so
    // the first two are told apart from the third by the tick's colour.)
    EXPECT_GT(CampaignBoxesDiffer(strip, 204, 156, 272, 40, 40), 80);
    EXPECT_GT(CampaignTickPixels(strip, 204, 272, 40, 40), 40);
    EXPECT_EQ(CampaignTickPixels(strip, 156, 272, 40, 40), 0);
    EXPECT_EQ(CampaignTickPixels(strip, 108, 272, 40, 40), 0);
    EXPECT_GT(CampaignEdges(strip, {84, 278, 114, 300}), 6);
    // Frame 4022, the upgrade screen after the magazine's step 1 was bought:
    // the weapon's model at the upper left, and red crosses over the
    // magazine's steps 2 and 3, none over the bought step 1.
    const BootPicture upgrades = CampaignShot(4022);
    EXPECT_GT(CampaignGreyPixels(upgrades, {100, 120, 220, 190}), 600);
    EXPECT_GT(CampaignRedPixels(upgrades, {458, 192, 522, 256}), 600);
    EXPECT_GT(CampaignRedPixels(upgrades, {530, 192, 598, 256}), 600);
    EXPECT_LT(CampaignRedPixels(upgrades, {387, 192, 449, 256}), 60);
}

// ---- the text stands clear of the other layers ------------------------------------------

// The 98th percentile of the brightness r + g + b in a region: its text's
// colour where it has any.
int CampaignTextBrightness(const BootPicture& shot, CampaignRegion r) {
    std::vector<int> v;
    for (int y = r.y0 - 16; y < r.y1 - 16; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            if (x >= 0 && y >= 0 && x < shot.width && y < shot.height) {
                const std::uint8_t* c = shot.At(x, y);
                v.push_back(c[0] + c[1] + c[2]);
            }
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() * 98 / 100];
}

// Pixels of a region that meet a test of their colour.
template <typename F> int CampaignPixels(const BootPicture& shot, CampaignRegion r, F test) {
    int n = 0;
    for (int y = r.y0 - 16; y < r.y1 - 16; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            if (x >= 0 && y >= 0 && x < shot.width && y < shot.height) {
                const std::uint8_t* c = shot.At(x, y);
                if (test(c[0], c[1], c[2])) ++n;
            }
    return n;
}

// The most pixels of light text (red + green above 300) on one line of a
// region: a line of the briefing at scale 1.25 lights about 200; two
// paragraphs printed over each other light twice that.
int CampaignMostLitOnALine(const BootPicture& shot, CampaignRegion r) {
    int most = 0;
    for (int y = r.y0; y < r.y1; ++y)
        most = std::max(most, CampaignPixels(shot, {r.x0, y, r.x1, y + 1},
                                             [](int red, int green, int) { return red + green > 300; }));
    return most;
}

TEST(CampaignSnapshots, TextStandsClearOfOtherLayers) {
    if (!std::getenv("BRONDELS_CAMPAIGN_SNAPSHOTS")) GTEST_SKIP() << "no campaign loop snapshots named";
    auto nearBlack = [](int r, int g, int b) { return r + g + b < 45; };
    auto white = [](int r, int g, int b) { return std::min({r, g, b}) > 200; };
    // The main menu (frame 720): the entries the demo disables print
    // fainter than the usable ones (multiplayer 4, options 5), each entry i
    // on line 108 + 25 i.
    {
        const BootPicture menu = CampaignShot(720);
        auto entry = [&](int i) { return CampaignTextBrightness(menu, {64, 108 + 25 * i, 250, 122 + 25 * i}); };
        for (int usable : {4, 5})
            for (int disabled : {1, 2, 3, 6}) {
                SCOPED_TRACE(testing::Message() << "entry " << usable << " against " << disabled);
                EXPECT_GT(entry(usable), entry(disabled) + 100);
            }
    }
    // The select-and-back line (main menu 720, equipment 1450, pause 4462)
    // ends at 592 and starts right of 392: nothing is printed left of it.
    for (long long frame : {720, 1450, 4462}) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(0, CampaignEdges(CampaignShot(frame), {200, 414, 392, 434}));
    }
    // The difficulty question over the mission strip (frame 945): its
    // panel covers the strip, so right of the answers its rows are as dark
    // as its backing, the mission's caption under "Hard" and the picture
    // under "Easy" hidden.
    {
        const BootPicture question = CampaignShot(945);
        for (int row : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "answer row " << row);
            double mean = 0, spread = 0;
            CampaignBrightness(question, {250, 195 + 25 * row, 440, 208 + 25 * row}, mean, spread);
            EXPECT_LT(mean, 9.0);
        }
    }
    // The order menu open over the vault's grey wall (frame 1820): its word
    // "Restrain" reads in light letters edged by the outlined font (by 1850,
    // after the menu has closed, it has faded out).
    EXPECT_GT(CampaignPixels(CampaignShot(1820), {396, 228, 470, 250},
                             [](int r, int g, int b) { return r + g + b > 3 * 125; }),
              150);
    // The pause menu's header box (frame 4462): the pausing player's name
    // at its right end clear of the white of the frame's lines.
    EXPECT_LT(CampaignPixels(CampaignShot(4462), {430, 123, 535, 131}, white), 80);
    // The briefing's help line in its box's foot (frames 1000, 1100, 1300,
    // 3562): its button mark stands clear of the box's lower border (the
    // border's middle line, 443, white from end to end), and left of the
    // line the foot (from the mark's top, 412) holds no paragraph text:
    // the paragraphs fade out above it.
    for (long long frame : {1000, 1100, 1300, 3562}) {
        SCOPED_TRACE(frame);
        const BootPicture briefing = CampaignShot(frame);
        EXPECT_GT(CampaignPixels(briefing, {56, 443, 584, 444}, white), 520);
        EXPECT_EQ(0, CampaignEdges(briefing, {56, 412, 380, 441}));
    }
    // The briefing's text box: each paragraph on lines of its own, none
    // printed over another (frames 1100, 1300, 3562).
    for (long long frame : {1100, 1300, 3562}) {
        SCOPED_TRACE(frame);
        const int lit = CampaignMostLitOnALine(CampaignShot(frame), {56, 324, 584, 419});
        EXPECT_GT(lit, 100);
        EXPECT_LT(lit, 300);
    }
    // The background's strips and ring lie faint behind the panels: no
    // near-black skyline in the main menu's rows (720, below the selected
    // entry and its shadow), the debriefing's columns (3151) or the mission
    // strip's results panel (890), which the mission's picture leaves clear.
    const struct {
        long long frame;
        CampaignRegion region;
    } panels[] = {{720, {50, 132, 340, 268}}, {3151, {60, 90, 290, 380}}, {3151, {320, 90, 460, 380}},
                  {890, {48, 246, 592, 325}}};
    for (const auto& p : panels) {
        SCOPED_TRACE(p.frame);
        EXPECT_LT(CampaignPixels(CampaignShot(p.frame), p.region, nearBlack), 20);
    }
}

// Frame 2960, the points page after the mission (normal: two tick boxes
// from x 220 and 330, 120 to 242, the first ticked): the tick is one mark,
// its two strokes meeting, inside its box's lines (x 222-318, y 122-240),
// and each box holds a face that stays inside it.
TEST(CampaignSnapshots, ThePointsPagesTickIsOneMarkInsideItsBox) {
    if (!std::getenv("BRONDELS_CAMPAIGN_SNAPSHOTS")) GTEST_SKIP() << "no campaign loop snapshots named";
    const BootPicture page = CampaignShot(2960);
    ASSERT_EQ(640, page.width);
    auto green = [&](int x, int y) {
        const std::uint8_t* c = page.At(x, y - 16);
        return c[1] > 150 && c[1] > c[0] + 60 && c[1] > c[2] + 60;
    };
    std::set<std::pair<int, int>> mark;
    for (int y = 100; y < 300; ++y)
        for (int x = 150; x < 500; ++x)
            if (green(x, y)) mark.insert({x, y});
    ASSERT_GT(mark.size(), 500u);
    int outside = 0;
    for (const auto& [x, y] : mark)
        if (x < 223 || x > 317 || y < 123 || y > 239) ++outside;
    EXPECT_EQ(0, outside);
    // One piece: every green pixel reached from the first through its
    // eight neighbours.
    std::set<std::pair<int, int>> reached = {*mark.begin()};
    std::vector<std::pair<int, int>> open = {*mark.begin()};
    while (!open.empty()) {
        const auto [x, y] = open.back();
        open.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (mark.count({x + dx, y + dy}) && reached.insert({x + dx, y + dy}).second) open.push_back({x + dx, y + dy});
    }
    EXPECT_EQ(mark.size(), reached.size());
    // Each box shows the gang leader's face (its skin) inside its lines,
    // and no face runs past its box into the next or beyond.
    auto skin = [&](int x, int y) {
        const std::uint8_t* c = page.At(x, y - 16);
        return c[0] > 170 && c[0] > c[2] + 40 && c[1] > 120 && c[1] < c[0];
    };
    int inFirst = 0, inSecond = 0, elsewhere = 0;
    for (int y = 100; y < 300; ++y)
        for (int x = 150; x < 500; ++x) {
            if (!skin(x, y)) continue;
            const bool rows = y >= 122 && y <= 240;
            if (rows && x >= 222 && x <= 318) ++inFirst;
            else if (rows && x >= 332 && x <= 428) ++inSecond;
            else ++elsewhere;
        }
    EXPECT_GT(inFirst, 500);
    EXPECT_GT(inSecond, 500);
    EXPECT_EQ(0, elsewhere);
}

// Frame 1610, the controller diagram before the level (drawn from line 32):
// each label beside the pad stands on the background, none of its letters
// on the pad's light body (a grey blue, its red and green alike; the labels
// print in a pale cyan, green far above red).
TEST(CampaignSnapshots, TheControllerDiagramsLabelsStandOffThePad) {
    if (!std::getenv("BRONDELS_CAMPAIGN_SNAPSHOTS")) GTEST_SKIP() << "no campaign loop snapshots named";
    const BootPicture diagram = CampaignShot(1610);
    ASSERT_EQ(640, diagram.width);
    auto body = [](int r, int g, int b) { return r > 180 && g > 190 && b > 210 && g - r < 30; };
    const struct {
        const char* label;
        CampaignRegion box; // from the label's place, as wide as its words
    } labels[] = {{"Squad orders", {48, 98, 134, 118}},   {"Move / strafe", {48, 288, 150, 308}},
                  {"Fire", {468, 68, 510, 88}},             {"Equipment", {488, 98, 570, 118}},
                  {"Change weapon", {488, 123, 600, 143}}, {"Melee", {488, 158, 540, 178}},
                  {"Operate / reload", {488, 238, 600, 258}}};
    for (const auto& l : labels) {
        SCOPED_TRACE(l.label);
        EXPECT_EQ(0, CampaignPixels(diagram, l.box, body));
    }
    // The pad itself is drawn: its body fills the middle.
    EXPECT_GT(CampaignPixels(diagram, {200, 130, 440, 200}, body), 5000);
}

// Frame 2450, the objectives page at the end of 3-01 (the hostage alive,
// the gang leader arrested, the vault reached): the three lines, at 164 and
// 188 (primary) and 236 (secondary), each carry the green tick in the sign
// column (x 107-137), and the box of each line's text (from x 141, 17
// lines high) holds none of the frame's white: the panel's border passes
// below the last line.
TEST(CampaignSnapshots, TheObjectivesPageTicksEachObjectiveAndItsBorderLeavesTheLinesClear) {
    if (!std::getenv("BRONDELS_CAMPAIGN_SNAPSHOTS")) GTEST_SKIP() << "no campaign loop snapshots named";
    const BootPicture page = CampaignShot(2450);
    auto green = [](int r, int g, int b) { return g > 150 && g > r + 60 && g > b + 60; };
    auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200 && std::abs(r - b) < 30; };
    for (int y : {164, 188, 236}) {
        SCOPED_TRACE(y);
        EXPECT_GT(CampaignPixels(page, {107, y, 137, y + 20}, green), 30);
        EXPECT_EQ(0, CampaignPixels(page, {141, y, 330, y + 17}, white));
    }
}

// The gang leader restrained, seen from behind (frames 1780 at 3 m, giving
// in, and 1850 at 1 m, down on his knees, his head below the view's middle):
// the back of his head is brown hair in the lobby's ambient light, not a
// block drawn black (the cuff marker crosses it in green).
TEST(CampaignSnapshots, TheRestrainedGangLeadersHeadShowsHisHair) {
    if (!std::getenv("BRONDELS_CAMPAIGN_SNAPSHOTS")) GTEST_SKIP() << "no campaign loop snapshots named";
    const struct {
        long long frame;
        CampaignRegion head;
    } views[] = {{1780, {306, 214, 334, 238}}, {1850, {262, 272, 378, 422}}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.frame);
        const BootPicture shot = CampaignShot(v.frame);
        ASSERT_EQ(640, shot.width);
        const int area = (v.head.x1 - v.head.x0) * (v.head.y1 - v.head.y0);
        EXPECT_LT(CampaignPixels(shot, v.head, [](int r, int g, int b) { return r < 16 && g < 16 && b < 16; }), area / 20);
        EXPECT_GT(CampaignWarmPixels(shot, v.head, 12), area / 2);
    }
}

// Snapshots of the front end's other runs, under the build's test folder
// (BRONDELS_FRONTEND_SNAPSHOTS): the extras viewer's leader and the split
// loadout's character, each a figure on the humanoid rig in its colour.
BootPicture FrontEndRunShot(const char* run, long long frame) {
    const char* dir = std::getenv("BRONDELS_FRONTEND_SNAPSHOTS");
    return dir ? ReadBootPicture(BootSnapshotPath(std::string(dir) + "/" + run, frame)) : BootPicture{};
}

TEST(FrontEndRunSnapshots, FiguresStandInTheViewerAndTheSplitLoadout) {
    if (!std::getenv("BRONDELS_FRONTEND_SNAPSHOTS")) GTEST_SKIP() << "no front-end run snapshots named";
    // The extras viewer (frame 200): the leader stands left of the bio box,
    // face on, from line 120 down to 355: his blue top across the shoulders
    // and arms (a figure seen from the side is a plank a third as wide), his
    // face in skin colour above it; the background beside him holds far
    // fewer pixels of his blue.
    const BootPicture viewer = FrontEndRunShot("e2e_extras", 200);
    const int figure = CampaignPixelsNear(viewer, {90, 120, 220, 370}, 84, 112, 148);
    EXPECT_GT(figure, 4000);
    EXPECT_GT(figure, 2 * CampaignPixelsNear(viewer, {0, 120, 90, 370}, 84, 112, 148));
    int shoulders = 0;
    for (int line = 176; line < 216; ++line)
        shoulders = std::max(shoulders, CampaignPixelsNear(viewer, {90, line, 220, line + 1}, 84, 112, 148));
    EXPECT_GT(shoulders, 60);
    EXPECT_GT(CampaignPixelsNear(viewer, {138, 126, 172, 156}, 168, 132, 108), 200);
    // The split loadout (frame 1450): player 2's character, purple, in the
    // right half; the left half (player 1 waiting) has none. Frame 1360,
    // with player 2's controller panel open, shows no model in its half.
    // (The background's city strips, a dusk sky over the blue, can blend to
    // a few pixels of that colour where they pass; a figure makes thousands.)
    const BootPicture ready = FrontEndRunShot("e2e_split_screen", 1450);
    EXPECT_GT(CampaignPixelsNear(ready, {400, 190, 500, 360}, 0x48, 0x2c, 0x48), 5000);
    EXPECT_LT(CampaignPixelsNear(ready, {60, 190, 300, 360}, 0x48, 0x2c, 0x48), 50);
    EXPECT_LT(CampaignPixelsNear(FrontEndRunShot("e2e_split_screen", 1360), {400, 190, 500, 360}, 0x48, 0x2c, 0x48), 50);
}

// The statistics page of a fresh profile
// (brondels_front_end_statistics, frame 100): the sixth line, the favourite
// weapon, says so in both columns ("None"), as its neighbours show their
// zeros; each value's cell from x 320 and 472 on its line (88 + 22 per line).
TEST(StatisticsSnapshots, EveryLineShowsItsValueInBothColumns) {
    const char* dir = std::getenv("BRONDELS_STATISTICS_SNAPSHOTS");
    if (!dir) GTEST_SKIP() << "no statistics snapshot named";
    const BootPicture page = ReadBootPicture(BootSnapshotPath(dir, 100));
    ASSERT_EQ(640, page.width);
    for (int line : {5, 6, 7}) {
        const int y = 88 + 22 * (line - 1);
        for (int x : {320, 472}) {
            SCOPED_TRACE(testing::Message() << "line " << line << " at x " << x);
            EXPECT_GE(CampaignEdges(page, {x - 2, y - 1, x + 110, y + 16}), 4);
        }
    }
}

// The upgrade screen (frame 4022) names its description panel and describes
// the step under the cursor (the shotgun's magazine); the equipment screen
// after it (4102) labels the secondary weapon's row and says that circle
// opens the upgrades.
TEST(CampaignSnapshots, TheUpgradeAndEquipmentScreensLabelEveryPanel) {
    if (!std::getenv("BRONDELS_CAMPAIGN_SNAPSHOTS")) GTEST_SKIP() << "no campaign loop snapshots named";
    const BootPicture upgrades = CampaignShot(4022), equipment = CampaignShot(4102);
    ASSERT_EQ(640, upgrades.width);
    ASSERT_EQ(640, equipment.width);
    EXPECT_GT(CampaignEdges(upgrades, {78, 252, 150, 264}), 20) << "the DESCRIPTION header";
    EXPECT_GT(CampaignEdges(upgrades, {52, 274, 290, 312}), 80) << "the description";
    EXPECT_GT(CampaignEdges(equipment, {60, 96, 200, 114}), 20) << "the secondary weapon's label";
    EXPECT_GT(CampaignEdges(equipment, {44, 420, 180, 440}), 20) << "circle: upgrades";
}

// Every text a front-end screen asks for over the campaign loop is on the
// disc: the loop's output (beside its snapshots) names, under the text
// trace, each id a screen prints ("text 0x... at (x, y): ...") and each id
// it asks for that the loaded tables lack ("... is not on the disc"). The
// screens are those the frontend trace says are made; the pause menu and
// its question count as the pause menu's.
TEST(CampaignSnapshots, EveryTextIdAScreenAsksForIsOnTheDisc) {
    const char* snaps = std::getenv("BRONDELS_CAMPAIGN_SNAPSHOTS");
    if (!snaps) GTEST_SKIP() << "no campaign loop snapshots named";
    std::ifstream in(std::string(snaps) + "/../output.txt");
    ASSERT_TRUE(in) << "the loop's output beside " << snaps;
    std::map<std::string, std::set<std::string>> printed, missing;
    std::string screen = "boot", line;
    const std::string made = " screen made", pause = "flow: pause opened", level = "world: level start";
    while (std::getline(in, line)) {
        if (line.rfind("frontend: ", 0) == 0 && line.size() > made.size() &&
            line.compare(line.size() - made.size(), made.size(), made) == 0)
            screen = line.substr(10, line.size() - 10 - made.size());
        else if (line.rfind(pause, 0) == 0)
            screen = "pause menu";
        else if (line.rfind(level, 0) == 0)
            screen = "level";
        if (line.rfind("text 0x", 0) != 0) continue;
        const std::string id = line.substr(5, 10);
        if (line.find(" is not on the disc") != std::string::npos)
            missing[screen].insert(id);
        else
            printed[screen].insert(id);
    }
    // The loop passes through these screens and each prints texts by id.
    for (const char* s : {"title page", "game select", "select mission", "mission briefing", "equipment select",
                          "controller mode", "debriefing", "weapon upgrade"})
        EXPECT_FALSE(printed[s].empty()) << s;
    for (const auto& [s, ids] : missing) {
        if (s == "level") continue; // the level's own texts come with its data
        std::string list;
        for (const std::string& id : ids) list += " " + id;
        ADD_FAILURE() << "the " << s << " screen asks for texts the disc lacks:" << list;
    }
}

// The mission strip over a mission whose level the disc lacks
// (reelboot_missing_level_says_so_on_the_mission_selection): at frame 980
// the panel's box and its two lines show over the darkened strip, the
// closing line under them; at 1040, closed, the strip's picture and
// thumbnails show bright again and the panel's lines are gone.
TEST(MissingLevelSnapshots, ThePanelSaysTheMissionIsNotOnThisDisc) {
    const char* dir = std::getenv("BRONDELS_MISSING_LEVEL_SNAPSHOTS");
    if (!dir) GTEST_SKIP() << "no missing-level snapshots named";
    const BootPicture panel = ReadBootPicture(BootSnapshotPath(dir, 980));
    const BootPicture closed = ReadBootPicture(BootSnapshotPath(dir, 1040));
    ASSERT_EQ(640, panel.width);
    ASSERT_EQ(640, closed.width);
    // The message (y 180) and the level line (y 204), centred.
    const CampaignRegion message{180, 176, 460, 200}, levelLine{150, 202, 490, 222}, ok{290, 272, 360, 300};
    EXPECT_GT(CampaignEdges(panel, message), 150);
    EXPECT_GT(CampaignEdges(panel, levelLine), 150);
    EXPECT_GT(CampaignEdges(panel, ok), 10);
    EXPECT_LT(CampaignEdges(closed, message), 40);
    // Inside the box the strip's picture is darkened; closed, it is bright.
    double panelMean = 0, closedMean = 0, spread = 0;
    CampaignBrightness(panel, {70, 230, 570, 260}, panelMean, spread);
    CampaignBrightness(closed, {70, 80, 570, 130}, closedMean, spread);
    EXPECT_LT(panelMean, 60.0);
    EXPECT_GT(closedMean, 100.0);
    // Mission 2's difficulty question (frame 1120) stands in its panel: the
    // grid's frame runs down its left edge (x 176) past all three answers,
    // and the grid's fill darkens what lies under "Hard" (the mission's
    // name bar at y 246) below the strip without the question.
    const BootPicture difficulty = ReadBootPicture(BootSnapshotPath(dir, 1120));
    ASSERT_EQ(640, difficulty.width);
    int frame = 0;
    for (int y = 190 - 16; y < 262 - 16; ++y) {
        int brightest = 0;
        for (int x = 172; x < 182; ++x) {
            const std::uint8_t* c = difficulty.At(x, y);
            brightest = std::max(brightest, (c[0] + c[1] + c[2]) / 3);
        }
        if (brightest > 150) ++frame;
    }
    EXPECT_GT(frame, 40);
    double underHard = 0, nameBar = 0;
    CampaignBrightness(difficulty, {300, 240, 440, 252}, underHard, spread);
    CampaignBrightness(closed, {300, 240, 440, 252}, nameBar, spread);
    EXPECT_LT(underHard, nameBar * 0.5);
}

// The language carousel (brondels_front_end_language_carousel, frame 90):
// the arrows either side of the flags are the button strip's arrow glyphs,
// each a triangle pointing away from the middle: the left one's white lies
// mostly on its right (its base), the right one's on its left, where a
// plain ring would be even.
TEST(LanguageSnapshots, TheCarouselsArrowsPointLeftAndRight) {
    const char* dir = std::getenv("BRONDELS_LANGUAGE_SNAPSHOTS");
    if (!dir) GTEST_SKIP() << "no language carousel snapshot named";
    const BootPicture shot = ReadBootPicture(BootSnapshotPath(dir, 90));
    ASSERT_EQ(640, shot.width);
    auto white = [&](int x0, int x1) {
        int n = 0;
        for (int y = 184 - 16; y < 216 - 16; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* c = shot.At(x, y);
                if (c[1] > 200 && c[2] > 200) ++n; // the arrows print in the pale cyan of the text
            }
        return n;
    };
    // The left arrow's disc is centred at x 95, the right one's at 564.
    const int leftOfLeft = white(84, 95), rightOfLeft = white(95, 106);
    const int leftOfRight = white(553, 564), rightOfRight = white(564, 575);
    EXPECT_GT(rightOfLeft, 20);
    EXPECT_GT(rightOfLeft, 2 * leftOfLeft);
    EXPECT_GT(leftOfRight, 20);
    EXPECT_GT(leftOfRight, 2 * rightOfRight);
}

} // namespace
