// The surveillance camera: a head on a wall that rests, may sweep, turns to
// follow the entities it watches when it sees them (starting its spotted
// event), and is steered and zoomed through a surveillance console. A
// collision breaks it for good; a hacked junction box blinds it. Its picture
// comes from a spawned LockToParentBoneCamera that follows the head bone.
#pragma once

#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "game/flow/CascadingStateMachine.h"
#include "world/SceneView.h"

namespace KAV {
class ISndResource;
}
class CctvJunctionBox;
class CCTVCamera;

namespace Util {
// The entity with that id, or null after a debug line; with a class name
// also null (after its own line) when the entity is of another class.
Entity* GuardedDereference(int entityId, const char* className = nullptr);
} // namespace Util

namespace cctv {

constexpr float kDegreesToRadians = 0.017453294f;
constexpr const char* kHeadBone = "am-cctv-cam";

// What the head states share each frame.
struct CameraStateRecord {
    float pan = 0.0f;  // radians
    float tilt = 0.0f; // radians
    unsigned char broken = 0;
    unsigned char controlled = 0;
    float fieldOfView = 0.0f; // degrees
};

// Moves (a, b) towards (targetA, targetB) by step radians shared between
// the axes in proportion to their distances; within a step both reach
// their targets.
void MoveTowards(float a, float b, float targetA, float targetB, float step, float& outA, float& outB);

// The world's frame step (0 without a world).
float FrameStep();
// The head's world matrix at a pose, as a camera's (right, up, forward,
// position): the camera's own frame turned by pan about its up axis toward
// its side, then raised by tilt.
MathLib::Matrix HeadWorldMatrix(const Entity& camera, float pan, float tilt);
// A raw-data list of 4-byte map entity indices: min(count, entries present);
// a negative count or no block gives an empty list (with a message).
std::vector<int> ReadIndexList(PersistData* record, int count, const char* who, const char* what, int mapIndex);

class State_Controllable : public ICascadingState {
public:
    State_Controllable(float panMin, float panMax, float tiltMin, float tiltMax)
        : PanMinimum(panMin), PanMaximum(panMax), TiltMinimum(tiltMin), TiltMaximum(tiltMax) {}
    int Run(const IState::Context& context) override;
    float PanMinimum, PanMaximum, TiltMinimum, TiltMaximum;
};

class State_Tracking : public ICascadingState {
public:
    int Run(const IState::Context& context) override;
    MathLib::Vec3f Origin{0, 0, 0};
    MathLib::Matrix InverseHeadRotation = MathLib::Matrix::_identity;
    float LastSeenTime = 0.0f;
    float TrackedPan = 0.0f, TrackedTilt = 0.0f;
    float PanMinimum = 0.0f, PanMaximum = 0.0f, TiltMinimum = 0.0f, TiltMaximum = 0.0f;
    std::vector<int> WatchedIds;
    int ViewCameraId = -1;
    CCTVCamera* Owner = nullptr;
    int SpottedEvent = -1;
    unsigned short RayFilter = 0;
    int lastSeenId = -1; // for the trace
};

class State_Panning : public ICascadingState {
public:
    State_Panning(float panMin, float panMax, float restTilt)
        : PanMinimum(panMin), PanMaximum(panMax), RestTilt(restTilt) {}
    int Run(const IState::Context& context) override;
    float PanMinimum, PanMaximum, RestTilt;
    int Direction = 0; // 1 sweeping up, 0 down
};

class State_Default : public ICascadingState {
public:
    State_Default(float restPan, float restTilt) : RestPan(restPan), RestTilt(restTilt) {}
    int Run(const IState::Context& context) override;
    float RestPan, RestTilt;
};

} // namespace cctv

class CCTVCamera : public ENTITYsentient {
public:
    static constexpr const char* kDefaultModel = "SceneItems\\cctv-camera\\am-cctv-cam01.amf";

    ~CCTVCamera() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void UpdatePosition() override;
    int MyAmountOfEditableSounds() const override { return 4; }
    KAV::ISndResource* MySoundResource(int i) const override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool first) override;
    void Despatch(int state, bool isTrigger) override;

    // Appended virtuals, in their fixed order.
    virtual void MakeCameraFocus(int viewerId);
    virtual void DeleteCameraFocus();

    static void SetShowCones(bool on);
    static bool GetShowCones();
    float GetDesiredTime() const { return ShowTime; }
    bool IsBroken() const;
    // Keeps the box's id; it is looked up (and its class checked) at each use.
    void SetJunctionBox(CctvJunctionBox* box);
    CctvJunctionBox* GetJunctionBox() const;

    // The record's values (angles in radians after initialisation).
    float FieldOfView = 70.0f;
    float ShowTime = 0.0f;
    unsigned int Reserved = 0;
    unsigned int Pans = 0;
    unsigned int Controllable = 0;
    int WatchedCount = 0;
    float RestPan = 0.0f, RestTilt = 0.0f;
    float PanMaximum = 0.0f, PanMinimum = 0.0f;
    float TiltMaximum = 0.0f, TiltMinimum = 0.0f;
    float FieldOfViewMaximum = 90.0f, FieldOfViewMinimum = 10.0f;
    std::vector<int> WatchedList; // map entity indices
    effect SpottedEvent{0, -1};
    effect BrokenEvent{0, -1};
    KAV::ISndResource* BreakSound = nullptr;
    KAV::ISndResource* MoveLoopSound = nullptr;
    KAV::ISndResource* MoveStartSound = nullptr;
    KAV::ISndResource* MoveStopSound = nullptr;
    int ViewCamera = -1;
    bool Broken = false;
    float Pan = 0.0f, Tilt = 0.0f;
    bool Moving = false;
    bool Controlled = false;
    int JunctionBoxId = -1;
    CascadingStateMachine* HeadStates = nullptr;
    int state = 0;              // the entity state last entered (tests)
    bool tracedBlind = false;   // for the trace

private:
    int Init();
    int Monitering();
    int Breaking();
    int BrokenState();
    void BuildHeadStates(const MathLib::Matrix& headWorld);
    void DrawCones();
    static unsigned char ShowCones;
};

// The camera a surveillance camera spawns: a world camera that takes the
// head bone's world matrix from its parent each frame (the console shows
// what the head sees); the camera drives its field of view.
class LockToParentBoneCamera : public WorldCamera {
public:
    ~LockToParentBoneCamera() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void UpdatePosition() override;

    // Appended virtuals, in their fixed order.
    virtual void SetFov(float fov) { fieldOfView = fov; }
    virtual float GetFov() { return fieldOfView; }

    // The bone the camera follows: an index into the names a spawner can
    // name (0: the surveillance head); -1 none.
    int BoneReference = -1;
    static const char* BoneName(int reference);
};

extern EntityFactoryOf<CCTVCamera> CCTVCameraFactoryBase;
extern EntityFactoryOf<LockToParentBoneCamera> LockToParentBoneCameraFactoryBase;
