// Formation controller base: keeps up to three members in formation behind
// a leader, learning leader and members from world messages, sending each
// member its goal point in the leader's frame and pushing goal points away
// from collidable entities nearby.
#pragma once

#include <list>

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/EntityMemory.h"

class ENTITYFormationController : public Entity {
public:
    struct FormationMember {
        bool active = true;
        bool acknowledged = false;
        bool waiting = true;
        MathLib::Vec3f goal{};
        float lateral = 0;
        float vertical = 0;
        float longitudinal = 0;
        int linkedEntity = -1;
        int id = -1;
        int ignoredEntity = -1;
        MathLib::Vec3f push{};
    };
    struct PendingFormationMember {
        int mapIndex;
    };
    using MemberList = std::list<FormationMember*, EntityMemoryAllocator<FormationMember*>>;
    using PendingList = std::list<PendingFormationMember, EntityMemoryAllocator<PendingFormationMember>>;

    enum State : int { STATE_NEW = 0, STATE_WAIT_LEADER = 1, STATE_WAIT_SIGNAL = 2, STATE_IN_FORMATION = 3 };
    static constexpr unsigned int kResolvingPending = 0x2000; // first flag word

    ~ENTITYFormationController() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnBehaviour) override;
    void Run() override;

    // Appended virtuals, in their fixed order.
    virtual bool DetachGroupMember(int member);
    virtual bool ResetGroupMember(int member);
    virtual void FormationSignal(int which);
    virtual void FormationUpdate();

    bool AddGroupMember(int member);
    bool AcknowledgeGroupMember(int member);
    bool GoalPointsCollision(FormationMember* member, MathLib::Vec3f goal, int ignoreId);

    int signalArgument = -2;
    MemberList* members = nullptr;
    PendingList* pending = nullptr;
    int state = STATE_NEW;
    int memberCount = 0;
    int maximumMembers = 3;
    int acknowledged = 0;
    int leader = -1;
    int signalPending = 0;
    int pendingCount = 0;

private:
    FormationMember* Find(int member);
    void FreeLists();
    void ResolvePending();
    void ReadLeaderAnnouncement();
};
