// The host entry: chooses the boot and builds the console-style arguments.
#include "platform/host/Entry.h"

#include "platform/host/Clock.h"
#include "platform/host/SoundOut.h"
#include "platform/hw/Gs.h"
#include "platform/hw/GsRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace platform {
namespace {
BootMode g_boot = BootMode::Disc;

// A file the run will write: its folder must exist and take files, and the
// name must not be a folder.
bool CanWriteFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) parent = ".";
    return std::filesystem::is_directory(parent, ec) && access(parent.c_str(), W_OK) == 0;
}

} // namespace

bool CheckOutputSettings(const Settings& s, std::string& error) {
    if (!s.audioOut.empty() && !CanWriteFile(s.audioOut)) {
        error = "BRONDELS_AUDIO_OUT=" + s.audioOut + ": cannot write this file";
        return false;
    }
    if (!s.soundLog.empty() && s.soundLog != "-" && !CanWriteFile(s.soundLog)) {
        error = "BRONDELS_SOUNDLOG=" + s.soundLog + ": cannot write this file";
        return false;
    }
    if (!s.snapshotFrames.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(s.snapshotDir, ec);
        if (!std::filesystem::is_directory(s.snapshotDir, ec) || access(s.snapshotDir.c_str(), W_OK) != 0) {
            error = "BRONDELS_SNAPSHOT_DIR=" + s.snapshotDir + ": cannot write snapshots into this folder";
            return false;
        }
    }
    return true;
}

BootMode CurrentBoot() { return g_boot; }
void SetCurrentBoot(BootMode mode) { g_boot = mode; }

int RunProgram(int argc, char** argv, const ProgramInfo& info) {
    const Settings& s = GetSettings();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0 && info.usage) {
        std::fputs(info.usage, stdout);
        return 0;
    }
    // Files the run writes are checked now, like the settings' values: a
    // typo stops the program instead of a long run that writes nothing.
    std::string error;
    if (!CheckOutputSettings(s, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    // A sitting's first program starts its sound log afresh, even when it
    // writes no line of its own (reelboot's movies): a program started by a
    // hand-off adds to the log, which would otherwise keep an earlier run's
    // lines at its head.
    if (s.sessionFrames == 0 && !s.soundLog.empty() && s.soundLog != "-") {
        if (std::FILE* log = std::fopen(s.soundLog.c_str(), "w")) std::fclose(log);
    }
    if (info.name && s.frameLimit < 0 && s.sessionFrames == 0 && isatty(STDOUT_FILENO))
        std::fprintf(stderr, "%s runs until its window or terminal is closed (Ctrl-C); BRONDELS_FRAMES=N stops it after N frames\n",
                     info.name);
    // Unless BRONDELS_GS_THREADS sets the GS's drawing threads, the GS
    // chooses as the frames go by between drawing on the game's thread and
    // band workers, by the frames' wall time (bench/README.md): on a quiet
    // machine the workers shorten 1-01's level frame, with busy processes
    // beside it they lengthen it (they wait for processors, and the game's
    // thread for them), and the load can change while the game runs.
    hw::gs::SetThreads(s.gsThreads > 0 ? s.gsThreads : 0);
    // The GS draws on its own thread while the game goes on, where the
    // process may use more than one processor.
    hw::gs::SetGsThread(hw::gs::GsThreadWanted());
    // BRONDELS_PIXELS=read: a run whose picture nothing reads (the tests'
    // trace runs) leaves out the drawing's pixel work, over 90 % of a
    // level frame's processor time; its traces stay the same. A run handed
    // over from the other program counts on from its frames: snapshots of
    // frames it already passed are written.
    hw::gs::SkipPixels(s.pixelsWhenRead && !PictureReadAfter(s, s.sessionFrames));
    if (!s.gsDump.empty() && !hw::gs::StartRecording(s.gsDump, s.gsDumpFirst, s.gsDumpLast, error)) {
        std::fprintf(stderr, "BRONDELS_GSDUMP=%s: %s\n", s.gsDump.c_str(), error.c_str());
        std::exit(1);
    }
    // Unpaced runs keep the console's time, one vertical blank a frame,
    // instead of the host's: the same pad script gives the same frames.
    if (!s.pace) SetBlankClock(true);
    BootMode mode = argc > 1 ? BootMode::Host : BootMode::Disc;
    if (s.bootForced) mode = s.boot;
    g_boot = mode;
    // The sound file and the sound card keep time with the display from the
    // first blank.
    if (!s.audioOut.empty() || LiveSoundWanted(s)) SoundOutStart();

    std::vector<char*> args;
    args.push_back(const_cast<char*>(mode == BootMode::Disc ? info.discPath : info.hostPath));
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    return info.entry(static_cast<int>(args.size()) - 1, args.data());
}

} // namespace platform
