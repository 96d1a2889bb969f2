// The level's referee for what the two team agents shoot at. It sorts every
// targetable character into five lists by attitude, answers each agent's
// per-frame target request with one entity id, answers queries for
// friendlies in a line of fire, keeps a preferred target per agent, and
// after a door entry watches the room's hostiles until it can tell the
// clearing agents that the room is clear.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/EntityFactory.h"
#include "world/WorldManagers.h"

// The controller's messages (category 0x2000) and the enemy-state query.
enum : int {
    MSG_TARGET_ACQUIRED = 0xa2000,
    MSG_TARGET_UNACQUIRED = 0xb2000,
    MSG_TARGET_PREFERRED = 0xc2000,
    MSG_TARGET_REQUEST = 0x282000,
    MSG_TARGET_REPLY = 0x292000,
    MSG_FRIENDLY_IN_LINE_REQUEST = 0x322000,
    MSG_FRIENDLY_IN_LINE_REPLY = 0x332000,
    MSG_CLEAR_AGGRESSIVES = 0x3c2000,
};

// Attitude lists.
enum TargetAttitude : int {
    TARGET_AGGRESSIVE = 0,
    TARGET_PASSIVE = 1,
    TARGET_COMPLIANT = 2,
    TARGET_WOUNDED = 3,
    TARGET_FRIENDLY = 4,
    kTargetLists = 5,
};

class TargetController : public Entity {
public:
    struct TargetUnit {
        int id = -1;
        int targeters = 0;
        int gangLeader = 0;
    };
    struct TargetInfo {
        int id = -1;
        Entity* entity = nullptr;
        float distance = 0.0f;
        float facingAngle = 0.0f;
        float viewAngle = 0.0f;
        int gangLeader = 0;
    };

    TargetController();
    ~TargetController() override;

    void FromSpawn(int parentId, SpawnData* block) override { Entity::FromSpawn(parentId, block); }
    void FromMap(PersistData* record, int mapIndex) override { Entity::FromMap(record, mapIndex); }
    using Entity::FromSpawn;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnBehaviour) override;
    void Run() override;
    void ProcessMyMessages() override;

    virtual void MaintainTargetLists();
    virtual void RegisterTargetAcquired(int target);
    virtual void RegisterTargetUnacquired(int target);
    virtual void RegisterTargetPreferred(int agent, int target);
    virtual int GetPreferredTarget(int agent) const;
    virtual int GetNumberOfTargeters(int target) const;
    virtual int IsGangLeader(int target) const;
    virtual void MessageEntityTarget(int recipient, int code, int value);
    virtual int FindAgentTarget(int agent, int current, int preferred, float range, float viewAngle, int headBone,
                                int passive, int coneOnly);
    virtual int GetFriendlyInLineOfFire(MathLib::Vec3f from, MathLib::Vec3f to, float& angle, float& distance);
    virtual void InitClear();
    virtual void ResetClearAggressives();
    virtual void BeginClearAggressives(int agent);
    virtual void CheckAggressivesClear();
    virtual void DebugClearTargets();
    virtual void ResetClearTargets();
    virtual void MaintainClearTargets();

    // The list an entity's flags select (friendly looked at only when asked).
    static int AttitudeOf(const Entity& e, bool withFriendly);
    // Degrees between two directions from the clamped dot product of their
    // normalised forms; 0 when either has no length.
    static float AngleBetween(MathLib::Vec3f a, MathLib::Vec3f b);
    // The four TargetInfo vectors of one requester.
    void GetTargetLists(Entity* agent, std::vector<TargetInfo> out[4]) const;
    static bool IsTargetInList(int target, const std::vector<TargetInfo>& list);

    const std::vector<TargetUnit>& List(int attitude) const { return lists[attitude]; }
    int GetRegistrationState() const { return registrationState; }
    const std::vector<int>& ClearingAgents() const { return clearingAgents; }
    const std::vector<std::pair<int, int>>& ClearTargets() const { return clearTargets; }
    float GetClearTimer() const { return clearTimer; }
    // The lines DebugClearTargets draws (tests read them).
    std::vector<std::string> DebugClearTargetLines() const;
    // The state name of a body state, "%d" outside 0-14.
    static std::string ClearStateName(int state);

private:
    void DrawTargetInfo();
    void DropPreferred(int target);

    int registrationState = 0;
    std::vector<TargetUnit> lists[kTargetLists];
    int preferred[3] = {-1, -1, -1};
    std::vector<int> clearingAgents;
    std::vector<std::pair<int, int>> clearTargets;
    float clearTimer = -1.0f;
};

extern EntityFactoryOf<TargetController> TargetControllerFactoryBase;
