// gsreplay: replays a GS recording (BRONDELS_GSDUMP) through the graphics
// stand-in and prints, per frame, the primitives by kind, the pixels by
// path, the time and a hash of video memory; optionally the screen of each
// frame as PNG.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/Png.h"
#include "platform/hw/Display.h"
#include "platform/hw/Gs.h"
#include "platform/hw/GsRecord.h"

namespace {

// Arguments are checked in full before the recording is read, so a bad command line costs no
// loading. The loaded bytes then go to gs::Replay, which hands each replayed frame to a callback
// that prints its line, keeps timings of repeated passes and may write the screen. Drawing mode
// and thread count are set ahead of the replay. The exit code is 2 for a bad command line, 1 for a
// failed load, replay or PNG, and 0 otherwise.
const char* const kUsage =
    "usage: gsreplay FILE [--plain] [--threads N] [--passes N] [--png DIR] [--no-draw-time]\n"
    "  replays a GS recording (BRONDELS_GSDUMP) and prints one line per frame:\n"
    "  primitives by kind, pixels by path, microseconds, waits for the queue, drawing threads,\n"
    "  video-memory hash\n"
    "  --plain      draw through the plain per-pixel paths only\n"
    "  --threads N  draw in bands on N threads (1-8; default 1); 0 chooses between one thread and\n"
    "               more as frames go by, as the game does when BRONDELS_GS_THREADS is unset\n"
    "  --passes N   replay each frame's records N times in a row over its own output (1-999;\n"
    "               default 1), a line per pass, then the medians of the passes after the first\n"
    "  --png DIR    write each frame's screen as DIR/frame-NNNNNN.png\n"
    "  --no-draw-time  leave the drawing time unmeasured (draw 0): its two clock reads a primitive\n"
    "               count in the processor time\n";

// Returns the exit code so that main can report and leave in one statement. Only command-line
// errors come here; later failures print their own message without the usage text and return 1.
int Fail(const std::string& message) {
    std::fprintf(stderr, "gsreplay: %s\n", message.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    namespace gs = platform::hw::gs;
    // Help counts only as the sole argument; beside others, --help falls through to the
    // unknown-option error.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::string file, pngDir;
    bool plain = false, drawTime = true;
    int threads = 1, passes = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--plain") {
            plain = true;
        } else if (a == "--no-draw-time") {
            drawTime = false;
        } else if (a == "--threads" || a == "--png" || a == "--passes") {
            // The next argument is taken as the value whatever it looks like, so "--png --plain"
            // names a folder "--plain".
            if (i + 1 >= argc) return Fail(a + " needs a value");
            const std::string v = argv[++i];
            if (a == "--png") {
                pngDir = v;
            } else if (a == "--passes") {
                char* end = nullptr;
                const long n = std::strtol(v.c_str(), &end, 10);
                // *end rejects trailing characters such as "3x", and the empty test is needed
                // because strtol stops at once on "" with *end zero. A number too large for long
                // comes back clamped and fails the upper bound.
                if (v.empty() || *end || n < 1 || n > 999) return Fail("--passes " + v + ": not a number from 1 to 999");
                passes = static_cast<int>(n);
            } else if (v.size() == 1 && v[0] >= '0' && v[0] <= '8') {
                // Exactly one digit is accepted, so "08" is refused as well as "10".
                threads = v[0] - '0';
            } else {
                return Fail("--threads " + v + ": not a number from 0 to 8");
            }
        } else if (!a.empty() && a[0] == '-') {
            return Fail("unknown option " + a);
        } else if (file.empty()) {
            file = a;
        } else {
            return Fail("one recording at a time (" + a + ")");
        }
    }
    if (file.empty()) return Fail("no recording given");
    if (!pngDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(pngDir, ec);
        // The folder itself is tested, not the result of create_directories, which is also false
        // when the folder already exists.
        if (!std::filesystem::is_directory(pngDir, ec)) return Fail("--png " + pngDir + ": cannot make the folder");
    }
    std::vector<std::uint8_t> body;
    std::string error;
    if (!gs::LoadRecording(file, body, error)) {
        std::fprintf(stderr, "gsreplay: %s\n", error.c_str());
        return 1;
    }
    gs::UsePlainPaths(plain);
    gs::SetThreads(threads);
    // The order must match the indices of stats.prims, since the callback pairs the two by
    // position.
    static const char* const kKinds[8] = {"point", "line", "line-strip", "triangle", "strip", "fan", "sprite", "other"};
    bool pngFailed = false;
    std::vector<std::uint64_t> laterDrawNs, laterCpuNs; // passes after the first
    const bool ok = gs::Replay(body.data(), body.size(), [&](const gs::ReplayedFrame& f) {
        std::string kinds;
        std::uint64_t prims = 0;
        for (int k = 0; k < 8; ++k) {
            prims += f.stats.prims[k];
            if (!f.stats.prims[k]) continue;
            if (!kinds.empty()) kinds += ' ';
            kinds.append(kKinds[k]).append(" ").append(std::to_string(f.stats.prims[k]));
        }
        std::printf("frame %lld: prims %llu (%s) pixels %llu (plain %llu span %llu block %llu) draw %llu us frame %llu us waits %llu threads %d vram %016llx\n",
                    f.frame, static_cast<unsigned long long>(prims), kinds.c_str(),
                    static_cast<unsigned long long>(f.stats.plainPixels + f.stats.spanPixels + f.stats.blockPixels),
                    static_cast<unsigned long long>(f.stats.plainPixels), static_cast<unsigned long long>(f.stats.spanPixels),
                    static_cast<unsigned long long>(f.stats.blockPixels), static_cast<unsigned long long>(f.stats.drawNs / 1000),
                    static_cast<unsigned long long>(f.wallNs / 1000), static_cast<unsigned long long>(f.stats.queueWaits),
                    f.stats.threads, static_cast<unsigned long long>(f.vramHash));
        // Pass 0 is left out of the medians. Samples of all frames share one pool: 10 frames at 3
        // passes give 20 entries.
        if (f.pass > 0) {
            laterDrawNs.push_back(f.stats.drawNs);
            laterCpuNs.push_back(f.cpuNs);
        }
        if (pngDir.empty()) return;
        char name[32];
        // The name carries no pass number, so with --passes a later pass overwrites the earlier
        // picture of the same frame. Frame 12 becomes /frame-000012.png.
        std::snprintf(name, sizeof name, "/frame-%06lld.png", f.frame);
        const std::vector<std::uint8_t> rgba = platform::hw::display::ReadOut();
        if (!platform::WritePng(pngDir + name, rgba.data(), platform::hw::display::kWidth, platform::hw::display::kHeight)) {
            std::fprintf(stderr, "gsreplay: cannot write %s%s\n", pngDir.c_str(), name);
            // The replay goes on after a failed write; the flag only turns the final exit code
            // into 1.
            pngFailed = true;
        }
    }, error, true, passes, drawTime);
    gs::SetThreads(1);
    if (!laterDrawNs.empty()) {
        // Each list is sorted on its own, so the two medians may come from different passes. Index
        // size / 2 takes the upper middle of an even count: the third of four.
        std::sort(laterDrawNs.begin(), laterDrawNs.end());
        std::sort(laterCpuNs.begin(), laterCpuNs.end());
        std::printf("medians of %zu later passes: draw %llu us, processor time %llu us\n", laterDrawNs.size(),
                    static_cast<unsigned long long>(laterDrawNs[laterDrawNs.size() / 2] / 1000),
                    static_cast<unsigned long long>(laterCpuNs[laterCpuNs.size() / 2] / 1000));
    }
    // Tested after the medians, so a replay that stops midway still reports the passes it
    // finished.
    if (!ok) {
        std::fprintf(stderr, "gsreplay: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    return pngFailed ? 1 : 0;
}
