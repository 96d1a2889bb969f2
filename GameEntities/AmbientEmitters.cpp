/*
 * Makes ambient effects: smoke, sparks, dripping water and spinning leaves. The smoke and sparks
 * emitters turn their fields into a PolynomialBlock, spawn one looping particle system from it and
 * then remove themselves. The water emitter stays and spawns drops at random; a drop tests the
 * path it has fallen with a ray, splashes on a hit and removes itself, or does so after a time
 * limit. A leaf draws itself as a quad until its lifetime runs out. Drips and leaves draw from one
 * shared random generator, so the order of their calls affects what each gets.
 */
#include "GameEntities/HEADERS/AmbientEmitters.h"

#include <cmath>
#include <cstring>

#include "Components/MathLib/MathLib"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "Vorn/Vorn.h"
#include "collision/Collision.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "world/World.h"

constinit EntityFactoryOf<SimpleSmokeEmitter> SimpleSmokeEmitterFactoryBase{
    "SimpleSmokeEmitter", "ENTITYsentient", static_cast<int>(0xff05b54c), 1};
constinit EntityFactoryOf<SimpleSparksEmitter> SimpleSparksEmitterFactoryBase{
    "SimpleSparksEmitter", "ENTITYsentient", static_cast<int>(0x9eb9d3c0), 1};
constinit EntityFactoryOf<SimpleWaterEmitter> SimpleWaterEmitterFactoryBase{"SimpleWaterEmitter", "ENTITYsentient",
                                                                             0x3f278, 1};
// Drops have a factory class of their own because Create must also give them their ray; the other
// entities here use the plain template.
constinit WaterDripFactoryClass WaterDripFactoryBase{"WaterDrip", "ENTITYsentient", 0, 0};
constinit EntityFactoryOf<SpinningDebris> SpinningDebrisFactoryBase{"SpinningDebris", "ENTITYsentient",
                                                                    static_cast<int>(0xf80241a0), 1};

// Indexed by LeafKind - 1, so kind 1 is the first name.
const char* const kLeafShaders[2] = {"Scenery\\Plants\\leaf01.shader", "Scenery\\Plants\\leaf02.shader"};

namespace {

using MathLib::Vec3f;

// The water emitters' and leaves' own generator.
MathLib::RandKnuth& AmbientRand() {
    // Built on the first call, with 4242 as the seed until SeedAmbientEmitters sets another.
    static MathLib::RandKnuth rand(4242, 4000000.0f);
    return rand;
}

int ParticleSystemClass() {
    return EntityClassIDFromName("PolynomialParticleSystem");
}

// This and the two readers below set the value back to 0 when a read fails, so a short record
// gives zeros and not half-read data. A lifetime that reads as 0 is then turned down by MakeBlock.
Vec3f ReadVector(PersistData* record) {
    Vec3f v{0, 0, 0};
    if (!record->ReadVectorData(&v)) v = Vec3f{0, 0, 0};
    return v;
}
float ReadFloat(PersistData* record) {
    float f = 0.0f;
    if (!record->ReadFloatData(&f)) f = 0.0f;
    return f;
}
int ReadInt(PersistData* record) {
    int i = 0;
    if (!record->ReadIntData(&i)) i = 0;
    return i;
}

// What the smoke and sparks emitters' blocks share: the size growing from
// its start to its end over one lifetime, every particle's time offset a
// fraction of that lifetime, wrapping round each lifetime for ever,
// unattached, with the emitter's blend pair and the billboard renderer.
void FillWrappingEmitterBlock(PolynomialBlock& p, float lifetime, float startSize, float endSize,
                              float timeOffsetFraction, const int (&blend)[2]) {
    // Size[1] is the starting size and Size[2] the growth per second: from 2 to 8 over a lifetime
    // of 3 the slope is (8 - 2) / 3 = 2. The caller must have checked the lifetime, which is the
    // divisor.
    p.Size[0] = 0.0f;
    p.Size[1] = startSize;
    p.Size[2] = (endSize - startSize) / lifetime;
    p.Size[3] = 0.0f;
    p.SpareInt = 1;
    p.SpareFloat = 1.0f;
    p.FixedLifeSpan = 0;
    p.LifeSpan = 0.0f;
    // The fraction is scaled to seconds: 0.5 of a lifetime of 4 gives 2 in each entry.
    for (float& f : p.TimeOffsetScale) f = timeOffsetFraction * lifetime;
    p.Wrapping = 1;
    p.WrapTimeSpan = lifetime;
    p.AttachEntity = -1;
    p.AttachBone = -1;
    p.Blend[0] = blend[0];
    p.Blend[1] = blend[1];
    p.Renderer = 1;
}

// A lifetime the slopes can be divided by.
bool UsableLifetime(float l) {
    // Infinity would pass the comparison with 0, so it is tested on its own.
    return std::isfinite(l) && l > 0.0f;
}

// Spawns the block as a particle system at the emitter itself (placement 2,
// no offset, no turn); the new id, -1 when the world made none, -2 when no
// spawn block was free.
int SpawnSystemAtMe(ENTITYsentient* self, const PolynomialBlock& block) {
    // Returns -2 before anything is set up, so DeleteSpawnBlock is called only for a block that
    // was obtained.
    const int cls = ParticleSystemClass();
    if (!Entity::SetUpSpawnBlock(cls, SPAWN_RELATIVE, PolynomialBlock::kBytes)) return -2;
    // Offset and turn come first, and kBytes does not count them; the particle values must follow
    // directly.
    Entity::EntitySpawnBlock->SetSpawnBlockVECTOR(Vec3f{0, 0, 0});
    Entity::EntitySpawnBlock->SetSpawnBlockVECTOR(Vec3f{0, 0, 0});
    block.Write(Entity::EntitySpawnBlock);
    const int made = self->SpawnEntity(cls, SPAWN_RELATIVE);
    // Done whether or not the spawn succeeded, since the block is shared by all entities.
    Entity::DeleteSpawnBlock();
    return made;
}

// The emitter's one step: its system, or a line saying why there is none.
int EmitOnce(ENTITYsentient* self, const char* what, bool ok, const PolynomialBlock& block) {
    // Each path returns 1, the Remove state of both emitters, so an emitter goes away even if it
    // made nothing. The block is not looked at when ok is false.
    if (!ok) {
        PropsTrace("%s %d: left without a system (lifetime not above 0)", what, self->id);
        return 1;
    }
    const int made = SpawnSystemAtMe(self, block);
    if (made < 0) {
        PropsTrace("%s %d: left without a system (%s)", what, self->id,
                     made == -2 ? "no spawn block" : "spawn refused");
        return 1;
    }
    PropsTrace("%s %d: system %d made (%d particles, lifetime %.2f, blend %d/%d), left", what, self->id, made,
                 block.NumParticles, block.WrapTimeSpan, block.Blend[0], block.Blend[1]);
    return 1;
}

} // namespace

// Restarts the one sequence behind the drips and the leaves' starting angles. With the same seed
// and the same order of calls, the same values come again.
void SeedAmbientEmitters(int seed) {
    AmbientRand().ReSeed(seed);
}

// ---- the particle block ----------------------------------------------------------

void PolynomialBlock::Write(SpawnData* b) const {
    // This order is the layout that the particle system's spawn block takes. Read must mirror it
    // line by line, and AirlockDoor::DoSteam writes the same sequence by hand, so the three have
    // to change together. A field put in the wrong place would shift the meaning of those after
    // it.
    b->SetSpawnBlockINT(NumParticles);
    b->SetSpawnBlockINT(TextureKind);
    b->SetSpawnBlockFLOAT(SpreadTimeScale);
    for (const Vec3f& v : Spread) b->SetSpawnBlockVECTOR(v);
    for (const Vec3f& v : Force) b->SetSpawnBlockVECTOR(v);
    for (const Vec3f& v : Colour) b->SetSpawnBlockVECTOR(v);
    for (float f : Alpha) b->SetSpawnBlockFLOAT(f);
    for (float f : Size) b->SetSpawnBlockFLOAT(f);
    b->SetSpawnBlockINT(SpareInt);
    b->SetSpawnBlockFLOAT(SpareFloat);
    b->SetSpawnBlockINT(FixedLifeSpan);
    b->SetSpawnBlockFLOAT(LifeSpan);
    for (float f : TimeOffsetScale) b->SetSpawnBlockFLOAT(f);
    b->SetSpawnBlockINT(Wrapping);
    b->SetSpawnBlockFLOAT(WrapTimeSpan);
    b->SetSpawnBlockINT(AttachEntity);
    b->SetSpawnBlockINT(AttachBone);
    b->SetSpawnBlockINT(Blend[0]);
    b->SetSpawnBlockINT(Blend[1]);
    b->SetSpawnBlockINT(Renderer);
}

// The values carry no tags, so the reads must match Write in both order and type.
void PolynomialBlock::Read(SpawnData* b) {
    NumParticles = b->ReadSpawnBlockINT();
    TextureKind = b->ReadSpawnBlockINT();
    SpreadTimeScale = b->ReadSpawnBlockFLOAT();
    for (Vec3f& v : Spread) v = b->ReadSpawnBlockVECTOR();
    for (Vec3f& v : Force) v = b->ReadSpawnBlockVECTOR();
    for (Vec3f& v : Colour) v = b->ReadSpawnBlockVECTOR();
    for (float& f : Alpha) f = b->ReadSpawnBlockFLOAT();
    for (float& f : Size) f = b->ReadSpawnBlockFLOAT();
    SpareInt = b->ReadSpawnBlockINT();
    SpareFloat = b->ReadSpawnBlockFLOAT();
    FixedLifeSpan = b->ReadSpawnBlockINT();
    LifeSpan = b->ReadSpawnBlockFLOAT();
    for (float& f : TimeOffsetScale) f = b->ReadSpawnBlockFLOAT();
    Wrapping = b->ReadSpawnBlockINT();
    WrapTimeSpan = b->ReadSpawnBlockFLOAT();
    AttachEntity = b->ReadSpawnBlockINT();
    AttachBone = b->ReadSpawnBlockINT();
    Blend[0] = b->ReadSpawnBlockINT();
    Blend[1] = b->ReadSpawnBlockINT();
    Renderer = b->ReadSpawnBlockINT();
}

// ---- SimpleSmokeEmitter ---------------------------------------------------------

void SimpleSmokeEmitter::FromSpawn(int parentId, SpawnData* b) {
    // The fields come in the order of the block, which is why StartAlpha is read between the two
    // colours and not next to EndAlpha.
    ENTITYsentient::FromSpawn(parentId, b);
    if (!b) return;
    ParticleCount = b->ReadSpawnBlockINT();
    for (Vec3f* v : {&Spread0, &Spread1, &Spread2, &SpreadMinus1, &Force1, &Force2, &ForceMinus1, &StartColour})
        *v = b->ReadSpawnBlockVECTOR();
    StartAlpha = b->ReadSpawnBlockFLOAT();
    EndColour = b->ReadSpawnBlockVECTOR();
    for (float* f : {&EndAlpha, &StartSize, &EndSize, &Lifetime, &TimeOffsetFraction}) *f = b->ReadSpawnBlockFLOAT();
    BlendPair[0] = b->ReadSpawnBlockINT();
    BlendPair[1] = b->ReadSpawnBlockINT();
    UnusedInt[0] = b->ReadSpawnBlockINT();
    UnusedInt[1] = b->ReadSpawnBlockINT();
    UnusedFloat = b->ReadSpawnBlockFLOAT();
}

// Takes the same sequence as FromSpawn, but from a map record, whose header has to be read first.
void SimpleSmokeEmitter::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    ParticleCount = ReadInt(record);
    for (Vec3f* v : {&Spread0, &Spread1, &Spread2, &SpreadMinus1, &Force1, &Force2, &ForceMinus1, &StartColour})
        *v = ReadVector(record);
    StartAlpha = ReadFloat(record);
    EndColour = ReadVector(record);
    for (float* f : {&EndAlpha, &StartSize, &EndSize, &Lifetime, &TimeOffsetFraction}) *f = ReadFloat(record);
    BlendPair[0] = ReadInt(record);
    BlendPair[1] = ReadInt(record);
    UnusedInt[0] = ReadInt(record);
    UnusedInt[1] = ReadInt(record);
    UnusedFloat = ReadFloat(record);
}

// Returns false without touching p when the lifetime cannot be used as a divisor. Otherwise p is
// reset first, so nothing from an earlier use remains.
bool SimpleSmokeEmitter::MakeBlock(PolynomialBlock& p) const {
    const float L = Lifetime;
    if (!UsableLifetime(L)) {
        DbgPrint("WARNING: SimpleSmokeEmitter::Init: particle lifetime %g is not above 0; no smoke.\n", L);
        return false;
    }
    p = PolynomialBlock{};
    p.NumParticles = ParticleCount;
    p.TextureKind = 4;
    p.SpreadTimeScale = 1.0f;
    // Spread and Force hold the minus-1 term first, so the numbered fields sit one place higher:
    // Spread0 goes to Spread[1] and Force2 to Force[3]. Force[1] has no field and stays zero.
    p.Spread[0] = SpreadMinus1;
    p.Spread[1] = Spread0;
    p.Spread[2] = Spread1;
    p.Spread[3] = Spread2;
    p.Force[0] = ForceMinus1;
    p.Force[1] = Vec3f{0, 0, 0};
    p.Force[2] = Force1;
    p.Force[3] = Force2;
    p.Colour[0] = StartColour;
    // Colour and Alpha start with the constant term, unlike Size, and the second entry is the
    // change per second. An alpha from 0.8 to 0 over 2 seconds gives -0.4, which reaches the end
    // value just as the lifetime wraps.
    p.Colour[1] = (EndColour - StartColour) * (1.0f / L);
    p.Colour[2] = Vec3f{0, 0, 0};
    p.Alpha[0] = StartAlpha;
    p.Alpha[1] = (EndAlpha - StartAlpha) / L;
    p.Alpha[2] = 0.0f;
    FillWrappingEmitterBlock(p, L, StartSize, EndSize, TimeOffsetFraction, BlendPair);
    return true;
}

int SimpleSmokeEmitter::Init() {
    PolynomialBlock p;
    const bool ok = MakeBlock(p);
    return EmitOnce(this, "smoke emitter", ok, p);
}

// State 1, entered straight after Init. The emitter can go because its system is not attached to
// it.
int SimpleSmokeEmitter::Remove() {
    RemoveMeFromWorld(true);
    return 1;
}

void SimpleSmokeEmitter::Despatch(int state, bool isTrigger) {
    // Counted from -3, Init is state 0 and Remove state 1; the 1 returned by EmitOnce relies on
    // that.
    static int (SimpleSmokeEmitter::*const kStates[])() = {
        &SimpleSmokeEmitter::FlagScriptScheduleManager, &SimpleSmokeEmitter::RunScript,
        &SimpleSmokeEmitter::FlagScriptExecutionManager, &SimpleSmokeEmitter::Init, &SimpleSmokeEmitter::Remove};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- SimpleSparksEmitter --------------------------------------------------------

void SimpleSparksEmitter::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
    if (!b) return;
    // The Unused fields are read although MakeBlock does not use them, because skipping one would
    // shift every field behind it. FromMap does the same for its record.
    ParticleCount = b->ReadSpawnBlockINT();
    for (Vec3f* v : {&Spread0, &Spread1, &UnusedVector1, &StartColour}) *v = b->ReadSpawnBlockVECTOR();
    StartAlpha = b->ReadSpawnBlockFLOAT();
    UnusedVector2 = b->ReadSpawnBlockVECTOR();
    for (float* f : {&UnusedFloat1, &StartSize, &EndSize, &Lifetime, &TimeOffsetFraction})
        *f = b->ReadSpawnBlockFLOAT();
    BlendPair[0] = b->ReadSpawnBlockINT();
    BlendPair[1] = b->ReadSpawnBlockINT();
    UnusedInt = b->ReadSpawnBlockINT();
    UnusedFloat2 = b->ReadSpawnBlockFLOAT();
}

void SimpleSparksEmitter::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    ParticleCount = ReadInt(record);
    for (Vec3f* v : {&Spread0, &Spread1, &UnusedVector1, &StartColour}) *v = ReadVector(record);
    StartAlpha = ReadFloat(record);
    UnusedVector2 = ReadVector(record);
    for (float* f : {&UnusedFloat1, &StartSize, &EndSize, &Lifetime, &TimeOffsetFraction}) *f = ReadFloat(record);
    BlendPair[0] = ReadInt(record);
    BlendPair[1] = ReadInt(record);
    UnusedInt = ReadInt(record);
    UnusedFloat2 = ReadFloat(record);
}

// Works like the smoke version with fewer inputs: colour and alpha stay constant over the
// lifetime, and the force is a fixed downward term instead of a field. Size still changes from
// start to end.
bool SimpleSparksEmitter::MakeBlock(PolynomialBlock& p) const {
    const float L = Lifetime;
    if (!UsableLifetime(L)) {
        DbgPrint("WARNING: SimpleSparksEmitter::Init: particle lifetime %g is not above 0; no sparks.\n", L);
        return false;
    }
    p = PolynomialBlock{};
    p.NumParticles = ParticleCount;
    p.TextureKind = 3;
    p.SpreadTimeScale = 1.0f;
    p.Spread[0] = Vec3f{0, 0, 0};
    p.Spread[1] = Spread0;
    p.Spread[2] = Spread1;
    p.Spread[3] = Vec3f{0, 0, 0};
    for (Vec3f& v : p.Force) v = Vec3f{0, 0, 0};
    p.Force[3] = Vec3f{0, -200, 0};
    p.Colour[0] = StartColour;
    p.Colour[1] = p.Colour[2] = Vec3f{0, 0, 0};
    p.Alpha[0] = StartAlpha;
    p.Alpha[1] = p.Alpha[2] = 0.0f;
    FillWrappingEmitterBlock(p, L, StartSize, EndSize, TimeOffsetFraction, BlendPair);
    return true;
}

int SimpleSparksEmitter::Init() {
    PolynomialBlock p;
    const bool ok = MakeBlock(p);
    return EmitOnce(this, "sparks emitter", ok, p);
}

int SimpleSparksEmitter::Remove() {
    RemoveMeFromWorld(true);
    return 1;
}

void SimpleSparksEmitter::Despatch(int state, bool isTrigger) {
    static int (SimpleSparksEmitter::*const kStates[])() = {
        &SimpleSparksEmitter::FlagScriptScheduleManager, &SimpleSparksEmitter::RunScript,
        &SimpleSparksEmitter::FlagScriptExecutionManager, &SimpleSparksEmitter::Init, &SimpleSparksEmitter::Remove};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- SimpleWaterEmitter ---------------------------------------------------------

void SimpleWaterEmitter::FromSpawn(int parentId, SpawnData* b) {
    // Without a block, Rate and BoxSize keep their values, and Init decides from Rate whether the
    // emitter drips.
    ENTITYsentient::FromSpawn(parentId, b);
    if (!b) return;
    Rate = b->ReadSpawnBlockFLOAT();
    BoxSize = b->ReadSpawnBlockVECTOR();
}

void SimpleWaterEmitter::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    Rate = ReadFloat(record);
    BoxSize = ReadVector(record);
}

int SimpleWaterEmitter::Init() {
    SetGravity(false);
    // 1 / rate bounds each frame's draw: a rate that is not above 0 (or not
    // a number) would make that bound infinite, so such an emitter stays dry.
    dry = !(std::isfinite(Rate) && Rate > 0.0f);
    if (dry) {
        DbgPrint("WARNING: SimpleWaterEmitter::Init: drip rate %g is not above 0; no drops.\n", Rate);
        PropsTrace("water emitter %d: rate %g, no drops", id, Rate);
    }
    return 1;
}

int SimpleWaterEmitter::MainLoop() {
    // The flag from Init keeps the division by Rate below out of reach of a zero rate.
    if (dry) return 1;
    // One draw gives four numbers: x decides whether a drop falls, and y, z and w decide where.
    const MathLib::Vec4f r = AmbientRand().RandUnit();
    // r uniform in [0, 1 / rate): a drop when it falls inside this frame, so
    // at most one a frame.
    if (!(r.x * (1.0f / Rate) < WorldFrameStep())) return 1;
    // Taking off 0.5 centres the box on the emitter: a BoxSize.x of 100 gives offsets from -50 up
    // to 50.
    const Vec3f offset{(r.y - 0.5f) * BoxSize.x, (r.z - 0.5f) * BoxSize.y, (r.w - 0.5f) * BoxSize.z};
    const int cls = EntityClassIDFromName("WaterDrip");
    // The size is 0 because a drop takes nothing beyond the two placement vectors.
    if (SetUpSpawnBlock(cls, SPAWN_RELATIVE, 0)) {
        EntitySpawnBlock->SetSpawnBlockVECTOR(offset);
        EntitySpawnBlock->SetSpawnBlockVECTOR(Vec3f{0, 0, 0});
        // Only drops the world accepted are counted.
        if (SpawnEntity(cls, SPAWN_RELATIVE) >= 0) ++DropsMade;
        DeleteSpawnBlock();
    }
    return 1;
}

void SimpleWaterEmitter::Despatch(int state, bool isTrigger) {
    static int (SimpleWaterEmitter::*const kStates[])() = {
        &SimpleWaterEmitter::FlagScriptScheduleManager, &SimpleWaterEmitter::RunScript,
        &SimpleWaterEmitter::FlagScriptExecutionManager, &SimpleWaterEmitter::Init, &SimpleWaterEmitter::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- WaterDrip --------------------------------------------------------------------

WaterDrip::WDRay::WDRay() : ray(GetRay()) {
    // Without a ray the drop still falls; CheckCollision then finds nothing and the time limit in
    // Init ends it.
    if (!ray) return;
    ray->flags &= ~Collision::RAY_MANUAL;
    ray->SignalStateHasChanged();
    ray->groupBits = 9;
    ray->surfaceMask = 8;
    // Any hit will do, since CheckCollision asks whether something was struck and not what or
    // where.
    ray->flags |= Collision::RAY_ANY_HIT | Collision::RAY_NO_COHERENCE;
}

WaterDrip::WDRay::~WDRay() {
    FreeRay(ray);
}

// The drop owns the ray object made here, and its destructor deletes it, which in turn frees the
// collision ray.
Entity* WaterDripFactoryClass::Create() const {
    auto* drop = new WaterDrip;
    if (drop) drop->Ray = new WaterDrip::WDRay;
    return drop;
}

WaterDrip::~WaterDrip() {
    delete Ray;
}

void WaterDrip::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
}

void WaterDrip::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
}

void WaterDrip::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    Collided = 0;
}

// Tests the stretch between the last position and the present one, so a fast drop cannot pass
// through a thin surface between two frames. Nothing is cast here: the ends are stored for the
// collision system, and a valid result found below comes from a cast made before this call, so the
// hit shows up late.
void WaterDrip::CheckCollision() {
    const Vec3f now = Position();
    // Before the drop has a last frame the segment is empty: it hits nothing.
    const Vec3f from = hasLastPosition ? lastPosition : now;
    lastPosition = now;
    hasLastPosition = true;
    if (!Ray || !Ray->ray) return;
    Collision::MRayObject* r = Ray->ray;
    r->start = MathLib::Vec4f{from.x, from.y, from.z, 1.0f};
    r->end = MathLib::Vec4f{now.x, now.y, now.z, 1.0f};
    // Keeps the ray from striking the drop's own collision body.
    r->ignoreId = collisionId;
    if ((r->flags & Collision::RAY_RESULTS_VALID) && r->hitList) Collided = 1;
}

void WaterDrip::OnCollide() {
    Thread* running = Thread::Running();
    if (running) running->RaiseHoldCount();
    const int cls = ParticleSystemClass();
    // Placed by the drop's own matrix, so no offset and turn vectors are written before the
    // particle values, unlike in SpawnSystemAtMe.
    if (SetUpSpawnBlock(cls, SPAWN_PARENT_MATRIX, PolynomialBlock::kBytes)) {
        PolynomialBlock p;
        p.NumParticles = 20;
        p.TextureKind = 1;
        p.SpreadTimeScale = 1.0f;
        p.Spread[2] = Vec3f{100, 100, 100};
        p.Force[2] = Vec3f{0, 100, 0};
        p.Force[3] = Vec3f{0, -200, 0};
        p.Colour[0] = Vec3f{1, 1, 1};
        // Opacity starts at 0.1 and falls by 0.2 a second, so it reaches 0.1 - 0.2 * 0.5 = 0
        // exactly at the end of the 0.5 second lifespan. Change one of the three values and the
        // splash vanishes abruptly or too early.
        p.Alpha[0] = 0.1f;
        p.Alpha[1] = -0.2f;
        p.Size[1] = 0.2f;
        p.SpareInt = 12;
        p.SpareFloat = 2.0f;
        p.FixedLifeSpan = 1;
        p.LifeSpan = 0.5f;
        p.Wrapping = 0;
        p.AttachEntity = -1;
        p.AttachBone = -1;
        p.Blend[0] = 4;
        p.Blend[1] = 0;
        p.Renderer = 0;
        p.Write(EntitySpawnBlock);
        SpawnEntity(cls, SPAWN_PARENT_MATRIX);
        DeleteSpawnBlock();
    }
    const Vec3f at = Position();
    PropsTrace("drop %d: splashed at (%.0f, %.0f, %.0f)", id, at.x, at.y, at.z);
    // Comes after the spawn and the trace, which both use the drop's place in the world.
    RemoveMeFromWorld(true);
    if (running) running->LowerHoldCount();
}

// The drop's whole life runs in this one state, a loop that sleeps a frame at a time.
int WaterDrip::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel("FX\\DROP.AMF", nullptr);
    // Gravity stays on: the drop falls under the physics model.
    float elapsed = 0.0f;
    for (;;) {
        CheckCollision();
        if (Collided) OnCollide();
        const float step = WorldFrameStep();
        // Ends a drop that hits nothing, so that it does not fall for ever. The coming step is
        // counted in advance: at 9.99 seconds with a step of 0.02 the loop stops before sleeping
        // again.
        if (elapsed + step >= 10.0f) break;
        elapsed += step;
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
    RemoveMeFromWorld(true);
    return 0;
}

void WaterDrip::Despatch(int state, bool isTrigger) {
    static int (WaterDrip::*const kStates[])() = {&WaterDrip::FlagScriptScheduleManager, &WaterDrip::RunScript,
                                                  &WaterDrip::FlagScriptExecutionManager, &WaterDrip::Init};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- SpinningDebris ---------------------------------------------------------------

void SpinningDebris::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
    if (!b) return;
    // LeafKind picks the shader in Init, and Lifetime is counted down later by Spin, so it holds
    // the time left and not the original span.
    LeafKind = b->ReadSpawnBlockINT();
    HalfWidth = b->ReadSpawnBlockFLOAT();
    HalfHeight = b->ReadSpawnBlockFLOAT();
    Colour = b->ReadSpawnBlockVECTOR();
    Lifetime = b->ReadSpawnBlockFLOAT();
    Velocity = b->ReadSpawnBlockVECTOR();
    SpinAxis = b->ReadSpawnBlockVECTOR();
    SpinSpeed = b->ReadSpawnBlockFLOAT();
}

void SpinningDebris::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    LeafKind = ReadInt(record);
    HalfWidth = ReadFloat(record);
    HalfHeight = ReadFloat(record);
    Colour = ReadVector(record);
    Lifetime = ReadFloat(record);
    Velocity = ReadVector(record);
    SpinAxis = ReadVector(record);
    SpinSpeed = ReadFloat(record);
}

// A leaf has no model; the name given is a shader, which is checked and kept for DrawParticle to
// look up. On failure the stored name is emptied, and DrawParticle then finds no material and
// draws nothing.
bool SpinningDebris::ENTITYLoadModel(const char* name, const char*) {
    static const char kEnd[] = ".shader";
    const std::size_t endLength = sizeof kEnd - 1;
    const std::size_t n = name ? std::strlen(name) : 0;
    // The length is tested first, so the comparison cannot start before the string, and a null
    // name counts as length 0. For "a.shader", 8 characters, it compares from position 8 - 7 = 1.
    if (n < endLength || std::strcmp(name + n - endLength, kEnd) != 0) {
        DbgPrint("WARNING: SpinningDebris::ENTITYLoadModel: Model was not a shader.\n");
        shaderName[0] = '\0';
        return false;
    }
    // The name is kept as a copy: a spawner's or a map record's string need
    // not outlive the leaf.
    if (n >= sizeof shaderName) {
        DbgPrint("WARNING: SpinningDebris::ENTITYLoadModel: shader name of %zu characters is too long.\n", n);
        shaderName[0] = '\0';
        return false;
    }
    std::memcpy(shaderName, name, n + 1);
    return true;
}

int SpinningDebris::Init() {
    SetGravity(false);
    if (!(flagsA & ENTITY_MAP_MODEL)) {
        // Kinds other than 1 and 2 would index outside kLeafShaders.
        if (LeafKind == 1 || LeafKind == 2)
            ENTITYLoadModel(kLeafShaders[LeafKind - 1], nullptr);
        else
            DbgPrint("WARNING: SpinningDebris:Init: Unknown shader.\n");
    }
    SetMass(2.0f);
    // Gives the leaf its starting speed; from then on the physics moves it, and Spin changes just
    // the angle.
    AbsVelocity(Velocity);
    SetGravity(true);
    SetFriction(Vec3f{0.63f, 0.06f, 0.63f}, true, true, true);
    return 1;
}

void SpinningDebris::DrawParticle() {
    Vorn::ITriangleRenderer* triangles = theVorn ? theVorn->GetTriangleRenderer() : nullptr;
    if (!triangles) {
        DbgPrint("WARNING: SpinningDebris::DrawParticle: Could not get triangle renderer.\n");
        return;
    }
    // An empty name goes straight to -1 without asking the resource manager.
    const int material =
        shaderName[0] ? triangles->FindMaterial(RsrcManager::ResourceHandle(
                            shaderName, RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()))
                      : -1;
    if (material < 0) {
        DbgPrint("WARNING: SpinningDebris::DrawParticle: Could not find material.\n");
        return;
    }
    // Turns by Angle about SpinAxis with no offset. The first two rows serve as the quad's width
    // and height directions, so the leaf tumbles as Angle grows.
    const MathLib::Matrix R(MathLib::Vec4f{SpinAxis.x, SpinAxis.y, SpinAxis.z, 0.0f}, Angle,
                            MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f});
    const Vec3f e1 = R.row[0].Xyz() * HalfWidth;
    const Vec3f e2 = R.row[1].Xyz() * HalfHeight;
    const Vec3f p = Position();
    // Opaque at every corner: the shader blends.
    const Vorn::Colour colour(Colour);
    // The corners lie half a size either way from the centre: a HalfWidth of 4 makes a leaf 8
    // wide. The texture runs from 0 to 1 along both edges.
    const Vorn::TriangleVertex c1{p - e1 - e2, 0.0f, 0.0f, colour};
    const Vorn::TriangleVertex c2{p + e1 - e2, 1.0f, 0.0f, colour};
    const Vorn::TriangleVertex c3{p + e1 + e2, 1.0f, 1.0f, colour};
    const Vorn::TriangleVertex c4{p - e1 + e2, 0.0f, 1.0f, colour};
    triangles->BeginTriangleList(static_cast<unsigned int>(material), false);
    // Two triangles, c1 c2 c3 and c3 c4 c1, share the diagonal and go round in the same direction.
    for (const Vorn::TriangleVertex* v : {&c1, &c2, &c3, &c3, &c4, &c1}) triangles->RegisterVertex(*v);
    triangles->End();
}

int SpinningDebris::Spin() {
    // A random angle within a full turn, in radians, so that leaves spawned together do not spin
    // in step.
    Angle = AmbientRand().RandUnit().x * 6.2831853f;
    for (;;) {
        const float step = WorldFrameStep();
        Lifetime -= step;
        // Tested before drawing, so an expired leaf is not drawn once more. Exactly 0 still counts
        // as alive: a lifetime of 1 with steps of 0.25 is drawn four times and removed on the
        // fifth pass.
        if (Lifetime < 0.0f) {
            RemoveMeFromWorld(true);
            return 1;
        }
        Angle += SpinSpeed * step;
        // The quad is submitted again on each pass, so a leaf is visible only while this state
        // keeps running.
        DrawParticle();
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void SpinningDebris::Despatch(int state, bool isTrigger) {
    // Counted from -3, Init is state 0 and Spin state 1, which Init returns to start the leaf
    // turning.
    static int (SpinningDebris::*const kStates[])() = {
        &SpinningDebris::FlagScriptScheduleManager, &SpinningDebris::RunScript,
        &SpinningDebris::FlagScriptExecutionManager, &SpinningDebris::Init, &SpinningDebris::Spin};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
