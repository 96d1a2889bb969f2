// The AI NPC's and the level NPC sound list's map records: any bytes as a
// record's instance data, read by each class's FromMap (the NPC's header,
// 13 effects and 5 options; the list's header, list number and four fix-up
// indices, with a record holding two fix-up strings). The first byte
// chooses the reader. The enemy and civilian records come with their
// classes.
#include <cstdint>
#include <vector>

#include "game/ai/AINPC.h"
#include "game/ai/NPCSoundList.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

namespace {
// An AI NPC with a strat that does nothing: only its record reader runs.
class RecordNPC : public ENTITYVEXAAINPC {
public:
    void Despatch(int, bool) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    if (size < 1) return 0;
    PersistData record;
    record.instanceData = data + 1;
    record.instanceDataLength = static_cast<int>(size - 1);
    record.fixups = {"Sfx\\Level\\refuse0.wav", "Sfx\\Level\\refuse1.wav"};
    if (data[0] & 1) {
        auto* list = new NPCSoundList;
        list->FromMap(&record, 0);
        delete list;
    } else {
        auto* npc = new RecordNPC;
        npc->FromMap(&record, 0);
        delete npc;
    }
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // An NPC record: header, 13 effects {priority, script}, 5 options.
    tools::Bytes npc{0};
    tools::AppendWord(npc, 0x1234);
    for (std::uint32_t i = 0; i < 13; ++i) {
        tools::AppendWord(npc, i);
        tools::AppendWord(npc, 100 + i);
    }
    for (std::uint32_t o : {1u, 0u, 0u, 1u, 0u}) tools::AppendWord(npc, o);
    seeds.push_back(npc);
    seeds.push_back(tools::Bytes(npc.begin(), npc.begin() + 30));
    // A sound list record: header, list number 4, fix-up indices 0-3.
    tools::Bytes list{1};
    for (std::uint32_t w : {0x10u, 4u, 0u, 1u, 2u, 3u}) tools::AppendWord(list, w);
    seeds.push_back(list);
    seeds.push_back(tools::Bytes(list.begin(), list.begin() + 9));
}
