// The factories of the squad's entity classes (the target controller, the
// equipment and the mask have theirs in their own sources).
#include "Components/EntityLibs/EntityFactory.h"
#include "game/agents/BrondelAgent.h"
#include "game/agents/PlayerFormationController.h"

constinit EntityFactoryOf<BrondelAgent> BrondelAgentFactoryBase{"BrondelAgent", "ENTITYVEXAGenericNPC", 23830, 1};
constinit EntityFactoryOf<FormationControllerHelper> FormationControllerHelperFactoryBase{
    "FormationControllerHelper", "ENTITYsentient", 24576, 1};
constinit EntityFactoryOf<PlayerFormationController> PlayerFormationControllerFactoryBase{
    "PlayerFormationController", "ENTITYFormationController", 0, 0};
