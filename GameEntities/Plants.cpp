/*
 * Sets up plants and a telephone as rocking scenery and makes the plants shed leaves after a
 * collision. The rocking comes from ENTITYVEXARockable; each Init supplies its spring, friction,
 * scale and mass. For a plant, the collision handler leaves a mark in Contact, MainLoop turns it
 * into a countdown, and SpawnLeaf creates one SpinningDebris entity on each of the countdown's
 * last steps.
 */
#include <cmath>

#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "GameEntities/HEADERS/Rockable.h"
#include "Vorn/Render.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "world/World.h"

constinit EntityFactoryOf<PlantBig> PlantBigFactoryBase{"PlantBig", "ENTITYVEXARockable", 0, 0};
constinit EntityFactoryOf<PlantMedium> PlantMediumFactoryBase{"PlantMedium", "ENTITYVEXARockable", 0, 0};
constinit EntityFactoryOf<PlantSmall> PlantSmallFactoryBase{"PlantSmall", "ENTITYVEXARockable", 0, 0};
constinit EntityFactoryOf<Telephone> TelephoneFactoryBase{"Telephone", "ENTITYVEXARockable", 0, 0};

// The three plants share the code of ENTITYVEXAPlant and differ in this data, from which it takes
// the model, the spring and the height and size of a leaf.
const ENTITYVEXAPlant::Kind PlantBig::kKind{"SCENERY\\PLANTS\\PLANT01.AMF", 1000.0f, 200.0f, 5.0f};
const ENTITYVEXAPlant::Kind PlantMedium::kKind{"SCENERY\\PLANTS\\PLANT02.AMF", 500.0f, 120.0f, 5.0f};
const ENTITYVEXAPlant::Kind PlantSmall::kKind{"SCENERY\\PLANTS\\PLANT03.AMF", 500.0f, 40.0f, 2.5f};

namespace {
constexpr int kPlantContactKind = 10; // the record's kind word for a body's contact

// Without a world the result is `lo`, not a random value.
float PlantRand(float lo, float hi) {
    return theWorld ? theWorld->WORLDRandRange(lo, hi) : lo;
}
} // namespace

// ---- plants ------------------------------------------------------------------------

void ENTITYVEXAPlant::FromSpawn(int parentId, SpawnData* b) {
    // Calls ENTITYanimatedsentient directly, so a FromSpawn added to ENTITYVEXARockable would not
    // run for plants.
    ENTITYanimatedsentient::FromSpawn(parentId, b);
}

void ENTITYVEXAPlant::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
}

void ENTITYVEXAPlant::InitialiseEntityMembers() {
    ENTITYVEXARockable::InitialiseEntityMembers();
    Contact = 0;
}

// Contact stays set until MainLoop clears it, so a touch reported between two steps is not lost.
void ENTITYVEXAPlant::EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) {
    ENTITYVEXARockable::EntityCollisionHandler(other, rec, flag);
    if (rec.otherContactNumber == kPlantContactKind) Contact = 1;
}

int ENTITYVEXAPlant::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kind.Model, nullptr);
    SetGravity(false);
    SetCollisionPassive(6);
    LeafCountdown = 0;
    SetRockingRotationalSpring(kind.Spring);
    SetRockingRotationalFriction(5.0f);
    SetRockingRotationalScale(MathLib::Vec3f{1, 1, 1});
    SetMass(200.0f);
    return 1;
}

void ENTITYVEXAPlant::SpawnLeaf() {
    const int cls = theWorld ? theWorld->ClassIDFromName("SpinningDebris") : -1;
    if (!SetUpSpawnBlock(cls, SPAWN_RELATIVE, 56)) {
        PropsTrace("plant %d: leaf dropped (no spawn block)", id);
        return;
    }
    // Brightness stays 0, and the leaf black, when the light manager, the model or its renderable
    // is missing. Otherwise each colour component gets a quarter of it: 0.8 becomes 0.2.
    float b = 0.0f;
    Vorn::ILightManager* lights = Vorn::theVornEngine ? Vorn::theVornEngine->GetLightManager() : nullptr;
    if (lights && model && model->renderable) b = lights->GetAverageLightBrightness(model->renderable);
    SpawnData* s = EntitySpawnBlock;
    s->SetSpawnBlockVECTOR(MathLib::Vec3f{0.0f, kind.OffsetY, 0.0f});
    s->SetSpawnBlockVECTOR(MathLib::Vec3f{0, 0, 0});
    s->SetSpawnBlockINT(1);
    s->SetSpawnBlockFLOAT(kind.HalfSize);
    s->SetSpawnBlockFLOAT(kind.HalfSize);
    s->SetSpawnBlockVECTOR(MathLib::Vec3f{b / 4.0f, b / 4.0f, b / 4.0f});
    s->SetSpawnBlockFLOAT(1.0f);
    // Drawn in a fixed order: velocity x, y, z, axis x, y, z, spin speed.
    const float vx = PlantRand(-250.0f, 250.0f);
    const float vy = PlantRand(-250.0f, 500.0f);
    const float vz = PlantRand(-250.0f, 250.0f);
    s->SetSpawnBlockVECTOR(MathLib::Vec3f{vx, vy, vz});
    float ax = PlantRand(-1.0f, 1.0f);
    const float ay = PlantRand(-1.0f, 1.0f);
    const float az = PlantRand(-1.0f, 1.0f);
    // Keeps the spin axis from having zero length, whatever y and z are: an x of 0.004 becomes 1.
    if (ax > -0.01f && ax < 0.01f) ax = 1.0f;
    s->SetSpawnBlockVECTOR(MathLib::Vec3f{ax, ay, az});
    s->SetSpawnBlockFLOAT(PlantRand(-600.0f, 600.0f));
    SpawnEntity(cls, SPAWN_RELATIVE);
    // `s` points at the block released here, so it must not be used afterwards.
    DeleteSpawnBlock();
    ++LeavesSpawned;
}

// A hit sets the countdown to 10 and the same call lowers it to 9. The values 9, 8 and 7 pass
// without a leaf, then 6 down to 0 spawn one each: seven leaves, from the fourth call to the
// tenth. A contact that lasts sets it back to 10 on each call, so the leaves come only once it
// ends.
int ENTITYVEXAPlant::MainLoop() {
    if ((collisionStatus & COLLSTAT_HIT_BY_ENTITY) || Contact) {
        LeafCountdown = 10;
        Contact = 0;
        PropsTrace("plant %d: shedding (countdown 10)", id);
    }
    if (LeafCountdown < 1) return 1;
    --LeafCountdown;
    if (LeafCountdown >= 7) return 1;
    SpawnLeaf();
    return 1;
}

void ENTITYVEXAPlant::Despatch(int state, bool isTrigger) {
    static int (ENTITYVEXAPlant::*const kStates[])() = {
        &ENTITYVEXAPlant::FlagScriptScheduleManager, &ENTITYVEXAPlant::RunScript,
        &ENTITYVEXAPlant::FlagScriptExecutionManager, &ENTITYVEXAPlant::Init, &ENTITYVEXAPlant::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- telephone -----------------------------------------------------------------------

void Telephone::FromSpawn(int parentId, SpawnData* b) {
    ENTITYanimatedsentient::FromSpawn(parentId, b);
}

void Telephone::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
}

int Telephone::Init() {
    // Without a model from its record it shows the desk telephone.
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetGravity(false);
    SetCollisionPassive(6);
    SetRockingRotationalSpring(4200.0f);
    SetRockingRotationalFriction(10.0f);
    SetRockingRotationalScale(MathLib::Vec3f{1.0f, 0.1f, 1.0f});
    SetMass(5.0f);
    return 1;
}

// Adds no work of its own; the rocking values set in Init are left to the base class.
int Telephone::SitThereDoingNothing() {
    return 1;
}

void Telephone::Despatch(int state, bool isTrigger) {
    static int (Telephone::*const kStates[])() = {&Telephone::FlagScriptScheduleManager, &Telephone::RunScript,
                                                  &Telephone::FlagScriptExecutionManager, &Telephone::Init,
                                                  &Telephone::SitThereDoingNothing};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
