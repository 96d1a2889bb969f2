// Level 1-01 as a development boot shows it at frame 63 after its fade-in
// (hand-driven clock at 1/60 s a frame; the font package's dialogue fonts
// take three frames more to load): the main player's camera looks from its
// head along +x at room A's east wall, at the player's 53 degrees; the
// doorway into room B lies just off the view's right edge. The snapshots are
// probed at fixed points against the colours committed below, and by what
// the picture must hold: room A's textured walls and lit floor, no trace of
// the loading screen; with the stand-in turned from its start toward each,
// room A's poster and grey card; from the doorway's own row, the lintel over
// the doorway, room B's far wall seen through its glass pane and room B's
// wooden ramp below it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Vorn/Vorn.h"
#include "core/Main.h"
#include "game/flow/Game.h"
#include "core/MainLoop.h"
#include "game/player/Player.h"
#include "platform/host/Clock.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "world/Exposure.h"
#include "world/LightFittings.h"
#include "world/World.h"
#include "world/WorldEntities.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/WorldPlayers.h"
#include "tests/common/DemoDisc.h"

namespace {

const std::string kDir = std::string(BRONDELS_TEST_TMP) + "/level_view";

// What a boot sets through the renderer's scene settings at every vertical
// blank (none: the level as it is).
enum class Haze { kNone, kFog, kFogAndDepthOfField };

const Vorn::Colour kFogColour(40, 60, 200, 255);

void SetHaze(Haze haze) {
    Vorn::ISceneProperties* scene = ::theVorn ? ::theVorn->GetSceneProperties() : nullptr;
    if (!scene || haze == Haze::kNone) return;
    // Fog from 600 units (beyond room A's doorway wall) to full strength
    // at 2400 (past room B's far wall, which keeps some of its texture).
    scene->SetFogColour(kFogColour);
    scene->SetFogParameters(600.0f, 2400.0f);
    scene->SetFogMultiplier(1.0f);
    scene->SetFogMaximumIntensity(128);
    scene->EnableFog(true);
    if (haze != Haze::kFogAndDepthOfField) return;
    // Far blur from 700, whole from 1200 (room B's far wall).
    scene->SetDepthOfFieldParameters(700.0f, 1200.0f);
    scene->SetDepthOfFieldMaximumIntensity(255);
    scene->EnableDepthOfFieldFar(true);
    scene->EnableDepthOfField(true);
}

// What a boot does besides running the level, by vertical blank (-1: never).
struct Plan {
    std::string name;         // the snapshot folder's name: boots may run side by side
    long long fogFrom = -1;   // fog from this blank on
    long long blurFrom = -1;  // fog and depth of field from this blank on
    long long lampOffAt = -1; // the map light LampA switched off at this blank
    long long darkFrom = -1;  // no ambient light, the stand-in in room A's corner, from this blank on
    long long cornerFrom = -1; // the stand-in in room A's corner (the level's own light), from this blank on
    long long neutralFrom = -1; // ambient light 1.0 on every channel (texels as they are) from this blank on
    long long cardFrom = -1;    // the stand-in before room A's grey card from this blank on
    // The stand-in at its start, turned toward room A's poster (on the side
    // wall, left of the view) or toward the grey card (on the doorway wall,
    // right of the doorway), from this blank on: at the player's field of
    // view the start view holds neither.
    long long posterViewFrom = -1;
    long long cardViewFrom = -1;
    long long doorwayFrom = -1; // the stand-in facing the doorway on its row from this blank on
    // The level as the renderer draws it: the player's automatic exposure
    // held at 1 and its first-person arms hidden, so that lights, fog and
    // blur are measured on the level's own colours.
    bool rawLevel = false;
    // Only the first-person arms hidden (the exposure left to the player).
    bool hideArms = false;
    // The player kept from harm with its arms shown (the enemies' shots
    // would start the harm effects over the view).
    bool unharmed = false;
};

Plan gPlan;
long long gVBlanks = 0;

// The player fades the level in over its first 2 s: every boot here runs
// that long first, and the blanks the tests name count from its end.
constexpr long long kFade = 130;

// Hides the player's first-person models (they are shown only while the
// player is visible) and keeps it from harm (the NPCs' shots would start the
// harm effects over the view); with `holdExposure` also holds its exposure
// at 1.
void HideFirstPersonArms(bool holdExposure) {
    ForEachWorldPlayer([holdExposure](ENTITYVEXAPlayer& player) {
        if (holdExposure) {
            player.Exposure.minimumExposure = player.Exposure.maximumExposure = 1.0f;
            player.Exposure.exposure = 1.0f;
        }
        player.flagsA |= ENTITY_INVISIBLE;
        player.Invulnerable = true;
    });
}

// Sets the scene's ambient light: through the world's ambient manager,
// which gives the light manager its ambient each frame.
void SetAmbient(Vorn::ILightManager* lights, const Vorn::Colour& colour) {
    if (IAmbientLightManager* ambient = theWorld ? theWorld->GetAmbientLightManager() : nullptr)
        ambient->SetDefaultAmbient(MathLib::Vec3f{colour.Red() / 255.0f, colour.Green() / 255.0f, colour.Blue() / 255.0f});
    if (lights) lights->SetAmbient(colour);
}

// Puts the player stand-in at `at` (its feet), facing along `facing` (level).
void PlacePlayer(const MathLib::Vec3f& at, const MathLib::Vec3f& facing) {
    ForEachWorldPlayer([&](ENTITYVEXAPlayer& player) {
        player.matrix.row[0] = MathLib::Vec4f{-facing.z, 0.0f, facing.x, 0.0f};
        player.matrix.row[1] = MathLib::Vec4f{0.0f, 1.0f, 0.0f, 0.0f};
        player.matrix.row[2] = MathLib::Vec4f{facing.x, 0.0f, facing.z, 0.0f};
        player.matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
    });
}

// The player's start on 1-01 (its feet), and the level direction from a
// point toward another.
const MathLib::Vec3f kStart{500.0f, 0.0f, 700.0f};
MathLib::Vec3f Toward(const MathLib::Vec3f& from, const MathLib::Vec3f& to) {
    const float dx = to.x - from.x, dz = to.z - from.z, n = std::sqrt(dx * dx + dz * dz);
    return {dx / n, 0.0f, dz / n};
}

// The picture's brightness as the renderer measured it at each blank, one
// "blank value" line a blank, into the snapshot folder.
std::string BrightnessFile(const std::string& dir) { return dir + "/brightness.txt"; }

void Boot(long long first, long long frame, const std::string& dir) {
    UseHandDrivenClock([] {
        ++gVBlanks;
        const long long blank = gVBlanks - kFade;
        Vorn::ILightManager* lights = ::theVorn ? ::theVorn->GetLightManager() : nullptr;
        if (blank == gPlan.lampOffAt) {
            if (Vorn::ILight* lamp = lights ? lights->GetLightByName("LampA") : nullptr) lamp->SetActive(false);
        }
        auto from = [blank](long long at) { return at >= 0 && blank >= at; };
        // A light of 1.0 on every channel leaves the texels as they are.
        if (gPlan.rawLevel || gPlan.hideArms) HideFirstPersonArms(gPlan.rawLevel);
        if (gPlan.unharmed) KeepThePlayerFromHarm();
        if (from(gPlan.neutralFrom)) SetAmbient(lights, Vorn::Colour(255, 255, 255, 255));
        else if (from(gPlan.darkFrom)) SetAmbient(lights, Vorn::Colour(0, 0, 0, 255));
        if (from(gPlan.cardFrom)) {
            // Room A's grey card spans z 10-190, y 60-260 on the doorway
            // wall (x 998): from 70 before it, eyes at its middle, it fills
            // the view.
            PlacePlayer({928.0f, -5.0f, 100.0f}, {1.0f, 0.0f, 0.0f});
        } else if (from(gPlan.cardViewFrom)) {
            // From the start (500, 700) toward the card's middle (998, 100).
            PlacePlayer(kStart, Toward(kStart, {998.0f, 0.0f, 100.0f}));
        } else if (from(gPlan.posterViewFrom)) {
            // From the start toward the poster's middle (725, 998).
            PlacePlayer(kStart, Toward(kStart, {725.0f, 0.0f, 998.0f}));
        } else if (from(gPlan.doorwayFrom)) {
            // The doorway spans z 200-400 of the wall at x 1000: from
            // (500, 300) the stand-in looks through its middle at room B.
            PlacePlayer({500.0f, 0.0f, 300.0f}, {1.0f, 0.0f, 0.0f});
        } else if (from(gPlan.darkFrom) || from(gPlan.cornerFrom)) {
            // Room A spans x and z 0-1000 with LampA over (500, 500): from
            // (100, 900) looking toward (1000, 0) the floor under LampA lies
            // straight ahead and the floor by the far corner behind it.
            const float k = 0.70710678f;
            PlacePlayer({100.0f, 0.0f, 900.0f}, {k, 0.0f, -k});
        }
        if (Vorn::ISceneProperties* scene = ::theVorn ? ::theVorn->GetSceneProperties() : nullptr) {
            if (FILE* f = std::fopen(BrightnessFile(platform::GetSettings().snapshotDir).c_str(), "a")) {
                std::fprintf(f, "%lld %g\n", blank, double(scene->GetAveragePixelBrightness()));
                std::fclose(f);
            }
        }
        if (gPlan.fogFrom >= 0 && blank >= gPlan.fogFrom)
            SetHaze(blank >= gPlan.blurFrom ? Haze::kFogAndDepthOfField : Haze::kFog);
    });
    platform::Settings& settings = platform::GetSettings();
    // The views probe the level itself: the player's HUD is switched off.
    Game::DebugOptionDisplayHUD = 0;
    settings.frameLimit = frame + kFade + 1;
    settings.pace = false;
    settings.snapshotFrames = {{first + kFade, frame + kFade}};
    settings.snapshotDir = dir;
    char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "1-01";
    char* argv[] = {prog, map, level, nullptr};
    BrondelsMain(3, argv);
}

using Picture = BootPicture;

// Boots in a child process following `plan` and reads the snapshots of
// frames first to last (empty pictures when the boot failed or wrote none).
std::vector<Picture> Snapshots(long long first, long long last, const Plan& plan = Plan{"plain"}) {
    const std::string dir = kDir + "/" + plan.name;
    std::filesystem::create_directories(dir);
    for (long long f = first; f <= last; ++f) std::filesystem::remove(BootSnapshotPath(dir, f + kFade));
    std::filesystem::remove(BrightnessFile(dir));
    const bool ok = RunBootChild([&] {
        gPlan = plan;
        Boot(first, last, dir);
        _exit(3);
    });
    std::vector<Picture> pictures(std::size_t(last - first + 1));
    if (!ok) return pictures;
    for (long long f = first; f <= last; ++f) pictures[std::size_t(f - first)] = ReadBootPicture(BootSnapshotPath(dir, f + kFade));
    return pictures;
}

[[maybe_unused]] Picture Snapshot(long long frame) {
    Plan plain{"plain"};
    plain.rawLevel = true;
    return Snapshots(frame, frame, plain)[0];
}

#ifndef BRONDELS_SANITIZE
TEST(LevelView, FrameSixtyThreeShowsRoomAAndTheDoorway) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    // The start view at 63; then the stand-in turned toward the poster (from
    // blank 64, shown at 67) and toward the grey card (from 68, shown at 71).
    Plan plain{"plain"};
    plain.rawLevel = true;
    plain.posterViewFrom = 64;
    plain.cardViewFrom = 68;
    const std::vector<Picture> shots = Snapshots(63, 71, plain);
    const Picture& pic = shots[0];
    ASSERT_EQ(640, pic.width);
    ASSERT_EQ(448, pic.height);
    // And from the doorway's own row (the doorway spans z 200-400 of the
    // wall, off the start view's right edge), facing it.
    Plan doorway{"doorway"};
    doorway.rawLevel = true;
    doorway.doorwayFrom = 1;
    const Picture facing = Snapshots(63, 63, doorway)[0];
    ASSERT_EQ(640, facing.width);

    // Probes of the committed pictures: what lies there and its colour, in
    // the start view (shot 0), the two turned views (shots 4 and 8) and the
    // view facing the doorway (shot -1).
    const struct {
        const char* what;
        int shot, x, y;
        std::uint8_t r, g, b;
    } probes[] = {
        {"room A's wall ahead of the start", 0, 152, 190, 36, 20, 16},
        {"room A's floor ahead of the feet, lit by LampA", 0, 292, 429, 59, 51, 35},
        {"the scrolling poster on room A's side wall, above the civilian beside the stand-in", 4, 389, 162, 23, 27, 31},
        {"room A's grey card right of the doorway, at the level's half light", 8, 315, 230, 23, 23, 23},
        {"the lintel over the doorway", -1, 320, 40, 28, 40, 60},
        {"room B's far wall through the glass pane", -1, 300, 190, 24, 48, 56},
        {"room B's wall past the doorway, beside the pane", -1, 392, 190, 24, 28, 28},
    };
    for (const auto& p : probes) {
        const Picture& shot = p.shot < 0 ? facing : shots[std::size_t(p.shot)];
        ASSERT_EQ(640, shot.width) << p.shot;
        const std::uint8_t* c = shot.At(p.x, p.y);
        // As numbers, so a picture that legitimately moves gives its new
        // colours in the failure message.
        EXPECT_EQ(int(p.r), int(c[0])) << p.what;
        EXPECT_EQ(int(p.g), int(c[1])) << p.what;
        EXPECT_EQ(int(p.b), int(c[2])) << p.what;
    }

    // The loading screen's text and background are gone: no pixel keeps the
    // loading screen's dark blue, and the picture has many colours (textured
    // walls and floor), not a flat fill with white text.
    std::set<std::uint32_t> colours;
    int loadingBlue = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const std::uint8_t* c = pic.At(x, y);
            colours.insert(std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2]);
            if (c[0] < 16 && c[1] < 16 && c[2] > 32 && c[2] < 64) ++loadingBlue;
        }
    // (The floor's dark blue marks meet the test, a few hundred pixels; the
    // loading screen would fill most of the picture. The view's walls and
    // floor give some 490 colours, the loading screen a handful.)
    EXPECT_LT(loadingBlue, 2000);
    EXPECT_GT(colours.size(), 400u);

    // Through the doorway, seen from its own row, room B's far wall shows
    // through the glass pane, blended half and half with the glass's colour
    // (about 64, 150, 164): the wall's texture still shows (many colours), tinted
    // toward the pane's blue-green (the display's exposure ramp keeps the
    // channels' order).
    std::set<std::uint32_t> through;
    long sum[3] = {0, 0, 0};
    for (int y = 130; y <= 265; y += 5)
        for (int x = 240; x <= 355; x += 5) {
            const std::uint8_t* c = facing.At(x, y);
            through.insert(std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2]);
            for (int k = 0; k < 3; ++k) sum[k] += c[k];
        }
    EXPECT_GT(sum[1], sum[0]);
    EXPECT_GT(sum[2], sum[0]);
    EXPECT_GT(through.size(), 20u);
    // Below the pane, through the doorway, room B's wooden ramp rises from
    // the doorway to the far wall: brown boards (red over green over blue).
    long ramp[3] = {0, 0, 0};
    for (int y = 280; y <= 370; y += 5)
        for (int x = 250; x <= 390; x += 5)
            for (int k = 0; k < 3; ++k) ramp[k] += facing.At(x, y)[k];
    EXPECT_GT(ramp[0], ramp[1]) << "the ramp's boards through the doorway";
    EXPECT_GT(ramp[1], ramp[2]) << "the ramp's boards through the doorway";
    EXPECT_GT(ramp[0], 3 * ramp[2] / 2) << "the ramp's boards through the doorway";
    // Right of the doorway, room A's grey card at the level's half light.
    for (const auto& [x, y] : {std::pair{460, 180}, std::pair{570, 300}})
        for (int k = 0; k < 3; ++k) EXPECT_EQ(24, facing.At(x, y)[k]) << "the grey card at " << x << "," << y;
}

// Mean absolute channel difference to a colour over a block.
double DistanceTo(const Picture& p, int x0, int y0, int x1, int y1, const int c[3]) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            for (int k = 0; k < 3; ++k) sum += std::abs(int(p.At(x, y)[k]) - c[k]);
    return sum / (3.0 * n);
}

// Mean absolute channel difference between two pictures over a block.
double Difference(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            for (int k = 0; k < 3; ++k) sum += std::abs(int(a.At(x, y)[k]) - int(b.At(x, y)[k]));
    return sum / (3.0 * n);
}

// Fog and far depth of field set through the renderer's scene settings act
// on what lies far away: room B's far wall, some 1,500 units off, fades
// toward the fog colour and is redrawn by the depth of field; room A's floor
// at the player's feet stays as it is.
TEST(LevelView, FogAndDepthOfFieldActOnTheFarWallOnly) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    // One boot: fog is asked for at vertical blank 58 and shows two frames
    // later; depth of field at 60, shown at 62.
    Plan hazy{"hazy"};
    hazy.rawLevel = true;
    hazy.fogFrom = 58;
    hazy.blurFrom = 60;
    hazy.doorwayFrom = 1;
    const std::vector<Picture> shots = Snapshots(59, 62, hazy);
    const Picture& plain = shots[0];
    const Picture& fog = shots[2];
    const Picture& both = shots[3];
    for (const Picture* p : {&plain, &fog, &both}) {
        ASSERT_EQ(640, p->width);
        ASSERT_EQ(448, p->height);
    }
    // The fog colour as the display shows it: the player's exposure ramp at
    // exposure 1 (scale 2.5, gamma 1, 0.1 taken off).
    auto shown = [](int c) {
        const double v = 1.0 - std::exp(-2.5 * c / 255.0) - 0.1;
        return int(255.0 * (v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v));
    };
    const int fogColour[3] = {shown(kFogColour.Red()), shown(kFogColour.Green()), shown(kFogColour.Blue())};
    // Facing the doorway from its row: room B's wall past it, beside the
    // glass pane, and room A's floor near the feet.
    const int far[4] = {376, 120, 410, 250}, near[4] = {120, 400, 340, 440};
    const double farPlain = DistanceTo(plain, far[0], far[1], far[2], far[3], fogColour);
    const double farFog = DistanceTo(fog, far[0], far[1], far[2], far[3], fogColour);
    EXPECT_LT(farFog, 0.7 * farPlain) << "far wall toward the fog colour";
    EXPECT_LT(Difference(plain, fog, near[0], near[1], near[2], near[3]), 0.5) << "the near floor keeps its colour";
    // The depth of field redraws the far wall from the blurred copy and
    // leaves the near floor as it was.
    EXPECT_GT(Difference(fog, both, far[0], far[1], far[2], far[3]), 2.0) << "far wall changed by the blur";
    EXPECT_LT(Difference(fog, both, near[0], near[1], near[2], near[3]), 0.5) << "near floor unchanged";
}

// Room A's floor is lit by its light map through LampA's colour entry: the
// map light switched off through the light manager (at vertical blank 59,
// shown two frames later) darkens the floor under LampA to what the level's
// ambient gives, while the walls (not light-mapped) keep their colour. The
// stand-in looks over that floor from room A's corner (from its start, at
// the player's field of view, the floor in sight lies beyond the lamp).
TEST(LevelView, SwitchingLampAOffDarkensRoomAsFloor) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    Plan lamp{"lamp"};
    lamp.rawLevel = true;
    lamp.cornerFrom = 1;
    lamp.lampOffAt = 59;
    const std::vector<Picture> shots = Snapshots(59, 61, lamp);
    for (const Picture& p : shots) {
        ASSERT_EQ(640, p.width);
        ASSERT_EQ(448, p.height);
    }
    const Picture& lit = shots[0];
    const Picture& dark = shots[2];
    const int black[3] = {0, 0, 0};
    // The floor under LampA, and room A's wall right of the far corner.
    const int floor[4] = {264, 339, 376, 390}, wall[4] = {400, 150, 440, 190};
    const double before = DistanceTo(lit, floor[0], floor[1], floor[2], floor[3], black);
    const double after = DistanceTo(dark, floor[0], floor[1], floor[2], floor[3], black);
    EXPECT_LT(after, before - 8.0) << "floor darker without LampA";
    EXPECT_GT(after, 32.0) << "the ambient still lights it";
    EXPECT_LT(Difference(lit, dark, wall[0], wall[1], wall[2], wall[3]), 0.5) << "walls unchanged";
}
// Light fraction of a block: its channels summed in `lit` over the same in
// `neutral` (the same view under a light that leaves the texels as they are).
double LightFraction(const Picture& lit, const Picture& neutral, const int b[4]) {
    double a = 0, n = 0;
    for (int y = b[1]; y < b[3]; ++y)
        for (int x = b[0]; x < b[2]; ++x)
            for (int k = 0; k < 3; ++k) {
                a += lit.At(x, y)[k];
                n += neutral.At(x, y)[k];
            }
    return n > 0 ? a / n : 0.0;
}

// Room A lit by LampA alone (the scene's ambient light held at black): from
// room A's corner the floor under LampA is lighter than the floor by the far
// corner, and black once LampA is switched off; under a neutral light (1.0 on
// every channel) the grey card filling the view shows one grey, which the
// renderer measures the same frame after frame. One boot: LampA off at blank 57, the neutral light from 60,
// the card from 63 (each shown two or three frames later).
TEST(LevelView, RoomALitByLampAAlone) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    Plan plan{"lampalone"};
    plan.rawLevel = true;
    plan.darkFrom = 1;
    plan.lampOffAt = 57;
    plan.neutralFrom = 60;
    plan.cardFrom = 63;
    const std::vector<Picture> shots = Snapshots(56, 66, plan);
    for (const Picture& p : shots) {
        ASSERT_EQ(640, p.width);
        ASSERT_EQ(448, p.height);
    }
    const Picture& lit = shots[57 - 56];
    const Picture& off = shots[59 - 56];
    const Picture& neutral = shots[63 - 56];
    const Picture& card = shots[66 - 56];

    // The floor under LampA, and the floor along the two walls by the far
    // corner, where the light map holds a quarter of LampA's light.
    const int nearLamp[4] = {264, 339, 376, 390}, farCorner[4] = {292, 308, 376, 321};
    const double nearFraction = LightFraction(lit, neutral, nearLamp);
    const double farFraction = LightFraction(lit, neutral, farCorner);
    EXPECT_GT(nearFraction, 1.2 * farFraction) << "near LampA " << nearFraction << ", far corner " << farFraction;
    // A quarter of LampA on the light floor tiles is a few steps of the
    // 5-bit picture, about 0.045 of the neutral light's.
    EXPECT_GT(farFraction, 0.03) << "LampA reaches the far corner";

    // LampA off: nothing lights the room. Black shows as 0-8 on every
    // channel (the displayed picture has 5 bits a channel, dithered), as the
    // unlit walls do.
    for (const int* b : {nearLamp, farCorner})
        for (int y = b[1]; y < b[3]; ++y)
            for (int x = b[0]; x < b[2]; ++x)
                for (int k = 0; k < 3; ++k) ASSERT_LE(off.At(x, y)[k], 8) << x << "," << y << " channel " << k;

    // The card fills the view: one grey everywhere (within the displayed
    // picture's dither step) but for the compliance meter that normal play
    // draws under the view's centre (screen box 263-377 x 240-297, rows 224
    // on in the picture) while the player aims at a person, and the
    // renderer's measured brightness of the full viewport is the card's grey.
    const std::uint8_t* c0 = card.At(0, 0);
    const auto meter = [](int x, int y) { return x >= 261 && x < 380 && y >= 222 && y < 284; };
    for (int y = 0; y < card.height; ++y)
        for (int x = 0; x < card.width; ++x)
            for (int k = 0; k < 3 && !meter(x, y); ++k)
                ASSERT_LE(std::abs(int(c0[0]) - int(card.At(x, y)[k])), 8) << x << "," << y;
    // The renderer measures the picture after the player's exposure ramp
    // (the gamma table is blended over the frame): the card's measure holds
    // steady once it fills the view, and is neither black nor white.
    std::ifstream measured(kDir + "/lampalone/brightness.txt");
    long long blank = 0;
    double value = -1, last = -1, before = -2;
    while (measured >> blank >> value) {
        before = last;
        last = value;
    }
    EXPECT_EQ(before, last);
    EXPECT_GT(last, 8.0);
    EXPECT_LT(last, 248.0);
}

// Level frame 150 (20 blanks after the fade-in): the stand-in faces room B
// through the doorway with its first-person arms drawn over the lower view.
// The same boot with only the arms hidden shows room B where they were, and
// the doorway above them is the same picture. In both the player is kept
// from harm: room B's enemies shoot at it.
TEST(LevelView, FrameOneFiftyShowsTheArmsOverRoomB) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    constexpr long long kLevelFrame = 150 - kFade;
    Plan shown{"armsshown"};
    shown.unharmed = true;
    Plan hidden{"armshidden"};
    hidden.hideArms = true;
    const Picture arms = Snapshots(kLevelFrame, kLevelFrame, shown)[0];
    const Picture none = Snapshots(kLevelFrame, kLevelFrame, hidden)[0];
    ASSERT_EQ(640, arms.width);
    ASSERT_EQ(640, none.width);
    ASSERT_EQ(arms.height, none.height);
    auto differs = [&](int x, int y) {
        const std::uint8_t* a = arms.At(x, y);
        const std::uint8_t* b = none.At(x, y);
        return std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2])) > 24;
    };
    int lower = 0, upper = 0;
    for (int y = 0; y < arms.height; ++y)
        for (int x = 0; x < arms.width; ++x)
            if (differs(x, y)) ++(y >= arms.height / 2 ? lower : upper);
    // The arms fill a good part of the lower half; above them only the
    // exposure's small drift differs.
    EXPECT_GT(lower, 5000) << "upper " << upper;
    EXPECT_LT(upper, lower / 10) << "lower " << lower;
}
#endif

} // namespace
