// The one fuzz program: it holds every fuzz target and runs the one named by
// the name it is started as (build/fuzz/fuzz_<name> and fuzz_<name>_seeds
// are links to it):
//   fuzz_<name> [libFuzzer options] [corpus folder...]
//       libFuzzer's driver over that target's inputs;
//   fuzz_<name>_seeds <corpus folder>
//       writes the target's starting corpus: every seed it makes with our own
//       writers goes to <folder>/seed_<n>.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTargets.h"

namespace {

const FuzzTarget* g_target = nullptr;

int WriteSeeds(const FuzzTarget& target, int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot create the folder: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    std::vector<std::vector<uint8_t>> seeds;
    target.seeds(seeds);
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string path = std::string(argv[1]) + "/seed_" + std::to_string(i);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
        bool ok = seeds[i].empty() || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) == seeds[i].size();
        ok = (std::fclose(f) == 0) && ok;
        if (!ok) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds in %s\n", seeds.size(), argv[1]);
    return 0;
}

}  // namespace

// libFuzzer calls this first, before it reads its options: the program's
// name picks the target (or, with "_seeds", writes its corpus and ends).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string called = std::filesystem::path((*argv)[0]).filename().string();
    const std::string suffix = "_seeds";
    const bool seeds = called.size() > suffix.size() &&
                       called.compare(called.size() - suffix.size(), suffix.size(), suffix) == 0;
    const std::string name = seeds ? called.substr(0, called.size() - suffix.size()) : called;
    for (size_t i = 0; i < kFuzzTargetCount; ++i) {
        if (name == kFuzzTargets[i].name) g_target = &kFuzzTargets[i];
    }
    if (!g_target) {
        std::fprintf(stderr, "%s: no fuzz target of that name; start the program as one of these (links to it):\n",
                     called.c_str());
        for (size_t i = 0; i < kFuzzTargetCount; ++i) std::fprintf(stderr, "  %s\n", kFuzzTargets[i].name);
        std::exit(2);
    }
    if (seeds) std::exit(WriteSeeds(*g_target, *argc, *argv));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return g_target->one(data, size);
}
