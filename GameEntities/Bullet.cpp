/*
 * Flies a bullet or bean bag from its spawn data to its impact. InitialiseEntityMembers turns
 * weapon type and bullet kind into damage, mass, tracer look, ricochet count and velocity.
 * UpdatePosition then moves it each frame; the base move calls EntityCollisionHandler, which
 * leaves marks, sounds and effects and chooses between stopping, ricocheting and passing through.
 * The handler only records its result in collided, velocityAfterCollision and stopTime, and
 * UpdatePosition acts on them afterwards. The states merely time the bullet's life, while
 * SpawnBulletFrom and WriteBulletBlock build the block that FromSpawn reads back.
 */
#include "GameEntities/HEADERS/Bullet.h"
#include "GameEntities/HEADERS/DeviceSupport.h"

#include <cmath>
#include <cstdio>

#include "Components/EntityLibs/SpawnData.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "core/DbgPrint.h"
#include "game/flow/Game.h"
#include "world/PersistData.h"
#include "world/Tracers.h"
#include "world/World.h"

constinit EntityFactoryOf<BULLET> BULLETFactoryBase{"BULLET", "ENTITYVEXAProjectile", 0x6ff9190, 1};

namespace {

bool Finite(const MathLib::Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// An entry of a null-terminated list: a list of one is entry 0 without a
// draw; a longer one draws over [0, count - 1] (the last entry is never
// picked); an empty one gives none.
const char* PickEntry(World* w, const char* const* list) {
    const int n = BulletImpactListCount(list);
    if (n == 0) return nullptr;
    if (n == 1 || !w) return list[0];
    const int i = w->WORLDRandRangeInt(0, n - 1);
    // The check keeps the index inside the list whatever the draw returns, falling back to entry
    // 0.
    return list[i >= 0 && i < n ? i : 0];
}

// Whether a surface ends the ricochets (wood, glass, flesh and the soft
// materials).
bool EndsRicochets(int surface) {
    return (surface >= 3 && surface <= 9) || (surface >= 11 && surface <= 19) || (surface >= 23 && surface <= 26);
}

// Each of these numbers also lies in the ranges of EndsRicochets, so a hit on flesh never leaves a
// ricochet.
bool IsFlesh(int surface) { return surface == 9 || (surface >= 14 && surface <= 18); }

} // namespace

BULLET::~BULLET() = default;

void BULLET::FromSpawn(int parent, SpawnData* block) {
    ENTITYVEXAProjectile::FromSpawn(parent, block);
    if (!block || !block->HasData()) return;
    // The base class has read its share of the block by now. These five reads must keep the order
    // in which WriteBulletBlock writes its last five values, as nothing in the block names them.
    aimPointFlag = block->ReadSpawnBlockINT();
    aimVector = block->ReadSpawnBlockVECTOR();
    muzzleBone = block->ReadSpawnBlockINT();
    tracerBone = block->ReadSpawnBlockINT();
    damageScale = block->ReadSpawnBlockFLOAT();
    // Checked once after the reads, because a short block makes the values just read unreliable;
    // the aim, both bones and the scale are then replaced together.
    if (block->ReadOverrun()) {
        DbgPrint("WARNING: BULLET %d: short spawn block; no flight, no bones, damage scale 1\n", id);
        aimVector = {0, 0, 0};
        muzzleBone = tracerBone = -1;
        damageScale = 1.0f;
    }
}

void BULLET::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAProjectile::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    bool ok = record->ReadHeader(&header);
    // The chain stops at the first failed read, so some members may already hold values from the
    // record; the failure path overwrites the aim, bones and scale together.
    ok = ok && record->ReadIntData(&aimPointFlag) && record->ReadVectorData(&aimVector) &&
         record->ReadIntData(&muzzleBone) && record->ReadIntData(&tracerBone) && record->ReadFloatData(&damageScale);
    if (!ok) {
        aimVector = {0, 0, 0};
        muzzleBone = tracerBone = -1;
        damageScale = 1.0f;
    }
}

// The weapon type sets a base that kinds 2, 3 and 4 multiply, while 6, 7, 8, 12 and 13 ignore it.
// Weapon 26 with kind 2 gives 200 * 1.5 = 300; with kind 8 it gives 600, like any other weapon.
// Types not listed count as 100.
float BULLET::BaseDamage(int type, int kind) {
    float damage = type == 22 ? 100.0f : type == 24 ? 30.0f : type == 26 ? 200.0f : type == 32 ? 600.0f
                                                         : type == 33 ? 150.0f
                                                                      : 100.0f;
    switch (kind) {
    case 2:
    case 3:
        return damage * 1.5f;
    case 4:
        return damage * 1.25f;
    case 6:
    case 8:
        return 600.0f;
    case 7:
        return 60.0f;
    case 12:
        return 10.0f;
    case 13:
        return 100.0f;
    default:
        return damage;
    }
}

void BULLET::InitialiseEntityMembers() {
    using MathLib::Vec3f;
    BrondelsWorld* w = theWorld;
    // 1.
    SetGravity(false);
    ENTITYVEXAProjectile::InitialiseEntityMembers();
    // 2.
    lastHitNormal = lastHitPoint = velocityAfterCollision = Vec3f{0, 0, 0};
    collided = 0;
    stopTime = -1.0f;
    Sound_SetRange(100.0f, 2000.0f);
    Sound_SetVoiceLimit(2, true, nullptr, false);
    aimed = 0;
    tracer = 1;
    // 3.
    ricochetsLeft = w && w->WORLDRandRange(-1.0f, 1.0f) > 0.0f ? 0 : 1;
    if (bulletKind == 5 || bulletKind == 7) ricochetsLeft = 0;
    // 4.
    tracerColour = {1.0f, 1.0f, 0.7f};
    const bool heavy = (weaponType >= 23 && weaponType <= 29) || (weaponType >= 31 && weaponType <= 40);
    tracerAlpha = heavy ? 0.3f : 0.2f;
    tracerSize = heavy ? 3.0f : 2.0f;
    // 5.
    const float mass = weaponType == 22 ? 0.001f : weaponType == 24 ? 0.0004f : weaponType == 26 ? 0.003f
                                                  : weaponType == 32 ? 0.003f
                                                  : weaponType == 33 ? 0.002f
                                                                     : 0.002f;
    SetMass(mass);
    // 6.
    SetDamage(BaseDamage(weaponType, bulletKind));
    // Adjusts the defaults set above by kind, so it has to come after them. Kinds 3, 8, 9, 12 and
    // 13 keep the tracer; kind 6 and those not listed lose it.
    switch (bulletKind) {
    case 3:
        break;
    case 6:
        SetMass(0.003f);
        tracer = 0;
        break;
    case 8:
        SetMass(0.003f);
        break;
    case 9:
        ricochetsLeft = 0;
        break;
    case 12:
        tracerColour = {0.5f, 0.5f, 1.0f};
        tracerAlpha = 0.5f;
        tracerSize = 1.5f;
        ricochetsLeft = 0;
        break;
    case 13:
        tracerColour = {0.4f, 0.4f, 0.8f};
        tracerAlpha = 0.5f;
        tracerSize = 2.5f;
        SetMass(1.0f);
        ricochetsLeft = 5;
        ENTITYLoadModel(kBeanbagModel, nullptr);
        break;
    default:
        tracer = 0;
        break;
    }
    // 7.
    SetDamage(MyDamage() * damageScale);
    movementSurfaceMask = 0x4000;
    // Only the three orientation rows are reset. Row 3 holds the position and must survive, since
    // the direction below is measured from it.
    for (int i = 0; i < 3; ++i) matrix.row[i] = MathLib::Matrix::_identity.row[i];
    // 8. The flight direction: the aim vector, or towards the aim point
    // from where the bullet starts (the point itself is kept for PointTo).
    Vec3f dir = aimPointFlag ? aimVector - Position() : aimVector;
    const float len = dir.Magnitude();
    // Written as a negated comparison so that a NaN length is caught as well; dividing by such a
    // length would spread bad values into the velocity.
    if (!(len > 0.0f) || !std::isfinite(len) || !Finite(dir)) {
        DbgPrint("WARNING: BULLET %d: zero or invalid aim vector; it does not fly\n", id);
        dir = {0, 0, 0};
    } else {
        dir = dir * (1.0f / len);
    }
    // Stored as a unit vector, so the first update aims at a point one unit ahead of the bullet. A
    // zero vector makes that point the bullet's own position, and the turn is skipped.
    if (!aimPointFlag) aimVector = dir;
    if (bulletKind == 13) {
        beanbagVelocity = dir * BEANBAG_SPEED;
        // Replaces the mass of 1 that the switch gave this kind.
        SetMass(0.2f);
        AbsVelocity(beanbagVelocity);
        // Gravity stays off because UpdatePosition adds BEANBAG_GRAVITY to beanbagVelocity itself;
        // with both, the bean bag would be pulled down twice.
        SetGravity(false);
    } else {
        SetNoFRIAbsVelocity(dir * kFlightSpeed);
        SetFriction(Vec3f{1, 1, 1}, true, true, true);
    }
}

void BULLET::UpdatePosition() {
    using MathLib::Vec3f;
    BrondelsWorld* w = theWorld;
    // 1. A stopped bullet does nothing more (no move, no hits, no tracer):
    // it only stays until its impact sound has been heard out, since its
    // removal stops its voices. Its 3 s lifetime removes it in any case.
    if (Stopped()) {
        if (!Sound_IsPlayingAnyNonLooped()) RemoveMeFromWorld(false);
        return;
    }
    // 2. The first frame: the firer's muzzle, then the aim.
    if (!aimed) {
        // SpawnBulletFrom passes -1 to keep its exact start point. If the bone cannot be resolved,
        // the bullet also stays where it was spawned.
        if (muzzleBone != -1 && w) {
            MathLib::Matrix m;
            if (w->WORLDEntityLinkedToBoneTransform(id, FirerId(), muzzleBone, m)) matrix.row[3] = m.row[3];
        }
        const Vec3f target = aimPointFlag ? aimVector : Position() + aimVector;
        if ((target - Position()).Magnitude() > 0.0f && Finite(target)) PointTo(target);
        aimed = 1;
    }
    // 3.
    collided = 0;
    const float dt = WorldFrameStep();
    if (bulletKind == 13) {
        // Friction takes a share of the speed in proportion to the step: where BEANBAG_FRICTION *
        // dt is 0.1, a speed of 50 drops to 45. Gravity is added after that, so this frame's pull
        // is not damped.
        beanbagVelocity = beanbagVelocity - beanbagVelocity * (BEANBAG_FRICTION * dt);
        beanbagVelocity.y += BEANBAG_GRAVITY * dt;
        AbsVelocity(beanbagVelocity);
    }
    // 4. The move, and through BasicCollision the collision handler.
    ENTITYsentient::UpdatePosition();
    // 5.
    if (collided) {
        if (bulletKind == 13)
            beanbagVelocity = velocityAfterCollision * 0.1f;
        else
            SetNoFRIAbsVelocity(velocityAfterCollision);
    }
    // 6. The tracer, from the firer's bone the first time.
    if (tracer && w) {
        Vec3f start = previousPosition;
        if (tracerBone != -1) {
            Entity* firer = w->GetEntityFromWorld(FirerId());
            Vec3f bone;
            if (firer && firer->GetBoneWorldPos(tracerBone, bone)) start = bone;
            // Cleared even when the bone was not found, so the firer is looked up for the first
            // tracer only and later ones start at the previous position.
            tracerBone = -1;
        }
        if (ITracerManager* t = w->GetTracerManager())
            t->AddTracer(start, Position(), id, 0.05f, tracerAlpha, tracerColour, tracerSize);
    }
}

// While the collision handler runs, the bullet still stands where this
// frame's move began, a whole frame's flight (up to 40,000 units) short of
// what it struck: its impact sound is started with the bullet at the hit
// point, so whether a camera hears it, and where, is judged there.
void BULLET::PlayImpactSound(KAV::ISndResource* sound, const MathLib::Vec3f& at) {
    const MathLib::Vec4f from = matrix.row[3];
    matrix.row[3] = {at.x, at.y, at.z, from.w};
    Sound_Play(sound, nullptr);
    // The move that led to the handler has not finished, so the position must be back as it was
    // before returning.
    matrix.row[3] = from;
}

// The surface's bullet hole at the hit point: on the level, or riding the
// entity struck (a prop takes the mark of its material as a wall does). The
// shader laid, null when the surface has none.
const char* BULLET::LayDecal(const COLLISION_REC& rec, Entity* carrier) {
    BrondelsWorld* w = theWorld;
    const BulletImpactRecord* row = FindBulletImpact(rec.ownContactNumber);
    const char* decal = row ? PickEntry(w, row->decals) : nullptr;
    if (decal && w) {
        const float s = bulletKind == 5 || bulletKind == 7 ? 5.0f : 10.0f;
        // With the 0x4000 set at initialisation the mask becomes 0x104000. A null carrier puts the
        // mark on the level.
        w->AddDecal(decal, rec.contactPoint, rec.contactNormal, MathLib::Vec2f{s, s},
                    static_cast<unsigned int>(movementSurfaceMask) | 0x100000u, carrier);
    }
    return decal;
}

void BULLET::WorldImpact(const COLLISION_REC& rec, char* what, std::size_t size) {
    BrondelsWorld* w = theWorld;
    const int surface = rec.ownContactNumber;
    const BulletImpactRecord* row = FindBulletImpact(surface);
    const char* decal = LayDecal(rec, nullptr);
    const char* sound = row ? PickEntry(w, row->sounds) : nullptr;
    // Kinds 5 and 7 leave a decal, at half size, but make no impact sound and get no surface
    // effect.
    const bool plays = sound && bulletKind != 5 && bulletKind != 7;
    if (plays) PlayImpactSound(Sound_Load(sound), rec.contactPoint);
    std::snprintf(what, size, "level, decal %s, sound %s", decal ? decal : "none", plays ? sound : "none");
}

void BULLET::EntityImpact(ENTITYcollisionable* other, const COLLISION_REC& rec, char* what, std::size_t size) {
    BrondelsWorld* w = theWorld;
    const int surface = rec.ownContactNumber;
    Game* game = Game::Instance();
    const int shooter = game ? game->FindPlayerNum(FirerId()) : -1;
    const int victim = game ? game->FindPlayerNum(other->id) : -1;
    // Hits count only when the firer is a player, and the index must be in range before it is used
    // on the tables. StatDamagedBy is a flag for the pair, not a count, so repeated hits leave it
    // at 1.
    if (shooter >= 0 && shooter < GameInfo::kPlayers && pGameInfo) {
        ++pGameInfo->StatHits[shooter];
        if (victim >= 0 && victim < GameInfo::kPlayers) pGameInfo->StatDamagedBy[victim][shooter] = 1;
    }
    // Makes the handler skip its choice between stopping and ricocheting. The handler clears the
    // flag before each impact, so it holds for this hit alone.
    if ((weaponType == 32 || weaponType == 26) && (other->collisionStatus & 0x20)) passThrough = 1;
    // The mark of the entity's surface (flesh has none); an entity's impact
    // sounds only for flesh.
    const char* decal = LayDecal(rec, other);
    const char* sound = nullptr;
    if (IsFlesh(surface) && bulletKind != 5 && bulletKind != 7 && w) {
        const int i = w->WORLDRandRangeInt(0, 5);
        // Looked up once, at the first flesh hit, and kept. Whichever flesh surface was struck,
        // the sounds of surface 9 are used, so the table must have that row with at least five
        // entries.
        static const char* const* flesh = FindBulletImpact(9)->sounds;
        sound = flesh[i >= 0 && i < 5 ? i : 0];
        PlayImpactSound(Sound_Load(sound), rec.contactPoint);
    }
    if (decal)
        std::snprintf(what, size, "entity %d, decal %s, sound %s", other->id, decal, sound ? sound : "none");
    else
        std::snprintf(what, size, "entity %d, sound %s", other->id, sound ? sound : "none");
}

void BULLET::ImpactEffect(int surface, const COLLISION_REC& rec, char* what, std::size_t size) {
    BrondelsWorld* w = theWorld;
    // When the world declines the effect, the text stays empty and the trace shows the marks
    // alone.
    if (!w || !w->IsOkToDoBulletImpactEffect(surface)) return;
    w->OnSurfaceBulletCollision(surface);
    // The difference from this count gives the bursts made by this impact: going from 4 to 7 is
    // traced as 3.
    const int before = burstsSpawned;
    switch (surface) {
    case 1:
        SpawnBurst(0, rec.contactPoint, rec.contactNormal);
        SpawnBurst(2, rec.contactPoint, rec.contactNormal);
        SpawnBurst(3, rec.contactPoint, rec.contactNormal);
        std::snprintf(what, size, ", sparks dust chips (%d)", burstsSpawned - before);
        break;
    case 2:
        SpawnBurst(1, rec.contactPoint, rec.contactNormal);
        std::snprintf(what, size, ", sparks (%d)", burstsSpawned - before);
        break;
    case 7: {
        const bool leak = SpawnGasLeak(rec.contactPoint);
        SpawnBurst(4, rec.contactPoint, rec.contactNormal);
        std::snprintf(what, size, ", gas leak%s steam (%d)", leak ? "" : " refused,", burstsSpawned - before);
        break;
    }
    default:
        break;
    }
}

void BULLET::EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool) {
    using MathLib::Vec3f;
    BrondelsWorld* w = theWorld;
    // 1.
    if (Stopped()) return;
    // 2.
    collided = 1;
    lastHitNormal = rec.contactNormal;
    lastHitPoint = rec.contactPoint;
    // 3.
    if ((flagsA & kFriendlyFlag) && w) w->WORLDRegisterWorldEvent(id, EVT_BULLET_IMPACT, rec.contactPoint, id, nullptr);
    passThrough = 0;
    const int surface = rec.ownContactNumber;
    // This text stands for kinds 12 and 13, which skip the impact marks below.
    char what[200] = "no impact marks";
    char effect[80] = "";
    // 4-7.
    if (bulletKind != 12 && bulletKind != 13) {
        if (!other)
            WorldImpact(rec, what, sizeof what);
        else
            EntityImpact(other, rec, what, sizeof what);
        const bool skipEffect = bulletKind == 5 || bulletKind == 7;
        if (!skipEffect) ImpactEffect(surface, rec, effect, sizeof effect);
    }
    // 8.
    if (EndsRicochets(surface)) ricochetsLeft = 0;
    // 9. The outcome.
    const char* outcome = "pass";
    if (!passThrough) {
        // Having struck an entity stops the bullet even if ricochets remain.
        if ((collisionStatus & kStruckEntity) || ricochetsLeft <= 0) {
            if (bulletKind == 13) flagsA |= ENTITY_INVISIBLE;
            stopTime = 1.5f;
            outcome = "stop";
        } else {
            --ricochetsLeft;
            // After its first ricochet the bullet flies on without doing damage.
            SetDamage(0.0f);
            const Vec3f V = bulletKind == 13 ? beanbagVelocity : BodyVelocity();
            const Vec3f n = rec.contactNormal;
            // Reflects the velocity about the surface, which needs a normal of unit length. For V
            // = (100, -50, 0) and n = (0, 1, 0) the dot product is -50, so the result is V + 100n
            // = (100, 50, 0).
            const Vec3f mirrored = V - n * (2.0f * (V.x * n.x + V.y * n.y + V.z * n.z));
            constexpr float kDegrees = 0.017453294f;
            // Each of the three angles strays up to 5 degrees, about 0.087 radians, so ricochets
            // scatter. Without a world the mirror direction is exact.
            const float a = (w ? w->WORLDRandRange(-5.0f, 5.0f) : 0.0f) * kDegrees;
            const float b = (w ? w->WORLDRandRange(-5.0f, 5.0f) : 0.0f) * kDegrees;
            const float c = (w ? w->WORLDRandRange(-5.0f, 5.0f) : 0.0f) * kDegrees;
            const MathLib::Matrix turn(a, b, c, MathLib::Vec4f{0, 0, 0, 1});
            velocityAfterCollision =
                turn.TransformDirection(MathLib::Vec4f{mirrored.x, mirrored.y, mirrored.z, 0.0f}).Xyz();
            outcome = "ricochet";
        }
    }
    // 10. A spent bullet lying on a floor.
    if (!Stopped() && BodyVelocity().Magnitude() < 5.0f && rec.contactNormal.y > 0.0f) {
        stopTime = 1.5f;
        outcome = "stop (spent)";
    }
    if (PropsTraceOn())
        PropsTrace("bullet %d: weapon %d kind %d firer %d hits surface %d at (%.0f, %.0f, %.0f): %s%s; %s", id,
                   weaponType, bulletKind, firerKind, surface, rec.contactPoint.x, rec.contactPoint.y,
                   rec.contactPoint.z, what, effect, outcome);
}

// The last argument is the state that follows the wait, so a bullet that hits nothing is removed
// after kLifetime by DelayedRemove, state 2.
int BULLET::Init() { return StratWaitSeconds(*this, kLifetime, 2); }
int BULLET::DelayStop() { return StratWaitSeconds(*this, 0.2f, 2); }
int BULLET::DelayedRemove() {
    RemoveMeFromWorld(true);
    return 2;
}

void BULLET::Despatch(int state, bool isTrigger) {
    // The first entry is state -3, which makes Init 0, DelayStop 1 and DelayedRemove 2. The waits
    // above rely on that last number.
    static int (BULLET::*const kStates[])() = {&BULLET::FlagScriptScheduleManager, &BULLET::RunScript,
                                               &BULLET::FlagScriptExecutionManager, &BULLET::Init,
                                               &BULLET::DelayStop, &BULLET::DelayedRemove};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// Returns the new entity's id, or -1 if the spawn block could not be set up. The direction may
// have any length above zero, as initialisation normalises it.
int SpawnBulletFrom(Entity& spawner, const MathLib::Vec3f& from, const MathLib::Vec3f& direction, int weaponType,
                    int bulletKind, int firerKind, int tracerBone, float damageScale) {
    int made = -1;
    // The 24 bytes are the two vectors written first, three floats of 4 bytes each; the rest is
    // what WriteBulletBlock adds.
    if (Entity::SetUpSpawnBlock(spawner.id, SPAWN_WORLD, 24 + kBulletBlockBytes) && Entity::EntitySpawnBlock) {
        SpawnData* b = Entity::EntitySpawnBlock;
        b->SetSpawnBlockVECTOR(from);
        b->SetSpawnBlockVECTOR({0, 0, 0});
        // The 0 marks the aim as a direction rather than a point, and the -1 means no muzzle bone,
        // so the first update does not move the bullet away from its start.
        WriteBulletBlock(b, weaponType, bulletKind, firerKind, 0, direction, -1, tracerBone, damageScale);
        made = spawner.SpawnEntity(BULLETFactoryBase.GetEntityID(), SPAWN_WORLD);
    }
    // Runs on both paths, so no block is left behind for the next spawn.
    Entity::DeleteSpawnBlock();
    return made;
}

// The order here is the format: the base class and then FromSpawn read the values back in this
// sequence. At 4 bytes a number they come to 16 + 12 + 8 + 4 = 40, so a new value means changing
// the readers and kBulletBlockBytes too.
void WriteBulletBlock(SpawnData* b, int weaponType, int bulletKind, int firerKind, int aimPointFlag,
                      const MathLib::Vec3f& aim, int muzzleBone, int tracerBone, float damageScale) {
    b->SetSpawnBlockINT(weaponType);
    b->SetSpawnBlockINT(bulletKind);
    b->SetSpawnBlockINT(firerKind);
    b->SetSpawnBlockINT(aimPointFlag);
    b->SetSpawnBlockVECTOR(aim);
    b->SetSpawnBlockINT(muzzleBone);
    b->SetSpawnBlockINT(tracerBone);
    b->SetSpawnBlockFLOAT(damageScale);
}
