// mkmovie OUT.pss [--size WxH] [--frames N] [--bframes B] [--tracks T] [--es OUT.m2v]
// mkmovie OUT.pss --demo NAME [--pictures DIR] [--es OUT.m2v]
// Writes a test movie (moving bars, the frame number, two tones), or one of
// the demo disc's movies.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/mkmovie/DemoMovies.h"
#include "tools/mkmovie/MovieEncoder.h"

namespace {

// The limits given here are repeated in main's checks and messages, so a change to one needs the
// others.
constexpr const char* kUsage =
    "usage: mkmovie OUT.pss [--size WxH] [--frames N] [--bframes B] [--tracks T] [--es OUT.m2v]\n"
    "       mkmovie OUT.pss --demo NAME [--pictures DIR] [--es OUT.m2v]\n"
    "  --size WxH     picture size, multiples of 16 from 64x64 up to 720x576 (default 640x448)\n"
    "  --frames N     pictures at 30 a second, 1 to 108000 (one hour)\n"
    "  --bframes B    B pictures between references, 0 to 16\n"
    "  --tracks T     audio tracks, 0 to 20\n"
    "  --es FILE      also writes the MPEG-2 elementary stream\n"
    "  --demo NAME    the demo disc's movie NAME instead of the test movie: copyrigh (the\n"
    "                 legal notice), brivel and varnholt (the logos), attract, tolvard, ryk,\n"
    "                 pelkina (the biography cards); its size, length and sound are its own\n"
    "  --pictures DIR the level pictures the attract movie shows (default: the README's)\n";

// Returns 2 for a bad command line, which main passes on as the exit code; failures after parsing
// give 1.
int Bad(const std::string& what) {
    std::fprintf(stderr, "mkmovie: %s\n%s", what.c_str(), kUsage);
    return 2;
}

// A whole decimal number from low to high.
bool Number(const char* text, long low, long high, int& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old value would make a good number
    // look bad.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // strtol skips leading spaces and takes a sign, so the first character must itself be a digit:
    // "+5" and " 5" are refused. "12x" fails because end stops at the x. On refusal out keeps its
    // value.
    if (!*text || *end || errno || v < low || v > high || (text[0] < '0' || text[0] > '9')) return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    tools::MovieDesc desc;
    std::string out, es, demo, pictures = tools::DefaultDemoPicturesDir();
    bool shaped = false; // size, length or tracks given
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // An option that takes a value must be listed here: the test below then covers it, and its
        // branch can read argv[++i] without checking again.
        const bool valued = a == "--size" || a == "--frames" || a == "--bframes" || a == "--tracks" || a == "--es" ||
                            a == "--demo" || a == "--pictures";
        // --bframes is left out on purpose, as it may be combined with --demo.
        shaped = shaped || a == "--size" || a == "--frames" || a == "--tracks";
        if (valued && i + 1 >= argc) return Bad(a + " needs a value");
        if (a == "--size") {
            std::string v = argv[++i];
            std::size_t x = v.find('x');
            // The split is at the first x, so "640x448x2" fails on "448x2". "100x100" is within
            // both ranges but fails the test for multiples of 16.
            if (x == std::string::npos || !Number(v.substr(0, x).c_str(), 64, 720, desc.width) ||
                !Number(v.substr(x + 1).c_str(), 64, 576, desc.height) || desc.width % 16 || desc.height % 16)
                return Bad("--size " + v + ": not WxH in multiples of 16 from 64x64 up to 720x576");
        } else if (a == "--frames") {
            // The condition has already advanced i, so argv[i] in the message is the refused
            // value.
            if (!Number(argv[++i], 1, 108000, desc.frames)) return Bad(std::string("--frames ") + argv[i] + ": not 1 to 108000");
        } else if (a == "--bframes") {
            if (!Number(argv[++i], 0, 16, desc.bFrames)) return Bad(std::string("--bframes ") + argv[i] + ": not 0 to 16");
        } else if (a == "--tracks") {
            if (!Number(argv[++i], 0, 20, desc.tracks)) return Bad(std::string("--tracks ") + argv[i] + ": not 0 to 20");
        } else if (a == "--es") {
            es = argv[++i];
        } else if (a == "--demo") {
            demo = argv[++i];
            // Refusing an unknown name here is what lets the later lookup be dereferenced without
            // a test.
            if (!tools::FindDemoMovie(demo)) return Bad("--demo " + demo + ": not one of the demo disc's movies");
        } else if (a == "--pictures") {
            pictures = argv[++i];
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            // The first bare word is the output; a second one, or an unknown option, falls through
            // to the error.
            out = a;
        } else {
            return Bad("unexpected argument \"" + a + "\"");
        }
    }
    if (out.empty()) return Bad("no output file");
    // Tested after the loop so that the order of the options does not matter.
    if (!demo.empty() && shaped) return Bad("--demo " + demo + " has its own size, length and tracks");
    if (!demo.empty()) {
        // The description is handed over to be filled in, so the --bframes value, or its default,
        // is kept aside and put back afterwards.
        const int bFrames = desc.bFrames;
        std::string error;
        if (!tools::DescribeDemoMovie(*tools::FindDemoMovie(demo), pictures, desc, error)) {
            std::fprintf(stderr, "mkmovie: %s\n", error.c_str());
            return 1;
        }
        desc.bFrames = bFrames;
    }
    // The output goes into a folder that exists: a mistyped path is an error,
    // not a new folder.
    for (const std::string& path : {out, es}) {
        // es is empty unless --es was given.
        if (path.empty()) continue;
        std::filesystem::path parent = std::filesystem::path(path).parent_path();
        std::error_code ec;
        // A bare file name has no parent and goes to the current folder. With ec the test does not
        // throw; a folder that cannot be examined counts as missing. Checking before the encoding
        // means a mistyped path does not cost an hour-long movie's work.
        if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
            std::fprintf(stderr, "mkmovie: no folder %s for %s\n", parent.string().c_str(), path.c_str());
            return 1;
        }
    }
    tools::EncodedMovie movie;
    // EncodeMovie has already printed its own message.
    if (!tools::EncodeMovie(desc, movie)) return 1;
    if (!tools::WriteFileBytes(out, tools::WritePss(movie.pss))) {
        std::fprintf(stderr, "mkmovie: cannot write %s\n", out.c_str());
        return 1;
    }
    // The movie is written first, so it stays on disk if this second file fails.
    if (!es.empty() && !tools::WriteFileBytes(es, movie.elementary)) {
        std::fprintf(stderr, "mkmovie: cannot write %s\n", es.c_str());
        return 1;
    }
    return 0;
}
