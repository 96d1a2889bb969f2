// Scenery that dresses a level: a model swinging or spinning about its own
// axes (fans, hanging signs) that can hide itself after the cutscene that
// used it, a model looping its idle animation that fires a map event when it
// starts, and an invisible fogger thickening the fog as the camera nears it.
#pragma once

#include "Components/EntityLibs/AnimatedSentient.h"
#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

class DummyObject : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
    // End of each main-loop pass: notes a cutscene driving the object and,
    // on the first frame after it, hides the object when asked to.
    void CutsceneCheck();

    float RollSpeed = 0.0f, YawSpeed = 0.0f, PitchSpeed = 0.0f;
    float RollClampAngle = 0.0f, YawClampAngle = 0.0f, PitchClampAngle = 0.0f;
    int HideAfterCutscene = 0;
    int WasInCutscene = 0;

private:
    int Init();
    int MainLoop();
    int Idle();
    int TestRoll();
    int TestYaw();
    int TestPitch();
    int IdleYaw();
    int IdleRoll();
    // Applies the turn at once and then once a frame until the frame steps
    // add up to the seconds; a forced state (0 or more) ends it early.
    int TurnFor(void (PHYSICSMODEL::*turn)(float), float amount, float seconds);
    void RecordStartOrientation();
};

class GenericAnimatedScenery : public ENTITYanimatedsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Despatch(int state, bool isTrigger) override;

    effect StartLink{0, -1};

private:
    int Init();
    int MainLoop();
};

class Fogger : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
    // The fog's weight at distance d from the fogger (0 to 1).
    float Weight(float d) const;
    // Writes the renderer's fog for render camera 0's distance.
    void UpdateFog();

    float InnerRadius = 0.0f, OuterRadius = 0.0f;
    float FogNear = 0.0f, FogFar = 0.0f;
    MathLib::Vec3f FogColour{};
    float LastWeight = 0.0f;

private:
    int Init();
    int MainLoop();
    int DoUpdateFog();
    bool fogOn = false, fullWeight = false;
};

extern EntityFactoryOf<DummyObject> DummyObjectFactoryBase;
extern EntityFactoryOf<GenericAnimatedScenery> GenericAnimatedSceneryFactoryBase;
extern EntityFactoryOf<Fogger> FoggerFactoryBase;
