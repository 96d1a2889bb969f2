// Fixtures of the agents' tests: the AI tests' world with the squad's
// classes registered, agents and a squad-leading main player made from map
// records, and the "agents" trace captured.
#pragma once

#include "game/agents/BrondelAgent.h"
#include "game/agents/PlayerFormationController.h"
#include "tests/game/ai/AIScene.h"

// Builds on the AI scene so that a test can append records to the map and then make entities from
// them by index. AddAgent and AddLeader return the index of the record they append; MakeAgent
// turns such an index into an agent, and a leader names its squad by the same indices. SetUp
// registers the squad's factories and sorts the console lines into two traces, which CountTrace
// searches.
extern EntityFactoryOf<BrondelAgent> BrondelAgentFactoryBase;
extern EntityFactoryOf<PlayerFormationController> PlayerFormationControllerFactoryBase;
extern EntityFactoryOf<FormationControllerHelper> FormationControllerHelperFactoryBase;
extern EntityFactoryOf<class TargetController> TargetControllerFactoryBase;
extern EntityFactoryOf<class Mask> MaskFactoryBase;
extern EntityFactoryOf<class BrondelEquipment> BrondelEquipmentFactoryBase;

namespace agenttest {

struct AgentScene : aitest::AIScene {
    std::vector<std::string> agentTrace;
    int savedFollowing = 0;
    void SetUp() override {
        savedFollowing = numberOfMembersFollowing;
        aitest::AIScene::SetUp();
        // Set after the base SetUp, so that this choice of traces is the one in force.
        platform::GetSettings().trace = {"ai", "agents"};
        // Each line loses its prefix and its last character, the line end: "agents: go\n" has 11
        // characters, and substr(8, 2) leaves "go". The "ai: " lines are collected here as well,
        // because this hook handles both prefixes.
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("agents: ", 0) == 0) agentTrace.push_back(s.substr(8, s.size() - 9));
            if (s.rfind("ai: ", 0) == 0) trace.push_back(s.substr(4, s.size() - 5));
        });
        // The count must equal the length of kSquad: a larger one would let an index run past the
        // array, a smaller one would hide the last factories.
        theEntityList.AddFactoryList([] { return 6; }, [](int i) -> EntityFactory* {
            EntityFactory* const kSquad[] = {&BrondelAgentFactoryBase,     &PlayerFormationControllerFactoryBase,
                                             &FormationControllerHelperFactoryBase, &TargetControllerFactoryBase,
                                             &MaskFactoryBase,             &BrondelEquipmentFactoryBase};
            return kSquad[i];
        });
    }
    void TearDown() override {
        aitest::AIScene::TearDown();
        // Restored after the base TearDown, so that a change made to the count while the scene is
        // taken down does not reach the next test.
        numberOfMembersFollowing = savedFollowing;
    }
    // An agent record: header, map value, effect.
    int AddAgent(MathLib::Vec3f at, int mapValue) {
        tools::EntEntity e = maptest::Record(EntityClassIDFromName("BrondelAgent"), "agent" + std::to_string(mapValue));
        e.placement[12] = at.x;
        e.placement[13] = at.y;
        e.placement[14] = at.z;
        e.deferred = 1;
        for (std::uint32_t w : {0x1234u, static_cast<std::uint32_t>(mapValue), 0u, 0u}) tools::AppendWord(e.instanceData, w);
        map.entities.push_back(std::move(e));
        // The index of the record just appended. It stays valid as long as records are only added
        // at the end.
        return static_cast<int>(map.entities.size()) - 1;
    }
    // A main player leading the squad of the given map indices.
    int AddLeader(MathLib::Vec3f at, std::vector<int> squad) {
        tools::EntEntity e = maptest::Record(EntityClassIDFromName("Mainplayer"), "leader");
        e.placement[12] = at.x;
        e.placement[13] = at.y;
        e.placement[14] = at.z;
        e.deferred = 1;
        tools::Bytes body;
        for (std::uint32_t w : {static_cast<std::uint32_t>(squad.size()), 0u}) tools::AppendWord(body, w);
        for (float f : {4.0f, 4.55f, 170.0f}) tools::AppendFloat(body, f);
        for (std::uint32_t w : {2u, 0xFFFFFFFFu, 0xFFFFFFFFu}) tools::AppendWord(body, w);
        // The length in bytes of the body: two words, three floats and three words are 8 values of
        // 4 bytes. A value added to the body must raise it.
        tools::AppendWord(e.instanceData, 32);
        e.instanceData.insert(e.instanceData.end(), body.begin(), body.end());
        // A second block, again led by its length in bytes: a squad of two writes 8 and then its
        // two indices. The body's first word holds the number of members, so the two must agree.
        tools::AppendWord(e.instanceData, static_cast<std::uint32_t>(4 * squad.size()));
        for (int i : squad) tools::AppendWord(e.instanceData, static_cast<std::uint32_t>(i));
        map.entities.push_back(std::move(e));
        return static_cast<int>(map.entities.size()) - 1;
    }
    BrondelAgent* MakeAgent(int mapIndex) {
        // Null if the record makes another class, and then returned as it is.
        auto* a = dynamic_cast<BrondelAgent*>(Make(mapIndex));
        // A slot for the action map (the tests' agents have no model).
        if (a && !a->GetAnimationRegisterEntry(0)) {
            a->RegisterAnimation(nullptr);
            a->InitialiseAnimationMaps();
        }
        return a;
    }
    // Any entity in the router groups lets the agents' set-up go on.
    void MakeRouters(int entityId) {
        world->WORLDAddToWorldGroup(entityId, "LEVELROUTER");
        world->WORLDAddToWorldGroup(entityId, "ROOMROUTER");
    }
    int CountTrace(const std::string& needle) const {
        int n = 0;
        // Adds 1 for each line that contains the text, however often it occurs in that line.
        for (const auto& p : agentTrace) n += p.find(needle) != std::string::npos;
        return n;
    }
};

} // namespace agenttest
