// The squad's map records: any bytes as a record's instance data, read by
// the team agent's FromMap (header, map value, effect) and, from the same
// bytes, by the formation helper's (header, slot vector, guidee).
#include <cstdint>
#include <vector>

#include "game/agents/BrondelAgent.h"
#include "game/agents/PlayerFormationController.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    PersistData record;
    record.instanceData = data;
    record.instanceDataLength = static_cast<int>(size);
    auto* agent = new BrondelAgent;
    if (!agent) return 0;
    agent->FromMap(&record, 0);
    // Whatever the map value, the agent index is the sniper's or the tech's.
    if (BrondelAgent::AgentIndexForMapValue(agent->GetMapValue()) > 1) __builtin_trap();
    delete agent;
    record.RewindInstanceData();
    auto* helper = new FormationControllerHelper;
    if (!helper) return 0;
    helper->FromMap(&record, 0);
    delete helper;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    auto w = [](tools::Bytes& b, std::uint32_t x) { tools::AppendWord(b, x); };
    for (std::uint32_t value : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        tools::Bytes agent;
        w(agent, 0x1234);
        w(agent, value);
        w(agent, 0);
        w(agent, 0);
        seeds.push_back(agent);
    }
    tools::Bytes helper;
    w(helper, 0x1234);
    for (float f : {100.0f, 0.0f, -200.0f}) tools::AppendFloat(helper, f);
    w(helper, 7);
    seeds.push_back(helper);
    seeds.push_back(tools::Bytes(helper.begin(), helper.begin() + 6)); // cut short
}
