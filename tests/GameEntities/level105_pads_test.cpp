// The devices level "1-05" booted for development (`-map 1-05`) with the
// surveillance console's pad script, on the hand-driven clock (1/60 s a
// frame): the console used, its cameras shown in turn with a beep, one
// steered, static once the junction box is hacked, the view given back, the
// hold-down button held and let go, and the walk onto the mine to its blast,
// beside the level's own timeline. The "mission" lines must equal the
// committed golden; the pictures either side of the blast show its debris.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/BootSnapshot.h"
#include "tests/common/LevelPadsBoot.h"
#include "tests/common/DemoDisc.h"

namespace {

// The player walks onto the mine looking up over the yard; it goes off at
// 1013 (the flash) and throws its debris up past him: a picture before the
// blast and one the frame after the flash, the chunks still near him.
constexpr long long kBeforeBlast = 1010, kDebris = 1014;

// The debris' stone in the view left of the gun, between the HUD's top and
// bottom rows: light grey pixels (red 130 to 199, no channel more than 24
// from the next and blue within 36 of red; the sky is blue, the yard's brick
// red-brown and its mortar a browner, darker grey).
int StonePixels(const BootPicture& p) {
    int n = 0;
    for (int y = 54; y < 324; ++y)
        for (int x = 0; x < 440; ++x) {
            const std::uint8_t* c = p.At(x, y);
            n += c[0] >= 130 && c[0] < 200 && std::abs(c[0] - c[1]) < 24 && std::abs(c[1] - c[2]) < 24 && c[0] - c[2] < 36;
        }
    return n;
}

TEST(Level105Pads, TheSurveillanceConsoleAndTheMine) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string golden = ReadLevelPadsFile(kLevelPadsGolden + "cctv_105_mission.txt");
    ASSERT_FALSE(golden.empty());
    const std::string shots = std::string(BRONDELS_TEST_TMP) + "/level105_pads";
    LevelPadsSnapshots pictures;
    if (!kLevelPadsShort) pictures = {shots, {kBeforeBlast, kDebris}};
    for (long long f : pictures.frames) std::filesystem::remove(BootSnapshotPath(shots, f));
    const std::string lines =
        LevelPadsLines("Level105PadsChild.Boot", kLevelPadsShort ? 600 : 1100, kLevelPadsGolden + "cctv_105.pads", {}, pictures);
    ASSERT_FALSE(lines.empty());
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    const std::string mission = LevelPadsChannel(lines, "mission: ");
    if (kLevelPadsShort) {
        EXPECT_EQ(golden.compare(0, mission.size(), mission), 0) << mission;
        return;
    }
    for (const char* line :
         {"console 10: owner 3, the view taken", "console 10: shows camera 19 (0)", "console 10: shows camera 20 (1)",
          "console 10: shows camera 19 (0), static", "console 10: the view given back to 3",
          "hold-down button 7: press by 3", "hold-down button 7: down", "hold-down button 7: release by 3",
          "hold-down button 7: up", "mine 9: triggered"})
        EXPECT_NE(mission.find(line), std::string::npos) << line;
    if (mission != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/cctv_105_mission.txt") << mission;
    EXPECT_EQ(mission, golden) << "the new lines are in " << BRONDELS_TEST_TMP << "/cctv_105_mission.txt";
    // The debris: stone chunks against the sky and the yard where there
    // were none before the blast.
    const BootPicture before = ReadBootPicture(BootSnapshotPath(shots, kBeforeBlast));
    const BootPicture debris = ReadBootPicture(BootSnapshotPath(shots, kDebris));
    ASSERT_EQ(640, before.width);
    ASSERT_EQ(640, debris.width);
    EXPECT_GE(StonePixels(debris), 1000);
    EXPECT_GT(StonePixels(debris), 10 * StonePixels(before)) << StonePixels(before) << " before";
}

TEST(Level105PadsChild, Boot) { RunLevelPadsChild("1-05"); }

} // namespace
