// The player entities (least form): a player stands where its map record
// puts it, takes the next free player slot of the game, joins the world
// group "PLAYER", has a body that rays hit (three stacked spheres from the
// floor to the head), and answers what the NPCs ask of it (head position and
// direction, crouching, aim target).
#pragma once

#include "Components/EntityLibs/Sentient.h"
#include "Components/EntityLibs/EntityFactory.h"
#include "collision/STree.h"

namespace Collision {
class MColObject;
}

class ENTITYVEXAPlayer : public ENTITYsentient {
public:
    ENTITYVEXAPlayer() = default;
    ~ENTITYVEXAPlayer() override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Despatch(int state, bool isTrigger) override;

    bool IsCrouching() const { return false; }
    // The head: the position raised by 165 units (no head bone yet).
    MathLib::Vec3f GetHeadPos() const;
    // The facing.
    MathLib::Vec3f GetHeadDirection() const;

    // Damage dealt to the player (kept for tests until the player takes it).
    void DecrementHealth(float damage, const void*) override {
        damageTaken += damage;
        ++hitsTaken;
    }
    float damageTaken = 0.0f;
    int hitsTaken = 0;

    // The entity id the player aims at; -1 none.
    int aimTargetId = -1;
    // The player slot taken at creation; -1 none.
    int playerSlot = -1;
    // The camera the player's strat made (its view's render camera); -1 none.
    int cameraId = -1;

    // The body rays hit: null until the player is in the world.
    Collision::MColObject* HitBody() const { return hitBody; }
    // Moves the body to the player's matrix (done each frame it stands).
    void PlaceHitBody();

    // The stand-in's pad (the pad of its player slot): R1 fires at the NPC
    // in front within 2000 (a press, then every 0.3 s while held), square
    // shouts a compliance order at it.
    void PadActions();
    // The AI NPC nearest in front (within 30 degrees of the facing) within
    // 2000; -1 none.
    int NPCInFront() const;
    // Fires one bullet at the NPC in front (or straight ahead without one).
    void FireAtFront();
    // Shouts a compliance order at the NPC in front.
    void ShoutComply();

private:
    float lastShotTime = -10000.0f;
    int Init();
    int Stand();
    void SpawnCamera();
    void LeaveSlot();
    void MakeHitBody();
    void DeleteHitBody();

    Collision::STree hitTree;
    Collision::MColObject* hitBody = nullptr;
};

// The main player: the class of the "Mainplayer" map records.
class ENTITYVEXAMainPlayer : public ENTITYVEXAPlayer {
public:
    // The player's, then a scene view of its own as player 0's view.
    void FromMap(PersistData* record, int mapIndex) override;
};

// The "Mainplayer" factory.
extern EntityFactoryOf<ENTITYVEXAMainPlayer> MainplayerFactoryBase;
