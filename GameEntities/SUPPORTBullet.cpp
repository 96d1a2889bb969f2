// The bullets' impact table, the bean-bag tweakables and the impact bursts
// (sparks, dust, chips, steam) with the shot pipe's gas leak.
#include "GameEntities/HEADERS/Bullet.h"
#include "GameEntities/HEADERS/ParticleBurst.h"

#include "Components/EntityLibs/SpawnData.h"
#include "Components/MathLib/vector.h"
#include "world/World.h"

// Decides what a bullet hit sounds like and what hole it leaves, and spawns the particle entities
// that go with it. FindBulletImpact maps a surface number to a row of impactInfo, whose name lists
// are measured with BulletImpactListCount. SpawnBurst fills a ParticleBurst and has
// WriteParticleBurst serialise it, while SpawnGasLeak writes its values directly. Both go through
// the one shared Entity::EntitySpawnBlock, so the order is fixed: set the block up, write it,
// spawn, delete it. The values carry no names in the block, so the sequence of writes is itself
// the format.
float BEANBAG_SPEED = 5000.0f;
float BEANBAG_FRICTION = 0.05f;
float BEANBAG_GRAVITY = -1000.0f;

namespace {

// Each sound list ends in nullptr because BulletImpactListCount finds the length by walking to it.
// This one counts as 4; a name added after the terminator would never be reached.
const char* const kConcreteSounds[] = {"Sfx\\Weapons\\bullet-impacts\\concrete\\concrete01.wav",
                                       "Sfx\\Weapons\\bullet-impacts\\concrete\\concrete02.wav",
                                       "Sfx\\Weapons\\bullet-impacts\\concrete\\concrete03.wav",
                                       "Sfx\\Weapons\\bullet-impacts\\concrete\\concrete04.wav", nullptr};
const char* const kMetalSounds[] = {"Sfx\\Weapons\\bullet-impacts\\metal\\metal01.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\metal\\metal02.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\metal\\metal03.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\metal\\metal04.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\metal\\metal05.wav", nullptr};
const char* const kGlassSounds[] = {"Sfx\\Weapons\\bullet-impacts\\glass\\glass01.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\glass\\glass02.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\glass\\glass03.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\glass\\glass04.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\glass\\glass05.wav", nullptr};
const char* const kWoodSounds[] = {"Sfx\\Weapons\\bullet-impacts\\wood\\wood01.wav",
                                   "Sfx\\Weapons\\bullet-impacts\\wood\\wood02.wav",
                                   "Sfx\\Weapons\\bullet-impacts\\wood\\wood03.wav",
                                   "Sfx\\Weapons\\bullet-impacts\\wood\\wood04.wav",
                                   "Sfx\\Weapons\\bullet-impacts\\wood\\wood05.wav",
                                   "Sfx\\Weapons\\bullet-impacts\\wood\\wood06.wav", nullptr};
const char* const kFleshSounds[] = {"Sfx\\Weapons\\bullet-impacts\\flesh\\01.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\flesh\\02.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\flesh\\03.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\flesh\\04.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\flesh\\05.wav", nullptr};
const char* const kKevlarSounds[] = {"Sfx\\Weapons\\bullet-impacts\\kevlar\\kevlar01.wav",
                                     "Sfx\\Weapons\\bullet-impacts\\kevlar\\kevlar02.wav",
                                     "Sfx\\Weapons\\bullet-impacts\\kevlar\\kevlar03.wav",
                                     "Sfx\\Weapons\\bullet-impacts\\kevlar\\kevlar04.wav", nullptr};
const char* const kPipeSounds[] = {"Sfx\\Weapons\\bullet-impacts\\pipes\\pipe01.wav",
                                   "Sfx\\Weapons\\bullet-impacts\\pipes\\pipe02.wav",
                                   "Sfx\\Weapons\\bullet-impacts\\pipes\\pipe03.wav",
                                   "Sfx\\Weapons\\bullet-impacts\\pipes\\pipe04.wav",
                                   "Sfx\\Weapons\\bullet-impacts\\pipes\\pipe05.wav",
                                   "Sfx\\Weapons\\bullet-impacts\\pipes\\pipe06.wav", nullptr};
const char* const kSnowSounds[] = {"Sfx\\Weapons\\bullet-impacts\\snow\\snow01.wav",
                                   "Sfx\\Weapons\\bullet-impacts\\snow\\snow02.wav",
                                   "Sfx\\Weapons\\bullet-impacts\\snow\\snow03.wav",
                                   "Sfx\\Weapons\\bullet-impacts\\snow\\snow04.wav", nullptr};
const char* const kWaterSounds[] = {"Sfx\\Weapons\\bullet-impacts\\water\\water01.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\water\\water02.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\water\\water03.wav",
                                    "Sfx\\Weapons\\bullet-impacts\\water\\water04.wav", nullptr};
// An empty list rather than a null pointer, so a row without sounds or decals can still be indexed
// at 0 and counts as 0.
const char* const kNoNames[] = {nullptr};

const char* const kDefaultDecal[] = {"Fx\\bullet-holes\\default_1.shader", nullptr};
const char* const kConcreteDecal[] = {"Fx\\bullet-holes\\concrete_1.shader", nullptr};
const char* const kMetalDecal[] = {"Fx\\bullet-holes\\metal_1.shader", nullptr};
const char* const kWoodDecal[] = {"Fx\\bullet-holes\\wood_1.shader", nullptr};
const char* const kSoftConcreteDecal[] = {"Fx\\bullet-holes\\concrete_soft_1.shader", nullptr};
const char* const kBrickDecal[] = {"Fx\\bullet-holes\\brick_1.shader", nullptr};
const char* const kTileDecal[] = {"Fx\\bullet-holes\\tile_1.shader", nullptr};
const char* const kGlassDecal[] = {"Fx\\bullet-holes\\glass_1.shader", nullptr};
const char* const kCarpetDecal[] = {"Fx\\bullet-holes\\carpet_1.shader", nullptr};
const char* const kClothDecal[] = {"Fx\\bullet-holes\\cloth_1.shader", nullptr};
const char* const kSnowDecal[] = {"Fx\\bullet-holes\\snow_1.shader", nullptr};
const char* const kThinMetalDecal[] = {"Fx\\bullet-holes\\thinmetal_1.shader", nullptr};
const char* const kLeatherDecal[] = {"Fx\\bullet-holes\\leather_1.shader", nullptr};
const char* const kPaperDecal[] = {"Fx\\bullet-holes\\paper_1.shader", nullptr};

} // namespace

// The first number is the surface, not the position in the table. The numbers 10, 20, 21 and 25
// have no row, so from there on the two drift apart: index 10 holds surface 11 and index 19 holds
// surface 22. Rows must therefore be looked up with FindBulletImpact, not by subscript.
const BulletImpactRecord impactInfo[kBulletImpactRows] = {
    {0, kConcreteSounds, kDefaultDecal},   {1, kConcreteSounds, kConcreteDecal},
    {2, kMetalSounds, kMetalDecal},        {3, kWoodSounds, kWoodDecal},
    {4, kConcreteSounds, kSoftConcreteDecal}, {5, kConcreteSounds, kBrickDecal},
    {6, kConcreteSounds, kTileDecal},      {7, kPipeSounds, kMetalDecal},
    {8, kGlassSounds, kGlassDecal},        {9, kFleshSounds, kNoNames},
    {11, kKevlarSounds, kCarpetDecal},     {12, kKevlarSounds, kClothDecal},
    {13, kWaterSounds, kNoNames},          {14, kFleshSounds, kNoNames},
    {15, kFleshSounds, kNoNames},          {16, kFleshSounds, kNoNames},
    {17, kFleshSounds, kNoNames},          {18, kFleshSounds, kNoNames},
    {19, kSnowSounds, kSnowDecal},         {22, kMetalSounds, kThinMetalDecal},
    {23, kMetalSounds, kThinMetalDecal},   {24, kKevlarSounds, kLeatherDecal},
    {26, kNoNames, kPaperDecal},
};

// Searches linearly on the stored surface number and returns a pointer into the static table,
// which the caller must not free. A surface without a row, such as 10, gives nullptr, so the
// result needs a check before use.
const BulletImpactRecord* FindBulletImpact(int surface) {
    for (const BulletImpactRecord& r : impactInfo)
        if (static_cast<int>(r.surface) == surface) return &r;
    return nullptr;
}

// Counts the names before the terminator. A null list counts as 0, the same as kNoNames; a list
// without a terminator would be read past its end.
int BulletImpactListCount(const char* const* list) {
    int n = 0;
    while (list && list[n]) ++n;
    return n;
}

// Writes the burst in the fixed order in which the block is laid out; swapping two lines would
// shift values into the wrong fields without any error. The fourteen single values take 56 bytes
// at four bytes each, and the arrays make up the rest of the 232 bytes that SpawnBurst reserves. A
// field added here needs that size raised too.
void WriteParticleBurst(SpawnData* b, const ParticleBurst& s) {
    b->SetSpawnBlockINT(s.count);
    b->SetSpawnBlockINT(s.texture);
    b->SetSpawnBlockFLOAT(s.spreadTimeScale);
    for (const MathLib::Vec3f& v : s.spread) b->SetSpawnBlockVECTOR(v);
    for (const MathLib::Vec3f& v : s.force) b->SetSpawnBlockVECTOR(v);
    for (const MathLib::Vec3f& v : s.colour) b->SetSpawnBlockVECTOR(v);
    for (float f : s.alpha) b->SetSpawnBlockFLOAT(f);
    for (float f : s.size) b->SetSpawnBlockFLOAT(f);
    b->SetSpawnBlockINT(s.pairInt);
    b->SetSpawnBlockFLOAT(s.pairFloat);
    b->SetSpawnBlockINT(s.lifeFixed);
    b->SetSpawnBlockFLOAT(s.lifeSeconds);
    for (float f : s.timeScales) b->SetSpawnBlockFLOAT(f);
    b->SetSpawnBlockINT(s.wrapping);
    b->SetSpawnBlockFLOAT(s.wrapTime);
    b->SetSpawnBlockINT(-1); // no attachment entity
    b->SetSpawnBlockINT(-1); // nor bone
    b->SetSpawnBlockINT(s.blend[0]);
    b->SetSpawnBlockINT(s.blend[1]);
    b->SetSpawnBlockINT(s.renderer);
}

// Which: 0 sparks (concrete), 1 sparks (metal), 2 dust, 3 chips, 4 steam.
bool BULLET::SpawnBurst(int which, const MathLib::Vec3f& at, const MathLib::Vec3f& normal) {
    using MathLib::Vec3f;
    BrondelsWorld* w = theWorld;
    // Without a world there are no random counts to draw, so the call fails before the shared
    // spawn block is touched.
    if (!w) return false;
    // Sparks and chips inherit this velocity, so the collision response must have set it before
    // the burst is spawned.
    const Vec3f vout = velocityAfterCollision;
    // Each case sets only the terms it needs and leaves the others at the defaults of
    // ParticleBurst, so a changed default shows up in several bursts at once.
    ParticleBurst s;
    Vec3f where = at;
    switch (which) {
    case 0:
    case 1:
        // Concrete draws between 0 and 3, metal between 1 and 5. A draw of 0 gets no special
        // treatment: the entity is still spawned and still counts as a burst.
        s.count = which == 0 ? w->WORLDRandRangeInt(0, 3) : w->WORLDRandRangeInt(1, 5);
        s.texture = 1;
        s.spread[2] = {100, 100, 100};
        s.force[2] = vout;
        s.force[3] = {0, -200, 0};
        s.colour[0] = {1, 1, 0.5f};
        s.colour[1] = {-1, -2, -4};
        s.alpha[0] = 1.0f, s.alpha[1] = -4.0f;
        s.size[1] = 1.0f, s.size[2] = -1.0f;
        s.pairInt = 16, s.pairFloat = 2.0f;
        s.lifeSeconds = 0.125f;
        s.timeScales[2] = 0.1f;
        // Only the two spark cases override this blend value; dust, chips and steam keep the
        // default.
        s.blend[1] = 0;
        break;
    case 2:
        s.count = 32;
        s.texture = 4;
        s.spread[1] = {5, 5, 5};
        s.spread[2] = {10, 10, 10};
        s.force[2] = {0, 20, 0};
        s.colour[0] = {0.1f, 0.1f, 0.11f};
        s.colour[1] = {-0.05f, -0.05f, -0.05f};
        s.alpha[0] = 0.05f, s.alpha[1] = -0.025f;
        s.size[1] = 2.0f, s.size[2] = 4.0f;
        s.pairInt = 1, s.pairFloat = 1.0f;
        s.lifeSeconds = 2.0f;
        s.timeScales[2] = 1.0f, s.timeScales[3] = 1.0f;
        break;
    case 3:
        s.count = w->WORLDRandRangeInt(1, 5);
        s.texture = 1;
        s.spread[2] = {150, 150, 150};
        // Chips take a tenth of the outgoing velocity where sparks take all of it: a bullet
        // leaving at 3000 units gives them 300.
        s.force[2] = vout * 0.1f;
        s.force[3] = {0, -400, 0};
        s.alpha[0] = 0.1f, s.alpha[1] = -0.05f;
        s.size[1] = 2.0f;
        s.pairInt = 16, s.pairFloat = 0.5f;
        s.lifeSeconds = 2.0f;
        s.timeScales[2] = 1.0f;
        break;
    // Besides 4, any number that no case above names also ends up here as steam.
    default: {
        // The steam's grey from the bullet's place on the floor plan.
        const Vec3f p = Position();
        // Two sines between -1 and 1 sum to at most 2 either way, so the grey stays between 0.1
        // and 0.9; at x = z = 0 it is 0.5. It depends on place alone, so the same spot gives the
        // same shade every time.
        const float g = 0.2f * (MathLib::TableSin(0.005f * p.x) + MathLib::TableSin(0.005f * p.z)) + 0.5f;
        where = at + normal * 10.0f;
        s.count = 35;
        s.texture = 4;
        s.spread[2] = {80, 80, 80};
        // The push follows the surface normal, as does the shifted start point above, so the steam
        // leaves the wall instead of starting in it. Both distances assume a normal of unit
        // length.
        s.force[0] = normal * 400.0f;
        s.force[2] = {0, 50, 0};
        s.colour[0] = {g, g, g};
        s.alpha[0] = 0.0f, s.alpha[1] = 0.5f, s.alpha[2] = -0.5f;
        s.size[1] = 15.0f, s.size[2] = 150.0f;
        s.pairInt = 1, s.pairFloat = 1.0f;
        s.lifeSeconds = 10.0f;
        for (float& t : s.timeScales) t = 1.0f;
        s.wrapping = 1, s.wrapTime = 1.0f;
        s.renderer = 1;
        break;
    }
    }
    bool made = false;
    // The 24 bytes are the position and angle vectors, 12 each, and the 232 are what
    // WriteParticleBurst adds. The sum has to match the writes below.
    if (Entity::SetUpSpawnBlock(id, SPAWN_WORLD, 24 + 232) && Entity::EntitySpawnBlock) {
        SpawnData* b = Entity::EntitySpawnBlock;
        // Position comes first, then the angles, which are zero here; the burst's own values
        // follow.
        b->SetSpawnBlockVECTOR(where);
        b->SetSpawnBlockVECTOR({0, 0, 0});
        WriteParticleBurst(b, s);
        // SpawnEntity reports failure as -1, which is what decides the return value and the
        // counter.
        made = SpawnEntity(EntityClassIDFromName("PolynomialParticleSystem"), SPAWN_WORLD) != -1;
    }
    // Runs whether or not the spawn worked, so the shared block is not left behind for the next
    // spawn. It must stay after SpawnEntity, and b may not be used beyond it.
    Entity::DeleteSpawnBlock();
    if (made) ++burstsSpawned;
    return made;
}

// Follows the same sequence as SpawnBurst, but needs no world check of its own because it draws no
// random numbers. It returns true, and counts the leak, only when an entity was made.
bool BULLET::SpawnGasLeak(const MathLib::Vec3f& at) {
    bool made = false;
    // After the 24 bytes of position and angles come eight values of four bytes, three integers
    // and five floats, which make the 32.
    if (Entity::SetUpSpawnBlock(id, SPAWN_WORLD, 24 + 32) && Entity::EntitySpawnBlock) {
        SpawnData* b = Entity::EntitySpawnBlock;
        b->SetSpawnBlockVECTOR(at);
        b->SetSpawnBlockVECTOR({0, 0, 0});
        // The mix of integer and float writes from here on is positional, so the types matter as
        // much as the order.
        b->SetSpawnBlockINT(0);
        b->SetSpawnBlockINT(0);
        b->SetSpawnBlockFLOAT(1.5f);
        b->SetSpawnBlockFLOAT(500.0f);
        b->SetSpawnBlockINT(0);
        b->SetSpawnBlockFLOAT(20.0f);
        b->SetSpawnBlockFLOAT(300.0f);
        b->SetSpawnBlockFLOAT(4000.0f);
        made = SpawnEntity(EntityClassIDFromName("GasLeak"), SPAWN_WORLD) != -1;
    }
    Entity::DeleteSpawnBlock();
    if (made) ++gasLeaksSpawned;
    return made;
}
