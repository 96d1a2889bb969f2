// Map light tables: a map record (its table and tree fields taken as offsets
// into the bytes after it) and the tables themselves, read, recoloured and
// lit from a few points.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Vorn/PS2/QIBLights.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "platform/hw/Bus.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/MapLightWriter.h"

namespace {
// The input is copied into bus memory and the record fields listed here are turned from offsets
// into bus addresses, which makes the block look like a loaded map. That map is put in slot 0 of a
// private gamedata, and the light calls reach it through the global GameData. The calls read and
// recolour the lights, switch on a dynamic light and sample brightness. The old GameData goes back
// before the block is freed.
constexpr std::uint32_t kPointerFields[] = {TMap::kDirectionalLightsAt, TMap::kPointLightsAt, TMap::kSpotLightsAt,
                                            TMap::kLightTreeAt};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    // The record must be whole, since its fields are read and rewritten below; the upper limit of
    // 1 MB bounds the allocation.
    if (size < TMap::kRecordBytes || size > (1u << 20)) return 0;
    auto* block = static_cast<std::uint8_t*>(platform::hw::BusAlloc(size));
    if (!block) return 0;
    std::memcpy(block, data, size);
    const std::uint32_t base = platform::hw::BusAddress(block);
    TMap map(base, TMap::kRecordBytes);
    // Offsets count from the start of the record, so a table right behind it has the offset
    // kRecordBytes and becomes base + kRecordBytes. Zero stays zero and keeps meaning that there
    // is no table.
    for (std::uint32_t at : kPointerFields)
        if (std::uint32_t off = map.Read32(at)) map.Write32(at, base + off);
    static gamedata fuzzData;
    gamedata* saved = GameData;
    GameData = &fuzzData;
    fuzzData.mMaps[0] = base;
    fuzzData.mMaps[1] = 0;
    const int n = Vorn::QIBGetNumLights();
    // Runs one index past each end: with three lights, i goes from -1 to 3, so the calls also meet
    // two indices that name no light.
    for (int i = -1; i <= n; ++i) {
        // Declared inside the loop so that no colour index carries over from the light before.
        Vorn::MapLight light;
        Vorn::QIBGetLight(i, light);
        Vorn::QIBSetLightColour(light.colourIndex, i, MathLib::Vec4f{1.0f, 0.5f, 0.25f, 1.0f});
    }
    const int slot = Vorn::QIBFindSpareDynamicLight();
    Vorn::QIBSetDynamicLightStatus(slot, true, MathLib::Vec4f{0, 0, 0, 10}, MathLib::Vec4f{1, 1, 1, 1});
    for (float x : {-1000.0f, 0.0f, 500.0f}) Vorn::QIBBrightnessAtPoint(MathLib::Vec4f{x, 0.0f, 0.0f, 0.0f}, 8.0f);
    // fuzzData is static and outlives this call, so its slot is cleared before the block it points
    // to is freed.
    fuzzData.mMaps[0] = 0;
    GameData = saved;
    platform::hw::BusFree(block);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::MapLightRecord sun;
    sun.kind = 0;
    sun.name = "Sun";
    tools::MapLightRecord lamp;
    lamp.name = "LampA";
    lamp.vector[0] = 500.0f;
    lamp.colour[3] = 0.0001f;
    lamp.colourIndex = 3;
    tools::MapLightRecord spot;
    spot.kind = 2;
    spot.name = "SpotB";
    spot.outerRange = 150.0f;
    // Tables laid out right after the record: addresses are offsets.
    const tools::MapLightTables t = tools::WriteMapLightTables({sun, lamp, spot}, TMap::kRecordBytes);
    // Zero filled, so a field that WriteMapLightFields does not set is skipped when the offsets
    // are turned into addresses.
    std::vector<uint8_t> seed(TMap::kRecordBytes, 0);
    tools::WriteMapLightFields(seed.data(), t);
    seed.insert(seed.end(), t.bytes.begin(), t.bytes.end());
    seeds.push_back(seed);
}
