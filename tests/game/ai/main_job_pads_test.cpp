// The main job on 1-01 (booted for development, -map 1-01) with a pad script, on the hand-driven
// clock (1/60 s a frame): the player, facing room B, holds R1 (the fire
// control, through the controls' fire state) for a second and its assault
// rifle fires along its view every twelfth of a second, then presses square
// twice. Its "ai"
// lines must equal the committed golden, and the scenes the script drives
// must appear in them: the trigger pull is heard as gunfire by all five
// NPCs, and the comply order goes to the NPC in front.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Main.h"
#include "game/ai/Brain.h"
#include "game/ai/NPC_StreetGang1.h"
#include "game/player/Player.h"
#include "tests/common/WorldPlayers.h"
#include "world/World.h"
#include "platform/host/Clock.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/hw/Gs.h"
#include "tests/common/FreshCards.h"
#include "tools/lib/DemoCollision.h"
#include "tests/common/DemoDisc.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kGoldenDir = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/ai/golden/";

// 1-03's patrol, the street-gang enemy in room B behind the wall, has the
// stand-in as its target out of sight. Nothing in the game puts the search
// on a brain's stack, so the scene does: at blank 152 the patrol's brain is
// given a TargetHidden instruction, as a level's search would start.
void StartThePatrolsSearch(long long blank) {
    if (blank != 152 || !theWorld) return;
    std::vector<Entity*> all;
    theWorld->GetActiveEntitiesFromWorld(all);
    for (Entity* e : all)
        if (auto* patrol = dynamic_cast<NPC_StreetGang1*>(e); patrol && patrol->brain) {
            patrol->brain->PushBrainInstruction(new BrainInstructionRoute(BIK_TARGET_HIDDEN));
            return;
        }
}

// Where the watcher stands the player (keeping its facing): on the floor
// (or the ramp) at (x, z), `after` blanks into its level; never when
// `after` is -1.
struct Placing {
    long long after = -1;
    float x = 0.0f, z = 0.0f;
};
Placing gPlacing;
// The watcher's position lines: every blank rather than every tenth.
bool gWatchEvery = false;

// Watches the player from outside the game, a line each on standard error:
// the blank its level's first frame runs on, its position every ten blanks
// (or every blank) from then (x and z, then its height), and each time it crosses x = 1000 (the doorway's wall on 1-01's
// rooms) the blank and its z there. It places the player first when asked.
void WatchThePlayer(long long blank) {
    static long long start = -1;
    static float lastX = 0.0f;
    if (!theWorld) return;
    std::vector<Entity*> all;
    theWorld->GetActiveEntitiesFromWorld(all);
    for (Entity* e : all) {
        auto* p = dynamic_cast<ENTITYVEXAPlayer*>(e);
        if (!p) continue;
        if (start >= 0 && blank - start == gPlacing.after) {
            const MathLib::Vec3f to{gPlacing.x, tools::DemoFloorHeight(gPlacing.x, gPlacing.z), gPlacing.z};
            p->matrix.row[3] = MathLib::Vec4f{to.x, to.y, to.z, 1.0f};
            p->previousPosition = to;
            std::fprintf(stderr, "watch: placed at blank %lld\n", blank);
        }
        const MathLib::Vec3f at = p->matrix.row[3].Xyz();
        if (start < 0) {
            start = blank;
            std::fprintf(stderr, "watch: level frames start at blank %lld\n", blank);
        } else if ((lastX < 1000.0f) != (at.x < 1000.0f)) {
            std::fprintf(stderr, "watch: crosses x 1000 at blank %lld, z %.0f\n", blank, static_cast<double>(at.z));
        }
        if (gWatchEvery || (blank - start) % 10 == 0)
            std::fprintf(stderr, "watch: blank %lld at (%.0f, %.0f) y %.1f\n", blank, static_cast<double>(at.x),
                         static_cast<double>(at.z), static_cast<double>(at.y));
        lastX = at.x;
        return;
    }
}

// Boots for the frames with the pad script and writes the "ai" lines to
// standard error. Without a level the disc boots; with one, that level
// starts at once. `search` starts the patrol's search (1-03); `watch`
// watches the player.
void Boot(long long frames, const std::string& pads, const std::string& level, bool search, bool watch = false) {
    platform::SetManualClock(true);
    platform::SetClockNs(0);
    static bool searching = false, watching = false, unharmed = false;
    searching = search;
    watching = watch;
    const char* keep = std::getenv("MAIN_JOB_CHILD_UNHARMED");
    unharmed = keep && std::string(keep) == "1";
    platform::AddVBlankHandler([] {
        static long long blanks = 0;
        platform::AdvanceClockNs(16666667);
        ++blanks;
        if (searching) StartThePatrolsSearch(blanks);
        if (watching) WatchThePlayer(blanks);
        if (unharmed) KeepThePlayerFromHarm();
    });
    platform::SetConsoleHook([](int, const std::string& s) {
        if (s.rfind("ai: ", 0) == 0 || s.rfind("player: ", 0) == 0 || s.rfind("squad: ", 0) == 0 ||
            s.rfind("world: ", 0) == 0)
            std::fputs(s.c_str(), stderr);
    });
    platform::Settings& settings = platform::GetSettings();
    UseFreshCards();
    settings.frameLimit = frames;
    settings.pace = false;
    settings.trace = {"ai", "player", "squad", "world"};
    if (const char* snapshots = std::getenv("MAIN_JOB_CHILD_SNAPSHOTS")) {
        for (const char* at = snapshots; *at;) {
            char* end = nullptr;
            const long long frame = std::strtoll(at, &end, 10);
            if (end == at) break;
            settings.snapshotFrames.push_back({frame, frame});
            at = *end == ',' ? end + 1 : end;
        }
        settings.snapshotDir = std::string(BRONDELS_TEST_TMP) + "/doorway_101";
    }
    settings.padScript = pads;
    // A boot that takes no picture leaves out the drawing's pixel work (the
    // child ends with the boot), as are the frames after its last picture;
    // its lines are the same.
    settings.pixelsWhenRead = true;
    platform::hw::gs::SkipPixels(!platform::PictureRead(settings));
    if (!level.empty()) {
        char prog[] = "host0:brondels.elf", map[] = "-map";
        std::string name = level;
        char* argv[] = {prog, map, name.data(), nullptr};
        BrondelsMain(3, argv);
    } else {
        char prog[] = "cdrom0:\\BRONDELS.ELF;1";
        char* argv[] = {prog, nullptr};
        BrondelsMain(1, argv);
    }
}

// Runs the boot in a fresh copy of this test program (a child that starts
// over, not a fork: whatever earlier tests left in this process must not
// reach the boot) and returns its lines of the channel (by their prefix), or
// "" when it did not end with exit code 0.
std::string BootLines(long long frames, const std::string& pads, const std::string& level, bool search,
                      const std::string& prefix,
                      const std::vector<std::pair<std::string, std::string>>& childEnv = {}) {
    char path[] = "/tmp/brondels_pads_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    std::fflush(nullptr);
    const std::string framesText = std::to_string(frames);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, 2);
        setenv("MAIN_JOB_CHILD_FRAMES", framesText.c_str(), 1);
        setenv("MAIN_JOB_CHILD_PADS", pads.c_str(), 1);
        setenv("MAIN_JOB_CHILD_LEVEL", level.c_str(), 1);
        setenv("MAIN_JOB_CHILD_SEARCH", search ? "1" : "0", 1);
        for (const auto& [name, value] : childEnv) setenv(name.c_str(), value.c_str(), 1);
        execl("/proc/self/exe", "main_job_child", "--gtest_filter=MainJobPadsChild.Boot", static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string out = ReadAll(path);
    close(fd);
    unlink(path);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ADD_FAILURE() << "boot ended with status " << status << ":\n" << out;
        return "";
    }
    std::stringstream in(out), kept;
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) kept << line << '\n';
    return kept.str();
}

// The boot's "ai" lines.
std::string BootAiLines(long long frames, const std::string& pads, const std::string& level = "",
                        bool search = false) {
    return BootLines(frames, pads, level, search, "ai: ");
}

#ifdef BRONDELS_SANITIZE
constexpr bool kShort = true; // every frame draws the whole screen: slow there
#else
constexpr bool kShort = false;
#endif

// The doorway scene's length and its two snapshot frames (blanks from boot).
constexpr long long kDoorwayFrames = 240;
constexpr const char* kDoorwaySnapshots = "140,230";

TEST(MainJobPads, FireAndComplyOrderOnLevelOne) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string golden = ReadAll(kGoldenDir + "main_job_pads_ai.txt");
    ASSERT_FALSE(golden.empty());
    // The player is kept from harm: the enemies in room B shoot at it.
    const std::string ai = BootLines(kShort ? 133 : 213, kGoldenDir + "fire_r1.pads", "1-01", false, "ai: ",
                                     {{"MAIN_JOB_CHILD_UNHARMED", "1"}});
    ASSERT_FALSE(ai.empty());
    if (kShort) {
        EXPECT_EQ(golden.compare(0, ai.size(), ai), 0) << ai;
        return;
    }
    for (const char* line : {"ai: 11: heard gunfire at 1145 (audio 8, brain 15)",
                             "ai: 5: heard gunfire at 212 (audio 8, brain 15)", "ai: player 3 shouts comply at 6"})
        EXPECT_NE(ai.find(line), std::string::npos) << line;
    // R1 held for 60 frames: one pull of the automatic rifle, heard once by
    // each of the five NPCs.
    size_t heard = 0;
    for (size_t at = ai.find("heard gunfire"); at != std::string::npos; at = ai.find("heard gunfire", at + 1)) ++heard;
    EXPECT_EQ(heard, 5u);
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    if (ai != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/main_job_pads_ai.txt") << ai;
    EXPECT_EQ(ai, golden) << "the new lines are in " << BRONDELS_TEST_TMP << "/main_job_pads_ai.txt";
}

} // namespace

namespace {

// The main job on 1-03 with a pad script: square at the NPC in front, the
// drug-gang guard who never complies: it refuses with the line of the
// level's sound list for its row (list 4, row 3); the civilian flees past
// the player (its look-ahead at knee height passes under the player's body
// capsule, and its body pushes the player aside to (429, 743)), out of the
// order's reach. Meanwhile the patrol searches for the
// stand-in it cannot see: it wanders over room B's navigation nodes until
// news of the stand-in arrives (the order it hears), then goes to the last
// known position.
TEST(MainJobPads, RefusalAndSearchOnLevelThree) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string golden = ReadAll(kGoldenDir + "main_job_pads_103_ai.txt");
    ASSERT_FALSE(golden.empty());
    const std::string ai = BootAiLines(kShort ? 134 : 494, kGoldenDir + "refuse_103.pads", "1-03", true);
    ASSERT_FALSE(ai.empty());
    if (kShort) {
        EXPECT_EQ(golden.compare(0, ai.size(), ai), 0) << ai;
        return;
    }
    for (const char* line :
         {"ai: sound list 4 registered for row 3", "ai: player 3 shouts comply at 6", "ai: 6: refuses the order of 3",
          "ai: 5: panics toward", "ai: 12: push TargetHidden", "ai: 12: wanders to node",
          "ai: 12: goes to the last known position (429, 743)"})
        EXPECT_NE(ai.find(line), std::string::npos) << line;
    // The refusal line of the list's row: which of its lines is drawn from
    // the world's random numbers, which the level's door also draws on.
    bool refusalLine = false;
    std::istringstream lines(ai);
    for (std::string l; std::getline(lines, l);)
        refusalLine = refusalLine || (l.rfind("ai: vocal no-comply ", 0) == 0 && l.find(" from 6 (list 4)") != std::string::npos);
    EXPECT_TRUE(refusalLine);
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    if (ai != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/main_job_pads_103_ai.txt") << ai;
    EXPECT_EQ(ai, golden) << "the new lines are in " << BRONDELS_TEST_TMP << "/main_job_pads_103_ai.txt";
}

} // namespace

namespace {

// The weapons scene on 1-03: the player turns until the drug-gang guard is
// the NPC aimed at (its body's capsules meet the aim rays), and R1 held for
// three seconds fires the assault rifle (automatic, 30 rounds) at it until
// the magazine is empty, and the controls' reload state refills it. The
// rounds leave the eye at the guard's head height: the first one that meets
// the guard's head kills it. The enemies fire back, each hit costs 100 of
// the normal difficulty's 500, the fifth starts the death, and the death is
// over 3 s later while the heartbeat slows.
TEST(MainJobPads, ShootAndDieOnLevelThree) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string kShootPads = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/player/golden/shoot_103.pads";
    const std::string all = BootLines(kShort ? 450 : 1500, kShootPads, "1-03", false, "");
    ASSERT_FALSE(all.empty());
    const size_t aims = all.find("player: 3 aims at npc 6\n"), shot = all.find(" shot (weapon 23, ");
    const size_t hit = all.find("ai: 6: hit by 3, part 9, ");
    ASSERT_NE(std::string::npos, aims) << all;
    ASSERT_NE(std::string::npos, hit) << all;
    EXPECT_LT(aims, shot) << "the guard is aimed at before the trigger is pulled";
    EXPECT_LT(shot, hit);
    EXPECT_NE(std::string::npos, all.find("ai: 6: body 15 -> 1", hit)) << "the head shot kills it";
    // The first shot's muzzle flash finds its model in the level's package.
    EXPECT_NE(std::string::npos, all.find(": Fx\\muzzleflash\\fp_assault_rifle.mtxt\n")) << all;
    std::string lines;
    {
        std::istringstream in(all);
        for (std::string l; std::getline(in, l);)
            if (l.rfind("player: ", 0) == 0) lines += l + "\n";
    }
    auto count = [&lines](const std::string& needle) {
        size_t n = 0;
        for (size_t at = lines.find(needle); at != std::string::npos; at = lines.find(needle, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(30u, count(" shot (weapon 23, "));
    EXPECT_EQ(1u, count("shot (weapon 23, 0 left"));
    EXPECT_EQ(1u, count("control state 3.0")) << "the empty magazine starts the reload state";
    if (kShort) return;
    EXPECT_GE(count("damage 100.0 (kind 9)"), 5u);
    EXPECT_GE(count("damage 100.0 (kind 9), health 0.0"), 1u); // a hit may land on the body too
    EXPECT_EQ(1u, count("death started (killer 13)"));
    EXPECT_EQ(1u, count("death over"));
    const size_t start = lines.find("death started"), over = lines.find("death over");
    ASSERT_NE(std::string::npos, start);
    ASSERT_NE(std::string::npos, over);
    // Beats at 0.3, 0.8 and 1.5 s and 2.4 s: four before the end at 3 s.
    size_t beats = 0;
    for (size_t at = lines.find(" beat ", start); at != std::string::npos && at < over; at = lines.find(" beat ", at + 1))
        ++beats;
    EXPECT_EQ(4u, beats);
}

} // namespace

namespace {

// The operate scene on 1-03: the civilian, stared at, panics and runs past
// the player (its knee-high wall rays pass under the player's arms body).
// The shout at the guard in front speaks a line of the leader's rows 15-22;
// a second shout while the line plays registers the order only. At the
// doorway's door a tap of cross peeks and a hold runs the door check.
TEST(MainJobPads, ShoutsAndTheDoorOnLevelThree) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string pads = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/player/golden/operate_103.pads";
    const std::string lines = BootLines(320, pads, "1-03", false, "");
    ASSERT_FALSE(lines.empty());
    const char* kShout = "player: 3 shout (pad) at 6: row ";
    const size_t shout = lines.find(kShout);
    ASSERT_NE(std::string::npos, shout) << lines;
    const int row = std::atoi(lines.c_str() + shout + std::strlen(kShout));
    EXPECT_GE(row, 15);
    EXPECT_LE(row, 22);
    const size_t again = lines.find("player: 3 shout (pad) at 6\n", shout);
    EXPECT_NE(std::string::npos, again) << lines;
    EXPECT_EQ(2u, [&] {
        size_t n = 0;
        for (size_t at = lines.find("ai: player 3 shouts comply at 6"); at != std::string::npos;
             at = lines.find("ai: player 3 shouts comply at 6", at + 1))
            ++n;
        return n;
    }());
    for (const char* line : {"ai: 5: panics toward", "player: 3 context 1"})
        EXPECT_NE(std::string::npos, lines.find(line)) << line << "\n" << lines;
    // The door: faced (context 7), peeked (context 3), then the hold.
    size_t at = again;
    for (const char* line : {"player: 3 faces operable 11 kind 3", "player: 3 context 7", "player: 3 peek begin 11",
                             "player: 3 context 3", "player: 3 door hold 11: door check"}) {
        at = lines.find(line, at == std::string::npos ? 0 : at);
        EXPECT_NE(std::string::npos, at) << line << "\n" << lines;
    }
}

// The character switch on 1-07: the leader walks into the doorway's box and
// becomes the sniper at the switch (two sniper rifles) behind a fade; the
// sniper walks against the ramp's side into the box behind it, and the leader comes back where it stood
// with its own weapons and health; the switch is removed half a second later.
TEST(MainJobPads, CharacterSwitchOnLevelSeven) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string pads = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/player/golden/switch_107.pads";
    const std::string lines = BootLines(kShort ? 400 : 800, pads, "1-07", false, "");
    ASSERT_FALSE(lines.empty());
    const size_t enter = lines.find("switch 10 enter: type 0 at (1850, 0, 700), weapons 32/32, health 500");
    ASSERT_NE(std::string::npos, enter) << lines;
    // The switch gives the squad its fall-in signal on entry and the quiet
    // fall-in before the exit; 1-07 has no squad, so the leader refuses both.
    const size_t signal = lines.find("squad: 3 order 0x60080 refused: no formation controller");
    EXPECT_LT(signal, enter) << lines;
    if (kShort) return;
    // Back in the doorway's box where the leader stood.
    const size_t exit = lines.find("switch 10 exit: leader at (944, 0, 300), weapons 23/21, ammo 30, health 500", enter);
    ASSERT_NE(std::string::npos, exit) << lines;
    const size_t quiet = lines.find("squad: 3 order 0x30080 refused: no formation controller", enter);
    EXPECT_LT(quiet, exit) << lines;
    EXPECT_NE(std::string::npos, lines.find("switch 10: removed", exit)) << lines;
}

// The switched-to sniper's lock pick on 1-07: after the switch the sniper
// turns to the locked door standing free in room B (its model, collision and
// skeleton in the level's files, so the eye ray finds its upright box) and
// holds cross: the pick takes the door's two seconds and the door is then
// faced unlocked. The leader, who carries no pick, never saw the door.
TEST(MainJobPads, SwitchedToSniperPicksTheLockOnLevelSeven) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string pads = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/player/golden/pick_107.pads";
    const std::string lines = BootLines(660, pads, "1-07", false, "player: ");
    ASSERT_FALSE(lines.empty());
    const size_t enter = lines.find("switch 10 enter: type 0");
    ASSERT_NE(std::string::npos, enter) << lines;
    EXPECT_EQ(std::string::npos, lines.rfind("faces operable", enter)) << lines;
    const char* const order[] = {"3 faces operable 7 kind 3 (known 1, locked 1, breachable 1)", "3 context 4",
                                 "3 pick lock 7: start (2.00 s)", "3 pick lock done",
                                 "3 faces operable 7 kind 3 (known 1, locked 0, breachable 1)"};
    size_t at = enter;
    for (const char* step : order) {
        at = lines.find(step, at);
        ASSERT_NE(std::string::npos, at) << step << "\n" << lines;
    }
}

} // namespace

namespace {

// The doorway scene on 1-01, a development boot whose pad script starts with
// the level: the player turns toward the doorway at (1000, 300) and walks
// (walking, then running), meets the wall beside the doorway and slides
// along it (the sweep engages), and passes x = 1000 between z 200 and 400;
// the view follows its head. The enemies in room B shoot at it from the
// start: it is kept from harm. Two snapshots, before the doorway and inside
// room B, at the frames the README names.
TEST(MainJobPads, WalkThroughTheDoorwayOnLevelOne) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string pads = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/player/golden/doorway_101.pads";
    const std::string lines =
        BootLines(kDoorwayFrames, pads, "1-01", false, "",
                  {{"MAIN_JOB_CHILD_WATCH", "1"},
                   {"MAIN_JOB_CHILD_SNAPSHOTS", kDoorwaySnapshots},
                   {"MAIN_JOB_CHILD_UNHARMED", "1"}});
    ASSERT_FALSE(lines.empty());
    // The view follows the head: the player's camera follows bone 0 (mode 2).
    EXPECT_TRUE(std::regex_search(lines, std::regex("player: camera [0-9]+ mode 0 -> 2"))) << lines;
    const size_t engaged = lines.find("player: 3 sweep engaged");
    const size_t crosses = lines.find("watch: crosses x 1000 at blank ");
    ASSERT_NE(std::string::npos, engaged) << lines;
    ASSERT_NE(std::string::npos, crosses) << lines;
    EXPECT_LT(engaged, crosses) << "it slides along the wall before it passes";
    EXPECT_NE(std::string::npos, lines.find("player: 3 sweep free", engaged)) << lines;
    const size_t z = lines.find(", z ", crosses);
    ASSERT_NE(std::string::npos, z);
    const int at = std::atoi(lines.c_str() + z + 4);
    EXPECT_GT(at, 200) << lines;
    EXPECT_LT(at, 400) << lines;
    // Both pictures were written, and they differ (the wall, then room B).
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/doorway_101/";
    const std::string before = ReadAll(dir + "frame-000140.png"), inside = ReadAll(dir + "frame-000230.png");
    EXPECT_FALSE(before.empty());
    EXPECT_FALSE(inside.empty());
    EXPECT_NE(before, inside);
}

// Walking straight at a wall on 1-01: the player, facing room B from
// (500, 700), pushes forward into the wall north of the doorway (x = 1000).
// The swept body (radius 55) stops it just off the wall and holds it there
// while the stick stays forward; it never crosses the wall, and the floor
// holds it at height 0 the whole walk.
TEST(MainJobPads, WalkingStraightAtAWallStopsThePlayer) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string pads = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/player/golden/wall_101.pads";
    const std::string lines = BootLines(280, pads, "1-01", false, "", {{"MAIN_JOB_CHILD_WATCH", "1"}});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::string::npos, lines.find("watch: crosses x 1000")) << lines;
    const size_t engaged = lines.find("player: 3 sweep engaged");
    ASSERT_NE(std::string::npos, engaged) << lines;
    // Every position after the sweep engaged, and the last one: against the
    // wall, on the floor.
    int rows = 0;
    float lastX = 0.0f;
    for (size_t at = lines.find("watch: blank ", engaged); at != std::string::npos;
         at = lines.find("watch: blank ", at + 1)) {
        float x = 0.0f, z = 0.0f, y = -1.0f;
        long long blank = 0;
        ASSERT_EQ(4, std::sscanf(lines.c_str() + at, "watch: blank %lld at (%f, %f) y %f", &blank, &x, &z, &y))
            << lines.substr(at, 80);
        EXPECT_NEAR(1000.0f - 55.0f, x, 1.5f) << "blank " << blank;
        EXPECT_NEAR(700.0f, z, 1.5f) << "blank " << blank;
        EXPECT_NEAR(0.0f, y, 0.05f) << "blank " << blank;
        lastX = x;
        ++rows;
    }
    EXPECT_GE(rows, 8) << "it stays against the wall while the stick is held: " << lines;
    EXPECT_LT(lastX, 1000.0f);
}

// The watcher's position lines after `from` in `lines`: blank, x, z and
// height.
struct Watched {
    long long blank;
    float x, z, y;
};
std::vector<Watched> WatchedPositions(const std::string& lines, size_t from) {
    std::vector<Watched> out;
    for (size_t at = lines.find("watch: blank ", from); at != std::string::npos;
         at = lines.find("watch: blank ", at + 1)) {
        Watched w{};
        if (std::sscanf(lines.c_str() + at, "watch: blank %lld at (%f, %f) y %f", &w.blank, &w.x, &w.z, &w.y) == 4)
            out.push_back(w);
    }
    return out;
}

// Boots `level` with the pad script `padsFile` (under tests/game/player/golden)
// for `frames` blanks, the player unharmed and placed as `place` gives
// ("after,x,z"), and returns the watcher's positions of every blank from the
// placing on (none, with a failure, when the player was never placed).
std::vector<Watched> PlacedPlayerPath(long long frames, const char* padsFile, const char* level, const char* place) {
    const std::string pads = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/player/golden/" + padsFile;
    const std::string lines = BootLines(frames, pads, level, false, "",
                                        {{"MAIN_JOB_CHILD_WATCH", "every"},
                                         {"MAIN_JOB_CHILD_PLACE", place},
                                         {"MAIN_JOB_CHILD_UNHARMED", "1"}});
    const size_t placed = lines.find("watch: placed at blank ");
    if (placed == std::string::npos) {
        ADD_FAILURE() << "the player was never placed:\n" << lines;
        return {};
    }
    return WatchedPositions(lines, placed);
}

// Up and down 1-01's ramp from a standstill: stood on the ramp at x 1085 on
// the doorway's row, facing up it, the player walks up it and backward down
// it. Every frame its height is the ramp's under its feet (the floor probe
// starts at its foot point, above the slope it climbs): it never drops under
// the ramp to the floor below, nor floats off it.
TEST(MainJobPads, UpAndDownTheRampFromAStandstill) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::vector<Watched> path = PlacedPlayerPath(300, "ramp_101.pads", "1-01", "20,1085,300");
    ASSERT_GT(path.size(), 200u);
    EXPECT_NEAR(1085.0f, path.front().x, 0.5f);
    EXPECT_NEAR(17.0f, path.front().y, 0.5f);
    float top = 0.0f;
    for (const Watched& w : path) {
        EXPECT_NEAR(tools::DemoFloorHeight(w.x, w.z), w.y, 0.5f)
            << "blank " << w.blank << " at (" << w.x << ", " << w.z << ")";
        EXPECT_NEAR(300.0f, w.z, 1.0f) << "blank " << w.blank;
        top = std::max(top, w.y);
    }
    // Well up the ramp, then back down to where it started.
    EXPECT_GT(top, 100.0f);
    EXPECT_NEAR(1085.0f, path.back().x, 10.0f);
}

// Along the wall past a box at head height: on 7-02 the fuse box stands out
// of room B's side of the dividing wall, 110 to 190 high at z 710 to 770.
// Stood against the wall at (1056, 600) once the level's cutscene and
// teleport are over, the player sidesteps along it past the box: the box's
// contacts push it off the wall, never down; every frame it stands on the
// floor, on room B's side of the wall.
TEST(MainJobPads, AlongTheWallPastTheFuseBox) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::vector<Watched> path = PlacedPlayerPath(800, "fusebox_702.pads", "7-02", "640,1056,600");
    ASSERT_GT(path.size(), 100u);
    float furthest = 0.0f;
    for (const Watched& w : path) {
        EXPECT_NEAR(0.0f, w.y, 0.5f) << "blank " << w.blank << " at (" << w.x << ", " << w.z << ")";
        EXPECT_GT(w.x, 1000.0f) << "blank " << w.blank;
        furthest = std::max(furthest, w.z);
    }
    EXPECT_GT(furthest, 800.0f) << "it passes the box";
}

TEST(MainJobPadsChild, Boot) {
    const char* frames = std::getenv("MAIN_JOB_CHILD_FRAMES");
    const char* pads = std::getenv("MAIN_JOB_CHILD_PADS");
    const char* level = std::getenv("MAIN_JOB_CHILD_LEVEL");
    const char* search = std::getenv("MAIN_JOB_CHILD_SEARCH");
    const char* watch = std::getenv("MAIN_JOB_CHILD_WATCH");
    if (!frames || !pads || !level || !search) GTEST_SKIP() << "runs only as the main job tests' child";
    gWatchEvery = watch && std::string(watch) == "every";
    if (const char* place = std::getenv("MAIN_JOB_CHILD_PLACE"))
        if (std::sscanf(place, "%lld,%f,%f", &gPlacing.after, &gPlacing.x, &gPlacing.z) != 3) gPlacing.after = -1;
    Boot(std::atoll(frames), pads, level, std::string(search) == "1",
         watch && (std::string(watch) == "1" || gWatchEvery));
    _exit(3); // the frame limit ends the program; returning is a failure
}

} // namespace
