// ".qib" packages loaded through the stream manager: reads of 32 KB decoded
// as they arrive, paced relocation, the sound block. A load either completes
// or leaves the arena, the layers and the object table as they were.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/gamedata.h"
#include "backend/memorymanager.h"
#include "backend/qibobjects.h"
#include "backend/streammanager.h"
#include "core/FileSystem.h"
#include "core/IOPModules.h"
#include "platform/ee/sif.h"
#include "platform/host/Settings.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/QibWriterDemo.h"

namespace {

struct Setup {
    std::string dir;
    gamedata data;
    Setup() {
        dir = (std::filesystem::temp_directory_path() / "brondels-fuzz-qibstream").string();
        std::filesystem::create_directories(dir + "/usr/local/sce/iop/modules");
        tools::WriteFileBytes(dir + "/usr/local/sce/iop/modules/CDARB.IRX", tools::BytesOf("m"));
        platform::SifResetIop();
        FileSystem::ResetForTest();
        use_cd = big_file = 0;
        platform::GetSettings().hostDir = dir;
        InitFilesystem("Brondels", nullptr);
        LoadModule("CDARB.IRX");
        data.mArena = new CMemoryManager(8u << 20);
        data.mStreamManager = new CStreamManager;
        GameData = &data;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    // Sizes a package may ask for fit the arena; the heap word is taken as it is.
    if (size >= 52) {
        std::uint32_t heap = data[48] | (data[49] << 8) | (data[50] << 16) | (std::uint32_t(data[51]) << 24);
        if (heap > (1u << 20)) return 0;
    }
    if (size * 33 + (1u << 20) > setup.data.mArena->FreeBytes()) return 0;
    // The stream cannot see the file's size before it allocates: a header
    // whose packed streams pass the file's end would ask the arena for more
    // than it holds, which ends the program as the arena's exhaustion does.
    if (size >= 144) {
        auto word = [&](std::size_t at) {
            return std::uint64_t(data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (std::uint32_t(data[at + 3]) << 24));
        };
        if (400 + word(136) + word(140) > size) return 0;
    }
    tools::WriteFileBytes(setup.dir + "/Brondels/ps2/f.qib", tools::Bytes(data, data + size));
    CMemoryManager& arena = *setup.data.mArena;
    CMemoryState before = arena.GetState();
    CStreamManager& m = *setup.data.mStreamManager;
    m.LoadWad(2, "Brondels/ps2/f.qib");
    bool loaded = (m.Section(2).mFlags & CStreamedSection::SECTION_IN_USE) != 0;
    if (!loaded && (arena.mBottom != before.mBottom || arena.mTop != before.mTop || QibLayerObjectCount(2) != 0))
        std::abort();
    m.RemoveWad(2);
    m.RunUntilIdle();
    if (arena.mBottom != before.mBottom || m.Section(2).mFlags != 0 || QibLayerObjectCount(2) != 0) std::abort();
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    seeds.push_back(tools::WriteGeoPackage(1));
    seeds.push_back(tools::WriteGeoPackage(1, true));
    seeds.push_back(tools::WriteFontPackage(tools::BlockFont()));
    // A package with a model and a sound block, whole and cut inside its
    // sound block (the load is refused for the short file).
    tools::QibWriter w;
    tools::Bytes model(5000), sound(40000);
    for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<std::uint8_t>(i * 7 + 4);
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<std::uint8_t>(i * 13 + 5);
    w.AddModel("m", model);
    w.soundBlock = sound;
    tools::Bytes whole = w.Finish();
    seeds.push_back(whole);
    whole.resize(whole.size() - 20000);
    seeds.push_back(whole);
}
