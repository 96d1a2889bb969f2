// Scratch disc and development folders for the file-layer tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

#include "core/FileSystem.h"
#include "platform/ee/cd.h"
#include "platform/host/Settings.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/DiscWriter.h"

namespace testdisc {

// This process's scratch folders: one folder per process, so copies of a
// test program run side by side (CTest's jobs, the shuffled runs) never
// share one; removed when the process ends.
inline const std::string& ProcessScratchRoot() {
    struct Root {
        pid_t owner = getpid();
        std::string dir = std::string(BRONDELS_TEST_TMP) + "/disc/" + std::to_string(owner);
        ~Root() {
            // A forked child that exits leaves its parent's folder alone.
            if (getpid() != owner) return;
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    static const Root root;
    return root.dir;
}

inline std::string Scratch(const std::string& name) {
    std::string dir = ProcessScratchRoot() + "/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Points the disc folder at dir and writes "GAME.DIR"/"GAME.WAD" of files
// (plus loose extras) into it.
inline void MakeDisc(const std::string& dir, const std::map<std::string, tools::Bytes>& files,
                     const std::map<std::string, tools::Bytes>& loose = {}) {
    tools::Bytes gameDir, gameWad;
    std::string error;
    if (!tools::BuildDiscArchive(files, gameDir, gameWad, error)) ADD_FAILURE() << error;
    tools::WriteFileBytes(dir + "/GAME.DIR", gameDir);
    tools::WriteFileBytes(dir + "/GAME.WAD", gameWad);
    for (const auto& [p, d] : loose) tools::WriteFileBytes(dir + "/" + p, d);
    platform::GetSettings().discDir = dir;
    platform::CdRefreshMap();
}

inline tools::Bytes Pattern(std::size_t n, unsigned seed = 1) {
    tools::Bytes b(n);
    std::uint32_t x = seed * 2654435761u + 12345u; // noise: it does not compress
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        b[i] = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

// Mounts the disc folder as a disc boot does.
inline void MountDisc() {
    FileSystem::ResetForTest();
    use_cd = big_file = 1;
    InitFilesystem("Brondels", nullptr);
}

// Puts the disc and host flags and the host and disc folders back as they
// were when it was made.
struct KeepFileMode {
    unsigned char cd = use_cd, big = big_file;
    std::string hostDir = platform::GetSettings().hostDir;
    std::string discDir = platform::GetSettings().discDir;
    ~KeepFileMode() {
        use_cd = cd;
        big_file = big;
        platform::GetSettings().hostDir = hostDir;
        if (platform::GetSettings().discDir != discDir) {
            platform::GetSettings().discDir = discDir;
            platform::CdRefreshMap();
        }
    }
};

inline void UseHost(const std::string& dir) {
    FileSystem::ResetForTest();
    use_cd = big_file = 0;
    platform::GetSettings().hostDir = dir;
    InitFilesystem("Brondels", nullptr);
}

} // namespace testdisc
