// Writes a fuzz target's starting corpus: every seed BrondelsFuzzSeeds makes
// with our own writers goes to <folder>/seed_<n>.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Checks for its single argument, creates the folder, collects the seeds in memory and writes them
// out as binary files, stopping at the first that fails. The exit code is 2 for wrong usage, 1 for
// a folder or file error and 0 on success.
extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds);

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    std::error_code ec;
    // With ec passed in, failure is reported there instead of thrown; a folder that already exists
    // is no error.
    std::filesystem::create_directories(argv[1], ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot create the folder: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    std::vector<std::vector<uint8_t>> seeds;
    BrondelsFuzzSeeds(seeds);
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string path = std::string(argv[1]) + "/seed_" + std::to_string(i);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
        // An empty seed skips fwrite and still leaves an empty file.
        bool ok = seeds[i].empty() || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) == seeds[i].size();
        // fclose comes first so that the file is closed even after a failed write; it can also
        // report buffered data that did not reach the disk.
        ok = (std::fclose(f) == 0) && ok;
        if (!ok) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds in %s\n", seeds.size(), argv[1]);
    return 0;
}
