// Level 8-01 booted for development with the effects pad script
// (effects_801.pads), on the hand-driven clock (1/60 s a frame): the
// player's rounds into the metal and concrete panels build their bursts,
// the music manager's script plays "calm", the player walks into the office
// and out again, so its region source is entered and left and its reverb
// source works out its set. The "props" lines and level flags (each after
// its frame) and the sound log's music lines (the controls played and the
// "Music" player's voices, without time, frame and volume) must equal the
// committed goldens.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/GameEntities/Props801Boot.h"

namespace effects801 {

constexpr long long kEffectsFrames = kProps801Short ? 203 : 903;

TEST(Effects801PadsChild, Boot) {
    RunProps801Child();
}

// The sound log's music lines: "control ... played|stopped" and the voices
// of the "Music" player, each without its time, frame and volume.
std::string MusicLines(const std::string& log) {
    std::stringstream in(log), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string text = line.substr(colon + 2);
        const bool control = text.rfind("control ", 0) == 0 && text.find(" played:") == std::string::npos;
        const bool voice = text.rfind("voice ", 0) == 0 && text.find(" player Music ") != std::string::npos;
        if (!control && !voice) continue;
        const size_t volume = text.find(" volume ");
        if (volume != std::string::npos) text.erase(volume);
        kept << text << '\n';
    }
    return kept.str();
}

TEST(Effects801Pads, PanelBurstsMusicAndTheOfficeRegion) {
    Props801Run run;
    run.pads = "effects_801.pads";
    run.frames = kEffectsFrames;
    run.channels = {"props", "world", "audio", "effects"};
    run.soundLog = true;
    const std::string all = Props801Lines("Effects801PadsChild.Boot", run);
    ASSERT_FALSE(all.empty());
    // Both panels answered with their bursts, and the music started.
    for (const char* what : {"hits surface 2 at (446, 169, 2): level, decal Fx\\bullet-holes\\metal_1.shader",
                             "hits surface 1 at (175, 168, 2): level, decal Fx\\bullet-holes\\concrete_1.shader",
                             "props: music: calm: control 0 played"})
        EXPECT_NE(std::string::npos, all.find(what)) << what;
    if (kProps801Short) return;
    const std::string props = KeepProps801Lines(all, {"props: ", "world: level flag"});
    ExpectProps801Golden(props, "effects_801_props.txt");
    ExpectProps801Golden(MusicLines(ReadProps801File(Props801SoundLog(run.pads))), "effects_801_music.txt");
    // The office region entered, then left, with the reverb source's set.
    const size_t entered = props.find("region 56: entered"), left = props.find("region 56: left");
    EXPECT_NE(std::string::npos, entered);
    EXPECT_NE(std::string::npos, left);
    EXPECT_LT(entered, left);
    EXPECT_NE(std::string::npos, props.find("reverb set computed"));
    // Inside, the ambient manager chose the office's room preset for the
    // listener: the world's sounds are heard with its reverb.
    EXPECT_NE(std::string::npos, all.find("audio: reverb sfx\\ambience\\office.xbr mode 3 depth 8210 8210"));
    // The region's scripts: its enter event set flag 50 and its leave event
    // cleared it; the repeatable flag event (on flag 30) was armed once the
    // player was inside and set flag 52; the once-only one (on flag 31) fell
    // due outside, was used up there and never set flag 51.
    const size_t set50 = props.find("world: level flag 50 set"), set52 = props.find("world: level flag 52 set"),
                 cleared50 = props.find("world: level flag 50 cleared");
    ASSERT_NE(std::string::npos, set50);
    ASSERT_NE(std::string::npos, set52);
    ASSERT_NE(std::string::npos, cleared50);
    EXPECT_LT(entered, set50);
    EXPECT_LT(set50, set52);
    EXPECT_LT(set52, left);
    EXPECT_LT(left, cleared50);
    EXPECT_LT(props.find("region 56: flag event 0 taken outside, not run"), entered);
    EXPECT_EQ(std::string::npos, props.find("world: level flag 51 set"));
    // The placed test effect: started with the level, suspended by the
    // script at 4 s and continued at 8 s.
    const size_t started = all.find("placed_test.particlesystem: started"),
                 suspended = all.find("placed_test.particlesystem: suspended"),
                 continued = all.find("placed_test.particlesystem: continued");
    ASSERT_NE(std::string::npos, started);
    ASSERT_NE(std::string::npos, suspended);
    ASSERT_NE(std::string::npos, continued);
    EXPECT_LT(started, suspended);
    EXPECT_LT(suspended, continued);
}

} // namespace effects801
