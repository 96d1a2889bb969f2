/*
 * Runs a formation as a state machine fed by messages: each Run settles queued members and reads
 * membership messages, then takes one step through the states. The leader's announcement supplies
 * the leader id and a list of map indices, which wait in pending until ResolvePending can turn
 * them into members. A fall-in message from that leader makes FormationSignal compute goals from
 * the leader's matrix and send them, after which FormationUpdate gathers pushes from nearby
 * collision entities. Member records are shared by these steps and stay in the list after a
 * detach, marked by id -1.
 */
#include "Components/EntityLibs/FormationController.h"

#include <cmath>
#include <new>

#include "Components/EntityLibs/Collisionable.h"
#include "core/DbgPrint.h"
#include "game/player/OrderWords.h"
#include "world/WorldEntities.h"

using MathLib::Vec3f;

namespace {
enum : int {
    MSG_LEADER_ANNOUNCE = OrderWords::MSG_FORMATION_SETUP,
    MSG_ADD_MEMBER = 0xa0004,
    MSG_DETACH_MEMBER = 0xb0004,
    MSG_RESET_MEMBER = OrderWords::MSG_FORMATION_RESET,
    MSG_ACKNOWLEDGE = OrderWords::MSG_FORMATION_ARRIVED,
    MSG_FALL_IN = OrderWords::MSG_FORMATION_FALLIN,
    MSG_GOAL = OrderWords::MSG_FORMATION_POSITION,
};
// Sets both the size of a push and its reach. A push is this value divided by the squared
// distance, so it is 2 at distance 100 and drops to 1 at about 141.4, the square root used as the
// base reach.
constexpr float kPushStrength = 20000.0f;
} // namespace

ENTITYFormationController::~ENTITYFormationController() {
    FreeLists();
}

// The lists were built with placement new in EntityMemory, so each needs an explicit destructor
// call before Free, and the records, held as raw pointers, are deleted first. Nulling the pointers
// lets removal from the world and the destructor both call this.
void ENTITYFormationController::FreeLists() {
    if (members) {
        for (FormationMember* m : *members) delete m;
        members->~MemberList();
        EntityMemory::Free(members);
        members = nullptr;
    }
    if (pending) {
        pending->~PendingList();
        EntityMemory::Free(pending);
        pending = nullptr;
    }
}

void ENTITYFormationController::FromSpawn(int parentId, SpawnData* block) {
    Entity::FromSpawn(parentId, block);
}

void ENTITYFormationController::FromMap(PersistData* record, int index) {
    Entity::FromMap(record, index);
}

void ENTITYFormationController::InitialiseEntityMembers() {
    Entity::InitialiseEntityMembers();
    FreeLists();
    if (void* p = EntityMemory::Allocate(sizeof(MemberList))) members = new (p) MemberList;
    state = STATE_NEW;
    memberCount = 0;
    maximumMembers = 3;
    acknowledged = 0;
    leader = -1;
    signalPending = 0;
    pendingCount = 0;
}

void ENTITYFormationController::RemoveMeFromWorld(bool fromOwnBehaviour) {
    FreeLists();
    Entity::RemoveMeFromWorld(fromOwnBehaviour);
}

ENTITYFormationController::FormationMember* ENTITYFormationController::Find(int member) {
    if (members)
        for (FormationMember* m : *members)
            if (m->id == member) return m;
    return nullptr;
}

bool ENTITYFormationController::AddGroupMember(int member) {
    if (!members || Find(member) || memberCount >= maximumMembers) return false;
    auto* m = new (std::nothrow) FormationMember;
    if (!m) return false;
    // The slot follows from the number of records so far: the first gets (-400, -230), the second
    // (400, -460) and the third (400, -690) as lateral and longitudinal offsets.
    m->lateral = memberCount == 0 ? -400.0f : 400.0f;
    m->longitudinal = static_cast<float>(memberCount + 1) * -230.0f;
    m->id = member;
    if (WorldEntities* w = EntityWorld()) w->WORLDMakeDependency(id, member);
    members->push_back(m);
    ++memberCount;
    return true;
}

// Blanks the record but leaves it in the list, because Run calls this while iterating over the
// same list. The caller breaks the world dependency, using its own copy of the id.
bool ENTITYFormationController::DetachGroupMember(int member) {
    FormationMember* m = Find(member);
    if (!m) return false;
    if (m->linkedEntity != -1) {
        if (WorldEntities* w = EntityWorld())
            w->WORLDSendMessage(id, MSG_DETACH_MEMBER, m->linkedEntity, m->goal, id, nullptr);
        m->linkedEntity = -1;
    }
    m->waiting = true;
    m->id = -1;
    m->active = false;
    if (acknowledged > 0) --acknowledged;
    return true;
}

bool ENTITYFormationController::ResetGroupMember(int member) {
    FormationMember* m = Find(member);
    if (!m) return false;
    m->waiting = true;
    m->acknowledged = false;
    return true;
}

bool ENTITYFormationController::AcknowledgeGroupMember(int member) {
    if (members)
        for (FormationMember* m : *members)
            if (m->id == member) {
                m->acknowledged = true;
                ++acknowledged;
            }
    return true;
}

void ENTITYFormationController::FormationSignal(int which) {
    WorldEntities* w = EntityWorld();
    Entity* lead = w ? w->GetEntityFromWorld(leader) : nullptr;
    if (members)
        for (FormationMember* m : *members) {
            // -2 selects every record; another value selects only the record with that id.
            if (which != -2 && m->id != which) continue;
            m->active = true;
            m->acknowledged = false;
            m->waiting = false;
            m->push = {0, 0, 0};
            if (lead) {
                const MathLib::Matrix& L = lead->matrix;
                // The offsets are measured along the leader's own axes. With an unrotated leader
                // at (1000, 0, 1000), the first member's goal is (600, 0, 770).
                m->goal = L.row[3].Xyz() + L.row[0].Xyz() * m->lateral + L.row[1].Xyz() * m->vertical +
                          L.row[2].Xyz() * m->longitudinal;
            }
            if (w) w->WORLDSendMessage(id, MSG_GOAL, m->id, m->goal, id, nullptr);
        }
    signalPending = 0;
    acknowledged = 0;
}

void ENTITYFormationController::FormationUpdate() {
    if (members)
        for (FormationMember* m : *members)
            if (m->active && !m->waiting) GoalPointsCollision(m, m->goal, m->id);
}

bool ENTITYFormationController::GoalPointsCollision(FormationMember* member, Vec3f goal, int ignoreId) {
    WorldEntities* w = EntityWorld();
    tnode* group = w ? w->FindGroup("COLLISIONENTITIES") : nullptr;
    if (!group) return false;
    const float reachBase = std::sqrt(kPushStrength);
    bool pushed = false;
    for (Entity* e : group->Members()) {
        if (!e || e->id == ignoreId || e->id == member->ignoredEntity) continue;
        Vec3f d = goal - e->matrix.row[3].Xyz();
        float r = (e->flagsA & ENTITY_COLLISIONABLE)
                      ? static_cast<ENTITYcollisionable*>(e)->collisionModel.extendedRadius
                      : 0.0f;
        float dd = d.x * d.x + d.y * d.y + d.z * d.z;
        // An entity's radius widens the reach but not the strength: with radius 50 it counts up to
        // about 191.4.
        if (dd > (reachBase + r) * (reachBase + r)) continue;
        // The floor keeps the divisions below finite when the goal lies exactly on the entity.
        float s = dd > 0.00001f ? dd : 0.00001f;
        // Scales d to unit length times the strength. Pushes add up in the record until
        // FormationSignal zeroes them; the goal itself is not moved.
        member->push = member->push + d * (kPushStrength / s) * (1.0f / std::sqrt(s));
        pushed = true;
    }
    return pushed;
}

void ENTITYFormationController::ResolvePending() {
    if (!pending) {
        flagsA &= ~kResolvingPending;
        return;
    }
    WorldEntities* w = EntityWorld();
    for (auto it = pending->begin(); it != pending->end();) {
        int found = w ? w->WORLDFindInstantiatedMember(it->mapIndex) : -1;
        // -1 keeps the entry for the next Run, as does a null world. -2 drops it without adding a
        // member, and other values are entity ids.
        if (found == -1) {
            ++it;
            continue;
        }
        it = pending->erase(it);
        if (found != -2) AddGroupMember(found);
    }
    if (pending->empty()) {
        pending->~PendingList();
        EntityMemory::Free(pending);
        pending = nullptr;
        flagsA &= ~kResolvingPending;
    }
}

void ENTITYFormationController::ReadLeaderAnnouncement() {
    if (!LookForMessage(MSG_LEADER_ANNOUNCE)) return;
    ReadMessageID(leader);
    state = STATE_WAIT_SIGNAL;
    int count = 0;
    if (!ReadMessageSupplement(nullptr) || !ReadSupplementINT(count) || count <= 0) return;
    pendingCount = count;
    // Set before the allocation: should that fail, the next ResolvePending finds no list and
    // clears the flag again.
    flagsA |= kResolvingPending;
    if (!pending) {
        void* p = EntityMemory::Allocate(sizeof(PendingList));
        if (!p) return;
        pending = new (p) PendingList;
    }
    for (int i = 0; i < count; ++i) {
        int index = 0;
        if (!ReadSupplementINT(index)) break;
        pending->push_back({index});
    }
}

void ENTITYFormationController::Run() {
    WorldEntities* w = EntityWorld();
    if (flagsA & kResolvingPending) ResolvePending();

    int member = -1;
    while (LookForMessage(MSG_ADD_MEMBER)) {
        ReadMessageID(member);
        DbgPrint("adding %d \n", member);
        AddGroupMember(member);
    }
    while (LookForMessage(MSG_DETACH_MEMBER)) {
        ReadMessageID(member);
        DbgPrint("detaching %d \n", member);
        // The record forgets the id: the dependency on the member goes now.
        if (DetachGroupMember(member) && w) w->WORLDBreakDependency(id, member);
    }
    while (LookForMessage(MSG_RESET_MEMBER)) {
        ReadMessageID(member);
        DbgPrint("resetting %d \n", member);
        ResetGroupMember(member);
    }
    while (LookForMessage(MSG_ACKNOWLEDGE)) {
        ReadMessageID(member);
        AcknowledgeGroupMember(member);
    }

    // The message is looked for only once a leader is known and no earlier signal is waiting. One
    // from another sender is read and ignored.
    if (leader != -1 && !signalPending && LookForMessage(MSG_FALL_IN)) {
        int sender = -1;
        ReadMessageID(sender);
        if (sender == leader) {
            int argument = 0;
            if (ReadMessageSupplement(nullptr) && ReadSupplementINT(argument)) {
                signalArgument = argument;
                signalPending = 1;
            }
        }
    }

    // Members that left the world are detached; detached records (id -1)
    // were dealt with when they were detached.
    if (members)
        for (FormationMember* m : *members) {
            // Copied because DetachGroupMember overwrites the record's id with -1, and the
            // dependency still has to be broken by the old id.
            int gone = m->id;
            if (gone == -1 || !Entity::IsDependeeRemoved(gone)) continue;
            DetachGroupMember(gone);
            if (w) w->WORLDBreakDependency(id, gone);
        }

    switch (state) {
    case STATE_NEW:
        if (w) w->WORLDAddToWorldGroup(id, "AGENTFORMATIONCONTROLLER");
        state = STATE_WAIT_LEADER;
        break;
    case STATE_WAIT_LEADER:
        ReadLeaderAnnouncement();
        break;
    case STATE_WAIT_SIGNAL:
        if (signalPending) {
            FormationSignal(signalArgument);
            state = STATE_IN_FORMATION;
        }
        break;
    case STATE_IN_FORMATION:
        FormationUpdate();
        // The new signal stays pending here and is carried out by STATE_WAIT_SIGNAL on the next
        // Run.
        if (signalPending) state = STATE_WAIT_SIGNAL;
        break;
    default:
        break;
    }
}
