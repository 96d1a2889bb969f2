// The leader's HUD on screen: a development boot of 1-01 (hand-driven clock
// at 1/60 s a frame) is snapshot at frame 200, well over 2.5 s of level time
// after the level's start (about frame 27), and the HUD's parts are probed
// where the tree puts them: the health bar from (48, 36) inside the safe
// area, the ammunition panel ending at (592, 444) and the crosshair at the
// centre. The snapshot is the 640 × 448 display: screen line y is its row
// y − 16.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Main.h"
#include "platform/host/Clock.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"

namespace {

struct HudShot {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    // Pixels of the screen rectangle (480-line coordinates) brighter than
    // the level's walls in every channel.
    int Bright(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0 - 16; y < y1 - 16; ++y)
            for (int x = x0; x < x1; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                const std::uint8_t* c = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
                if (c[0] > 150 && c[1] > 150 && c[2] > 150) ++n;
            }
        return n;
    }
};

HudShot HudSnapshot(const std::string& level, long long frame) {
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/hud_snapshot/" + level;
    std::filesystem::create_directories(dir);
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06lld.png", frame);
    const std::string path = dir + name;
    std::filesystem::remove(path);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        platform::SetManualClock(true);
        platform::SetClockNs(0);
        platform::AddVBlankHandler([] { platform::AdvanceClockNs(16666667); });
        platform::Settings& settings = platform::GetSettings();
        settings.frameLimit = frame + 1;
        settings.pace = false;
        settings.snapshotFrames = {{frame, frame}};
        settings.snapshotDir = dir;
        std::string arg = level;
        char prog[] = "host0:brondels.elf", map[] = "-map";
        char* argv[] = {prog, map, arg.data(), nullptr};
        BrondelsMain(3, argv);
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    HudShot shot;
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return shot;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return shot;
    img.format = PNG_FORMAT_RGBA;
    shot.rgba.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, shot.rgba.data(), 0, nullptr)) return HudShot{};
    shot.width = int(img.width);
    shot.height = int(img.height);
    return shot;
}

#ifndef BRONDELS_SANITIZE
TEST(HudSnapshot, LeaderHudOnLevel101) {
    const HudShot shot = HudSnapshot("1-01", 200);
    ASSERT_EQ(640, shot.width);
    ASSERT_EQ(448, shot.height);
    // The health bar: five segments of the leader's 500 from (48, 36), 34 +
    // 3 × 18 + 26 = 114 wide; nothing left of the safe margin or past its end.
    EXPECT_GT(shot.Bright(48, 36, 162, 53), 300);
    EXPECT_EQ(0, shot.Bright(0, 36, 47, 53));
    EXPECT_EQ(0, shot.Bright(163, 36, 240, 53));
    // The ammunition panel: two 29 × 59 boxes 4 apart ending at (592, 444).
    EXPECT_GT(shot.Bright(530, 385, 592, 444), 200);
    EXPECT_EQ(0, shot.Bright(594, 385, 640, 444));
    // The rifle crosshair: its four arms round the centre (320, 240), the
    // centre itself open.
    EXPECT_GT(shot.Bright(318, 220, 322, 236), 10);
    EXPECT_GT(shot.Bright(300, 238, 316, 242), 10);
    EXPECT_EQ(0, shot.Bright(317, 237, 323, 243));
}
#endif

} // namespace
