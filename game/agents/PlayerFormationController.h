// The player's formation controller: relays the player's orders to its
// agents, keeps an anchor that follows the player with one slot per agent
// behind the player's heading and a helper sphere standing in each slot,
// and sends an agent that has fallen 400 behind its helper's position.
// Its member records are the base's: acknowledged is the arrived flag,
// waiting needs-link, goal the slot position, (lateral, vertical,
// longitudinal) the slot offset, linkedEntity the helper, id the member,
// ignoredEntity the follow id and push the three work words.
#pragma once

#include <list>

#include "Components/EntityLibs/FormationController.h"
#include "Components/EntityLibs/Sentient.h"

namespace Collision {
class MRayObject;
}

class PlayerFormationController : public ENTITYFormationController {
public:
    ~PlayerFormationController() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    using ENTITYFormationController::FromSpawn;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnBehaviour) override;
    void Run() override;
    bool DetachGroupMember(int member) override;
    bool ResetGroupMember(int member) override;
    void FormationSignal(int which) override;
    void FormationUpdate() override;

    void SetPositionAndVelocity();
    void SeekToController();
    void ValidateGoalPosition(MathLib::Vec3f& pos, int recipient);

    // A member's slot offset and its setter.
    static MathLib::Vec3f Offset(const FormationMember& m) { return MathLib::Vec3f{m.lateral, m.vertical, m.longitudinal}; }
    static void SetOffset(FormationMember& m, MathLib::Vec3f o) {
        m.lateral = o.x;
        m.vertical = o.y;
        m.longitudinal = o.z;
    }

    MathLib::Vec3f anchor{0, 0, 0};
    MathLib::Vec3f leaderPosition{0, 0, 0};
    MathLib::Vec3f heading{0, 0, 0};
    MathLib::Vec3f smoothedHeading{0, 0, 0};
    unsigned char reAnchored = 0;
    std::list<int>* signalledMembers = nullptr;

private:
    Collision::MRayObject* slotRay = nullptr;
    void FreeSignalled();
};

// The invisible collision sphere that stands in an agent's formation slot.
class FormationControllerHelper : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    using ENTITYsentient::FromSpawn;
    MathLib::Vec3f BasicCollision() override;
    void Despatch(int state, bool isTrigger) override;

    int Init();
    // State 1 (the test state): does nothing.
    int TestState();
    int Die();
    int IdleActions();
    void CollisionFilterFromGuidee();

    MathLib::Vec3f spawnVector{0, 0, 0};
    int guideeID = -1;
    MathLib::Vec4f receivedPosition{0, 0, 0, 1};
};
