/*
 * Moves a train past on request and lights a bridge while a carriage is close to it. The train
 * waits hidden in state 1, makes one timed run in state 2, then returns to its starting matrix and
 * waits again. The two classes meet through the world group "UndergroundTrain": the train joins it
 * in Init, and the bridge searches it on every pass of MainLoop and asks the train found for its
 * carriage positions. The bridge owns its light and creates it switched off, so that UpdateLight
 * alone decides when it shines.
 */
#include "GameEntities/HEADERS/UndergroundTrain.h"

#include "Components/EntityLibs/Operatable.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "Vorn/Render.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/Util.h"
#include "world/World.h"
#include "world/WorldManagers.h"

constinit EntityFactoryOf<UndergroundTrain> UndergroundTrainFactoryBase{"UndergroundTrain", "ENTITYsentient", 0x691b6,
                                                                        1};
constinit EntityFactoryOf<UndergroundTrainBridge> UndergroundTrainBridgeFactoryBase{"UndergroundTrainBridge",
                                                                                    "ENTITYsentient", 0, 0};

// ---- UndergroundTrain -------------------------------------------------------------

void UndergroundTrain::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    // A spawned train keeps the first three values; it has no sound.
    Speed = block->ReadSpawnBlockFLOAT();
    RunTime = block->ReadSpawnBlockFLOAT();
    ShakeScale = block->ReadSpawnBlockFLOAT();
}

void UndergroundTrain::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    record->ReadFloatData(&Speed);
    record->ReadFloatData(&RunTime);
    record->ReadFloatData(&ShakeScale);
    int index = -1;
    // A failed read counts as -1, which keeps GetFixupString from being called with a bad index.
    if (!record->ReadIntData(&index)) index = -1;
    const char* name = index >= 0 ? record->GetFixupString(index) : "";
    TrainSound = name && *name ? Sound_Load(name) : nullptr;
}

// Appends world positions to the list without clearing it first. Bones the model lacks are
// skipped, so the caller must be ready for fewer points than names, or none.
void UndergroundTrain::GetCarriagePositions(std::list<MathLib::Vec3f>& out) {
    for (const char* bone : kCarriageBones) {
        MathLib::Matrix m;
        if (GetBoneWorldTransform(bone, m)) out.push_back(matrix.TransformPoint(m.row[3].Xyz()));
    }
}

int UndergroundTrain::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetGravity(false);
    flagsA |= ENTITY_INVISIBLE;
    // UndergroundTrainBridge finds trains by this group name, so the two strings must stay the
    // same.
    if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, "UndergroundTrain");
    return 1;
}

int UndergroundTrain::WaitingToBeTriggered() {
    return LookForMessage(MSG_ACTIVATE) ? 2 : 1;
}

// Holds the whole run in one call, giving up control once per frame in SleepInState. Locals such
// as the start matrix and the clocks therefore last for the run.
int UndergroundTrain::Moving() {
    Sound_SetRange(1000.0f, 16000.0f);
    if (TrainSound)
        for (const char* bone : kCarriageBones) Sound_PlayWithVolumeFromNamedBone(TrainSound, 1.0f, bone, nullptr);
    // Must be taken before the first movement, as it is where the train is put back for its next
    // run.
    const MathLib::Matrix start = matrix;
    flagsA &= ~(ENTITY_INVISIBLE | ENTITY_REMOVE_REQUEST);
    ++runs;
    // Worked out once from the starting direction, so the course stays straight at constant speed.
    const MathLib::Vec3f velocity = matrix.row[0].Xyz() * Speed;
    MissionTrace("train %d: runs (%.0f units/s for %.1f s)", id, Speed, RunTime);
    float t = 0.0f, shakeClock = 0.0f;
    int shakesThisRun = 0;
    // Time is checked before each frame, so the last step may overshoot: a RunTime of 0.1 s with
    // steps of 0.04 s takes three frames. A RunTime of zero or less skips straight to the reset.
    while (t < RunTime) {
        const float dt = WorldFrameStep();
        AbsVelocity(velocity);
        shakeClock += dt;
        // Shakes come every 0.1 s whatever the frame rate, because the remainder is carried over.
        // A step of 0.25 s from a clock at zero gives two rounds, six shakes in all, and leaves
        // 0.05.
        while (shakeClock > 0.1f) {
            shakeClock -= 0.1f;
            IShakeManager* shake = theWorld ? theWorld->GetShakeManager() : nullptr;
            for (int k = -1; k <= 1; ++k) {
                // The three points lie at -7500, 0 and 7500 along the train's own x axis, so the
                // shaking covers its length and moves with it.
                const MathLib::Vec3f at = matrix.TransformPoint(MathLib::Vec3f{k * 7500.0f, 0.0f, 0.0f});
                if (shake)
                    shake->StartTemporalPointShake(at, 10000.0f, dt * Speed * ShakeScale * 0.0001f, 0.4f,
                                                   static_cast<IShakeManager::Flags>(3));
                ++shakes;
                ++shakesThisRun;
            }
        }
        t += dt;
        if (!(dt > 0.0f)) break; // no time passes: never drive for ever
        const int f = SleepInState();
        // A value of 0 or more is another state asked for during the run; it is returned at once
        // and the lines after the loop do not run.
        if (f >= 0) return f;
    }
    flagsA |= ENTITY_INVISIBLE;
    matrix = start;
    Sound_StopAll();
    MissionTrace("train %d: back and hidden after %d shakes", id, shakesThisRun);
    return 1;
}

void UndergroundTrain::Despatch(int s, bool isTrigger) {
    static int (UndergroundTrain::*const kStates[])() = {
        &UndergroundTrain::FlagScriptScheduleManager, &UndergroundTrain::RunScript,
        &UndergroundTrain::FlagScriptExecutionManager, &UndergroundTrain::Init,
        &UndergroundTrain::WaitingToBeTriggered, &UndergroundTrain::Moving};
    // State numbers start at -3 for the three script entries, which puts Init at 0, waiting at 1
    // and Moving at 2, the numbers those methods return.
    DespatchStates(this, s, isTrigger, kStates, -3);
}

// ---- UndergroundTrainBridge -------------------------------------------------------

UndergroundTrainBridge::~UndergroundTrainBridge() {
    delete Light;
}

void UndergroundTrainBridge::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    Vorn::ILightManager* lights = theVorn ? theVorn->GetLightManager() : nullptr;
    Light = lights ? lights->CreateOmni(matrix.row[3].Xyz(), 600.0f) : nullptr;
    if (Light) {
        Light->CastShadows(true);
        Light->SetActive(false);
        Light->SetColour(Vorn::Colour(1.0f, 1.0f, 0.8f, 1.0f));
        Light->SetSpecular(false);
    }
}

void UndergroundTrainBridge::RemoveMeFromWorld(bool fromOwnThread) {
    delete Light;
    // The destructor deletes Light too, so the pointer must be null after this.
    Light = nullptr;
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

// Finds the carriage nearest to the bridge's centre, hangs the light above it and fades it with
// distance. A missing world, train, bone or light is allowed for on the way.
void UndergroundTrainBridge::UpdateLight() {
    MathLib::Vec3f centre = matrix.row[3].Xyz();
    MathLib::Matrix bone;
    if (GetBoneWorldTransform("centre-point", bone)) centre = matrix.TransformPoint(bone.row[3].Xyz());
    bool litNow = false, nearNow = false;
    WorldEntities* w = EntityWorld();
    Entity* nearest = w ? Util::GetNearestEntity(w->GetWorldGroups(), "UndergroundTrain", centre) : nullptr;
    if (nearest) {
        auto* train = dynamic_cast<UndergroundTrain*>(nearest);
        // The id check is stricter than the cast: a derived class with an id of its own passes the
        // cast but is turned away here.
        if (!train || nearest->classId != EntityClassIDFromName("UndergroundTrain")) {
            DbgPrint("WARNING: UndergroundTrainBridge:MainLoop: Train was not of class UndergroundTrain.\n");
        } else {
            std::list<MathLib::Vec3f> points;
            train->GetCarriagePositions(points);
            if (points.empty()) {
                DbgPrint("WARNING: UndergroundTrainBridge:MainLoop: Train had no carriages\n.");
            } else {
                MathLib::Vec3f best = points.front();
                float bestDistance = (best - centre).Magnitude();
                for (const MathLib::Vec3f& p : points) {
                    const float d = (p - centre).Magnitude();
                    if (d < bestDistance) {
                        best = p;
                        bestDistance = d;
                    }
                }
                best.y += 350.0f;
                // Measured again after the lift of 350, so reach and brightness go by the light's
                // place and not the carriage's. A carriage 100 straight below the centre puts the
                // light 250 above it.
                const float d = (best - centre).Magnitude();
                nearNow = d < kReach;
                if (Light && d < kReach) {
                    Light->SetActive(true);
                    // Falls in a straight line from 2 at the centre to 0 at distance 1000; 250
                    // gives 1.5. A kReach above 1000 would let it turn negative.
                    Light->SetMultiplier(2.0f * (1.0f - d * 0.001f));
                    MathLib::Matrix m = MathLib::Matrix::_identity;
                    m.row[3] = MathLib::Vec4f{best.x, best.y, best.z, 1.0f};
                    Light->SetMatrix(m);
                    litNow = true;
                }
            }
        }
    }
    // Catches each path that did not light the lamp: no train, wrong class, no carriages or out of
    // reach.
    if (!litNow && Light) Light->SetActive(false);
    // Traces only a change of nearness, not each frame. Nearness is judged without the light, so
    // it is reported even when that is missing.
    if (nearNow != carriageNear)
        MissionTrace("bridge %d: %s, light %s", id, nearNow ? "a carriage within reach" : "no carriage near",
                     litNow ? "on" : Light ? "off" : "missing");
    lit = litNow;
    carriageNear = nearNow;
}

int UndergroundTrainBridge::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetGravity(false);
    SetCollisionPassive(6);
    return 1;
}

int UndergroundTrainBridge::MainLoop() {
    UpdateLight();
    return 1;
}

void UndergroundTrainBridge::Despatch(int s, bool isTrigger) {
    static int (UndergroundTrainBridge::*const kStates[])() = {
        &UndergroundTrainBridge::FlagScriptScheduleManager, &UndergroundTrainBridge::RunScript,
        &UndergroundTrainBridge::FlagScriptExecutionManager, &UndergroundTrainBridge::Init,
        &UndergroundTrainBridge::MainLoop};
    DespatchStates(this, s, isTrigger, kStates, -3);
}
