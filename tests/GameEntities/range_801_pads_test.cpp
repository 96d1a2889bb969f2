// Level 8-01 booted for development (`-map 8-01 -worldvariable
// PlayerInvulnerable=1`) with the range pad script (range_801.pads), on the
// hand-driven clock (1/60 s a frame): the player fires one round at each of
// the range's seven panels and the pipe twice, drops a glow stick, shoots
// the guard (whose gun falls and rattles), takes the shotgun and smoke
// grenades from the developer menu, fires a scatter volley at the tile
// panel and throws a smoke grenade; meanwhile the bullet shooter's two
// series strike the guard and the guard's AK bursts loop and tail. The
// "props" and "player" lines (each after its frame) and the sound log's
// weapon voices must equal the committed goldens.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/GameEntities/Props801Boot.h"

namespace range801 {

#ifdef BRONDELS_SANITIZE
// Every frame draws the whole screen: slow there. The short run checks the
// panel rounds only (no goldens, no pictures).
constexpr bool kShort = true;
#else
constexpr bool kShort = false;
#endif
constexpr long long kFrames = kShort ? 303 : 1653;
constexpr const char* kPads = "range_801.pads";

TEST(Range801PadsChild, Boot) {
    RunProps801Child();
}

// The sound log's voices of the weapons' sounds (shots, impacts, the AK's
// loop and tail, the dropped gun's rattle), without time, frame and
// volume: "voice start|stop N player P sound S".
std::string RangeVoices(const std::string& log) {
    std::stringstream in(log), kept;
    std::string line;
    while (std::getline(in, line)) {
        size_t voice = line.find(": voice start ");
        if (voice == std::string::npos) voice = line.find(": voice stop ");
        if (voice == std::string::npos || line.find("sound sfx\\weapons\\") == std::string::npos) continue;
        std::string text = line.substr(voice + 2);
        const size_t volume = text.find(" volume ");
        if (volume != std::string::npos) text.erase(volume);
        kept << text << '\n';
    }
    return kept.str();
}

TEST(Range801Pads, PanelsGuardGunVolleyAndGrenade) {
    Props801Run run;
    run.pads = kPads;
    run.frames = kFrames;
    run.channels = {"props", "player"};
    run.soundLog = true;
    const std::string all = Props801Lines("Range801PadsChild.Boot", run);
    ASSERT_FALSE(all.empty());
    if (kShort) {
        for (const char* line : {"hits surface 1 at", "sparks dust chips (3); stop", "hits surface 2 at", "sparks (1); stop"})
            EXPECT_NE(std::string::npos, all.find(line)) << line;
        return;
    }
    const std::string lines = KeepProps801Lines(all, {"props: ", "player: "});
    ExpectProps801Golden(lines, "range_801_props.txt");
    const std::string voices = RangeVoices(ReadProps801File(Props801SoundLog(kPads)));
    ExpectProps801Golden(voices, "range_801_sounds.txt");
    // The scene's outcomes, read from the lines (the golden holds them all;
    // these say what the scene is for).
    struct Expect {
        const char* text;
        const char* why;
    };
    const Expect expected[] = {
        {"firer 4 hits surface 1 at", "a round on the concrete panel"},
        {"sparks dust chips (3); stop", "concrete bursts"},
        {"sparks (1); stop", "metal sparks"},
        {"gas leak steam (1); stop", "the pipe's first round leaks gas"},
        {"sound Sfx\\Weapons\\bullet-impacts\\pipes\\pipe01.wav; stop", "the pipe's second round: sound, no leak"},
        {"firer 4 hits surface 19 at", "a round on the snow panel"},
        {"glow stick", "the glow stick"},
        {"kind 5 firer 4 hits surface 6", "the scatter volley on the tile panel"},
        {"sound none; stop", "scatter pellets make no sound"},
        {": smoke cloud at", "the smoke grenade goes off"},
        {": loop stops, tail", "the guard's AK tails"},
        {"9 above its holder", "the guard's gun lands"},
        {"shell ", "shells drop by the player"},
    };
    for (const Expect& e : expected) EXPECT_NE(std::string::npos, lines.find(e.text)) << e.why;
    // A leak once for the two pipe rounds; 20 pellets.
    size_t leaks = 0, pellets = 0;
    for (size_t at = lines.find("gas leak"); at != std::string::npos; at = lines.find("gas leak", at + 1)) ++leaks;
    for (size_t at = lines.find("kind 5 firer 4"); at != std::string::npos; at = lines.find("kind 5 firer 4", at + 1))
        ++pellets;
    EXPECT_EQ(1u, leaks);
    EXPECT_EQ(20u, pellets);
    EXPECT_NE(std::string::npos, voices.find("sound sfx\\weapons\\drop-weapon0")) << "the gun's rattle";
    EXPECT_NE(std::string::npos, voices.find("sound sfx\\weapons\\enemy-weapons\\ak-47\\ak47-loopend.wav"));
}

} // namespace range801
