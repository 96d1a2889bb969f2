// The blasts: Explosion, ShapedChargeExplosion and EmpExplosion, with the
// queries other entities make about this frame's blasts.
#include <cmath>

#include "Components/EntityLibs/Collisionable.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "game/player/PlayerEvents.h"
#include "world/Debris.h"
#include "world/LightFittings.h"
#include "world/World.h"

// Runs one-shot blast entities that make themselves known through events on the world's message
// board. Each entity takes its values from a spawn block or a map record, then its states post
// events, spawn light and particles or grow a pulse, and finally remove the entity. The static
// IsInside queries work from the other end: they look up a posted event and test an entity against
// its position and supplement, so writer and reader must agree on the order of the words. Spawned
// effects share Entity::EntitySpawnBlock, which is set up, filled in order, used and deleted
// before the next one.
constinit EntityFactoryOf<Explosion> ExplosionFactoryBase{"Explosion", "ENTITYsentient", 0x228e52c, 1};
constinit EntityFactoryOf<ShapedChargeExplosion> ShapedChargeExplosionFactoryBase{"ShapedChargeExplosion",
                                                                                  "ENTITYsentient", 0x3670, 1};
constinit EntityFactoryOf<EmpExplosion> EmpExplosionFactoryBase{"EmpExplosion", "ENTITYsentient", 0x92e, 1};

namespace {

using MathLib::Vec3f;

// A nested strat routine: raises the running thread's hold count for its
// length.
class BlastNestedRoutine {
public:
    // The running thread is remembered at construction, so the destructor lowers the count on the
    // same thread that raised it. With no running thread both calls are skipped.
    BlastNestedRoutine() : thread(Thread::Running()) {
        if (thread) thread->RaiseHoldCount();
    }
    ~BlastNestedRoutine() {
        if (thread) thread->LowerHoldCount();
    }
    // A copy would run the destructor a second time and lower the hold count twice for one raise,
    // hence no copying.
    BlastNestedRoutine(const BlastNestedRoutine&) = delete;
    BlastNestedRoutine& operator=(const BlastNestedRoutine&) = delete;

private:
    Thread* thread;
};

// The fittings in the axis-aligned box of half-extents `half` around `at`
// (bounds included) are broken; how many the box reached. A negative or
// NaN half-extent reaches none.
int BlastBreakFittings(const Vec3f& at, float half) {
    // Without a world or a manager nothing is broken and the count is 0, which Init and MainLoop
    // simply print.
    ILightFittingManager* m = theWorld ? theWorld->GetLightFittingManager() : nullptr;
    if (!m) return 0;
    MathLib::BBox3 box;
    box.min = at - Vec3f{half, half, half};
    // The box is stored twice, as corners and as centre with half-extents, and the two forms have
    // to agree. For half 100 around (0, 0, 0) the corners are -100 and 100 on each axis and the
    // extents are 100, not 200.
    box.max = at + Vec3f{half, half, half};
    box.centre = at;
    box.extents = Vec3f{half, half, half};
    m->Do(ILightFittingManager::ACTION_BREAK, box);
    // The count belongs to the latest Do call, so it has to be read before anyone else uses the
    // manager.
    return m->LastReached();
}

void BlastShake(const Vec3f& at, float amplitude) {
    IShakeManager* shake = theWorld ? theWorld->GetShakeManager() : nullptr;
    if (!shake) return;
    shake->StartTemporalPointShake(
        at, Explosion::kShakeRadius, amplitude, Explosion::kShakeSeconds,
        static_cast<IShakeManager::Flags>(IShakeManager::SHAKE_FLAG_CAMERA | IShakeManager::SHAKE_FLAG_CONTROLLER));
}

int BlastClassId(const char* name) {
    return theWorld ? theWorld->ClassIDFromName(name) : 0;
}

// The blast's light flash, 40 above the spawner: 0.2 s from attenuation
// 2048·s to 128·s, multiplier 2 to -1, warm white to dark orange, exponent
// 0.5.
void SpawnBlastFlash(Entity& self, float s) {
    const int cls = BlastClassId("LightFlash");
    // The 56 bytes cover 14 four-byte words of values: five floats, two colour vectors, two bools
    // and the last float. The two vectors written first, offset and rotation-like zero, are
    // placement data of SPAWN_RELATIVE and are not counted.
    if (Entity::SetUpSpawnBlock(cls, SPAWN_RELATIVE, 56)) {
        SpawnData* b = Entity::EntitySpawnBlock;
        b->SetSpawnBlockVECTOR(Vec3f{0.0f, 40.0f, 0.0f});
        b->SetSpawnBlockVECTOR(Vec3f{0.0f, 0.0f, 0.0f});
        b->SetSpawnBlockFLOAT(0.2f);
        b->SetSpawnBlockFLOAT(2048.0f * s);
        b->SetSpawnBlockFLOAT(128.0f * s);
        b->SetSpawnBlockFLOAT(2.0f);
        b->SetSpawnBlockFLOAT(-1.0f);
        b->SetSpawnBlockVECTOR(Vec3f{2.0f, 1.5f, 1.0f});
        b->SetSpawnBlockVECTOR(Vec3f{0.5f, 0.25f, 0.0f});
        b->SetSpawnBlockBOOL(0u);
        b->SetSpawnBlockBOOL(0u);
        b->SetSpawnBlockFLOAT(0.5f);
        self.SpawnEntity(cls, SPAWN_RELATIVE);
    }
    // Runs whether or not the setup succeeded, so the shared block is released before the next
    // spawn sets it up again.
    Entity::DeleteSpawnBlock();
}

// The values of a polynomial particle burst, in its block's order.
struct BlastBurst {
    // The defaults are what a burst sends for every field its builder leaves alone, so
    // BlastFireball and BlastWhiteFlash only set the terms that differ from zero or -1.
    int numParticles = 0;
    int textureType = 0;
    float spreadTimeScale = 0.0f;
    Vec3f spread[4] = {}; // time terms -1, 0, 1, 2
    Vec3f force[4] = {};  // time terms -1, 0, 1, 2
    Vec3f colour[3] = {}; // time terms 0, 1, 2
    float alpha[3] = {};  // time terms 0, 1, 2
    float size[4] = {};   // time terms -1, 0, 1, 2
    int reservedInt = 0;
    float reservedFloat = 0.0f;
    int fixedLifeSpan = 0;
    float lifeSpan = 0.0f;
    float timeOffsetScale[4] = {}; // spread, force, colour and alpha, size
    int wrapping = 0;
    float wrapTimeSpan = 0.0f;
    int followEntityId = -1;
    int followBone = -1;
    int blendTypeA = 0;
    int blendTypeB = 0;
    int billboard = 0;
};

// Must match what SpawnBlastBurst writes after the placement: 3 words up to spreadTimeScale, 12
// spread, 12 force, 9 colour, 3 alpha, 4 size, 4 up to lifeSpan, 4 time offsets and 7 from
// wrapping on. That is 58 words of 4 bytes, or 232. A new field means a new total.
constexpr int kBlastBurstBytes = 232;

void SpawnBlastBurst(Entity& self, const BlastBurst& v, SpawnFlagTypes placement, const Vec3f& offset) {
    const int cls = BlastClassId("PolynomialParticleSystem");
    if (Entity::SetUpSpawnBlock(cls, placement, kBlastBurstBytes)) {
        SpawnData* b = Entity::EntitySpawnBlock;
        // Only a relative spawn carries placement vectors in front of the values. For other
        // placements they are left out and the offset argument has no effect, which is why callers
        // using SPAWN_PARENT_MATRIX pass a zero vector.
        if (placement == SPAWN_RELATIVE) {
            b->SetSpawnBlockVECTOR(offset);
            b->SetSpawnBlockVECTOR(Vec3f{0.0f, 0.0f, 0.0f});
        }
        // The block has no field names, only positions. These writes follow the member order of
        // BlastBurst, and swapping two of them would shift values into the wrong fields without
        // any error.
        b->SetSpawnBlockINT(v.numParticles);
        b->SetSpawnBlockINT(v.textureType);
        b->SetSpawnBlockFLOAT(v.spreadTimeScale);
        for (const Vec3f& t : v.spread) b->SetSpawnBlockVECTOR(t);
        for (const Vec3f& t : v.force) b->SetSpawnBlockVECTOR(t);
        for (const Vec3f& t : v.colour) b->SetSpawnBlockVECTOR(t);
        for (float t : v.alpha) b->SetSpawnBlockFLOAT(t);
        for (float t : v.size) b->SetSpawnBlockFLOAT(t);
        b->SetSpawnBlockINT(v.reservedInt);
        b->SetSpawnBlockFLOAT(v.reservedFloat);
        b->SetSpawnBlockINT(v.fixedLifeSpan);
        b->SetSpawnBlockFLOAT(v.lifeSpan);
        for (float t : v.timeOffsetScale) b->SetSpawnBlockFLOAT(t);
        b->SetSpawnBlockINT(v.wrapping);
        b->SetSpawnBlockFLOAT(v.wrapTimeSpan);
        b->SetSpawnBlockINT(v.followEntityId);
        b->SetSpawnBlockINT(v.followBone);
        b->SetSpawnBlockINT(v.blendTypeA);
        b->SetSpawnBlockINT(v.blendTypeB);
        b->SetSpawnBlockINT(v.billboard);
        self.SpawnEntity(cls, placement);
    }
    Entity::DeleteSpawnBlock();
}

// The fireball of a blast of strength s.
BlastBurst BlastFireball(float s) {
    BlastBurst f;
    f.numParticles = 25;
    f.textureType = 4;
    f.spreadTimeScale = 20.0f;
    f.spread[0] = Vec3f{500.0f * s, 200.0f * s, 500.0f * s};
    f.spread[2] = Vec3f{0.3f * s, 0.3f * s, 0.3f * s};
    f.force[2] = Vec3f{0.0f, 10.0f, 0.0f};
    f.force[3] = Vec3f{0.0f, 0.5f * s, 5.0f * s};
    f.colour[0] = Vec3f{1.0f, 1.0f, 0.8f};
    f.colour[1] = Vec3f{-3.5f, -3.5f, -3.5f};
    f.alpha[0] = 0.75f;
    // With time in the units of lifeSpan, alpha falls from 0.75 by 0.095 per unit and reaches 0.75
    // - 0.76 = -0.01 at 8, so the fireball has just faded out when its life ends. A longer
    // lifeSpan needs a gentler slope.
    f.alpha[1] = -0.095f;
    f.size[1] = 500.0f * s;
    f.reservedInt = 1;
    f.reservedFloat = 1.0f;
    f.fixedLifeSpan = 1;
    f.lifeSpan = 8.0f;
    f.timeOffsetScale[0] = 0.1f;
    f.timeOffsetScale[2] = 0.4f;
    f.blendTypeA = 4;
    f.blendTypeB = 6;
    f.billboard = 1;
    return f;
}

// The white flash of a blast of strength s.
BlastBurst BlastWhiteFlash(float s) {
    BlastBurst f;
    f.numParticles = 64;
    f.textureType = 1;
    f.spreadTimeScale = 1.0f;
    f.spread[2] = Vec3f{1700.0f * s, 1700.0f * s, 1700.0f * s};
    f.colour[0] = Vec3f{1.0f, 1.0f, 0.5f};
    f.colour[1] = Vec3f{-1.0f, -1.0f, -1.0f};
    f.alpha[0] = 0.5f;
    // Alpha starts at 0.5 and hits 0.5 - 2 * 0.25 = 0 exactly at the end of the 0.25 life span, so
    // these two values should be changed together.
    f.alpha[1] = -2.0f;
    f.size[1] = 2.0f;
    f.reservedInt = 64;
    f.reservedFloat = 2.0f;
    f.fixedLifeSpan = 1;
    f.lifeSpan = 0.25f;
    f.blendTypeA = 4;
    f.blendTypeB = 0;
    f.billboard = 0;
    return f;
}

// Posts a world event at the entity's position with its id as sender and
// id, the supplement built by `fill` (null: none); false when no board.
template <class Fill> bool PostBlastEvent(Entity& self, int code, int words, Fill fill) {
    if (!theWorld || !theWorld->GetMessageBoard()) return false;
    const Vec3f at = self.matrix.row[3].Xyz();
    // An event of zero words goes out without a supplement, and `fill` is not called.
    if (words == 0) return theWorld->WORLDRegisterWorldEvent(self.id, code, at, self.id, nullptr);
    packet* supplement = nullptr;
    if (!MESSAGEPACKET::OpenMessageData(&supplement, words)) return false;
    // `fill` has to run between opening and closing, and must add exactly the `words` reserved
    // above. The event is registered while the packet is still open, and the packet is closed
    // whether or not the board took the event.
    fill();
    const bool posted = theWorld->WORLDRegisterWorldEvent(self.id, code, at, self.id, supplement);
    MESSAGEPACKET::CloseMessageData(supplement);
    return posted;
}

} // namespace

// Waits by adding up frame steps, sleeping once per frame. Returns true when the time is up;
// returns false when a sleep hands back a state of 0 or more, which is then stored in `forced`. On
// true, `forced` is left as it was.
bool BlastWait(BEHAVIOURMODEL& strat, float seconds, int& forced) {
    float counter = 0.0f;
    for (bool first = true;; first = false) {
        // The first pass counts the current frame without sleeping, and the pass that would reach
        // the limit does not sleep either. With a step of 0.25 and 1 second, the counter goes
        // 0.25, 0.5, 0.75, 1.0 with only two sleeps, before 0.5 and before 0.75.
        if (!first && counter + WorldFrameStep() < seconds) {
            const int f = strat.SleepInState();
            if (f >= 0) {
                forced = f;
                return false;
            }
        }
        counter += WorldFrameStep();
        if (counter >= seconds) return true;
    }
}

// ---- Explosion --------------------------------------------------------------------

void Explosion::FromSpawn(int parentId, SpawnData* block) {
    // The base class reads its part first, then the values follow in the order the spawner wrote
    // them. Without a block the members keep their defaults.
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    Type = block->ReadSpawnBlockINT();
    Scale = block->ReadSpawnBlockFLOAT();
    Harmless = block->ReadSpawnBlockINT();
    Radius = block->ReadSpawnBlockFLOAT();
    InstigatorId = block->ReadSpawnBlockINT();
    BlowsDoorsOpen = block->ReadSpawnBlockBOOL();
}

void Explosion::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    // The header comes before the values in the record, so it has to be read to reach Type even
    // though its content is not used here.
    record->ReadHeader(&header);
    record->ReadIntData(&Type);
    record->ReadFloatData(&Scale);
    record->ReadIntData(&Harmless);
    record->ReadFloatData(&Radius);
    record->ReadIntData(&InstigatorId);
    record->ReadBoolData(&BlowsDoorsOpen);
}

// Chooses the wav for a blast type. `draw` matters for type 2 alone, where 0 picks the first file
// and anything else the second. Types outside 1 to 5 give null, and Init then plays no sound.
const char* Explosion::SoundName(int type, int draw) {
    switch (type) {
    case 1:
    case 4:
        return "Sfx\\Strat-specific\\grenades\\explosion.wav";
    case 2:
        return draw == 0 ? "Sfx\\Strat-specific\\MotionDetectorMine\\bomb-explode01.wav"
                         : "Sfx\\Strat-specific\\MotionDetectorMine\\bomb-explode02.wav";
    case 3:
        return "Sfx\\Level-specific\\Refinery\\Other\\explosion.wav";
    case 5:
        return "Sfx\\Strat-specific\\grenades\\explosion2.wav";
    default:
        return nullptr;
    }
}

int Explosion::Init() {
    // -1 means that no other state has been asked for. DoDebris and BlastWait overwrite it when a
    // sleep is interrupted, and Init passes that state on as its result.
    forced = -1;
    SetGravity(false);
    const Vec3f at = matrix.row[3].Xyz();
    // A radius or strength that is not a number would reach the box test,
    // the event's readers and the fragment count: the blast then posts
    // nothing, breaks nothing and throws nothing.
    const bool finite = std::isfinite(Radius) && std::isfinite(Scale);
    if (!finite)
        DbgPrint("WARNING: Explosion::Init: radius %g or scale %g is not finite; no event, no fittings broken, no "
                 "debris.\n",
                 static_cast<double>(Radius), static_cast<double>(Scale));
    // Shake grows with the square of the strength: Scale 2 gives four times kShakeAmplitude, Scale
    // 0.5 a quarter. It depends on Scale alone, so a blast whose radius is not finite still
    // shakes.
    if (std::isfinite(Scale)) BlastShake(at, kShakeAmplitude * Scale * Scale);

    const char* outcome = "harmless";
    int broken = 0;
    // A harmless blast skips the event and the fittings, so IsInside and Anywhere don't learn of
    // it from here. Its shake, sound, light and debris go ahead as usual.
    if (!Harmless && finite) {
        if (!theWorld || !theWorld->GetMessageBoard()) {
            DbgPrint("WARNING: Explosion::Init: Couldn't find world message board.\n");
            outcome = "no board, no event";
        } else {
            // Three words: radius, instigator, door flag. IsInside reads them back in this same
            // order, so a change here needs the same change there.
            const bool posted = PostBlastEvent(*this, EVT_EXPLOSION, 3, [&] {
                AddMessagePacketBlockFLOAT(Radius);
                AddMessagePacketBlockINT(InstigatorId);
                AddMessagePacketBlockBOOL(BlowsDoorsOpen != 0);
            });
            outcome = posted ? "event posted" : "event refused";
        }
        // Stands outside the board check, so fittings are broken even when no event could be
        // posted.
        broken = BlastBreakFittings(at, Radius);
    } else if (!finite) {
        outcome = "not finite, no event";
    }

    // The random draw is made for type 2 only; other types don't consume a number from the world's
    // generator.
    const int draw = Type == 2 && theWorld ? theWorld->WORLDRandRangeInt(0, 2) : 0;
    const char* soundName = SoundName(Type, draw);
    Sound = soundName ? Sound_Load(soundName) : nullptr;
    Sound_SetRange(1000.0f, 50000.0f);
    if (Sound) Sound_PlayWithVolume(Sound, Scale, nullptr, 0);

    // The same formula as in DoDebris, kept here for the trace line and the `fragments` member.
    // Scale 1 gives 32 per batch, Scale 0.5 gives 8. The two places must stay in step or the
    // reported total will be wrong.
    const int perBatch = finite ? MathLib::FloatToInt(Scale * Scale * 32.0f) : 0;
    fragments = perBatch > 0 ? perBatch * kDebrisBatches : 0;
    PropsTrace("explosion %d: type %d at (%.0f, %.0f, %.0f), scale %.2f, radius %.0f, %s, fittings broken %d, "
               "fragments %d%s%s",
               id, Type, at.x, at.y, at.z, Scale, Radius, outcome, broken, fragments, soundName ? ", sound " : "",
               soundName ? soundName : "");

    DoLight();
    DoFlare();
    DoDebris();
    // Of the three steps above only DoDebris sleeps, so only it can have set `forced`. The state
    // must be returned before the wait begins.
    if (forced >= 0) return forced;
    // The life time starts after the last debris batch, so the frames slept in DoDebris come on
    // top of kLifeSeconds.
    if (!BlastWait(*this, kLifeSeconds, forced)) return forced;
    PropsTrace("explosion %d: gone", id);
    RemoveMeFromWorld(true);
    return 0;
}

int Explosion::DoLight() {
    BlastNestedRoutine nested;
    SpawnBlastFlash(*this, Scale);
    return 1;
}

int Explosion::DoFlare() {
    BlastNestedRoutine nested;
    // The fireball sits at an offset from the spawner, while the white flash below takes the
    // spawner's own matrix and needs none.
    SpawnBlastBurst(*this, BlastFireball(Scale), SPAWN_RELATIVE, Vec3f{10.0f, 0.0f, 10.0f});
    SpawnBlastBurst(*this, BlastWhiteFlash(Scale), SPAWN_PARENT_MATRIX, Vec3f{});
    return 1;
}

int Explosion::DoDebris() {
    // The hold lasts across the sleeps below, and the destructor lowers it on both the early and
    // the normal return.
    BlastNestedRoutine nested;
    const bool finite = std::isfinite(Radius) && std::isfinite(Scale);
    const int n = finite ? MathLib::FloatToInt(Scale * Scale * 32.0f) : 0;
    const Vec3f from = matrix.row[3].Xyz() + Vec3f{0.0f, 20.0f, 0.0f};
    for (int batch = 0; batch < kDebrisBatches; ++batch) {
        // Fetched again for each batch, because a sleep lies between batches and the manager may
        // have changed by then.
        IDebrisManager* debris = theWorld ? theWorld->GetDebrisManager() : nullptr;
        for (int i = 0; i < n && debris; ++i) {
            Vec3f v, axis;
            v.x = theWorld->WORLDRandRange(-1000.0f, 1000.0f);
            // Sideways speeds are symmetric but the vertical range runs from -50 to 2000, so
            // nearly all rock flies upwards.
            v.y = theWorld->WORLDRandRange(-50.0f, 2000.0f);
            v.z = theWorld->WORLDRandRange(-1000.0f, 1000.0f);
            axis.x = theWorld->WORLDRandRange(-1.0f, 1.0f);
            axis.y = theWorld->WORLDRandRange(-1.0f, 1.0f);
            axis.z = theWorld->WORLDRandRange(-1.0f, 1.0f);
            // Keeps the spin axis from shrinking to almost nothing: (0.005, 0, 0) becomes (1, 0,
            // 0). After this the x part alone is at least 0.01 long, whatever y and z are.
            if (axis.x > -0.01f && axis.x < 0.01f) axis.x = 1.0f;
            float spin = theWorld->WORLDRandRange(-32.0f, 32.0f);
            // Squaring turns the range -32 to 32 into 0 to 1024 and favours slow spins: a draw of
            // 4 gives 16, a draw of -32 gives 1024. The result is never negative, so direction
            // comes from the axis.
            spin *= spin;
            const float size = theWorld->WORLDRandRange(4.0f, 12.0f) * Scale;
            debris->SpawnDebris(from, v, axis, spin, 0.0f, size, 8.0f, "fx\\debris\\rock.shader");
        }
        // One sleep per batch spreads the fragments over several frames. It happens even when n is
        // 0, so a blast without debris takes the same number of frames. An interruption drops the
        // remaining batches.
        const int f = SleepInState();
        if (f >= 0) {
            forced = f;
            return 1;
        }
    }
    return 1;
}

void Explosion::Despatch(int state, bool isTrigger) {
    // The table starts at state -3, the last argument below, so the three script states are -3 to
    // -1 and Init is state 0. Inserting an entry would renumber those after it.
    static int (Explosion::*const kStates[])() = {&Explosion::FlagScriptScheduleManager, &Explosion::RunScript,
                                                  &Explosion::FlagScriptExecutionManager, &Explosion::Init};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// Tells whether a blast event reaches the entity: its origin must lie within the scaled radius and
// the line from its bounds centre to the blast must be clear. The three out pointers may be null,
// and they are written only when the result is true.
bool Explosion::IsInside(ENTITYcollisionable* entity, float scale, Vec3f* position, int* instigatorId,
                         bool* blowsDoorsOpen) {
    if (!entity || !theWorld) return false;
    if (!theWorld->WORLDLookForMessage(-1, EVT_EXPLOSION, nullptr)) return false;
    if (!theWorld->HasMessageBoard()) {
        DbgPrint("WARNING: Explosion::IsInside: Could not find world messageboard.\n");
        return false;
    }
    // The lookup above leaves its result in the static MESSAGEPACKET. Position and supplement are
    // copied out at once, before calls that might look up another message.
    const Vec3f c = MESSAGEPACKET::ReadVector;
    if (!MESSAGEPACKET::ReadMessageSupplement()) return false;
    float r = 0.0f;
    int instigator = -1;
    bool flag = false;
    MESSAGEPACKET::ReadSupplementFLOAT(r);
    MESSAGEPACKET::ReadSupplementINT(instigator);
    MESSAGEPACKET::ReadSupplementBOOL(flag);

    MathLib::BBox3 bounds;
    entity->MyBounds(bounds);
    const MathLib::Matrix& m = *entity->GetMatrix();
    // Takes the bounds centre from local to world space through the matrix rows. With an unrotated
    // entity at (100, 0, 0) and a local centre of (0, 90, 0), p is (100, 90, 0).
    const Vec3f p = m.row[0].Xyz() * bounds.centre.x + m.row[1].Xyz() * bounds.centre.y +
                    m.row[2].Xyz() * bounds.centre.z + m.row[3].Xyz();
    const Vec3f t = m.row[3].Xyz();
    const float d = (t - c).Magnitude();
    // Distance is measured from the entity's origin, not from p. With radius 500 and scale 0.5 it
    // must be under 250. Written as a negated less-than so that a NaN distance or radius also
    // counts as outside.
    if (!(d < r * scale)) return false;
    // A hit between body centre and blast means something shields the entity. The ray comes last
    // since the distance test rules out far entities more cheaply.
    if (RayCast(p, c, 1, entity->collisionId, 0x4000, nullptr)) return false;
    if (position) *position = c;
    if (instigatorId) *instigatorId = instigator;
    if (blowsDoorsOpen) *blowsDoorsOpen = flag;
    return true;
}

// Asks only whether a blast event is there, with no regard to place or radius. Like IsInside it
// goes through the shared message lookup.
bool Explosion::Anywhere() {
    return theWorld && theWorld->WORLDLookForMessage(-1, EVT_EXPLOSION, nullptr);
}

// ---- ShapedChargeExplosion --------------------------------------------------------

void ShapedChargeExplosion::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    values[0] = block->ReadSpawnBlockFLOAT();
    values[1] = block->ReadSpawnBlockFLOAT();
}

void ShapedChargeExplosion::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    record->ReadFloatData(&values[0]);
    record->ReadFloatData(&values[1]);
}

int ShapedChargeExplosion::Init() {
    forced = -1;
    SetGravity(false);
    const Vec3f at = matrix.row[3].Xyz();
    // This event is only a code, a position and an id, so it has no words and an empty fill.
    // `posted` counts the accepted posts, from 0 to 2, for the trace.
    int posted = PostBlastEvent(*this, PlayerEvents::EVT_SHAPED_CHARGE, 0, [] {}) ? 1 : 0;
    BlastShake(at, Explosion::kShakeAmplitude);
    posted += PostBlastEvent(*this, PlayerEvents::EVT_SHAPED_CHARGE, 0, [] {}) ? 1 : 0;
    PropsTrace("shaped charge %d: at (%.0f, %.0f, %.0f), %.1f, %.1f, events posted %d", id, at.x, at.y, at.z, values[0],
               values[1], posted);
    SpawnBlastFlash(*this, 1.0f);
    // Starts from the strength 1 fireball and overrides what makes it round: spread and force now
    // favour the z axis, at 400 against 100 and 50. Spawned with the parent's matrix, the jet
    // turns with the charge.
    BlastBurst f = BlastFireball(1.0f);
    f.spreadTimeScale = 10.0f;
    f.spread[0] = Vec3f{100.0f, 50.0f, 400.0f};
    f.spread[2] = Vec3f{};
    f.force[0] = Vec3f{0.0f, 0.0f, 400.0f};
    f.force[3] = Vec3f{};
    f.size[1] = 200.0f;
    SpawnBlastBurst(*this, f, SPAWN_PARENT_MATRIX, Vec3f{});
    if (!BlastWait(*this, Explosion::kLifeSeconds, forced)) return forced;
    PropsTrace("shaped charge %d: gone", id);
    RemoveMeFromWorld(true);
    return 0;
}

void ShapedChargeExplosion::Despatch(int state, bool isTrigger) {
    static int (ShapedChargeExplosion::*const kStates[])() = {
        &ShapedChargeExplosion::FlagScriptScheduleManager, &ShapedChargeExplosion::RunScript,
        &ShapedChargeExplosion::FlagScriptExecutionManager, &ShapedChargeExplosion::Init};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- EmpExplosion -----------------------------------------------------------------

void EmpExplosion::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (block) MaxRadius = block->ReadSpawnBlockFLOAT();
}

void EmpExplosion::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    record->ReadFloatData(&MaxRadius);
}

int EmpExplosion::Init() {
    SetGravity(false);
    // An endless radius would grow for ever and never let the pulse go; a
    // radius that is no number would reach the box test.
    if (!std::isfinite(MaxRadius)) {
        DbgPrint("WARNING: EmpExplosion::Init: radius %g is not finite; the pulse has none.\n",
                 static_cast<double>(MaxRadius));
        // With radius 0 MainLoop skips its growth loop and posts no events, and the box for the
        // fittings shrinks to a single point.
        MaxRadius = 0.0f;
    }
    ENTITYLoadModel("Fx\\emp_sphere.amf", nullptr);
    Sound_SetRange(100.0f, 50000.0f);
    Sound = Sound_Load("Sfx\\Strat-specific\\grenades\\emp-grenade.wav");
    // Moves on to state 1, MainLoop, the fifth entry of a table that starts at -3.
    return 1;
}

// Grows the pulse by one event per frame, breaks the fittings at full radius, then stays until the
// sound has ended. A state forced during growth returns at once, so the fittings are then left
// whole and the entity is not removed here.
int EmpExplosion::MainLoop() {
    const Vec3f at = matrix.row[3].Xyz();
    int posts = 0;
    if (!theWorld || !theWorld->GetMessageBoard()) {
        DbgPrint("WARNING: EmpExplosion::MainLoop: Couldn't find world message board.\n");
        PropsTrace("pulse %d: no board, no growth", id);
    } else {
        if (Sound) Sound_Play(Sound, nullptr);
        PropsTrace("pulse %d: start at (%.0f, %.0f, %.0f), max radius %.0f", id, at.x, at.y, at.z, MaxRadius);
        float r = 0.0f;
        if (MaxRadius > 0.0f) {
            do {
                // The radius travels as the single supplement word that EmpExplosion::IsInside
                // reads. The first event carries 0 and so contains nobody, as the test there is a
                // strict less-than.
                PostBlastEvent(*this, EVT_EMP, 1, [&] { AddMessagePacketBlockFLOAT(r); });
                ++posts;
                lastRadius = r;
                scale = Vec3f{kModelScale * r, kModelScale * r, kModelScale * r};
                const int f = SleepInState();
                if (f >= 0) return f;
                // Growth follows the frame time, not the frame count. If a frame adds 300 and
                // MaxRadius is 1000, the events carry 0, 300, 600 and 900; 1200 ends the loop
                // unposted. The last event therefore stays below MaxRadius.
                r += WorldFrameStep() * kGrowth;
            } while (r < MaxRadius);
        }
    }
    // Uses MaxRadius rather than the last posted radius, and runs even when there was no board and
    // no growth.
    const int broken = BlastBreakFittings(at, MaxRadius);
    PropsTrace("pulse %d: end, %d events, last radius %.0f, fittings broken %d", id, posts, lastRadius, broken);
    // The entity outlives its pulse while its sound plays; without a loaded sound the loop is
    // skipped.
    while (Sound && Sound_IsPlaying(Sound)) {
        const int f = SleepInState();
        if (f >= 0) return f;
    }
    PropsTrace("pulse %d: gone", id);
    RemoveMeFromWorld(true);
    return 1;
}

void EmpExplosion::Despatch(int state, bool isTrigger) {
    static int (EmpExplosion::*const kStates[])() = {&EmpExplosion::FlagScriptScheduleManager, &EmpExplosion::RunScript,
                                                     &EmpExplosion::FlagScriptExecutionManager, &EmpExplosion::Init,
                                                     &EmpExplosion::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// Tests the entity's origin against an upright cylinder around the pulse: flat distance below the
// posted radius, height between kBelow under and kAbove over the centre. All bounds are exclusive.
// Unlike Explosion::IsInside it casts no ray, so walls don't shield.
bool EmpExplosion::IsInside(Entity* entity) {
    if (!entity || !theWorld) return false;
    if (!theWorld->WORLDLookForMessage(-1, EVT_EMP, nullptr)) return false;
    if (!theWorld->HasMessageBoard()) {
        DbgPrint("WARNING: EmpExplosion::IsInside: Could not find world messageboard.\n");
        return false;
    }
    const Vec3f c = MESSAGEPACKET::ReadVector;
    if (!MESSAGEPACKET::ReadMessageSupplement()) return false;
    float r = 0.0f;
    if (!MESSAGEPACKET::ReadSupplementFLOAT(r)) return false;
    const Vec3f t = entity->matrix.row[3].Xyz();
    const float dx = t.x - c.x, dz = t.z - c.z;
    return std::sqrt(dx * dx + dz * dz) < r && c.y - kBelow < t.y && t.y < c.y + kAbove;
}
