// Frame pacing of the host: vertical blanks and the frame limit.
#include "platform/host/Frame.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/Clock.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"
#include "platform/host/Png.h"
#include "platform/hw/Display.h"
#include "platform/hw/Dmac.h"
#include "platform/hw/Gs.h"
#include "platform/hw/GsRecord.h"

#include <ctime>

namespace platform {
namespace {

struct Handler {
    int id;
    VBlankHandler fn;
};

struct FrameState {
    std::uint64_t vblanks = 0;
    std::uint64_t frames = 0;
    std::uint64_t vblanksAtHook = 0; // the count at the last FrameHook
    std::uint64_t nextBlankNs = 0; // when the paced display's next blank is due
    std::uint64_t sleptNs = 0;     // time slept for the display so far
    int nextId = 1;
    std::vector<Handler> handlers;
};

FrameState& State() {
    // A run handed over from the other program goes on counting its frames.
    static FrameState s = [] {
        FrameState f;
        f.frames = static_cast<std::uint64_t>(GetSettings().sessionFrames);
        return f;
    }();
    return s;
}

} // namespace

void AfterBlank(FrameState& s);

// A frame is one vertical blank, whoever waits for it (the frame loop, a
// loading wait, a movie showing one picture for two blanks): the snapshot
// and the frame limit count blanks, so the sound written per blank is the
// frame count's length.
void VBlank() {
    // The frame's drawing ends at the blank: the GS finishes its queue (and
    // a recording counts the frame).
    hw::gs::EndOfFrame();
    FrameState& s = State();
    ++s.vblanks;
    ++s.frames;
    // With pacing off the game's time is the blanks it has seen.
    if (IsBlankClock()) AdvanceClockNs(kBlankNs);
    // Handlers may add or remove handlers: walk a copy.
    std::vector<Handler> run = s.handlers;
    for (Handler& h : run) h.fn();
    AfterBlank(s);
}

std::uint64_t VBlankCount() { return State().vblanks; }

int AddVBlankHandler(VBlankHandler handler) {
    FrameState& s = State();
    int id = s.nextId++;
    s.handlers.push_back({id, std::move(handler)});
    return id;
}

void RemoveVBlankHandler(int id) {
    auto& hs = State().handlers;
    for (auto it = hs.begin(); it != hs.end(); ++it) {
        if (it->id == id) {
            hs.erase(it);
            return;
        }
    }
}

// Holds the frame loop to the display's rate, as the console's wait for the
// vertical blank did. A frame that ran late is not made up for.
void WaitForDisplay(FrameState& s) {
    constexpr std::uint64_t kFrameNs = 1000000000ull / 60;
    if (!GetSettings().pace || IsManualClock()) return;
    std::uint64_t now = ClockNowNs();
    if (s.nextBlankNs > now) {
        std::uint64_t wait = s.nextBlankNs - now;
        timespec ts{static_cast<time_t>(wait / 1000000000ull), static_cast<long>(wait % 1000000000ull)};
        nanosleep(&ts, nullptr);
        s.sleptNs += wait;
        s.nextBlankNs += kFrameNs;
    } else {
        s.nextBlankNs = now + kFrameNs;
    }
}

std::uint64_t PacingSleepNs() { return State().sleptNs; }

void PacedVBlank() {
    WaitForDisplay(State());
    VBlank();
}

void WaitPoint() {
    hw::dmac::RunQueued();
    VBlank();
}

// The screen as shown now, as "frame-NNNNNN.png" in the snapshot folder.
void WriteSnapshot(std::uint64_t frame) {
    const std::string& dir = GetSettings().snapshotDir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frame));
    std::vector<std::uint8_t> rgba = hw::display::ReadOut();
    if (!WritePng(dir + name, rgba.data(), hw::display::kWidth, hw::display::kHeight))
        std::fprintf(stderr, "snapshot: cannot write %s%s\n", dir.c_str(), name);
}

namespace {

// The `gs` trace channel's line for a frame: primitives by kind, pixels
// written by path, time spent drawing, the drawing threads.
void PrintGsLine(std::uint64_t frame, const hw::gs::FrameStats& f) {
    static const char* const kKinds[8] = {"point", "line", "line-strip", "triangle", "strip", "fan", "sprite", "other"};
    std::string kinds;
    std::uint64_t prims = 0;
    for (int k = 0; k < 8; ++k) {
        prims += f.prims[k];
        if (!f.prims[k]) continue;
        if (!kinds.empty()) kinds += ' ';
        kinds.append(kKinds[k]).append(" ").append(std::to_string(f.prims[k]));
    }
    std::printf("gs %llu: prims %llu (%s) pixels %llu (plain %llu span %llu block %llu) draw %llu us threads %d\n",
                static_cast<unsigned long long>(frame), static_cast<unsigned long long>(prims), kinds.c_str(),
                static_cast<unsigned long long>(f.plainPixels + f.spanPixels + f.blockPixels),
                static_cast<unsigned long long>(f.plainPixels), static_cast<unsigned long long>(f.spanPixels),
                static_cast<unsigned long long>(f.blockPixels), static_cast<unsigned long long>(f.drawNs / 1000), f.threads);
}

// The frame whose `gs` line is still to print (0: none).
std::uint64_t gGsLineDue = 0;

} // namespace

// The `gs` line of the frame before the one that ended, and the frame that
// ended is due next: the GS draws a frame while the game builds the next
// one, and printing a frame's counts at its own blank would hold the game
// until its drawing ends. The first frame's line is printed at its blank.
void TraceGsFrame(std::uint64_t frame) {
    static bool keeping = false;
    const bool on = TraceOn("gs");
    hw::gs::MeasureDrawTime(on);
    if (!on) {
        hw::gs::KeepFrameStats(false);
        keeping = false;
        gGsLineDue = 0;
        return;
    }
    if (!keeping) {
        keeping = true;
        hw::gs::KeepFrameStats(true);
        PrintGsLine(frame, hw::gs::TakeFrameStats());
        return;
    }
    if (gGsLineDue != 0) PrintGsLine(gGsLineDue, hw::gs::TakeEndedFrame());
    gGsLineDue = frame;
}

namespace {

// At the program's end: the last frame's line.
void FlushGsTrace() {
    if (gGsLineDue != 0) PrintGsLine(gGsLineDue, hw::gs::TakeEndedFrame());
    gGsLineDue = 0;
}

} // namespace

void AfterBlank(FrameState& s) {
    TraceGsFrame(s.frames);
    if (SnapshotWanted(static_cast<long long>(s.frames))) WriteSnapshot(s.frames);
    // A run whose only readers of the picture are its snapshots leaves out
    // the pixel work of the frames after the last one (BRONDELS_PIXELS=read):
    // nothing reads those pixels, and the traces do not depend on them.
    const Settings& settings = GetSettings();
    if (settings.pixelsWhenRead && !hw::gs::SkippingPixels() &&
        !PictureReadAfter(settings, static_cast<long long>(s.frames)))
        hw::gs::SkipPixels(true);
    long long limit = GetSettings().frameLimit;
    if (limit >= 0 && s.frames >= static_cast<std::uint64_t>(limit)) {
        FlushGsTrace();
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(GameWarningsExitCode());
    }
}

void FrameHook() {
    FrameState& s = State();
    // The frame's own wait for the vertical blank (the graphics library's)
    // already ran one; a frame that had none (a title wait, tests) gets one.
    if (s.vblanks == s.vblanksAtHook) {
        WaitForDisplay(s);
        VBlank();
    }
    s.vblanksAtHook = s.vblanks;
}

std::uint64_t FrameCount() { return State().frames; }

void ResetFrameCount() { State().frames = 0; }

} // namespace platform
