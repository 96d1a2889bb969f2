// The player's formation controller: order relay, the anchor that follows
// the player, the two slots behind its heading, the helpers standing in
// them and the positions sent to agents that fall behind.
#include "game/agents/PlayerFormationController.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "collision/Collision.h"
#include "collision/RayCast.h"
#include "game/agents/AgentTrace.h"
#include "game/player/OrderWords.h"
#include "world/WorldEntities.h"

using MathLib::Vec3f;
namespace OW = OrderWords;

int numberOfMembersFollowing = 0;

namespace {
// A zero vector comes back as zero instead of being divided by its length, so a leader standing on
// the anchor gives a zero heading, not NaN.
Vec3f FormationNormalise(Vec3f v) {
    const float len = v.Magnitude();
    return len > 0.0f ? v * (1.0f / len) : Vec3f{0, 0, 0};
}
// The y component of a × b.
float FormationCrossY(Vec3f a, Vec3f b) {
    // The sign tells on which side of a the vector b lies. For a = (0, 0, 1), b = (1, 0, 0) gives
    // 1 and b = (-1, 0, 0) gives -1; parallel vectors give 0.
    return a.z * b.x - a.x * b.z;
}
} // namespace

PlayerFormationController::~PlayerFormationController() {
    FreeSignalled();
    if (slotRay) FreeRay(slotRay);
    slotRay = nullptr;
}

// Clears the pointer too, so initialisation, removal and the destructor can each call this without
// a double delete.
void PlayerFormationController::FreeSignalled() {
    delete signalledMembers;
    signalledMembers = nullptr;
}

void PlayerFormationController::FromSpawn(int parentId, SpawnData* block) {
    Entity::FromSpawn(parentId, block);
    leader = parentId;
    SeekToController();
}

void PlayerFormationController::FromMap(PersistData* record, int index) {
    Entity::FromMap(record, index);
}

void PlayerFormationController::InitialiseEntityMembers() {
    ENTITYFormationController::InitialiseEntityMembers();
    smoothedHeading = Vec3f{0, 0, 0};
    FreeSignalled();
    signalledMembers = new (std::nothrow) std::list<int>;
}

void PlayerFormationController::RemoveMeFromWorld(bool fromOwnBehaviour) {
    ENTITYFormationController::RemoveMeFromWorld(fromOwnBehaviour);
    FreeSignalled();
}

void PlayerFormationController::SetPositionAndVelocity() {
    Entity* lead = EntityFromWorld(leader);
    // If the leader is gone, its last known position stays in use.
    if (lead) leaderPosition = lead->matrix.row[3].Xyz();
    heading = FormationNormalise(leaderPosition - anchor);
}

// Moves the anchor in jumps: it goes to the leader once the leader is over 200 away and the
// smoothed heading has settled. reAnchored holds until the next call, and FormationUpdate
// recomputes the slots only while it is set.
void PlayerFormationController::SeekToController() {
    SetPositionAndVelocity();
    const Vec3f diff = heading - smoothedHeading;
    // Measured before smoothing, so a call that still has to correct the heading never re-anchors.
    // From a zero smoothed heading towards a steady unit heading the changes are 1, 0.4 and 0.16,
    // so the third call is the first that can.
    const float change = diff.Magnitude();
    if (change > 0.3f) smoothedHeading = smoothedHeading + diff * 0.6f;
    if ((leaderPosition - anchor).Magnitude() > 200.0f && change < 0.3f) {
        anchor = leaderPosition;
        reAnchored = 1;
        AgentTrace("formation %d re-anchors at (%.0f, %.0f, %.0f)", id, static_cast<double>(anchor.x),
                   static_cast<double>(anchor.y), static_cast<double>(anchor.z));
    } else {
        reAnchored = 0;
    }
}

void PlayerFormationController::Run() {
    ENTITYFormationController::Run();
    WorldEntities* w = EntityWorld();
    // Detachments are handled before orders, so a group order relayed below already skips a member
    // that has just left.
    while (LookForMessage(0xb0004)) {
        int member = -1;
        ReadMessageID(member);
        DetachGroupMember(member);
    }
    while (LookForMessageOfType(OW::MSGCAT_ORDER)) {
        int code = 0, recipient = -1;
        Vec3f v{0, 0, 0};
        ReadMessageOP(code);
        ReadMessageID(recipient);
        ReadMessageVector(v);
        if (!w) continue;
        if (code == OW::MSG_ORDER_ASSEMBLE) {
            if (members)
                for (FormationMember* m : *members) {
                    w->WORLDSendMessage(id, code, m->id, v, id, nullptr);
                    w->WORLDSendMessage(id, code, m->id, v, leader, nullptr);
                }
            AgentTrace("formation %d relays assemble", id);
            continue;
        }
        if (code == OW::MSG_ORDER_GOAL_POSITION) {
            ValidateGoalPosition(v, recipient);
            continue;
        }
        // The first supplement integer travels on with the relayed order; -1 stands for none.
        int passOn = -1;
        if (ReadMessageSupplement(nullptr)) {
            int first = -1;
            if (ReadSupplementINT(first)) passOn = first;
        }
        AgentTrace("formation %d relays order 0x%x to %d", id, static_cast<unsigned>(code), recipient);
        // -2 and -4 both address the whole group. Another recipient is sent the order by id, with
        // no check that it is a member.
        if (recipient != -2 && recipient != -4) {
            w->WORLDSendMessage(id, code, recipient, v, passOn, nullptr);
        } else if (members) {
            for (FormationMember* m : *members)
                if (m->id != -1) w->WORLDSendMessage(id, code, m->id, v, passOn, nullptr);
        }
    }
}

// Releases a member but keeps its record in the list, with id -1, inactive and waiting. Other
// loops test id or active to pass over such a record. Returns false if the member is not found.
bool PlayerFormationController::DetachGroupMember(int member) {
    if (!members) return false;
    FormationMember* found = nullptr;
    for (FormationMember* m : *members)
        if (m->id == member) found = m;
    if (!found) return false;
    WorldEntities* w = EntityWorld();
    if (found->linkedEntity != -1) {
        // The helper's IdleActions answers 0xb0004 by going to Die, so this is what removes it.
        if (w) w->WORLDSendMessage(id, 0xb0004, found->linkedEntity, found->goal, id, nullptr);
        found->linkedEntity = -1;
    }
    // Saved before it is cleared, since members that followed the leaver take over whom it
    // followed. If 5 follows 1 and 7 follows 5, detaching 5 leaves 7 following 1.
    const int followed = found->ignoredEntity;
    found->ignoredEntity = -1;
    found->waiting = true;
    found->id = -1;
    found->active = false;
    if (acknowledged > 0) --acknowledged;
    --numberOfMembersFollowing;
    // Respaces the remaining active members: the first gets (100, 0, -200), the second (-100, 0,
    // -400). The leaver must already be inactive, or it would take a place in the count.
    int k = 0;
    for (FormationMember* m : *members) {
        if (!m->active) continue;
        ++k;
        SetOffset(*m, Vec3f{k == 1 ? 100.0f : -100.0f, 0.0f, -200.0f * static_cast<float>(k)});
    }
    if (signalledMembers) signalledMembers->remove(member);
    for (FormationMember* m : *members)
        if (m->ignoredEntity == member) m->ignoredEntity = followed;
    AgentTrace("formation %d detaches %d", id, member);
    return true;
}

bool PlayerFormationController::ResetGroupMember(int member) {
    if (members)
        for (FormationMember* m : *members)
            if (m->id == member) {
                m->active = true;
                m->waiting = false;
                return true;
            }
    return false;
}

// which is a member id, or -2 for the whole group. A member already linked only has its flags and
// push reset; a waiting one also gets a helper, spawned where its agent stands.
void PlayerFormationController::FormationSignal(int which) {
    WorldEntities* w = EntityWorld();
    // With the anchor on the leader, the SeekToController call below sees zero heading and zero
    // distance, so it does not re-anchor.
    if (Entity* lead = EntityFromWorld(leader)) anchor = lead->matrix.row[3].Xyz();
    smoothedHeading = Vec3f{0, 0, 0};
    SeekToController();
    if (members)
        for (FormationMember* m : *members) {
            if (which != -2 && m->id != which) continue;
            if (signalledMembers) signalledMembers->push_back(m->id);
            m->active = true;
            m->acknowledged = false;
            m->push = Vec3f{0, 0, 0};
            if (!m->waiting) continue;
            SetOffset(*m, Vec3f{0, 0, -200});
            numberOfMembersFollowing = 1;
            m->waiting = false;
            m->acknowledged = true;
            m->ignoredEntity = leader;
            m->linkedEntity = -1;
            Entity* agent = EntityFromWorld(m->id);
            if (!agent || !w) continue;
            m->goal = agent->matrix.row[3].Xyz();
            // The next heading therefore runs from the agent to the leader; when several agents
            // are linked, the last one decides.
            anchor = m->goal;
            if (!SetUpSpawnBlock(id, SPAWN_WORLD, 16)) continue;
            // The order matters: after the base call, the helper's FromSpawn reads a vector and
            // then the guidee's id, matching the last two values here.
            EntitySpawnBlock->SetSpawnBlockVECTOR(m->goal);
            EntitySpawnBlock->SetSpawnBlockVECTOR(Vec3f{0, 0, 0});
            EntitySpawnBlock->SetSpawnBlockVECTOR(m->goal);
            EntitySpawnBlock->SetSpawnBlockINT(m->id);
            m->linkedEntity = SpawnEntityAfterMe(EntityClassIDFromName("FormationControllerHelper"), SPAWN_WORLD);
            DeleteSpawnBlock();
            AgentTrace("formation %d links %d (helper %d)", id, m->id, m->linkedEntity);
        }
    acknowledged = 0;
    signalPending = 0;
}

void PlayerFormationController::FormationUpdate() {
    // Must come first, as it refreshes reAnchored and the smoothed heading that the slot work
    // below depends on.
    SeekToController();
    WorldEntities* w = EntityWorld();
    if (!members || !w) return;
    if (reAnchored) {
        // The slots lie 150 from the anchor, 120 degrees to either side of the heading and so
        // behind it. With a heading of +z, h is 90 degrees and the offsets are about (-130, 0,
        // -75) for D1 and (130, 0, -75) for D2.
        const float h = std::atan2(smoothedHeading.z, smoothedHeading.x);
        const float third = 2.0943952f; // 120 degrees
        const Vec3f D1{MathLib::TableCos(h + third), 0.0f, MathLib::TableSin(h + third)};
        const Vec3f D2{MathLib::TableCos(h - third), 0.0f, MathLib::TableSin(h - third)};
        bool first = true, swap = false;
        for (FormationMember* m : *members) {
            if (first) {
                first = false;
                // The side the first agent is on is where it stands from the
                // anchor: a member linked where it stood still carries the
                // link's straight-behind offset, which names no side, and the
                // two agents would cross over in front of the player to the
                // other's side. An agent that is gone, or stands on the
                // anchor, keeps its offset's side.
                Vec3f from = Offset(*m);
                if (Entity* agent = EntityFromWorld(m->id)) {
                    const Vec3f at = agent->matrix.row[3].Xyz() - anchor;
                    // The product is also 0 for an agent straight ahead of or behind the anchor,
                    // so that agent keeps its offset's side too.
                    if (FormationCrossY(smoothedHeading, at) != 0.0f) from = at;
                }
                const Vec3f offset = FormationNormalise(from);
                // Opposite signs mean D2 lies across the heading from the agent, which then takes
                // D1. With a unit heading of +z and the agent 50 to the -x side, a is -1 and b
                // about 0.87, so it gets D1 at x = -130 and swap hands D2 to the next member.
                const float a = FormationCrossY(smoothedHeading, offset), b = FormationCrossY(smoothedHeading, D2);
                if ((a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f)) {
                    SetOffset(*m, D1 * 150.0f);
                    swap = true;
                } else {
                    SetOffset(*m, D2 * 150.0f);
                }
            } else {
                SetOffset(*m, (swap ? D2 : D1) * 150.0f);
            }
        }
    }
    Entity* lead = EntityFromWorld(leader);
    for (FormationMember* m : *members) {
        if (!m->active || m->waiting) continue;
        const Vec3f leaderAt = lead ? lead->matrix.row[3].Xyz() : leaderPosition;
        if (reAnchored) {
            m->goal = anchor + Offset(*m);
            // Taken on first use, kept for later updates and given back in the destructor.
            if (!slotRay) slotRay = GetRay();
            // The ray starts at the leader's position, so the leader's own collision id is
            // excluded from it.
            unsigned short ignore = 0xffff;
            if (auto* c = dynamic_cast<ENTITYcollisionable*>(lead)) ignore = c->collisionId;
            // Both ends are raised by 1, which a corrected goal loses again. A hit at x = 300 with
            // normal (-1, 0, 0) puts the goal at x = 260.
            if (Collision::MRayObjRec* hit = RayCast(leaderAt + Vec3f{0, 1, 0}, m->goal + Vec3f{0, 1, 0}, 9, ignore,
                                                     0x200000u, slotRay)) {
                // Level geometry between the player and the slot: the slot
                // comes to stand in front of it, a body's width out.
                if (hit->object && hit->object->userKind == 0) {
                    m->goal = hit->contact.point + hit->contact.normal * 40.0f;
                    m->goal.y -= 1.0f;
                }
            }
        }
        Entity* helper = EntityFromWorld(m->linkedEntity);
        if (helper) w->WORLDSendMessage(id, OW::MSG_FORMATION_POSITION, m->linkedEntity, m->goal, id, nullptr);
        Entity* agent = EntityFromWorld(m->id);
        // The agent is sent the helper's actual position, not goal, which the helper may not have
        // reached yet.
        if (agent && helper && (agent->matrix.row[3].Xyz() - leaderAt).Magnitude() > 400.0f) {
            w->WORLDSendMessage(id, OW::MSG_FORMATION_POSITION, m->id, helper->matrix.row[3].Xyz(), id, nullptr);
            // Limits the trace to the first send after the flag was set; the position itself goes
            // out on each update while the agent is too far away.
            if (m->acknowledged)
                AgentTrace("formation %d sends %d its helper's position", id, m->id);
            m->acknowledged = false;
        }
    }
}

// Stores the position as the member's goal and forwards it unchanged. -2 means the whole group,
// where a record with id -1 takes the goal but is sent nothing. A single recipient that has left
// the world gets neither.
void PlayerFormationController::ValidateGoalPosition(Vec3f& pos, int recipient) {
    WorldEntities* w = EntityWorld();
    if (!members || !w) return;
    for (FormationMember* m : *members) {
        if (recipient != -2 && m->id != recipient) continue;
        if (recipient != -2 && !EntityFromWorld(recipient)) return;
        m->goal = pos;
        if (m->id != -1) w->WORLDSendMessage(id, OW::MSG_ORDER_GOAL_POSITION, m->id, pos, id, nullptr);
    }
}

// ---------------------------------------------------------------- helper

void FormationControllerHelper::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block || !block->HasData()) return;
    spawnVector = block->ReadSpawnBlockVECTOR();
    guideeID = block->ReadSpawnBlockINT();
}

void FormationControllerHelper::FromMap(PersistData* record, int index) {
    ENTITYsentient::FromMap(record, index);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    float v[3] = {0, 0, 0};
    if (record->ReadVectorData(v)) spawnVector = Vec3f{v[0], v[1], v[2]};
    int guidee = -1;
    if (record->ReadIntData(&guidee)) guideeID = guidee;
}

void FormationControllerHelper::CollisionFilterFromGuidee() {
    if (auto* g = dynamic_cast<ENTITYcollisionable*>(EntityFromWorld(guideeID))) SetCollisionFilter(g->collisionId);
}

int FormationControllerHelper::Init() {
    ENTITYLoadModel("COLLISIONHELPERS\\COLLISIONSPHERE.AMF", nullptr);
    CollisionFilterFromGuidee();
    SetCollision(COLL_STREE);
    flagsA |= ENTITY_IGNORED_BY_HUMANOID;
    // Unlike TestState, both waits end on any forced state from 0 up, 1 included, and the setup
    // below is then skipped.
    while (!GetMyRoomRouter()) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
    while (!GetMyLevelRouter()) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
    SetGravity(false);
    flagsA |= ENTITY_INVISIBLE;
    // Triggers state 3, IdleActions, which handles the messages while TestState only sleeps.
    AddGlobalTrigger(3, TRIGGER_FRAMES, 0, 1.0f);
    return 1;
}

int FormationControllerHelper::TestState() {
    for (;;) {
        const int forced = SleepInState();
        if (forced >= 0 && forced != 1) return forced;
    }
}

int FormationControllerHelper::Die() {
    RemoveMeFromWorld(true);
    return 2;
}

int FormationControllerHelper::IdleActions() {
    // Checked before positions, so a released helper no longer moves. The trigger that runs this
    // state is deleted before the switch to state 2, Die.
    if (LookForMessage(0xb0004)) {
        DeleteTrigger(3, TRIGGER_FRAMES, 1.0f, 1);
        TriggerNewState(2);
        return 3;
    }
    if (LookForMessage(OW::MSG_FORMATION_POSITION)) {
        Vec3f v{0, 0, 0};
        ReadMessageVector(v);
        // Other queued positions are discarded, so they do not pile up between runs.
        ClearMySpecificMessages(OW::MSG_FORMATION_POSITION);
        receivedPosition = MathLib::Vec4f{v.x, v.y, v.z, 1.0f};
        matrix.row[3] = receivedPosition;
    }
    return 3;
}

MathLib::Vec3f FormationControllerHelper::BasicCollision() {
    Vec3f total{0, 0, 0};
    WorldEntities* w = EntityWorld();
    while (!collisionModel.records.empty()) {
        // Copied, because pop_front destroys the front element.
        COLLISION_REC rec = collisionModel.records.front();
        collisionModel.records.pop_front();
        // Kind 0 only raises the flag; kind 1 also adds its push, provided the other entity is
        // still in the world. Other kinds are dropped without effect.
        if (rec.otherKind == 0) {
            flagsA |= ENTITY_COLLIDED;
        } else if (rec.otherKind == 1 && w && w->GetEntityFromWorld(rec.otherId)) {
            UpdateCollisionDisplacement(rec.push, total);
            flagsA |= ENTITY_COLLIDED;
        }
    }
    return total;
}

void FormationControllerHelper::Despatch(int state, bool isTrigger) {
    static int (FormationControllerHelper::*const kStates[])() = {
        &FormationControllerHelper::FlagScriptScheduleManager,
        &FormationControllerHelper::RunScript,
        &FormationControllerHelper::FlagScriptExecutionManager,
        &FormationControllerHelper::Init,
        &FormationControllerHelper::TestState,
        &FormationControllerHelper::Die,
        &FormationControllerHelper::IdleActions,
    };
    // -3 is the first entry's state, so Init is 0, TestState 1, Die 2 and IdleActions 3. The state
    // numbers returned and triggered above rely on this order.
    DespatchStates(this, state, isTrigger, kStates, -3);
}
