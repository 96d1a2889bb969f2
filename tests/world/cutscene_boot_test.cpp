// The demo cutscene on a development boot of level 1-01 (BRONDELS_CUTSCENE,
// hand-driven clock at 1/60 s a frame): the anim trace shows its start, its
// camera trigger and its stop at 4 s; the cutscene flag is set for exactly
// those frames; the cutscene camera is the stream's "Wide", circling room A,
// then "Close" from 2 s.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Vorn/Vorn.h"
#include "core/Main.h"
#include "core/MainLoop.h"
#include "platform/host/Clock.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/hw/Gs.h"
#include "tools/lib/ZuldWriter.h"
#include "world/World.h"
#include "tests/common/DemoDisc.h"

namespace {

// Boots "-map 1-01" with the cutscene hook; writes the anim lines and one
// line per frame ("F flag camera x y z": the flag, the current camera and
// the cutscene camera's position) to standard error.
void Boot(long long frames, const char* cutscene) {
    platform::SetManualClock(true);
    platform::SetClockNs(0);
    platform::AddVBlankHandler([] {
        platform::AdvanceClockNs(16666667);
        if (!theWorld || !theVorn) return;
        // While the cutscene runs, its camera is the one the world's main
        // pass renders from.
        MathLib::Vec4f p{0, 0, 0, 0};
        CutsceneManager* c = theWorld->GetCutsceneManager();
        if (c && c->GetNumCameras() > 0) p = c->GetCamera()->GetCameraMatrix().row[3];
        std::fprintf(stderr, "F %d %d %g %g %g\n", (theWorld->flags & WORLD_FLAG_CUTSCENE) ? 1 : 0,
                     c ? c->GetCurrentCamera() : -2, static_cast<double>(p.x), static_cast<double>(p.y),
                     static_cast<double>(p.z));
    });
    platform::SetConsoleHook([](int, const std::string& s) {
        if (s.rfind("anim: cutscene", 0) == 0) std::fputs(s.c_str(), stderr);
    });
    platform::Settings& settings = platform::GetSettings();
    settings.frameLimit = frames;
    settings.pace = false;
    settings.trace = {"anim"};
    settings.cutsceneName = cutscene;
    settings.cutsceneFrame = -1;
    char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "1-01";
    char* argv[] = {prog, map, level, nullptr};
    // No picture taken: the drawing's pixel work is left out (the child ends
    // with the boot); what the boot prints is the same.
    platform::hw::gs::SkipPixels(!platform::PictureRead(settings));
    BrondelsMain(3, argv);
}

[[maybe_unused]] std::vector<std::string> BootLines(long long frames, const char* cutscene) {
    char path[] = "/tmp/brondels_cutscene_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, 2);
        Boot(frames, cutscene);
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    close(fd);
    unlink(path);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return {};
    return lines;
}

#ifndef BRONDELS_SANITIZE
TEST(CutsceneBoot, IntroPlaysFourSecondsFromItsCameras) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::vector<std::string> lines = BootLines(300, "Intro01");
    ASSERT_FALSE(lines.empty());
    int frame = 0, firstSet = -1, lastSet = -1, firstClose = -1, setFrames = 0;
    int started = -1, triggered = -1, stopped = -1;
    std::vector<float> wideX;
    float closeX = 0, closeZ = 0;
    for (const std::string& l : lines) {
        if (l.rfind("anim: cutscene Intro01 started", 0) == 0) started = frame;
        if (l.find("trigger \"SwitchToCamera\" \"Close\"") != std::string::npos) triggered = frame;
        if (l.rfind("anim: cutscene Intro01 stopped", 0) == 0) stopped = frame;
        int flag = 0, camera = 0;
        float x = 0, y = 0, z = 0;
        if (std::sscanf(l.c_str(), "F %d %d %f %f %f", &flag, &camera, &x, &y, &z) != 5) continue;
        ++frame;
        if (flag) {
            ++setFrames;
            if (firstSet < 0) firstSet = frame;
            lastSet = frame;
            if (camera == 0) wideX.push_back(x);
            if (camera == 1 && firstClose < 0) {
                firstClose = frame;
                closeX = x;
                closeZ = z;
            }
        }
    }
    // The flag is set from the start's frame to the stop's, without a gap.
    ASSERT_GE(started, 0);
    EXPECT_EQ(started + 1, firstSet);
    EXPECT_EQ(stopped, lastSet);
    EXPECT_EQ(lastSet - firstSet + 1, setFrames);
    // The switch at 2 s and the stop at 4 s (120 and 240 frames of 1/60 s,
    // a frame either way for the step the manager is updated by). A trigger
    // fires when the reader takes in the stream frame it precedes, which it
    // reads one stream frame (two display frames) ahead of playing it.
    EXPECT_NEAR(120, triggered - started, 3) << "stopped " << stopped - started;
    EXPECT_NEAR(240, stopped - started, 2);
    EXPECT_EQ(triggered + 1, firstClose);
    // The wide camera moves around the room; the close one stands where the
    // stream puts it.
    ASSERT_GT(wideX.size(), 100u);
    EXPECT_GT(std::fabs(wideX.front() - wideX[60]), 100.0f);
    float want[4][3];
    tools::IntroStream::CameraAt(1, 60, want);
    EXPECT_NEAR(want[3][0], closeX, 0.5f);
    EXPECT_NEAR(want[3][2], closeZ, 0.5f);
}
#endif

} // namespace
