// Level 1-01 as a development boot shows it at frame 60 (hand-driven clock at
// 1/60 s a frame): the main player's camera looks from its head along +x at
// the doorway into room B. The snapshot is probed at fixed points against
// the colours committed below, and by what the picture must hold: room A's
// textured walls, poster and lit floor, the lintel over the doorway, room
// B's far wall seen through its glass pane, no trace of the loading screen.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Main.h"
#include "platform/host/Clock.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"

namespace {

const std::string kDir = std::string(BRONDELS_TEST_TMP) + "/level_view";

void Boot(long long frame) {
    platform::SetManualClock(true);
    platform::SetClockNs(0);
    platform::AddVBlankHandler([] { platform::AdvanceClockNs(16666667); });
    platform::Settings& settings = platform::GetSettings();
    settings.frameLimit = frame + 1;
    settings.pace = false;
    settings.snapshotFrames = {{frame, frame}};
    settings.snapshotDir = kDir;
    char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "1-01";
    char* argv[] = {prog, map, level, nullptr};
    BrondelsMain(3, argv);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* At(int x, int y) const { return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
};

// Boots in a child process and reads the frame's snapshot; empty when the
// boot failed or wrote none.
Picture Snapshot(long long frame) {
    std::filesystem::create_directories(kDir);
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06lld.png", frame);
    const std::string path = kDir + name;
    std::filesystem::remove(path);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        Boot(frame);
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Picture p;
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return p;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return p;
    img.format = PNG_FORMAT_RGBA;
    p.rgba.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, p.rgba.data(), 0, nullptr)) return Picture{};
    p.width = int(img.width);
    p.height = int(img.height);
    return p;
}

#ifndef BRONDELS_SANITIZE
TEST(LevelView, FrameSixtyShowsRoomAAndTheDoorway) {
    const Picture pic = Snapshot(60);
    ASSERT_EQ(640, pic.width);
    ASSERT_EQ(448, pic.height);

    // Probes of the committed picture: what lies there and its colour.
    const struct {
        const char* what;
        int x, y;
        std::uint8_t r, g, b;
    } probes[] = {
        {"the scrolling poster on room A's side wall", 20, 200, 64, 152, 92},
        {"room A's wall beside the doorway", 200, 200, 132, 88, 88},
        {"room A's floor near the feet", 300, 400, 56, 244, 164},
        {"the lintel over the doorway", 395, 65, 64, 84, 108},
        {"room B's far wall through the glass pane", 450, 200, 104, 156, 147},
        {"room B's wall past the doorway", 510, 200, 60, 160, 183},
    };
    for (const auto& p : probes) {
        const std::uint8_t* c = pic.At(p.x, p.y);
        EXPECT_EQ(p.r, c[0]) << p.what;
        EXPECT_EQ(p.g, c[1]) << p.what;
        EXPECT_EQ(p.b, c[2]) << p.what;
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
    EXPECT_EQ(0, loadingBlue);
    EXPECT_GT(colours.size(), 500u);

    // Through the doorway room B's far wall shows through the glass pane,
    // blended half and half with the pane's colour (96, 160, 200): every
    // channel lies between half the pane's value and half of it plus 128,
    // and the wall's texture still shows (many colours).
    const int pane[3] = {96, 160, 200};
    std::set<std::uint32_t> through;
    for (int y = 160; y <= 250; y += 5)
        for (int x = 410; x <= 480; x += 5) {
            const std::uint8_t* c = pic.At(x, y);
            through.insert(std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2]);
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(c[k], pane[k] / 2) << x << "," << y << " channel " << k;
                EXPECT_LE(c[k], pane[k] / 2 + 128) << x << "," << y << " channel " << k;
            }
        }
    EXPECT_GT(through.size(), 20u);
}
#endif

} // namespace
