// The disc directory ("GAME.DIR"): any directory mounts, and looking files up
// and reading them never reads beyond "GAME.WAD" or waits on far offsets.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/DbgPrint.h"
#include "core/FileSystem.h"
#include "core/WadArchive.h"
#include "platform/ee/cd.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/DiscWriter.h"
#include "tools/lib/WadWriter.h"

namespace {

// The fixed contents of the test disc, one of them an archive itself. Folder packs them into the
// "GAME.WAD" that stays the same between runs, and the seeds take their directory from the same
// files, so that a seed's entries match the archive on disk.
std::map<std::string, tools::Bytes> DiscFiles() {
    tools::Bytes wad;
    std::string error;
    tools::PackWad({{"x", tools::Bytes(5000, 3), false}, {"y", tools::BytesOf("why"), false}}, wad, error);
    return {{"LEVELS.TXT", tools::BytesOf("2-01 Hospital\n")}, {"levels/l1.wad", wad}, {"a/b.bin", tools::Bytes(70000, 1)}};
}

// Runs its setup once, on the first call: the folder, the archive and the hooks that swallow
// printed output. Later runs replace only "GAME.DIR".
const std::string& Folder() {
    static const std::string folder = [] {
        // A writable array, because mkdtemp puts the final name into it.
        char pattern[] = "/tmp/brondels-fuzz-disc-XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string dir = made ? made : "/tmp";
        tools::Bytes gameDir, gameWad;
        std::string error;
        tools::BuildDiscArchive(DiscFiles(), gameDir, gameWad, error);
        tools::WriteFileBytes(dir + "/GAME.WAD", gameWad);
        platform::SetConsoleHook([](int, const std::string&) {});
        GamePrint::SetCaptureHook([](const std::string&) {});
        return dir;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = Folder();
    if (!tools::WriteFileBytes(dir + "/GAME.DIR", tools::Bytes(data, data + size))) return 0;
    platform::GetSettings().discDir = dir;
    // The directory on disk has just changed and the file system keeps state between runs, so both
    // are renewed before InitFilesystem mounts the new one.
    platform::CdRefreshMap();
    FileSystem::ResetForTest();
    use_cd = big_file = 1;
    InitFilesystem("Brondels", nullptr);
    std::vector<unsigned char> buffer(4096);
    // The last name is only the tail of "a/b.bin", not a path in the disc's file list.
    for (const char* name : {"LEVELS.TXT", "levels/l1.wad", "a/b.bin", "b.bin"}) {
        if (Open(name, false) >= 0) {
            // At most four reads of 4096 bytes, so a directory that claims a huge file cannot hold
            // up the run.
            for (int i = 0; i < 4 && Read(buffer.data(), static_cast<int>(buffer.size())) > 0; ++i) {
            }
        }
        Close();
    }
    // The archive reader over the directory's entry: catalogue, seeks, entries.
    Vorn::IWadInternal* wad = Vorn::IWadInternal::Create("levels/l1.wad", &Vorn::ps2PlatSpecCD);
    if (wad) {
        // Asking for "y" again after "x" makes the reader return to an entry it has already
        // served. Deleting a null result is harmless.
        for (const char* entry : {"y", "x", "y"}) delete wad->OpenFile(entry);
        delete wad;
    }
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::Bytes gameDir, gameWad;
    std::string error;
    if (tools::BuildDiscArchive(DiscFiles(), gameDir, gameWad, error)) seeds.push_back(gameDir);
    // A four-byte directory, to start from input much shorter than a built one.
    seeds.push_back({1, 0, 0, 0});
}
