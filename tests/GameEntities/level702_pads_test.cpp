// The mission level "7-02" booted for development (`-map 7-02`) with a pad
// script, on the hand-driven clock (1/60 s a frame): the checkpoint's start
// script, the cutscene and its teleport, the counter, the timer with its
// three warnings and its end, the cranes, the gas, the copter's patterns,
// the second checkpoint, the dish's turn, charge and blast, and objective
// A's completion; the pad script walks the player along z 700 into the gas
// cloud, shoots the fuse box on the dividing wall, puts the gas mask on and
// turns to the dish. The "mission" lines, each after its frame, must equal
// the committed golden, and the pictures are taken at frames the golden
// names.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/BootSnapshot.h"
#include "tests/common/LevelPadsBoot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/SceneRun.h"

namespace {

// The frame of the golden's first line holding `text`; -1 when none.
long long Level702Frame(const std::string& golden, const std::string& text) {
    const size_t at = golden.find(text);
    if (at == std::string::npos) return -1;
    const size_t start = golden.rfind('\n', at);
    return std::atoll(golden.c_str() + (start == std::string::npos ? 0 : start + 1));
}

// Pixels of the picture's rectangle (its own rows: screen line y is row
// y - 16) that pass `test` on (r, g, b).
template <typename Test> int Level702Count(const BootPicture& shot, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* c = shot.At(x, y);
            if (test(c[0], c[1], c[2])) ++n;
        }
    return n;
}

bool Level702White(int r, int g, int b) { return r > 150 && g > 150 && b > 150; }
bool Level702Grey(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) < 20; }
// The shot fuse box's black look (the whole box, dimly lit by room B's lamp
// at the wall, is a dark grey of about 55).
bool Level702Black(int r, int g, int b) { return std::max({r, g, b}) < 24; }
// The dark red dish under room B's spot light, seen through the room's
// tinted glass pane (about 132, 92, 92 where it stands): red, or grey where
// lit.
bool Level702Dish(int r, int g, int b) { return (r > g + 35 && r > b + 35) || Level702Grey(r, g, b); }

// The HUD's health bar (screen 48-162 across, 36-53 down) and its timer
// box under it; the rifle in the view's lower right.
int Level702HealthBar(const BootPicture& s) { return Level702Count(s, 48, 20, 162, 37, Level702White); }
int Level702Timer(const BootPicture& s) { return Level702Count(s, 48, 40, 162, 64, Level702White); }
int Level702Rifle(const BootPicture& s) { return Level702Count(s, 400, 330, 560, 440, Level702Grey); }
// The timer's ten-seconds digit: its left and right segment columns.
int Level702TensLeft(const BootPicture& s) { return Level702Count(s, 96, 43, 101, 58, Level702White); }
int Level702TensRight(const BootPicture& s) { return Level702Count(s, 103, 43, 107, 58, Level702White); }

TEST(Level702Pads, ObjectivesCountdownsMachineryGasAndPictures) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string golden = ReadLevelPadsFile(kLevelPadsGolden + "level702_mission.txt");
    ASSERT_FALSE(golden.empty());
    // The pictures' frames, from the golden: the cutscene camera 1 s into the
    // stream; the view after the teleport, the closing fade done; the timer
    // at its first and last warnings (14.98 and 4.98 s left) and 1 s after
    // it ran out; the fuse
    // box just before the round and after it; the dish before its blast and
    // standing on the fallen dish.
    const long long playing = Level702Frame(golden, "cutscene 15: playing Intro01");
    const long long teleport = Level702Frame(golden, "teleport 14: flag 4 moves player");
    const long long warning = Level702Frame(golden, "timer 12: warning 1");
    const long long lastWarning = Level702Frame(golden, "timer 12: warning 3");
    const long long timeUp = Level702Frame(golden, "timer 12: time up");
    const long long shot = Level702Frame(golden, "fuse box 21: shot");
    const long long blast = Level702Frame(golden, "dish 24: collapsed");
    for (long long f : {playing, teleport, warning, lastWarning, timeUp, shot, blast}) ASSERT_GT(f, 0);
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/level702";
    std::filesystem::create_directories(dir);
    const LevelPadsSnapshots shots{dir,
                                   {playing + 60, teleport + 210, warning, lastWarning, timeUp + 60, shot - 10,
                                    shot + 30, blast - 10, blast + 180}};
    for (long long f : shots.frames) std::filesystem::remove(BootSnapshotPath(dir, f));
    // The whole boot is the README's command of this scene (tests/e2e/scene_runs.txt).
    const SceneRunCheck command(!kLevelPadsShort);
    const std::string lines = LevelPadsLines("Level702PadsChild.Boot", kLevelPadsShort ? 900 : 2400,
                                             kLevelPadsGolden + "gas_702.pads", {},
                                             kLevelPadsShort ? LevelPadsSnapshots{} : shots);
    ASSERT_FALSE(lines.empty());
    std::ofstream(std::string(BRONDELS_TEST_TMP) + "/level702_frames.txt") << lines;
    const std::string mission = LevelPadsChannelWithFrames(lines, "mission: ");
    if (kLevelPadsShort) {
        EXPECT_EQ(golden.compare(0, mission.size(), mission), 0) << mission;
        return;
    }
    // The player in the gas when it shoots; the shot box's event sets flag 5.
    const std::string player = LevelPadsChannel(lines, "player: ");
    for (const char* line : {"gas on", "gas mask on"}) EXPECT_NE(player.find(line), std::string::npos) << line;
    EXPECT_LT(Level702Frame(lines, "player: 5 gas on"), Level702Frame(lines, "fuse box 21: shot"));
    EXPECT_GE(Level702Frame(lines, "world: level flag 5 set"), Level702Frame(lines, "fuse box 21: shot"));
    for (const char* line :
         {"checkpoint 1: the level starts here", "objective 10: active (activation list)", "cutscene 15: playing Intro01",
          "teleport 14: flag 4 moves player", "counter 11: radio line 5", "timer 12: warning 3", "timer 12: time up",
          "copter 20: Finished", "checkpoint 2: activated, record stored", "dish 24: collapsed",
          "objective 10: completed (completion list)", "fuse box 21: shot, look 1 of 2, event 1"})
        EXPECT_NE(mission.find(line), std::string::npos) << line;
    if (mission != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/level702_mission.txt") << mission;
    ASSERT_EQ(mission, golden) << "the new lines are in " << BRONDELS_TEST_TMP << "/level702_mission.txt";

    std::vector<BootPicture> pic;
    for (long long f : shots.frames) {
        pic.push_back(ReadBootPicture(BootSnapshotPath(dir, f)));
        ASSERT_EQ(640, pic.back().width) << "frame " << f;
    }
    const BootPicture &cutscene = pic[0], &teleported = pic[1], &counting = pic[2], &last = pic[3], &ranOut = pic[4],
                      &whole = pic[5], &broken = pic[6], &standing = pic[7], &fallen = pic[8];
    // The cutscene camera: neither the HUD nor the player's rifle, which
    // the player's own view shows after the teleport.
    EXPECT_EQ(0, Level702HealthBar(cutscene));
    EXPECT_LT(Level702Rifle(cutscene), 1000);
    EXPECT_GT(Level702HealthBar(teleported), 300);
    EXPECT_GT(Level702Rifle(teleported), 8000);
    // The teleported view looks along the lane (z 700) at the dividing wall:
    // the fuse box on it just right of the crosshair, whole (flat grey), above
    // the rifle.
    EXPECT_GT(Level702Count(teleported, 335, 215, 380, 270, Level702Grey), 2200);
    // The HUD timer: no timer before its start, its digits while it counts
    // (a ten-seconds digit of 1 with 15 s left, of 0 with 5 s), none once it
    // has run out.
    EXPECT_EQ(0, Level702Timer(teleported));
    EXPECT_GT(Level702Timer(counting), 100);
    EXPECT_EQ(0, Level702TensLeft(counting));
    EXPECT_GT(Level702TensRight(counting), 15);
    EXPECT_GT(Level702TensLeft(last), 15);
    EXPECT_GT(Level702TensRight(last), 15);
    EXPECT_EQ(0, Level702Timer(ranOut));
    // The fuse box on the wall filling the middle of the view: grey while
    // whole, black once shot.
    EXPECT_GT(Level702Count(whole, 280, 180, 360, 240, Level702Grey), 4000);
    EXPECT_LT(Level702Count(whole, 280, 180, 360, 240, Level702Black), 500);
    EXPECT_GT(Level702Count(broken, 280, 180, 360, 240, Level702Black), 3000);
    // The dish across room B, left of the view's middle: standing before the
    // blast, its top fallen onto its base after it (the wall shows where the
    // top stood).
    EXPECT_GT(Level702Count(standing, 170, 84, 250, 160, Level702Dish), 2000);
    EXPECT_LT(Level702Count(fallen, 170, 84, 250, 160, Level702Dish), 600);
}

TEST(Level702PadsChild, Boot) { RunLevelPadsChild("7-02"); }

} // namespace
