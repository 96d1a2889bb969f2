// The member groups the agents' combat work uses (targeting, weapons and
// the held apparatus, combat points, masks, aim-fire, operate, doors,
// restrain), with their initialisers, accessors and queue packers. Their
// processors and the targeting step come with the combat work; until then
// the actions they stand for end where they start (ProcessUnbuiltAction).
#include <cmath>

#include "collision/RayCast.h"
#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "game/ai/AIController.h"
#include "game/ai/CombatPointManager.h"
#include "world/World.h"
#include "world/WorldEntities.h"
#include "world/WorldMapInfoNode.h"

using MathLib::Vec3f;

void BrondelAgent::InitTarget() {
    targetID = -1;
    targetShootMode = TARGET_SHOOT_NONE;
    targetConeOnly = 1;
    targetNearMiss = 0;
}

// ---------------------------------------------------------------- apparatus and weapons

void BrondelAgent::InitApparatus() {
    apparatusID = -1;
    apparatusType = 0;
    apparatusSubtype = -1;
}

void BrondelAgent::SyncApparatus(int type, int subtype) {
    apparatusType = type;
    apparatusSubtype = subtype == -1 ? GetWeaponType(weaponSlotActive) : subtype;
    MakeApparatus();
}

void BrondelAgent::DeleteApparatus() {
    if (apparatusID != -1) Entity::RemoveEntityFromWorld(apparatusID);
    apparatusID = -1;
}

void BrondelAgent::InitWeapon() {
    weaponTypes[0] = weaponTypes[1] = 0;
    weaponSlotActive = 0;
}

void BrondelAgent::LoadWeapon() {
    // The sniper carries the sniper rifle, the tech the assault rifle; both
    // have the pistol as their second weapon.
    weaponTypes[0] = agentIndex == AGENT_SNIPER ? 32 : 24;
    weaponTypes[1] = 21;
}

void BrondelAgent::SetWeaponSlotActive(int slot) {
    if (slot == weaponSlotActive) return;
    SetWeaponSlotActiveForce(slot);
}

void BrondelAgent::SetWeaponSlotActiveForce(int slot) {
    weaponSlotActive = slot & 1;
}

int BrondelAgent::IsWeaponDoubleHanded() const {
    // The rifles are held in both hands, the pistol in one.
    return weaponTypes[weaponSlotActive] != 21 && weaponTypes[weaponSlotActive] != 0 ? 1 : 0;
}

void BrondelAgent::MessageWeaponMode() {
    if (apparatusID == -1) return;
    if (WorldEntities* w = EntityWorld())
        w->WORLDSendMessage(id, MSG_WEAPON_MODE_0 + 0x10000 * (IsDynamic() ? 1 : 0), apparatusID, Vec3f{0, 0, 0}, id,
                            nullptr);
}

// ---------------------------------------------------------------- combat points

void BrondelAgent::InitCombatPoint() {
    combatPoint = nullptr;
    combatAction = 0;
    combatActionCurrent = 0;
}

void BrondelAgent::SetCombatPoint(CombatPointContainer* p) {
    if (combatPoint) combatPoint->owner = -1;
    combatPoint = nullptr;
    combatAction = combatActionCurrent = 0;
    if (p && (p->owner == -1 || p->owner == id)) {
        p->owner = id;
        combatPoint = p;
        combatAction = GetCombatPointAction();
    }
}

int BrondelAgent::GetCombatPointAction() const {
    const WorldMapInfoNode* node = combatPoint ? combatPoint->Node() : nullptr;
    if (!node) return 0;
    if (node->nodeKind == 4) return 1;
    if (node->nodeKind != 5) return 0;
    const bool a = combatPoint->flags & CPF_LEAN_A, b = combatPoint->flags & CPF_LEAN_B;
    return a && b ? 4 : a ? 2 : b ? 3 : 0;
}

void BrondelAgent::GetValidCombatPoints(Vec3f pos, float radius, std::vector<CombatPointContainer*>& out) const {
    AIController* ai = theWorld ? theWorld->GetAIController() : nullptr;
    CombatPointManager* m = ai ? ai->GetCombatPointManager() : nullptr;
    if (!m) return;
    auto it = m->BeginCombatPointListIterator();
    while (CombatPointContainer* c = m->NextCombatPointContainer(it)) {
        const WorldMapInfoNode* node = c->Node();
        if (!node) continue;
        if (std::fabs(pos.y - node->position.y) < 300.0f && GetMagnitude(pos, node->position) < radius &&
            (c->owner == -1 || c->owner == id))
            out.push_back(c);
    }
}

void BrondelAgent::GetVisibleCombatPoints(Vec3f pos, const std::vector<CombatPointContainer*>& in,
                                          std::vector<CombatPointContainer*>& out) {
    for (CombatPointContainer* c : in) {
        const WorldMapInfoNode* node = c->Node();
        if (!node) continue;
        if (!RayCast(pos, node->position + Vec3f{0, 20, 0}, 32, collisionId, 0x210100u, nullptr)) out.push_back(c);
    }
}

CombatPointContainer* BrondelAgent::GetClosestCombatPoint(Vec3f pos, const std::vector<CombatPointContainer*>& in) {
    CombatPointContainer* best = nullptr;
    float bestDistance = 999900.0f;
    for (CombatPointContainer* c : in) {
        const WorldMapInfoNode* node = c->Node();
        if (!node) continue;
        const float d = GetMagnitude(pos, node->position);
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

Vec3f BrondelAgent::GetCombatNodeStandPos(const WorldMapInfoNode* node, int action) {
    if (!node) return Vec3f{0, 0, 0};
    const MathLib::Matrix& m = node->matrix;
    if (action == 2) return m.TransformPoint(MathLib::Vec4f{-100, 0, 0, 1}).Xyz();
    if (action == 3) return m.TransformPoint(MathLib::Vec4f{100, 0, 0, 1}).Xyz();
    return node->position;
}

// ---------------------------------------------------------------- masks, aim-fire, doors

void BrondelAgent::InitMask() {
    maskType = 0;
    maskActiveType = 0;
    maskEntityID = -1;
}

void BrondelAgent::DeleteMask() {
    if (maskEntityID != -1) Entity::RemoveEntityFromWorld(maskEntityID);
    maskEntityID = -1;
    maskActiveType = 0;
}

void BrondelAgent::InitAimFire() {
    aimFireCommand = -1;
    aimFireID = -1;
    aimFirePos = Vec3f{0, 0, 0};
    aimFireStandNode = -1;
    aimFireStandPos = MyPos();
}

void BrondelAgent::InitDoor() {
    doorCommand = -1;
    doorID = -1;
    doorClearRoom = 0;
}

void BrondelAgent::InitDoorWait() {
    doorWaitGo = 0;
    doorWaitCommand = -1;
    doorWaitID = -1;
    doorWaitCount = 0;
}

// ---------------------------------------------------------------- queue packers

ActionEvent* BrondelAgent::QueueAimFireAction(ActionEvent* parent) {
    return ActionQueueAddEx(AIMFIRE, aimFireID, aimFirePos, aimFireStandPos,
                            Vec3f{static_cast<float>(aimFireCommand), static_cast<float>(aimFireStandNode), 0},
                            parent);
}
ActionEvent* BrondelAgent::QueueOperateAction(ActionEvent* parent) {
    return ActionQueueAdd(OPERATE, operateID, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueDoorWaitAction(ActionEvent* parent) {
    return ActionQueueAdd(DOORWAIT, doorWaitID, Vec3f{static_cast<float>(doorWaitCommand), 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueDoorAction(ActionEvent* parent) {
    return ActionQueueAdd(DOOR, doorID, Vec3f{static_cast<float>(doorCommand), 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueRestrainAction(ActionEvent* parent) {
    return ActionQueueAdd(RESTRAIN, restrainID, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueMaskOnAction(ActionEvent* parent) {
    return ActionQueueAdd(MASKON, -1, Vec3f{0, static_cast<float>(maskType), 0}, parent);
}
ActionEvent* BrondelAgent::QueueMaskOffAction(ActionEvent* parent) {
    return ActionQueueAdd(MASKOFF, -1, Vec3f{0, static_cast<float>(maskType), 0}, parent);
}
ActionEvent* BrondelAgent::QueuePrimaryWeaponAction(ActionEvent* parent) {
    return ActionQueueAdd(PRIMARYWEAPON, -1, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueSecondaryWeaponAction(ActionEvent* parent) {
    return ActionQueueAdd(SECONDARYWEAPON, -1, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueStealthFireAction(ActionEvent* parent) {
    return ActionQueueAdd(STEALTHFIRE, -1, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueDynamicFireAction(ActionEvent* parent) {
    return ActionQueueAdd(DYNAMICFIRE, -1, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueShootAction(ActionEvent* parent) {
    return ActionQueueAdd(SHOOT, targetID, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueShootCoverAction(ActionEvent* parent) {
    return ActionQueueAdd(SHOOTCOVER, targetID, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueShootTargetAction(ActionEvent* parent) {
    return ActionQueueAdd(SHOOTTARGET, targetID, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueLightStickAction(ActionEvent* parent) {
    return ActionQueueAdd(LIGHTSTICK, -1, Vec3f{0, 0, 0}, parent);
}
