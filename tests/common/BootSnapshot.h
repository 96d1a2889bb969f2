// Pictures of a boot under test: a development boot ("-map LEVEL") or the
// disc's cold boot runs in a forked child on the hand-driven clock (1/60 s a
// vertical blank, pacing off), the snapshot channel writes the chosen frames as PNG files, and the parent
// reads them back. A failed boot, or a frame it never wrote, gives an empty
// picture (width 0).
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Main.h"
#include "platform/host/Clock.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "tests/common/FreshCards.h"

struct BootPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* At(int x, int y) const { return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
};

// The pixels of a picture's box [x0, x1) x [y0, y1) (cut to the picture)
// whose colour `match` takes, and the rows and columns they span: where a
// figure of one colour stands, or lies.
struct PixelSpan {
    int pixels = 0, x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
    int Wide() const { return x1 - x0 + 1; }
    int Tall() const { return y1 - y0 + 1; }
};
template <class Match>
PixelSpan SpanOf(const BootPicture& pic, int x0, int y0, int x1, int y1, Match match) {
    PixelSpan s;
    for (int y = std::max(y0, 0); y < std::min(y1, pic.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, pic.width); ++x) {
            if (!match(pic.At(x, y))) continue;
            ++s.pixels;
            s.x0 = std::min(s.x0, x);
            s.x1 = std::max(s.x1, x);
            s.y0 = std::min(s.y0, y);
            s.y1 = std::max(s.y1, y);
        }
    return s;
}

// What a glyph edge measures: brightness (r + g + b), or red plus green for
// a screen whose background is blue (its bright blue makes no edge).
enum class EdgeMeasure { Brightness, RedGreen };

// Glyph edges in a box of the screen [x0, x1) x [y0, y1) (480-line screen
// coordinates: the 640 x 448 snapshot's row is y - 16): neighbouring pixels
// whose measure differs by more than `step` (180 for brightness) with the
// higher one over `light` (text is drawn in light colours, shadowed black).
inline int GlyphEdges(const BootPicture& shot, int x0, int y0, int x1, int y1, int light, int step = 180,
                      EdgeMeasure measure = EdgeMeasure::Brightness) {
    const auto value = [measure](const std::uint8_t* c) {
        return c[0] + c[1] + (measure == EdgeMeasure::Brightness ? c[2] : 0);
    };
    int n = 0;
    for (int y = y0 - 16; y < y1 - 16; ++y)
        for (int x = x0 + 1; x < x1; ++x) {
            if (x < 1 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const int a = value(shot.At(x, y)), b = value(shot.At(x - 1, y));
            if (std::abs(a - b) > step && std::max(a, b) > light) ++n;
        }
    return n;
}

// The snapshot channel's file for `frame` in `dir`.
inline std::string BootSnapshotPath(const std::string& dir, long long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06lld.png", frame);
    return dir + name;
}

inline BootPicture ReadBootPicture(const std::string& path) {
    BootPicture pic;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return pic;
    img.format = PNG_FORMAT_RGBA;
    pic.rgba.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, pic.rgba.data(), 0, nullptr)) return BootPicture{};
    pic.width = int(img.width);
    pic.height = int(img.height);
    return pic;
}

// Runs `boot` in a child process and answers whether the child exited 0.
template <typename Boot> bool RunBootChild(Boot&& boot) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        boot();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The hand-driven clock for a child boot: each vertical blank advances it
// 1/60 s, then calls `onVBlank` when one is given.
inline void UseHandDrivenClock(std::function<void()> onVBlank = {}) {
    platform::SetManualClock(true);
    platform::SetClockNs(0);
    platform::AddVBlankHandler([onVBlank] {
        platform::AdvanceClockNs(16666667);
        if (onVBlank) onVBlank();
    });
}

// Writes a pad script's text into `dir` and points the settings at it
// (nothing for an empty text: one idle pad in port 0).
inline void UseBootPadScript(const std::string& dir, const std::string& pads) {
    if (pads.empty()) return;
    platform::Settings& settings = platform::GetSettings();
    settings.padScript = dir + "/boot.pads";
    std::ofstream(settings.padScript) << pads;
}

// Boots "-map level" until `frame` and reads its snapshot, written into
// `dir`. `onVBlank` runs in the child after each blank's clock step; `pads`
// is a pad script's text (empty: one idle pad in port 0); `setup` changes
// the child's settings before it boots.
inline BootPicture BootSnapshot(const std::string& dir, const std::string& level, long long frame,
                                const std::function<void()>& onVBlank = {}, const std::string& pads = {},
                                const std::function<void(platform::Settings&)>& setup = {}) {
    std::filesystem::create_directories(dir);
    const std::string path = BootSnapshotPath(dir, frame);
    std::filesystem::remove(path);
    const bool ok = RunBootChild([&] {
        UseHandDrivenClock(onVBlank);
        platform::Settings& settings = platform::GetSettings();
        UseBootPadScript(dir, pads);
        settings.frameLimit = frame + 1;
        settings.pace = false;
        settings.snapshotFrames = {{frame, frame}};
        settings.snapshotDir = dir;
        if (setup) setup(settings);
        std::string arg = level;
        char prog[] = "host0:brondels.elf", map[] = "-map";
        char* argv[] = {prog, map, arg.data(), nullptr};
        BrondelsMain(3, argv); // ends the process itself at the frame limit
        _exit(3);
    });
    return ok ? ReadBootPicture(path) : BootPicture{};
}

// Boots the disc as the console does (no arguments: the start-up memory-card
// check, then the profile's level) on a fresh card folder until `frame`, and
// reads its snapshot, written into `dir`. `pads` is a pad script's text
// (empty: one idle pad in port 0); `setup` changes the child's settings
// before it boots (a front-end screen to start on, say).
inline BootPicture ColdBootSnapshot(const std::string& dir, long long frame, const std::string& pads = {},
                                    const std::function<void(platform::Settings&)>& setup = {}) {
    std::filesystem::create_directories(dir);
    const std::string path = BootSnapshotPath(dir, frame);
    std::filesystem::remove(path);
    const bool ok = RunBootChild([&] {
        UseHandDrivenClock();
        platform::Settings& settings = platform::GetSettings();
        UseFreshCards();
        UseBootPadScript(dir, pads);
        settings.frameLimit = frame + 1;
        settings.pace = false;
        settings.snapshotFrames = {{frame, frame}};
        settings.snapshotDir = dir;
        if (setup) setup(settings);
        char prog[] = "cdrom0:\\BRONDELS.ELF;1";
        char* argv[] = {prog, nullptr};
        BrondelsMain(1, argv); // ends the process itself at the frame limit
        _exit(3);
    });
    return ok ? ReadBootPicture(path) : BootPicture{};
}
