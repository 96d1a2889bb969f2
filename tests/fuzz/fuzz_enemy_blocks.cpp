// The enemy's and the civilian's map blocks and the gun's and grenade's
// spawn blocks: the first byte picks the reader, the rest is the record's
// instance data (map blocks, read by FromMap after the AI NPC's own block)
// or the words of a spawn block (read by FromSpawn after its placement).
#include <cstdint>
#include <cstring>
#include <vector>

#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Gun.h"
#include "game/ai/NPC_Civilian.h"
#include "game/ai/NPC_StreetGang1.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

namespace {

template <class T> void ReadMap(const uint8_t* data, size_t size) {
    PersistData record;
    record.instanceData = data;
    record.instanceDataLength = static_cast<int>(size);
    T* npc = new T;
    if (!npc) return;
    npc->FromMap(&record, 0);
    delete npc;
}

template <class T> void ReadSpawn(const uint8_t* data, size_t size) {
    SpawnData block;
    if (!block.MakeSpawnData(static_cast<int>(size / 4) * 4)) return;
    for (size_t at = 0; at + 4 <= size; at += 4) {
        std::uint32_t w;
        std::memcpy(&w, data + at, 4);
        block.SetSpawnBlockINT(static_cast<int>(w));
    }
    block.type = SPAWN_NO_PLACEMENT;
    T* e = new T;
    if (!e) return;
    e->FromSpawn(-1, &block);
    delete e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    if (size < 1) return 0;
    switch (data[0] % 4) {
    case 0: ReadMap<NPC_StreetGang1>(data + 1, size - 1); break;
    case 1: ReadMap<NPC_Civilian>(data + 1, size - 1); break;
    case 2: ReadSpawn<Gun>(data + 1, size - 1); break;
    default: ReadSpawn<BulletGrenade>(data + 1, size - 1); break;
    }
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // The AI NPC's 19 values, then the enemy's 7 or the civilian's 3.
    tools::Bytes npc;
    tools::AppendWord(npc, 0x1234);
    for (int i = 0; i < 13; ++i) {
        tools::AppendWord(npc, static_cast<std::uint32_t>(i));
        tools::AppendWord(npc, static_cast<std::uint32_t>(100 + i));
    }
    for (int v : {1, 0, 0, 0, 0}) tools::AppendWord(npc, static_cast<std::uint32_t>(v));
    tools::Bytes enemy{0};
    enemy.insert(enemy.end(), npc.begin(), npc.end());
    for (std::uint32_t w : {0x77u, 1u, 7u, 2u, 8u, 1u, 0u, 1u, 0u}) tools::AppendWord(enemy, w);
    seeds.push_back(enemy);
    tools::Bytes civilian{1};
    civilian.insert(civilian.end(), npc.begin(), npc.end());
    for (std::uint32_t w : {0x55u, 23u, 1u}) tools::AppendWord(civilian, w);
    seeds.push_back(civilian);
    tools::Bytes gun{2};
    for (std::uint32_t w : {31u, 6u}) tools::AppendWord(gun, w);
    seeds.push_back(gun);
    tools::Bytes grenade{3};
    tools::AppendWord(grenade, 0);
    tools::AppendWord(grenade, 0);
    tools::AppendWord(grenade, 0);
    tools::AppendWord(grenade, 4);
    for (float f : {10.0f, 45.0f, 80.0f, 3.0f, 0.0f}) tools::AppendFloat(grenade, f);
    for (std::uint32_t w : {0u, 0xffffffffu, 1u}) tools::AppendWord(grenade, w);
    seeds.push_back(grenade);
}
