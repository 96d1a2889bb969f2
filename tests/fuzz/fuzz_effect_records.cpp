// The effect and sound entities' map records: any bytes as a record's
// instance data, read by the polynomial burst (its raw block of any size),
// the placed particle system, the music manager (fix-up indexes of any
// value) and the four sound sources; a burst that reads is also built and
// run for a few updates.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "GameEntities/HEADERS/ParticleSystems.h"
#include "GameEntities/HEADERS/SoundSources.h"
#include "GameEntities/HEADERS/Sound_MusicManager.h"
#include "effects/ParticleSystem.h"
#include "tests/fuzz/map_record_fuzz.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/DemoLevel801.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

namespace {

template <class T> void ReadWith(PersistData& record) {
    record.RewindInstanceData();
    auto* e = new T;
    if (!e) return;
    e->FromMap(&record, 0);
    delete e;
}

// A burst of a few thousand particles at most is built as a level builds
// it (the particle memory stays small) and runs five updates.
void BuildBurst(PersistData& record) {
    record.RewindInstanceData();
    auto* e = new PolynomialParticleSystem;
    e->FromMap(&record, 0);
    if (e->NumParticles >= 0 && e->NumParticles <= 4096) {
        e->ENTITYLoadModel("Particles\\particle_1.tga", nullptr);
        if (e->system)
            for (int i = 1; i <= 5; ++i) e->system->Update(float(i) / 30.0f);
    }
    delete e;
}

// Puts a 32-bit word at a byte offset of a record.
void PutWord(tools::Bytes& b, std::size_t at, std::uint32_t x) {
    tools::Bytes w;
    tools::AppendWord(w, x);
    if (at + 4 <= b.size()) std::memcpy(b.data() + at, w.data(), 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    PersistData record;
    record.instanceData = data;
    record.instanceDataLength = static_cast<int>(size);
    record.fixups = {"drip.wav", "music.ctl"};
    ReadWith<PolynomialParticleSystem>(record);
    BuildBurst(record);
    ReadWith<ParticleSystem>(record);
    ReadWith<Sound_MusicManager>(record);
    ReadWith<Sound_PointSource>(record);
    ReadWith<Sound_CameraSource>(record);
    ReadWith<Sound_BBoxSource>(record);
    ReadWith<Sound_ReverbSource>(record);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    auto w = [](tools::Bytes& b, std::uint32_t x) { tools::AppendWord(b, x); };
    // A burst's raw block: its size, then 232 bytes (a smoke puff).
    tools::Bytes burst;
    w(burst, 232);
    w(burst, 20);
    w(burst, 2);
    tools::AppendFloat(burst, 1.0f);
    for (int i = 0; i < 33; ++i) tools::AppendFloat(burst, i == 7 ? 40.0f : 0.0f);
    for (int i = 0; i < 7; ++i) tools::AppendFloat(burst, i == 0 ? 1.0f : 0.0f);
    w(burst, 0);
    tools::AppendFloat(burst, 0.0f);
    w(burst, 1);
    tools::AppendFloat(burst, 3.0f);
    for (int i = 0; i < 4; ++i) tools::AppendFloat(burst, 0.0f);
    w(burst, 1);
    tools::AppendFloat(burst, 1.0f);
    for (std::uint32_t x : {0xFFFFFFFFu, 0xFFFFFFFFu, 4u, 6u, 0u}) w(burst, x);
    seeds.push_back(burst);
    seeds.push_back(tools::Bytes(burst.begin(), burst.begin() + 104)); // a short block
    // 8-01's steam plume made a stream of 1,000 particles every microsecond:
    // a step of 1 ns, lost in rounding once the emission time passes 1/64 s.
    for (const tools::EntEntity& e : tools::DemoLevel801().entities)
        if (e.instanceName == "SteamPlume" && e.classId == EntityClassIDFromName("PolynomialParticleSystem")) {
            seeds.push_back(e.instanceData);
            tools::Bytes fast = e.instanceData;
            PutWord(fast, 4, 1000);                        // particles
            PutWord(fast, 212, MapRecordFloatWord(1e-6f)); // wrap time
            seeds.push_back(fast);
        }
    // A point source: header, ranges, sound 0, volume, at start, delay, once.
    tools::Bytes point;
    w(point, 0x5053);
    tools::AppendFloat(point, 100.0f);
    tools::AppendFloat(point, 900.0f);
    w(point, 0);
    tools::AppendFloat(point, 0.8f);
    w(point, 1);
    tools::AppendFloat(point, 2.0f);
    w(point, 0);
    seeds.push_back(point);
    // A music manager with an index past the strings.
    tools::Bytes music;
    for (std::uint32_t x : {0x4d4du, 0u, 7u}) w(music, x);
    seeds.push_back(music);
    // A region source: header, half extents, then twice sound and link.
    tools::Bytes region;
    w(region, 0x4242);
    for (int i = 0; i < 3; ++i) tools::AppendFloat(region, 500.0f);
    for (std::uint32_t x : {0u, 0u, 2u, 1u, 0u, 3u}) w(region, x);
    seeds.push_back(region);
    // A reverb source: header and its fourteen values.
    tools::Bytes reverb;
    w(reverb, 0x5256);
    tools::AppendFloat(reverb, 0.0f);
    tools::AppendFloat(reverb, 1000.0f);
    w(reverb, static_cast<std::uint32_t>(-10));
    w(reverb, 0);
    for (int i = 0; i < 10; ++i) tools::AppendFloat(reverb, 1.0f);
    seeds.push_back(reverb);
}
