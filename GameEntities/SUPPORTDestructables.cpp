// The particle bursts of the destroyed props, and the small helpers their
// states share.
#include "GameEntities/HEADERS/Destructibles.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "world/World.h"

namespace {
using MathLib::Vec3f;

// The rows below are filled by position, so inserting or moving a field here means changing every
// row in step.
struct DestructableBurstRow {
    int count, texture;
    Vec3f spread[4], force[4], colour;
    float alpha0, alpha1, size0, size1;
    int fixed;
    float lifespan;
    float offsets[4];
    int wrapping;
    float wrapTime;
    int renderer; // 0 point sprites, 1 billboards
};

const Vec3f O{0, 0, 0}; // a zero term
// Indexed by the numeric value of DestructableBurst, so the rows must stay in the order of its
// enumerators and of kBurstNames.
const DestructableBurstRow kBurstRows[] = {
    // alarm smoke
    {40, 4, {{50, 50, 50}, O, O, O}, {{0, 40, 0}, O, {0, 20, 0}, O}, {0, 0, 0}, 0.5f, -0.25f, 20, 10, 1, 6.0f,
     {2, 2, 2, 2}, 1, 2.0f, 1},
    // alarm sparks
    {40, 1, {O, O, {200, 200, 200}, O}, {O, O, {0, 50, 0}, {0, -200, 0}}, {1, 1, 0.5f}, 1.0f, -4.0f, 0.5f, 0, 1,
     0.75f, {0.5f, 0.5f, 0.5f, 0.5f}, 0, 0.0f, 0},
    // cup, a mug: dark and opaque
    {2000, 5, {{100, 100, 100}, O, {50, 50, 50}, O}, {O, O, {0, 10, 0}, {0, -350, 0}}, {0, 0, 0}, 1.0f, -0.5f, 5, 0, 1,
     2.0f, {0.1f, 0.1f, 1.0f, 0}, 0, 0.0f, 0},
    // cup, a beaker: white and faint
    {2000, 5, {{100, 100, 100}, O, {50, 50, 50}, O}, {O, O, {0, 10, 0}, {0, -350, 0}}, {1, 1, 1}, 0.25f, -0.5f, 5, 0, 1,
     2.0f, {0.1f, 0.1f, 1.0f, 0}, 0, 0.0f, 0},
    // extinguisher
    {40, 4, {O, O, {40, 40, 40}, O}, {{-200, 100, 0}, O, {0, 25, 0}, O}, {0.8f, 0.8f, 0.8f}, 0.125f, -0.125f, 5, 100, 1,
     10.0f, {1, 1, 1, 1}, 1, 1.0f, 1},
    // vending machine
    {128, 4, {{10, 10, 10}, O, {5, 5, 5}, O}, {O, O, {0, 20, 0}, O}, {0.1f, 0.1f, 0.11f}, 0.1f, -0.025f, 2, 4, 0, 4.0f,
     {4, 4, 4, 4}, 1, 4.0f, 0},
    // water jet
    {1000, 5, {{50, 50, 50}, {10, 10, 10}, {200, 200, 200}, O}, {O, O, {0, 10, 0}, {0, -350, 0}}, {0.8f, 0.8f, 1.0f},
     0.5f, -0.25f, 5, 0, 1, 2.0f, {0.1f, 0.1f, 1.0f, 0}, 0, 0.0f, 0},
    // water pool
    {1000, 5, {{25, 0, 25}, {20, 0, 20}, {30, 0, 30}, O}, {O, O, {0, 10, 0}, {0, -350, 0}}, {0.8f, 0.8f, 1.0f}, 0.5f,
     -0.5f, 2, 0, 1, 12.0f, {-3, -3, -3, -3}, 0, 0.0f, 1},
};
// Used only for trace lines, with the same index as kBurstRows; a new burst needs an entry in
// both.
const char* const kBurstNames[] = {"alarm smoke", "alarm sparks", "mug", "beaker", "extinguisher", "vending machine",
                                   "water jet", "water pool"};
} // namespace

// Expands a compact row into the full block that gets written out. The index is not checked, so
// the enumerator must have a row. Terms not assigned here, such as the later colours, keep the
// defaults of PolynomialBlock.
PolynomialBlock DestructableBurstBlock(DestructableBurst burst) {
    const DestructableBurstRow& r = kBurstRows[static_cast<int>(burst)];
    PolynomialBlock b;
    b.NumParticles = r.count;
    b.TextureKind = r.texture;
    b.SpreadTimeScale = 1.0f;
    for (int i = 0; i < 4; ++i) {
        b.Spread[i] = r.spread[i];
        b.Force[i] = r.force[i];
        b.TimeOffsetScale[i] = r.offsets[i];
    }
    b.Colour[0] = r.colour;
    b.Alpha[0] = r.alpha0;
    b.Alpha[1] = r.alpha1;
    // The row's two sizes land one place up, at 1 and 2; Size[0] is not set from the row.
    b.Size[1] = r.size0;
    b.Size[2] = r.size1;
    // Alarm sparks differ from the other bursts in three values that the rows do not hold: both
    // spares and the second blend value.
    const bool sparks = burst == DestructableBurst::AlarmSparks;
    b.SpareInt = sparks ? 16 : 1;
    b.SpareFloat = sparks ? 2.0f : 1.0f;
    b.FixedLifeSpan = r.fixed;
    b.LifeSpan = r.lifespan;
    b.Wrapping = r.wrapping;
    b.WrapTimeSpan = r.wrapTime;
    b.AttachEntity = -1;
    b.AttachBone = -1;
    b.Blend[0] = 4;
    b.Blend[1] = sparks ? 0 : 6;
    b.Renderer = r.renderer;
    return b;
}

// Sets up the shared spawn block, fills it with position, angles and burst in that order, and
// spawns through the prop. False means that no block could be set up; true means that the spawn
// was requested, as the result of SpawnEntity is not looked at. The prop must not be null, since
// even the skipped path reads its id.
bool SpawnDestructableBurst(ENTITYsentient* prop, DestructableBurst burst, SpawnFlagTypes placement,
                            Vec3f const& position, Vec3f const& angles) {
    const int cls = theWorld ? theWorld->ClassIDFromName("PolynomialParticleSystem") : -1;
    if (!Entity::SetUpSpawnBlock(cls, placement, PolynomialBlock::kBytes)) {
        PropsTrace("prop %d: %s burst skipped (no spawn block)", prop->id, kBurstNames[static_cast<int>(burst)]);
        return false;
    }
    Entity::EntitySpawnBlock->SetSpawnBlockVECTOR(position);
    Entity::EntitySpawnBlock->SetSpawnBlockVECTOR(angles);
    DestructableBurstBlock(burst).Write(Entity::EntitySpawnBlock);
    prop->SpawnEntity(cls, placement);
    // Released only after the spawn, because the block is shared and the next spawn sets up its
    // own.
    Entity::DeleteSpawnBlock();
    PropsTrace("prop %d: %s burst at (%.0f, %.0f, %.0f)", prop->id, kBurstNames[static_cast<int>(burst)], position.x,
               position.y, position.z);
    return true;
}

Vec3f DestructablePoint(Entity* prop, const char* name) {
    // Starts from the identity: a missing point leaves the prop's origin.
    MathLib::Matrix m = MathLib::Matrix::_identity;
    prop->GetBoneWorldTransform(name, m);
    // Row 3 holds the translation, so the bone's rotation is dropped. If the look-up does not
    // write m, the result is (0, 0, 0).
    return m.row[3].Xyz();
}

void FireDestructableLink(ENTITYsentient* prop, const effect& link) {
    // A script of -1 means that the link has none, so nothing is started.
    if (link.script != -1) prop->ScriptStart(link.script, true);
}
