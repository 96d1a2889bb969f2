// The bullet shooter: a scripted series of shots at a map entity.
#include "GameEntities/HEADERS/BulletShooter.h"

#include <cstring>

#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/Bullet.h"
#include "GameEntities/HEADERS/DeviceSupport.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/World.h"

// Fires a timed series of bullets each time it is triggered. Init loads the sound and leads to
// WaitingToFire, which a trigger or activate message turns into Firing; a finished series goes
// back to waiting, so the shooter can be used again. Count, interval, spread and targets come from
// a spawn block or map record, and ShotDirection works out a fresh direction for each shot.
constinit EntityFactoryOf<BulletShooter> BulletShooterFactoryBase{"BulletShooter", "ENTITYsentient", 0x4d9940, 1};

namespace {

// Builds the word byte by byte, lowest first, so neither alignment nor the machine's byte order
// matters. Bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
std::int32_t WordAt(const unsigned char* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

float FloatAt(const unsigned char* p) {
    const std::uint32_t w = static_cast<std::uint32_t>(WordAt(p));
    float f;
    // Copies the bits instead of casting the pointer, which would break the aliasing rules.
    std::memcpy(&f, &w, sizeof f);
    return f;
}

} // namespace

BulletShooter::~BulletShooter() = default;

void BulletShooter::FromSpawn(int parent, SpawnData* block) {
    ENTITYsentient::FromSpawn(parent, block);
    if (!block || !block->HasData()) return;
    shotCount = block->ReadSpawnBlockINT();
    shotInterval = block->ReadSpawnBlockFLOAT();
    targetCount = block->ReadSpawnBlockINT();
    spread = block->ReadSpawnBlockVECTOR();
    // Checked once after all reads; a block that ran short leaves doubtful values, and a count of
    // 0 keeps Firing from using them.
    if (block->ReadOverrun()) {
        DbgPrint("WARNING: BulletShooter %d: short spawn block; no shots\n", id);
        shotCount = 0;
    }
    // A spawn block brings no target ids, so such a shooter fires along its own matrix row 0.
    targets.clear();
}

void BulletShooter::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    // The four values, field by field; a block too short for them leaves
    // the shooter without shots.
    int size = 0;
    const unsigned char* values = record->GetInstanceData(size);
    if (!values || size < 24) {
        DbgPrint("WARNING: BulletShooter %d: its values block holds %d bytes of 24; no shots\n", id, size);
        shotCount = targetCount = 0;
        return;
    }
    shotCount = WordAt(values);
    shotInterval = FloatAt(values + 4);
    targetCount = WordAt(values + 8);
    spread = {FloatAt(values + 12), FloatAt(values + 16), FloatAt(values + 20)};
    targets.clear();
    if (targetCount < 1) return;
    // The targets: min(target count, entries present).
    const unsigned char* list = record->GetInstanceData(size);
    // Whole four-byte entries only: 10 bytes hold 2. If the record asks for 5 targets, 2 are kept
    // and a warning is printed.
    const int present = list ? size / 4 : 0;
    const int kept = present < targetCount ? present : targetCount;
    if (kept < targetCount)
        DbgPrint("WARNING: BulletShooter %d: %d targets of %d in its record\n", id, kept, targetCount);
    for (int i = 0; i < kept; ++i) targets.push_back(WordAt(list + 4 * i));
}

int BulletShooter::Init() {
    SetGravity(false);
    Sound_SetRange(500.0f, 40000.0f);
    shotSound = Sound_Load(kShotSound);
    return 1;
}

int BulletShooter::WaitingToFire() {
    for (;;) {
        if (LookForMessage(MSG_TRIGGER) || LookForMessage(MSG_ACTIVATE)) return 2;
        const int forced = SleepInState();
        // State 1 is this very state, so being sent there just continues the wait; any other state
        // is obeyed.
        if (forced >= 0 && forced != 1) return forced;
    }
}

MathLib::Vec3f BulletShooter::ShotDirection() {
    BrondelsWorld* w = theWorld;
    const float r1 = w ? w->WORLDRandRange(-1.0f, 1.0f) : 0.0f;
    const float r2 = w ? w->WORLDRandRange(-1.0f, 1.0f) : 0.0f;
    const float r3 = w ? w->WORLDRandRange(-1.0f, 1.0f) : 0.0f;
    const MathLib::Vec3f s{spread.x * r1, spread.y * r3, spread.z * r2};
    // Without targets the shot follows row 0 plus the scatter.
    if (targets.empty()) return matrix.row[0].Xyz() + s;
    const int targetId = MapEntityId(targets.front());
    Entity* target = targetId >= 0 && w ? w->GetEntityFromWorld(targetId) : nullptr;
    if (!target) {
        DbgPrint("WARNING: Couldn't find BulletShooter target.\n");
        return MathLib::Vec3f{0, 1, 0};
    }
    // The vector to the target is not normalised before the scatter is added, so the same spread
    // matters less with distance: 100 sideways is 45 degrees at 100 away, but about 6 at 1000.
    return (target->matrix.row[3].Xyz() - Position()) + s;
}

int BulletShooter::Firing() {
    ++seriesFired;
    PropsTrace("shooter %d: series of %d shots, %.2f s apart", id, shotCount, shotInterval);
    for (int i = 0; i < shotCount; ++i) {
        // The first shot leaves at once; later ones sleep a frame first, on top of the interval.
        if (i > 0) {
            const int forced = SleepInState();
            if (forced >= 0) return forced;
        }
        const MathLib::Vec3f d = ShotDirection();
        int bullet = -1;
        if (Entity::SetUpSpawnBlock(id, SPAWN_PARENT_MATRIX, kBulletBlockBytes) && Entity::EntitySpawnBlock) {
            WriteBulletBlock(Entity::EntitySpawnBlock, 0, 0, 0, 0, d, -1, -1, 1.0f);
            bullet = SpawnEntity(BULLETFactoryBase.GetEntityID(), SPAWN_PARENT_MATRIX);
        }
        Entity::DeleteSpawnBlock();
        ++shotsFired;
        PropsTrace("shooter %d: shot %d towards (%.2f, %.2f, %.2f), bullet %d", id, i + 1, d.x, d.y, d.z, bullet);
        if (shotSound) Sound_Play(shotSound, nullptr);
        // The interval.
        const int next = StratWaitSeconds(*this, shotInterval, 1);
        // 1 means the interval ran out. Any other value is a state to change to, and the rest of
        // the series is dropped.
        if (next != 1) return next;
    }
    return 1;
}

void BulletShooter::Despatch(int state, bool isTrigger) {
    // Numbered from -3, so Init is 0, WaitingToFire 1 and Firing 2, the values these methods
    // return.
    static int (BulletShooter::*const kStates[])() = {
        &BulletShooter::FlagScriptScheduleManager, &BulletShooter::RunScript, &BulletShooter::FlagScriptExecutionManager,
        &BulletShooter::Init, &BulletShooter::WaitingToFire, &BulletShooter::Firing};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
