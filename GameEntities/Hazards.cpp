/*
 * Runs a fuse box that sparks when shot, and gas leaks that can be asked whether a point lies in
 * their gas. The fuse box waits for a hit, spawns its spark bursts, changes its look and starts
 * its script event once. Each leak spawns a manager carrying its id; the first manager to run
 * joins a world group and stays, while later ones hand their leak to it and go. A gas query on the
 * manager then asks its leaks in turn. Both hazards build their particles by filling the shared
 * spawn block value by value.
 */
#include "GameEntities/HEADERS/Hazards.h"

#include <cstring>

#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/Operatable.h"
#include "GameEntities/HEADERS/ParticleSystems.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "audio/KAV.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<FuseBox> FuseBoxFactoryBase{"FuseBox", "ENTITYsentient", 0x175c, 1};
constinit EntityFactoryOf<GasLeak> GasLeakFactoryBase{"GasLeak", "ENTITYsentient", 0x30a2d8a0, 1};
constinit EntityFactoryOf<GasLeakManager> GasLeakManagerFactoryBase{"GasLeakManager", "ENTITYsentient", 0xa05, 1};

namespace {
// One particle block of 232 bytes after the placement, in writing order.
struct HazardParticles {
    int i0, i1;
    float f0;
    MathLib::Vec3f v[11];
    float f[7];
    int i2;
    float f1;
    int i3;
    float f2;
    float g[4];
    int i4;
    float f3;
    int tail[5];
};

// Values go into the block in exactly the struct's field order, with no names or tags, so a field
// moved here or in the struct shifts everything after it. The size adds up as 12 + 132 + 28 + 16 +
// 16 + 8 + 20 = 232 bytes. The block must already have been set up by the caller.
void WriteHazardParticles(const HazardParticles& p) {
    SpawnData* b = Entity::EntitySpawnBlock;
    b->SetSpawnBlockINT(p.i0);
    b->SetSpawnBlockINT(p.i1);
    b->SetSpawnBlockFLOAT(p.f0);
    for (const MathLib::Vec3f& v : p.v) b->SetSpawnBlockVECTOR(v);
    for (float f : p.f) b->SetSpawnBlockFLOAT(f);
    b->SetSpawnBlockINT(p.i2);
    b->SetSpawnBlockFLOAT(p.f1);
    b->SetSpawnBlockINT(p.i3);
    b->SetSpawnBlockFLOAT(p.f2);
    for (float f : p.g) b->SetSpawnBlockFLOAT(f);
    b->SetSpawnBlockINT(p.i4);
    b->SetSpawnBlockFLOAT(p.f3);
    for (int i : p.tail) b->SetSpawnBlockINT(i);
}

// Gives -1 without a world; callers test for a negative id before they set up a spawn block.
int HazardClassId(const char* name) {
    return theWorld ? theWorld->ClassIDFromName(name) : -1;
}
} // namespace

// ---- the fuse box ---------------------------------------------------------------------

void FuseBox::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (block) FuseShotEvent = block->ReadSpawnBlockEFFECT();
}

void FuseBox::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // A script of -1 means no event, which WaitingToBeShot checks before it starts anything.
    if (!record->ReadEffectData(&FuseShotEvent)) FuseShotEvent = effect{0, -1};
}

void FuseBox::DoSparks() {
    MathLib::Matrix bone = MathLib::Matrix::_identity;
    MathLib::Vec3f origin{0.0f, 0.0f, 0.0f};
    // A model without the bone still gets its sparks: the warning is printed and the position
    // vector stays zero.
    if (GetBoneWorldTransform("spark-emitter", bone))
        origin = bone.row[3].Xyz();
    else
        DbgPrint("WARNING: FuseBox::WaitingToBeShot: Could not find spark-emitter bone.\n");
    const int cls = HazardClassId("PolynomialParticleSystem");
    static const HazardParticles kSparks[2] = {
        {40, 1, 1.0f,
         {{0, 0, 0}, {0, 0, 0}, {400, 400, 400}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 50, 0}, {0, -350, 0},
          {1.0f, 1.0f, 0.5f}, {0, 0, 0}, {0, 0, 0}},
         {1.0f, -2.5f, 0, 0, 1.0f, -1.0f, 0}, 16, 2.0f, 1, 0.5f, {0, 0, 0.1f, 0}, 0, 0.0f, {-1, -1, 4, 0, 0}},
        {64, 4, 1.0f,
         {{0, 0, 0}, {5, 5, 5}, {10, 10, 10}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 20, 0}, {0, 0, 0},
          {0.1f, 0.1f, 0.11f}, {-0.05f, -0.05f, -0.05f}, {0, 0, 0}},
         {0.05f, -0.025f, 0, 0, 2.0f, 4.0f, 0}, 1, 1.0f, 0, 2.0f, {2.0f, 2.0f, 2.0f, 2.0f}, 1, 2.0f, {-1, -1, 4, 6, 0}}};
    for (const HazardParticles& p : kSparks) {
        // The spawn block is shared, so each burst sets it up, fills it, spawns and deletes it
        // before the next one starts. A failed set-up skips that burst only.
        if (cls < 0 || !SetUpSpawnBlock(cls, SPAWN_RELATIVE, PolynomialParticleSystem::kBlockBytes)) continue;
        // The relative spawn takes two placement vectors ahead of the particle values; SpawnCloud,
        // which spawns with the parent's matrix, writes none.
        EntitySpawnBlock->SetSpawnBlockVECTOR(origin);
        EntitySpawnBlock->SetSpawnBlockVECTOR({0.0f, 0.0f, 0.0f});
        WriteHazardParticles(p);
        SpawnEntity(cls, SPAWN_RELATIVE);
        DeleteSpawnBlock();
    }
}

int FuseBox::Init() {
    // A model supplied by the map is kept; the default is loaded only when there is none.
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kModel, nullptr);
    SetGravity(false);
    SetCollisionPassive(6);
    return 1;
}

int FuseBox::WaitingToBeShot() {
    // Returning its own state number keeps the box waiting, so the hit flag is tested again on the
    // next run.
    if (!(collisionStatus & COLLSTAT_HIT_BY_ENTITY)) return 1;
    DoSparks();
    int look = -1, looks = 0;
    if (model) {
        looks = model->GetNumSubModels();
        // The last submodel is the shot look: with 3 submodels, index 2 is chosen. A model with
        // one submodel keeps index 0, and without a model the trace shows look -1 of 0.
        if (looks > 0) model->SetSubModel(looks - 1);
        look = model->GetSubModel();
    }
    SetCollisionPassive(6);
    MissionTrace("fuse box %d: shot, look %d of %d, event %d", id, look, looks, FuseShotEvent.script);
    if (FuseShotEvent.script != -1) ScriptStart(FuseShotEvent.script, true);
    return 2;
}

// End state: it returns itself, so further hits neither spark nor start the event again.
int FuseBox::Shot() {
    return 2;
}

void FuseBox::Despatch(int state, bool isTrigger) {
    static int (FuseBox::*const kStates[])() = {&FuseBox::FlagScriptScheduleManager, &FuseBox::RunScript,
                                                &FuseBox::FlagScriptExecutionManager, &FuseBox::Init,
                                                &FuseBox::WaitingToBeShot, &FuseBox::Shot};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- gas leaks ------------------------------------------------------------------------

void GasLeak::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    // The read order must match the order in which the spawner wrote the values; FromMap reads the
    // same eight fields in the same sequence.
    GasStartsOff = block->ReadSpawnBlockINT();
    GasContinuous = block->ReadSpawnBlockINT();
    GasUnused0 = block->ReadSpawnBlockFLOAT();
    GasRadius = block->ReadSpawnBlockFLOAT();
    GasCloud = block->ReadSpawnBlockINT();
    GasDuration = block->ReadSpawnBlockFLOAT();
    GasUnused1 = block->ReadSpawnBlockFLOAT();
    GasUnused2 = block->ReadSpawnBlockFLOAT();
}

void GasLeak::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    if (!record->ReadIntData(&GasStartsOff)) GasStartsOff = 0;
    if (!record->ReadIntData(&GasContinuous)) GasContinuous = 0;
    if (!record->ReadFloatData(&GasUnused0)) GasUnused0 = 0.0f;
    if (!record->ReadFloatData(&GasRadius)) GasRadius = 0.0f;
    if (!record->ReadIntData(&GasCloud)) GasCloud = 0;
    if (!record->ReadFloatData(&GasDuration)) GasDuration = 0.0f;
    if (!record->ReadFloatData(&GasUnused1)) GasUnused1 = 0.0f;
    if (!record->ReadFloatData(&GasUnused2)) GasUnused2 = 0.0f;
}

// Gas counts only on the level named by kGasLevel, and only for an active source with a positive
// radius. Squared lengths are compared to avoid a root, and the edge is outside: with radius 200,
// a point 200 away gives 40000 < 40000, which is false.
bool GasLeak::IsInGas(const MathLib::Vec3f& point) const {
    const char* level = theWorld ? theWorld->GetLevelName() : nullptr;
    if (!level || std::strcmp(level, kGasLevel) != 0) return false;
    if (!(GasRadius > 0.0f) || !(flagsA & kGasSourceFlag) || !GasActive) return false;
    const MathLib::Vec3f d = point - matrix.row[3].Xyz();
    return d.x * d.x + d.y * d.y + d.z * d.z < GasRadius * GasRadius;
}

void GasLeak::SetGasEscapingVolume(float volume) {
    if (EscapeVoice) EscapeVoice->Set(1, &volume);
}

// Traces only on a change, so MainLoop can call it every frame after the time is up without
// flooding the trace.
void GasLeak::SetActive(int active, const char* why) {
    if (GasActive != active) MissionTrace("gas %d: %s (%s)", id, active ? "on" : "off", why);
    GasActive = active;
}

void GasLeak::SpawnCloud(int flagValue) {
    const int cls = HazardClassId("PolynomialParticleSystem");
    if (cls < 0 || !SetUpSpawnBlock(cls, SPAWN_PARENT_MATRIX, PolynomialParticleSystem::kBlockBytes)) return;
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    // Derives a value from the leak's place, so the same spot always gives the same result while
    // other spots vary. Two sines sum to between -2 and 2, which puts s between 0.1 and 0.9; at x
    // = z = 0 it is 0.5.
    const float s = (MathLib::TableSin(0.005f * at.x) + MathLib::TableSin(0.005f * at.z)) * 0.2f + 0.5f;
    const HazardParticles cloud = {35, 4, 1.0f,
                                   {{0, 0, 0}, {0, 0, 0}, {80, 80, 80}, {0, 0, 0}, {0, 400, 0}, {0, 0, 0}, {0, 50, 0},
                                    {0, 0, 0}, {s, s, s}, {0, 0, 0}, {0, 0, 0}},
                                   {0, 0.5f, -0.5f, 0, 15.0f, 150.0f, 0}, 1, 1.0f, flagValue, 10.0f,
                                   {1.0f, 1.0f, 1.0f, 1.0f}, 1, 1.0f, {-1, -1, 4, 6, 1}};
    WriteHazardParticles(cloud);
    SpawnEntity(cls, SPAWN_PARENT_MATRIX);
    DeleteSpawnBlock();
    ++clouds;
    MissionTrace("gas %d: cloud", id);
}

int GasLeak::Init() {
    flagsA |= kGasSourceFlag;
    const int cls = HazardClassId("GasLeakManager");
    // The 4 bytes hold one int, this leak's id, which GasLeakManager::FromSpawn reads as
    // LeakToAdd.
    if (cls >= 0 && SetUpSpawnBlock(cls, SPAWN_PARENT_MATRIX, 4)) {
        EntitySpawnBlock->SetSpawnBlockINT(id);
        SpawnEntity(cls, SPAWN_PARENT_MATRIX);
        DeleteSpawnBlock();
    }
    EscapeSound = Sound_Load(kSound);
    Sound_SetRange(100.0f, 2000.0f);
    // Sleeps twice before going on. A forced state change leaves here at once, before the voice,
    // the clock and the active state are set.
    for (int i = 0; i < 2; ++i) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
    EscapeVoice = EscapeSound ? Sound_Play(EscapeSound, nullptr) : nullptr;
    if (GasContinuous && !GasStartsOff) SetGasEscapingVolume(0.25f);
    GasTime = 0.0f;
    SetActive(GasStartsOff == 0 ? 1 : 0, "start");
    SetGravity(false);
    // Only a continuous leak that starts on gets its cloud here, with flag 0; one that starts off
    // gets it from MainLoop on activation, with flag 1.
    if (GasCloud && GasContinuous && !GasStartsOff) SpawnCloud(0);
    return 1;
}

int GasLeak::MainLoop() {
    if (LookForMessage(MSG_ACTIVATE)) {
        // Activation works only on a leak that starts off and has a cloud. Each one spawns a
        // further cloud and restarts the clock, so a second message during a run extends the gas
        // time.
        if (GasStartsOff && GasCloud) {
            SpawnCloud(1);
            GasTime = 0.0f;
            SetActive(1, "activated");
        }
    } else {
        GasTime += WorldFrameStep();
    }
    // What happens at the end depends on the kind of leak. A non-continuous one is switched off
    // and removed; a continuous one that starts off goes quiet until the next activation; a
    // continuous one that starts on matches neither branch and stays on.
    if (GasTime > GasDuration) {
        if (!GasContinuous) {
            MissionTrace("gas %d: off (time up), removed", id);
            GasActive = 0;
            RemoveMeFromWorld(true);
        } else if (GasStartsOff) {
            SetActive(0, "time up");
        }
    }
    return 1;
}

void GasLeak::Despatch(int state, bool isTrigger) {
    static int (GasLeak::*const kStates[])() = {&GasLeak::FlagScriptScheduleManager, &GasLeak::RunScript,
                                                &GasLeak::FlagScriptExecutionManager, &GasLeak::Init,
                                                &GasLeak::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- the manager ----------------------------------------------------------------------

void GasLeakManager::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (block) LeakToAdd = block->ReadSpawnBlockINT();
}

void GasLeakManager::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (record && !record->ReadIntData(&LeakToAdd)) LeakToAdd = -1;
}

// Null when there is no world, no member in the group, or the member found is not a
// GasLeakManager.
GasLeakManager* GasLeakManager::GetFromWorld(World* world) {
    if (!world) return nullptr;
    const int found = world->WORLDFind(-1, kGroup, 1);
    return found < 0 ? nullptr : dynamic_cast<GasLeakManager*>(world->GetEntityFromWorld(found));
}

bool GasLeakManager::IsInGas(const MathLib::Vec3f& point) const {
    if (!theWorld) return false;
    for (int leak : Leaks) {
        // Leaks are held by id and looked up on each query, so an id that no longer gives a
        // GasLeak is skipped.
        auto* g = dynamic_cast<GasLeak*>(theWorld->GetEntityFromWorld(leak));
        if (g && g->IsInGas(point)) return true;
    }
    return false;
}

int GasLeakManager::Init() {
    // The search comes before joining the group, so a manager already there is found first. With
    // leaks 7 and 9, the first manager registers and takes 7; the second finds it, passes on 9 and
    // returns 1, the state that removes it.
    if (GasLeakManager* other = GetFromWorld(theWorld); other && other != this) {
        other->AddGasLeak(LeakToAdd);
        return 1;
    }
    if (theWorld) theWorld->WORLDAddToWorldGroup(id, kGroup);
    AddGasLeak(LeakToAdd);
    MissionTrace("gas manager %d: the level's manager", id);
    return 2;
}

int GasLeakManager::DelayedRemove() {
    RemoveMeFromWorld(true);
    return 1;
}

// The surviving manager idles here; it does its work when IsInGas or AddGasLeak is called on it.
int GasLeakManager::MainLoop() {
    return 2;
}

void GasLeakManager::Despatch(int state, bool isTrigger) {
    static int (GasLeakManager::*const kStates[])() = {
        &GasLeakManager::FlagScriptScheduleManager, &GasLeakManager::RunScript,
        &GasLeakManager::FlagScriptExecutionManager, &GasLeakManager::Init, &GasLeakManager::DelayedRemove,
        &GasLeakManager::MainLoop};
    // With the offset of -3, Init is state 0, DelayedRemove 1 and MainLoop 2, matching the numbers
    // returned above.
    DespatchStates(this, state, isTrigger, kStates, -3);
}
