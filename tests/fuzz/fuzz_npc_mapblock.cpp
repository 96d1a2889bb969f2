// The AI NPC's map block: any bytes as a record's instance data, read by
// the NPC's FromMap (a header, 13 effect references, 5 map options).
#include <cstdint>
#include <vector>

#include "game/ai/AINPC.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

namespace {
class FuzzNPC : public ENTITYVEXAAINPC {
public:
    void Despatch(int, bool) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    PersistData record;
    record.instanceData = data;
    record.instanceDataLength = static_cast<int>(size);
    FuzzNPC* npc = new FuzzNPC;
    if (!npc) return 0;
    npc->FromMap(&record, 0);
    delete npc;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::Bytes full;
    for (int i = 0; i < 1 + 26 + 5; ++i) tools::AppendWord(full, static_cast<std::uint32_t>(i));
    seeds.push_back(full);
    seeds.push_back(tools::Bytes(full.begin(), full.begin() + 20));
}
