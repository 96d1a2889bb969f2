// The agents' kit as map records: any bytes as a record's instance data,
// read by the equipment's FromMap (header, kind), the mask's (header, agent
// kind, mask type) and the glow stick's (header, three values, header,
// thrown, start velocity). A short record leaves safe values.
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/Glowstick.h"
#include "game/agents/BrondelEquipment.h"
#include "game/agents/Mask.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    PersistData record;
    record.instanceData = data;
    record.instanceDataLength = static_cast<int>(size);
    auto* equipment = new BrondelEquipment;
    equipment->FromMap(&record, 0);
    // Any kind names one of the two models.
    if (!BrondelEquipment::ModelForKind(equipment->kind)) __builtin_trap();
    delete equipment;
    record.RewindInstanceData();
    auto* mask = new Mask;
    mask->FromMap(&record, 0);
    (void)Mask::ModelFor(mask->agentKind, mask->maskType);
    delete mask;
    record.RewindInstanceData();
    auto* stick = new Glowstick;
    stick->FromMap(&record, 0);
    delete stick;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    auto w = [](tools::Bytes& b, std::uint32_t x) { tools::AppendWord(b, x); };
    for (std::uint32_t kind : {0u, 1u, 7u}) {
        tools::Bytes equipment;
        w(equipment, 0x1234);
        w(equipment, kind);
        seeds.push_back(equipment);
    }
    for (std::uint32_t agent : {0u, 1u}) {
        tools::Bytes mask;
        w(mask, 0x1234);
        w(mask, agent);
        w(mask, 2);
        seeds.push_back(mask);
    }
    tools::Bytes stick;
    w(stick, 0x1234);
    for (int i = 0; i < 3; ++i) w(stick, 0);
    w(stick, 0x1234);
    w(stick, 1);
    for (float f : {100.0f, 200.0f, 0.0f}) tools::AppendFloat(stick, f);
    seeds.push_back(stick);
    seeds.push_back(tools::Bytes(stick.begin(), stick.begin() + 9)); // cut short
}
