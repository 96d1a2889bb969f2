// The factories of the squad's entity classes, with the least forms of the
// classes whose work comes with the agents' combat: the level's target
// controller (it joins its world group and answers nothing yet), the agent's
// equipment and its mask (bare sentients).
#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "game/agents/PlayerFormationController.h"
#include "world/WorldEntities.h"

// The level's target controller: it joins "TARGETCONTROLLER" in its first
// frame; the target lists and their answers come with the combat work.
class TargetController : public Entity {
public:
    void Run() override {
        Entity::Run();
        if (joined) return;
        if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, "TARGETCONTROLLER");
        joined = true;
        AgentTrace("target controller %d ready", id);
    }
    void RemoveMeFromWorld(bool fromOwnBehaviour) override {
        if (WorldEntities* w = EntityWorld()) w->WORLDRemoveFromWorldGroup(id, "TARGETCONTROLLER");
        Entity::RemoveMeFromWorld(fromOwnBehaviour);
    }
    bool joined = false;
};

// A sentient whose strat only sleeps: what an agent holds other than its
// gun, and the mask it wears, until their work comes with the combat work.
class AgentBareSentient : public ENTITYsentient {
public:
    int Idle() {
        for (;;) {
            const int forced = SleepInState();
            if (forced >= 0 && forced != 0) return forced;
        }
    }
    void Despatch(int state, bool isTrigger) override {
        static int (AgentBareSentient::*const kStates[])() = {
            &AgentBareSentient::FlagScriptScheduleManager, &AgentBareSentient::RunScript,
            &AgentBareSentient::FlagScriptExecutionManager, &AgentBareSentient::Idle};
        DespatchStates(this, state, isTrigger, kStates, -3);
    }
};
class BrondelEquipment : public AgentBareSentient {};
class Mask : public AgentBareSentient {};

constinit EntityFactoryOf<BrondelAgent> BrondelAgentFactoryBase{"BrondelAgent", "ENTITYVEXAGenericNPC", 23830, 1};
constinit EntityFactoryOf<BrondelEquipment> BrondelEquipmentFactoryBase{"BrondelEquipment", "ENTITYsentient", 6161, 1};
constinit EntityFactoryOf<Mask> MaskFactoryBase{"Mask", "ENTITYsentient", 10090, 1};
constinit EntityFactoryOf<FormationControllerHelper> FormationControllerHelperFactoryBase{
    "FormationControllerHelper", "ENTITYsentient", 24576, 1};
constinit EntityFactoryOf<PlayerFormationController> PlayerFormationControllerFactoryBase{
    "PlayerFormationController", "ENTITYFormationController", 0, 0};
constinit EntityFactoryOf<TargetController> TargetControllerFactoryBase{"TargetController", "Entity", 0, 0};
