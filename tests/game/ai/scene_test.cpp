// A scripted scene on the hand-driven clock: two player stand-ins and six
// AI NPCs of the test kind, made from map records written with the map
// writer. Its "ai" trace lines, with the scene's own notes, must equal the
// committed golden: the round robin's order, a map script run one command a
// full update, PlayAnim waiting on a hand-set animation status, a drop to AI
// on an empty stack, a removal during the NPC's own update, the statistics
// and the morgue over six bodies.
#include <fstream>
#include <sstream>

#include "tests/game/ai/AIScene.h"

using namespace aitest;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Scene : AIScene {
    std::vector<TestNPC*> npcs; // as made: look them up before use
    std::vector<int> ids;
    int frame = 0;
    // The NPCs still in the world.
    std::vector<TestNPC*> Live() {
        std::vector<TestNPC*> live;
        for (int id : ids)
            if (auto* n = dynamic_cast<TestNPC*>(world->GetEntityFromWorld(id))) live.push_back(n);
        return live;
    }
    void Note(const std::string& s) { trace.push_back("# " + s); }
    // One frame, noting which brains had a full update.
    void Frame() {
        for (TestNPC* n : Live())
            if (n->brain) n->brain->currentInstruction = nullptr;
        Frames(1);
        std::string full;
        for (TestNPC* n : Live())
            if (n->brain && n->brain->GetCurrentInstruction()) full.append(" ").append(std::to_string(n->id));
        Note("frame " + std::to_string(++frame) + " full:" + full);
    }
};

TEST_F(Scene, SixNPCsTwoPlayers) {
    // The players stand behind the NPCs, out of their sight.
    AddPlayer({0, 0, -3000});
    AddPlayer({0, 0, -2900});
    const std::vector<int> flags = tools::ScriptWriter().SetLevelFlag(1).SetLevelFlag(2).SetLevelFlag(3).End();
    // NPC at map index 5 deletes itself with its script's second command.
    const std::vector<int> doom = tools::ScriptWriter().SetLevelFlag(4).DeleteEntity(5).SetLevelFlag(5).End();
    for (int i = 0; i < 6; ++i) AddNPC({100.0f * static_cast<float>(i + 1), 0, 0}, {flags, doom});
    AddNPC({900, 0, 0}); // made late
    LoadMap();
    Make(0);
    Make(1);
    for (int i = 0; i < 6; ++i) {
        TestNPC::nextIsEnemy = i < 4;
        TestNPC::nextKind = i < 4 ? 2 + i : 0;
        npcs.push_back(MakeNPC(i + 2));
        ASSERT_NE(npcs.back(), nullptr);
        ids.push_back(npcs.back()->id);
    }
    npcs[3]->onCommand = [](TestNPC* self, ScriptCommandCallbackObject* c) {
        if (c->opcode != 17) return false;
        self->RemoveMeFromWorld(false);
        return true;
    };
    for (int f = 0; f < 3; ++f) Frame();

    Note("script: three level flags, one command a full update");
    npcs[0]->brain->StartScript(0);
    WorldMap& level = world->GetWorldMap();
    int seen = 0;
    for (int f = 0; f < 8; ++f) {
        Frame();
        for (int flag = 1; flag <= 3; ++flag)
            if (level.IsLevelFlagSet(flag) && seen < flag) {
                seen = flag;
                Note("level flag " + std::to_string(flag) + " set");
            }
    }

    Note("PlayAnim 50 twice, on a hand-set animation status");
    TestNPC* actor = npcs[1];
    actor->brain->ClearInstructionStack();
    actor->brain->PushBrainInstruction(new BrainInstructionPlayAnim(50, 2));
    actor->currentMovement = 11;
    actor->animation = 50;
    actor->animationStatus = 2;
    for (int f = 0; f < 3; ++f) Frame();
    Note("animation finished");
    actor->animationStatus = 3;
    for (int f = 0; f < 3; ++f) Frame();
    Note("animation finished again");
    for (int f = 0; f < 3; ++f) Frame();

    Note("an alerted enemy's empty stack drops to AI");
    npcs[2]->brain->ClearInstructionStack();
    npcs[2]->brain->GoToAlert();
    for (int f = 0; f < 3; ++f) Frame();

    Note("a script removes its own NPC");
    npcs[3]->brain->StartScript(1);
    for (int f = 0; f < 4; ++f) Frame();
    Note(std::string("flag 4 ") + (level.IsLevelFlagSet(4) ? "set" : "clear") + ", flag 5 " +
         (level.IsLevelFlagSet(5) ? "set" : "clear"));

    Note("statistics");
    const int states[6] = {3, 1, 2, 0, 3, 2};
    for (int i = 0; i < 6; ++i)
        if (_NPCStat* s = Controller()->FindStat(ids[static_cast<size_t>(i)])) s->state = states[i];
    NPCGameStat stat;
    Controller()->GetStats(&stat, -1);
    std::string values;
    for (int v : stat.values) values.append(" ").append(std::to_string(v));
    Note("stats:" + values);

    Note("six bodies");
    for (int id : ids) Controller()->GetMorgue()->AddBody(id);
    Frame();
    Controller()->GetMorgue()->AddBody(ids[4]); // listed already
    TestNPC::nextIsEnemy = true;
    TestNPC::nextKind = 6;
    TestNPC* late = MakeNPC(8);
    ASSERT_NE(late, nullptr);
    ids.push_back(late->id);
    Frame();
    Controller()->GetMorgue()->AddBody(late->id);
    Frame();
    for (TestNPC* n : Live())
        if (n->flags.IsFlagSet(NPCF_MORGUE_REMOVE))
            Note("body " + std::to_string(n->id) + " flagged for removal");

    std::string actual;
    for (const auto& line : trace) actual += line + "\n";
    const std::string golden = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/ai/golden/scene_ai.txt";
    if (actual != ReadFile(golden)) {
        std::ofstream(std::string(BRONDELS_TEST_TMP) + "/scene_ai.txt") << actual;
        ADD_FAILURE() << "the scene's lines differ from " << golden << "; they are in " << BRONDELS_TEST_TMP
                      << "/scene_ai.txt";
    }
}

} // namespace
