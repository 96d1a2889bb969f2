/*
 * Runs three kinds of entity around particle effects: one plays an effect loaded by name, one
 * builds its effect from a block of polynomial coefficients, and one hosts the particle editor's
 * menu. The first two own their effect through `system`: a load creates, initialises and starts
 * it, later updates advance it on the world's clock, and removal deletes it. The named effect
 * advances in its Idle state, the polynomial one in UpdatePosition. An effect that is refused is
 * reported or traced, and its entity then leaves the world, either at once or at its next step.
 */
#include "GameEntities/HEADERS/ParticleSystems.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "Vorn/PrimitiveRenderer.h"
#include "core/DbgPrint.h"
#include "effects/Attributes.h"
#include "effects/EffectsUtil.h"
#include "effects/ParticleRenderers.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleMenu.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/PersistData.h"
#include "world/World.h"
#include "platform/host/GameWarnings.h"

// With constinit these factories are constant-initialised, so they are in place before any dynamic
// initialiser runs and do not depend on the order of source files. The strings name the class and
// its base.
constinit EntityFactoryOf<ParticleSystem> ParticleSystemFactoryBase{"ParticleSystem", "ENTITYsentient", 0, 0};
constinit EntityFactoryOf<NewTestParticleSystem> NewTestParticleSystemFactoryBase{"NewTestParticleSystem",
                                                                                  "ENTITYsentient", 0, 0};

namespace {

// Bit 28 of flagsA. Idle tests it on each call, so flipping it pauses or resumes the emission
// without rebuilding the effect.
constexpr unsigned kSwitchedOn = 0x10000000u;

// Start and Update have to take their time from the same clock, so both effect entities read it
// here. Without a world the time is 0.
float WorldTime() {
    return theWorld ? theWorld->gameTime : 0.0f;
}

void Say(int id, std::string const& name, const char* what) {
    if (platform::TraceOn("effects")) scePrintf("effects: entity %d %s: %s\n", id, name.c_str(), what);
}

} // namespace

void ParticleSystem::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
}

void ParticleSystem::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
}

// Replaces the current effect with the one called `model`. The result is true even when nothing
// could be loaded: a failure shows as a null `system`, which Idle answers by removing the entity.
bool ParticleSystem::ENTITYLoadModel(const char* model, const char*) {
    effectName = model ? model : "";
    delete system;
    system = EffectsUtil::Load(model, id);
    if (!system) {
        Say(id, effectName, "no effect");
        return true;
    }
    // A system that cannot start (no capacity, an emitter that will not run)
    // would stand there drawing nothing: it is dropped, and the entity goes
    // on its next update as one without an effect.
    const char* failed = !system->Initialise() ? "initialised" : !system->Start(WorldTime()) ? "started" : nullptr;
    // The chained conditional calls Start only if Initialise succeeded, and `failed` keeps the
    // word for the report. Its first letter tells the two cases apart: 'i' for "initialised", 's'
    // for "started".
    if (failed) {
        Say(id, effectName, failed[0] == 'i' ? "refused: it cannot be initialised" : "refused: it cannot start");
        // The reason is fetched and printed before the delete, because the text may belong to the
        // system.
        const char* why = system->GetFault();
        platform::ReportToUser(platform::LineKind::RefusedData, "effect %s: it cannot be %s (%s); the effect is not shown\n", effectName.c_str(),
                               failed, why && *why ? why : "no reason given");
        delete system;
        system = nullptr;
        return true;
    }
    // Emission counts as on after a start, so if the switch bit is clear, the first Idle suspends
    // it and traces that change.
    emitting = true;
    Say(id, effectName, "started");
    return true;
}

// The pointer is cleared before the base class takes over, so neither a second removal nor the
// destructor of a half-removed entity meets a deleted effect.
void ParticleSystem::RemoveMeFromWorld(bool fromOwnThread) {
    delete system;
    system = nullptr;
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

int ParticleSystem::Init() {
    // With ENTITY_MAP_MODEL set, the effect comes from the map record and must not be replaced;
    // otherwise the entity falls back on the test effect.
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kTestEffect, nullptr);
    SetGravity(false);
    return 1;
}

// Advances the effect by one step. A missing effect and a finished one take the same exit, so a
// load that failed in ENTITYLoadModel also ends here.
int ParticleSystem::Idle() {
    if (!system || system->IsFinished()) {
        if (system) Say(id, effectName, "finished");
        RemoveMeFromWorld(true);
        return 1;
    }
    // The switch is applied before Update, so a change counts in this very step. `emitting` still
    // holds the value from the previous step and limits the trace to the moment of change: the
    // sequence on, on, off, off traces "suspended" once.
    const bool on = (flagsA & kSwitchedOn) != 0;
    if (on) {
        system->ContinueEmission();
        if (!emitting) Say(id, effectName, "continued");
    } else {
        system->SuspendEmission();
        if (emitting) Say(id, effectName, "suspended");
    }
    emitting = on;
    system->Update(WorldTime());
    return 1;
}

// States are picked by their place in this table, so an entry put in the middle would shift those
// after it. The other Despatch methods here use the same layout: three script handlers, then Init,
// then the running state.
void ParticleSystem::Despatch(int state, bool isTrigger) {
    static int (ParticleSystem::*const kStates[])() = {
        &ParticleSystem::FlagScriptScheduleManager, &ParticleSystem::RunScript,
        &ParticleSystem::FlagScriptExecutionManager, &ParticleSystem::Init, &ParticleSystem::Idle};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- PolynomialParticleSystem -----------------------------------------------------

constinit EntityFactoryOf<PolynomialParticleSystem> PolynomialParticleSystemFactoryBase{
    "PolynomialParticleSystem", "ENTITYsentient", static_cast<int>(0x926ba8e4), 1};

namespace {

// The folder of the particle textures on the disc.
constexpr const char* kPolyTextureFolder = "Particles\\";

// Puts the four bytes together lowest first, so the result depends on neither the host's byte
// order nor the alignment of `p`. The memcpy then reads the bits as a float without breaking the
// aliasing rules: bytes 00 00 80 3F give 0x3F800000, which is 1.0.
float PolyLittleFloat(const unsigned char* p) {
    const std::uint32_t v =
        std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// Same byte order as PolyLittleFloat. The value is put together unsigned so that shifting the top
// byte cannot overflow a signed int; FF FF FF FF comes out as -1, which UpdatePosition takes as no
// followed entity or no bone.
int PolyLittleInt(const unsigned char* p) {
    const std::uint32_t v =
        std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    return static_cast<int>(v);
}

// Any value other than alpha additive reads as "alpha", matching the fallback in ENTITYLoadModel.
const char* PolyBlendName(int blending) {
    return blending == Vorn::BLENDING_ALPHA_ADDITIVE ? "alpha additive" : "alpha";
}

} // namespace

// After RemoveMeFromWorld the pointer is null and the delete does nothing.
PolynomialParticleSystem::~PolynomialParticleSystem() {
    // Normally gone with RemoveMeFromWorld; a level cleared under the
    // entity must not leave the effect behind.
    delete system;
}

// Turns the block's TextureType into a file name without its folder, which Init puts in front.
// Type 5 and values outside 1 to 6 give null, and Init then builds no effect.
const char* PolynomialParticleSystem::TextureForType(int type) {
    switch (type) {
    case 1:
        return "particle_1.tga";
    case 2:
        return "particle_smoke_1.tga";
    case 3:
        return "particle_2.tga";
    case 4:
        return "particle_smoke_2.tga";
    case 6:
        return "particle_explo_1.tga";
    default:
        return nullptr;
    }
}

// Decodes the block of a map record, walking `at` through it four bytes at a time. The reads come
// to 58 values, a vector counting as three, so 232 bytes. There is no bounds check here: FromMap
// must compare the size with kBlockBytes first. The order of the assignments is the layout of the
// data, and FromSpawn reads the same order, so a new field has to go into both and be counted in
// kBlockBytes.
void PolynomialParticleSystem::ReadBlock(const unsigned char* b) {
    int at = 0;
    auto i = [&] {
        const int v = PolyLittleInt(b + at);
        at += 4;
        return v;
    };
    auto f = [&] {
        const float v = PolyLittleFloat(b + at);
        at += 4;
        return v;
    };
    // Declarators are initialised left to right, so x, y and z take three consecutive words.
    auto v = [&] {
        const float x = f(), y = f(), z = f();
        return MathLib::Vec3f{x, y, z};
    };
    NumParticles = i();
    TextureType = i();
    SpreadTimeScale = f();
    SpreadTimeCoefficientMinusOne = v();
    SpreadTimeCoefficientZero = v();
    SpreadTimeCoefficientOne = v();
    SpreadTimeCoefficientTwo = v();
    ForceTimeCoefficientMinusOne = v();
    ForceTimeCoefficientZero = v();
    ForceTimeCoefficientOne = v();
    ForceTimeCoefficientTwo = v();
    ColourTimeCoefficientZero = v();
    ColourTimeCoefficientOne = v();
    ColourTimeCoefficientTwo = v();
    AlphaTimeCoefficientZero = f();
    AlphaTimeCoefficientOne = f();
    AlphaTimeCoefficientTwo = f();
    SizeTimeCoefficientMinusOne = f();
    SizeTimeCoefficientZero = f();
    SizeTimeCoefficientOne = f();
    SizeTimeCoefficientTwo = f();
    ReservedInt = i();
    ReservedFloat = f();
    FixedLifeSpan = i();
    LifeSpan = f();
    TimeOffsetScaleSpread = f();
    TimeOffsetScaleForce = f();
    TimeOffsetScaleColourAndAlpha = f();
    TimeOffsetScaleSize = f();
    Wrapping = i();
    WrapTimeSpan = f();
    FollowEntityId = i();
    FollowBone = i();
    BlendTypeA = i();
    BlendTypeB = i();
    Billboard = i();
}

// Takes the parameters from a spawner's block. The base class goes first and may consume a part of
// its own, so the check counts only what is still unread: 240 bytes written and 12 read leave 228,
// fewer than the 232 that the reads below take.
void PolynomialParticleSystem::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    const int left = block->BytesWritten() - block->BytesRead();
    if (left < kBlockBytes) {
        DbgPrint("WARNING: PolynomialParticleSystem::FromSpawn: spawn block holds %d bytes of %d; no particles.\n",
                 left, kBlockBytes);
        // The entity is not removed here. Init sees the mark and does that, and until then
        // ENTITYLoadModel builds nothing.
        refused = true;
        return;
    }
    // Each call consumes the next value, so this sequence must stay the same as in ReadBlock; two
    // swapped lines of one type would compile and quietly exchange their fields.
    NumParticles = block->ReadSpawnBlockINT();
    TextureType = block->ReadSpawnBlockINT();
    SpreadTimeScale = block->ReadSpawnBlockFLOAT();
    SpreadTimeCoefficientMinusOne = block->ReadSpawnBlockVECTOR();
    SpreadTimeCoefficientZero = block->ReadSpawnBlockVECTOR();
    SpreadTimeCoefficientOne = block->ReadSpawnBlockVECTOR();
    SpreadTimeCoefficientTwo = block->ReadSpawnBlockVECTOR();
    ForceTimeCoefficientMinusOne = block->ReadSpawnBlockVECTOR();
    ForceTimeCoefficientZero = block->ReadSpawnBlockVECTOR();
    ForceTimeCoefficientOne = block->ReadSpawnBlockVECTOR();
    ForceTimeCoefficientTwo = block->ReadSpawnBlockVECTOR();
    ColourTimeCoefficientZero = block->ReadSpawnBlockVECTOR();
    ColourTimeCoefficientOne = block->ReadSpawnBlockVECTOR();
    ColourTimeCoefficientTwo = block->ReadSpawnBlockVECTOR();
    AlphaTimeCoefficientZero = block->ReadSpawnBlockFLOAT();
    AlphaTimeCoefficientOne = block->ReadSpawnBlockFLOAT();
    AlphaTimeCoefficientTwo = block->ReadSpawnBlockFLOAT();
    SizeTimeCoefficientMinusOne = block->ReadSpawnBlockFLOAT();
    SizeTimeCoefficientZero = block->ReadSpawnBlockFLOAT();
    SizeTimeCoefficientOne = block->ReadSpawnBlockFLOAT();
    SizeTimeCoefficientTwo = block->ReadSpawnBlockFLOAT();
    ReservedInt = block->ReadSpawnBlockINT();
    ReservedFloat = block->ReadSpawnBlockFLOAT();
    FixedLifeSpan = block->ReadSpawnBlockINT();
    LifeSpan = block->ReadSpawnBlockFLOAT();
    TimeOffsetScaleSpread = block->ReadSpawnBlockFLOAT();
    TimeOffsetScaleForce = block->ReadSpawnBlockFLOAT();
    TimeOffsetScaleColourAndAlpha = block->ReadSpawnBlockFLOAT();
    TimeOffsetScaleSize = block->ReadSpawnBlockFLOAT();
    Wrapping = block->ReadSpawnBlockINT();
    WrapTimeSpan = block->ReadSpawnBlockFLOAT();
    FollowEntityId = block->ReadSpawnBlockINT();
    FollowBone = block->ReadSpawnBlockINT();
    BlendTypeA = block->ReadSpawnBlockINT();
    BlendTypeB = block->ReadSpawnBlockINT();
    Billboard = block->ReadSpawnBlockINT();
}

void PolynomialParticleSystem::FromMap(PersistData* record, int mapIndex) {
    // The block is in place before the base reads the record, as a model
    // name there builds the effect at once.
    if (record) {
        int size = 0;
        const unsigned char* data = record->GetInstanceData(size);
        if (data && size >= kBlockBytes) {
            ReadBlock(data); // at most the block, whatever the record holds
        } else {
            DbgPrint("WARNING: PolynomialParticleSystem::FromMap: record holds %d bytes of %d; no particles.\n",
                     data ? size : 0, kBlockBytes);
            // Has to be set before the base call below: if that call leads to ENTITYLoadModel, the
            // mark stops it from building out of fields that were never filled.
            refused = true;
        }
    }
    ENTITYsentient::FromMap(record, mapIndex);
}

// Stores the entity's placement relative to its parent, so that localMatrix * parent gives the
// world matrix back. With an unrotated parent at x = 100 and the entity at x = 130, localMatrix
// holds an offset of 30; if UpdatePosition follows that parent to 150, the effect lands at 180.
// Without a parent, localMatrix is the world matrix itself.
void PolynomialParticleSystem::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    localMatrix = matrix;
    Entity* parent = theWorld && parentId >= 0 ? theWorld->GetEntityFromWorld(parentId) : nullptr;
    if (parent) {
        MathLib::Matrix inverse = parent->matrix;
        inverse.SelfInvert();
        localMatrix = matrix * inverse;
    }
}

// Checks the block's numbers before anything is built from them and returns an empty string when
// they can be used. One infinity or NaN in a coefficient would otherwise spread through the
// polynomials. A float added to the block and used in the build belongs in this list too.
std::string PolynomialParticleSystem::BlockFault() const {
    const float floats[] = {SpreadTimeScale,
                            SpreadTimeCoefficientMinusOne.x,
                            SpreadTimeCoefficientMinusOne.y,
                            SpreadTimeCoefficientMinusOne.z,
                            SpreadTimeCoefficientZero.x,
                            SpreadTimeCoefficientZero.y,
                            SpreadTimeCoefficientZero.z,
                            SpreadTimeCoefficientOne.x,
                            SpreadTimeCoefficientOne.y,
                            SpreadTimeCoefficientOne.z,
                            SpreadTimeCoefficientTwo.x,
                            SpreadTimeCoefficientTwo.y,
                            SpreadTimeCoefficientTwo.z,
                            ForceTimeCoefficientMinusOne.x,
                            ForceTimeCoefficientMinusOne.y,
                            ForceTimeCoefficientMinusOne.z,
                            ForceTimeCoefficientZero.x,
                            ForceTimeCoefficientZero.y,
                            ForceTimeCoefficientZero.z,
                            ForceTimeCoefficientOne.x,
                            ForceTimeCoefficientOne.y,
                            ForceTimeCoefficientOne.z,
                            ForceTimeCoefficientTwo.x,
                            ForceTimeCoefficientTwo.y,
                            ForceTimeCoefficientTwo.z,
                            ColourTimeCoefficientZero.x,
                            ColourTimeCoefficientZero.y,
                            ColourTimeCoefficientZero.z,
                            ColourTimeCoefficientOne.x,
                            ColourTimeCoefficientOne.y,
                            ColourTimeCoefficientOne.z,
                            ColourTimeCoefficientTwo.x,
                            ColourTimeCoefficientTwo.y,
                            ColourTimeCoefficientTwo.z,
                            AlphaTimeCoefficientZero,
                            AlphaTimeCoefficientOne,
                            AlphaTimeCoefficientTwo,
                            SizeTimeCoefficientMinusOne,
                            SizeTimeCoefficientZero,
                            SizeTimeCoefficientOne,
                            SizeTimeCoefficientTwo,
                            LifeSpan,
                            TimeOffsetScaleSpread,
                            TimeOffsetScaleForce,
                            TimeOffsetScaleColourAndAlpha,
                            TimeOffsetScaleSize,
                            WrapTimeSpan};
    for (float f : floats)
        if (!std::isfinite(f)) return "a block value is infinite or not a number";
    if (Wrapping) {
        // Zero has to be caught here because the rate is a division by this value. NaN has already
        // been turned away by the loop above.
        if (!(WrapTimeSpan > 0.0f)) return "wrapping with a wrap time of 0 or less";
        // 60 particles over a wrap time of 2 give a rate of 30. Two finite numbers can still
        // overflow: 100 particles over 1e-40 exceed the float range and give infinity, hence the
        // second check.
        const float rate = float(NumParticles) / WrapTimeSpan;
        if (!std::isfinite(rate)) return "the emission rate is not finite";
        // The stream runs for the life span when it has one, else for good.
        return Effects::EmissionStepFault(rate, FixedLifeSpan ? LifeSpan : 0.0f);
    }
    return {};
}

// Common exit for a build step that failed. `line` is the caller's __LINE__, so the warning points
// at the step and not at this method. The caller must first delete an object that the system did
// not accept, and must hold nothing that owns heap memory. RemoveMeFromWorld also deletes the
// half-built system, so callers return at once and do not touch it again.
void PolynomialParticleSystem::FailBuild(const char* warning, int line) {
    DbgPrint("WARNING: %s failed at %s:%d.\n", warning, __FILE__, line);
    PropsTrace("particles %d: refused: %s", id, warning);
    RemoveMeFromWorld(true);
}

// Builds the whole effect in code; `model` is only the name of its texture. The order is renderer,
// attributes and emitter, then Initialise, then Start. An object belongs to the system once the
// Set or Add call has returned true; after a false result this method still owns it and deletes
// it. The result is true on failure as well.
bool PolynomialParticleSystem::ENTITYLoadModel(const char* model, const char*) {
    if (refused) return true;
    // RemoveMeFromWorld ends this entity's behaviour thread without unwinding
    // its stack, so nothing that owns heap memory may be alive across it: the
    // fault is copied to a buffer on the stack and its string freed first.
    char fault[160] = {};
    // The string exists only within this if statement and is destroyed before the removal below. A
    // text longer than 159 characters is cut to fit.
    if (const std::string text = BlockFault(); !text.empty())
        std::snprintf(fault, sizeof fault, "%s", text.c_str());
    if (fault[0]) {
        DbgPrint("WARNING: PolynomialParticleSystem: %s; no particles.\n", fault);
        PropsTrace("particles %d: refused: %s", id, fault);
        RemoveMeFromWorld(true);
        return true;
    }
    const float now = WorldTime();
    // The world's effects allocator is preferred; the default object stands in when there is no
    // world or the world has none.
    Interfaces::IAllocator* heap =
        theWorld && theWorld->effectsAllocator ? theWorld->effectsAllocator : &Effects::default_allocator_object;
    delete system;
    system = new Effects::ParticleSystem(heap);

    Effects::ParticleRendererBase* renderer;
    if (Billboard)
        renderer = new Effects::VornBillboardParticleRenderer(Effects::VornBillboardParticleRenderer::POSITIVE_Y_AXIS,
                                                              Effects::VornBillboardParticleRenderer::POSITIVE_Z_AXIS,
                                                              Effects::CAMERA_Y, Effects::CAMERA_Z,
                                                              MathLib::Vec3f{0, 0, 0}, MathLib::Vec3f{0, 0, 0});
    else
        renderer = new Effects::VornPointSpriteParticleRenderer;
    // The texture is looked up while `renderer` is still in hand; its index goes into the texture
    // attribute further down. A null name is looked up as an empty one.
    const int texture = renderer->FindTexture(model ? model : "");
    if (!system->SetRenderer(renderer)) {
        delete renderer;
        FailBuild("this->system->SetRenderer(renderer)", __LINE__);
        return true;
    }

    auto* textureAttribute = new Effects::ConstantTextureAttribute(-1);
    textureAttribute->texture = texture;
    if (!system->AddAttribute(textureAttribute)) {
        delete textureAttribute;
        FailBuild("this->system->AddAttribute(textureAttribute)", __LINE__);
        return true;
    }

    // Used only by the branch without wrapping, where it lengthens the life of the particles by
    // one frame.
    const float step = theWorld ? theWorld->frameStep : 0.0f;
    bool emitter = true;
    if (Wrapping) {
        // This overwrites the members themselves, so the block's offset scales are gone
        // afterwards. It must happen before the polynomial attribute is created, as that takes
        // these four values.
        TimeOffsetScaleSpread = TimeOffsetScaleForce = TimeOffsetScaleColourAndAlpha = TimeOffsetScaleSize = 0.0f;
        // BlockFault has already ruled out a wrap time of 0 or less. Each particle lives for
        // WrapTimeSpan, so the stream settles at about NumParticles alive: 60 particles over 2
        // seconds are emitted at 30 a second, and 30 * 2 makes 60. With FixedLifeSpan the emitter
        // is wrapped in another that ends it after LifeSpan.
        Effects::IParticleEmitter* e = EffectsUtil::CreateConstantEmitter(float(NumParticles) / WrapTimeSpan);
        if (FixedLifeSpan) e = EffectsUtil::CreateLimitedLifetimeEmitter(LifeSpan, e);
        if (!e || !system->SetEmitter(e)) {
            delete e;
            FailBuild(FixedLifeSpan ? "this->system->SetEmitter(EffectsUtil::CreateLimitedLifetimeEmitter(this->"
                                      "LifeSpan, EffectsUtil::CreateConstantEmitter(float(this->NumParticles) / "
                                      "this->WrapTimeSpan)))"
                                    : "this->system->SetEmitter(EffectsUtil::CreateConstantEmitter(float(this->"
                                      "NumParticles) / this->WrapTimeSpan))",
                      __LINE__);
            return true;
        }
        Effects::IParticleAttribute* life = EffectsUtil::CreateConstantLifetimeAttribute(WrapTimeSpan);
        if (!life || !system->AddAttribute(life)) {
            delete life;
            FailBuild("this->system->AddAttribute(EffectsUtil::CreateConstantLifetimeAttribute(this->WrapTimeSpan))",
                      __LINE__);
            return true;
        }
    } else {
        if (FixedLifeSpan) {
            // Here NumParticles is a count emitted at once, not the basis of a rate.
            Effects::IParticleEmitter* e = EffectsUtil::CreateInstantaneousEmitter(NumParticles);
            if (!e || !system->SetEmitter(e)) {
                delete e;
                FailBuild("this->system->SetEmitter(EffectsUtil::CreateInstantaneousEmitter(this->NumParticles))",
                          __LINE__);
                return true;
            }
            // Room for at least one: the system reads 0 as "size yourself
            // from the emission rate", which an all-at-once emitter has not,
            // so an empty burst (the concrete sparks draw 0 to 2) would be
            // refused at its start. It starts, emits nothing and finishes
            // at its first update.
            system->SetMaximumParticles(std::max(NumParticles, 1));
        } else {
            // The build goes on without an emitter, and the check before Initialise removes the
            // entity.
            DbgPrint("ERROR: ParticleSystem: !Wrapping && !FixedLifeSpan not supported.\n");
            emitter = false;
        }
        // A LifeSpan of 0.5 with a frame step of 0.02 gives particles that live 0.52.
        const float actualLifespan = LifeSpan + step;
        Effects::IParticleAttribute* life = EffectsUtil::CreateConstantLifetimeAttribute(actualLifespan);
        if (!life || !system->AddAttribute(life)) {
            delete life;
            FailBuild("this->system->AddAttribute(EffectsUtil::CreateConstantLifetimeAttribute(actualLifespan))",
                      __LINE__);
            return true;
        }
    }

    // The attribute reads this entity's own matrix at every update, so a
    // following system carries its live particles with it.
    Effects::IParticleAttribute* polynomial = EffectsUtil::CreateOldStylePolynomialAttribute(
        matrix, SpreadTimeScale, SpreadTimeCoefficientMinusOne, SpreadTimeCoefficientZero, SpreadTimeCoefficientOne,
        SpreadTimeCoefficientTwo, ForceTimeCoefficientMinusOne, ForceTimeCoefficientZero, ForceTimeCoefficientOne,
        ForceTimeCoefficientTwo,
        MathLib::Vec4f{ColourTimeCoefficientZero.x, ColourTimeCoefficientZero.y, ColourTimeCoefficientZero.z,
                       AlphaTimeCoefficientZero},
        MathLib::Vec4f{ColourTimeCoefficientOne.x, ColourTimeCoefficientOne.y, ColourTimeCoefficientOne.z,
                       AlphaTimeCoefficientOne},
        MathLib::Vec4f{ColourTimeCoefficientTwo.x, ColourTimeCoefficientTwo.y, ColourTimeCoefficientTwo.z,
                       AlphaTimeCoefficientTwo},
        SizeTimeCoefficientMinusOne, SizeTimeCoefficientZero, SizeTimeCoefficientOne, SizeTimeCoefficientTwo,
        TimeOffsetScaleSpread, TimeOffsetScaleForce, TimeOffsetScaleColourAndAlpha, TimeOffsetScaleSize);
    // The attribute was given the member `matrix` and keeps reading it, so the effect must not
    // outlive this entity; RemoveMeFromWorld and the destructor both delete it. Colour and alpha
    // travel together, with alpha as the fourth component of each vector.
    if (!polynomial || !system->AddAttribute(polynomial)) {
        delete polynomial;
        FailBuild("this->system->AddAttribute(EffectsUtil::CreateOldStylePolynomialAttribute ( this->GetMatrix(), "
                  "SpreadTimeScale, SpreadTimeCoefficientMinusOne, SpreadTimeCoefficientZero, "
                  "SpreadTimeCoefficientOne, SpreadTimeCoefficientTwo, ForceTimeCoefficientMinusOne, "
                  "ForceTimeCoefficientZero, ForceTimeCoefficientOne, ForceTimeCoefficientTwo, "
                  "Vec4f(ColourTimeCoefficientZero, AlphaTimeCoefficientZero), Vec4f(ColourTimeCoefficientOne, "
                  "AlphaTimeCoefficientOne), Vec4f(ColourTimeCoefficientTwo, AlphaTimeCoefficientTwo), "
                  "SizeTimeCoefficientMinusOne, SizeTimeCoefficientZero, SizeTimeCoefficientOne, "
                  "SizeTimeCoefficientTwo, TimeOffsetScaleSpread, TimeOffsetScaleForce, "
                  "TimeOffsetScaleColourAndAlpha, TimeOffsetScaleSize ))",
                  __LINE__);
        return true;
    }

    // Two pairs are supported: 4 with 0 gives alpha additive, 4 with 6 gives alpha. Any other pair
    // prints an error and still builds, with alpha.
    int blending = Vorn::BLENDING_ALPHA;
    if (BlendTypeA == 4 && BlendTypeB == 0)
        blending = Vorn::BLENDING_ALPHA_ADDITIVE;
    else if (!(BlendTypeA == 4 && BlendTypeB == 6))
        DbgPrint("ERROR: Unsupported ParticleSystem blend type.\n");
    auto* blendAttribute = new Effects::ConstantBlendAttribute(blending);
    if (!system->AddAttribute(blendAttribute)) {
        delete blendAttribute;
        FailBuild("this->system->AddAttribute(blendAttribute)", __LINE__);
        return true;
    }

    auto* lightingAttribute = new Effects::LightingAttribute(1, matrix.row[3].Xyz(), 1.0f);
    if (!system->AddAttribute(lightingAttribute)) {
        delete lightingAttribute;
        FailBuild("this->system->AddAttribute(lightingAttribute)", __LINE__);
        return true;
    }

    if (!emitter) {
        // Without an emitter the system cannot be initialised.
        PropsTrace("particles %d: refused: no emission (neither wrapping nor a fixed life span)", id);
        RemoveMeFromWorld(true);
        return true;
    }
    // Renderer, attributes and emitter have to be in the system by now.
    if (!system->Initialise()) {
        FailBuild("this->system->Initialise()", __LINE__);
        return true;
    }
    // `now` was read at the start of the build, from the same clock that UpdatePosition later
    // passes to Update.
    if (!system->Start(now)) {
        FailBuild("this->system->Start(WORLDHANDLE->WORLDGetWorldTime())", __LINE__);
        return true;
    }
    if (PropsTraceOn()) {
        const MathLib::Vec3f at = matrix.row[3].Xyz();
        PropsTrace("particles %d: built: %d particles, texture %s, blend %s, %s renderer at (%.0f, %.0f, %.0f)", id,
                   NumParticles, model && *model ? model : "(none)", PolyBlendName(blending),
                   Billboard ? "billboard" : "point-sprite", at.x, at.y, at.z);
    }
    return true;
}

// Moves the effect first and advances it afterwards, so the polynomial attribute reads this
// frame's matrix and a followed effect does not trail one frame behind. If the followed entity no
// longer exists, the matrix is left as the base class set it.
void PolynomialParticleSystem::UpdatePosition() {
    ENTITYsentient::UpdatePosition();
    if (FollowEntityId != -1 && theWorld) {
        if (Entity* followed = theWorld->GetEntityFromWorld(FollowEntityId)) {
            MathLib::Matrix base = followed->matrix;
            // `base` already holds the entity's own matrix, which is used as it is when FollowBone
            // is -1.
            if (FollowBone != -1) theWorld->WORLDEntityLinkedToBoneTransform(0, FollowEntityId, FollowBone, base);
            matrix = localMatrix * base;
        }
    }
    if (!system) return;
    // Tested before Update, so an effect that finishes during one update is removed on the next
    // call. An empty burst therefore lasts for one update and goes on the second.
    if (system->IsFinished()) {
        system->Stop();
        PropsTrace("particles %d: finished", id);
        RemoveMeFromWorld(true);
        return;
    }
    system->Update(WorldTime());
}

// The argument is ignored and the base class is told true in every case. Clearing the pointer
// matters because the destructor deletes `system` again.
void PolynomialParticleSystem::RemoveMeFromWorld(bool) {
    delete system;
    system = nullptr;
    ENTITYsentient::RemoveMeFromWorld(true);
}

// Refused blocks from both FromSpawn and FromMap end here. A map model means that the effect was
// built while the record was read, so only other entities choose a texture by type.
int PolynomialParticleSystem::Init() {
    SetGravity(false);
    if (refused) {
        PropsTrace("particles %d: refused: short block", id);
        RemoveMeFromWorld(true);
        return 1;
    }
    if (!(flagsA & ENTITY_MAP_MODEL)) {
        if (const char* file = TextureForType(TextureType)) {
            // The name lives on the frame, not the heap: a failed build
            // removes the entity from inside ENTITYLoadModel and its strat
            // never comes back to this frame.
            char name[64];
            // The longest result is 30 characters, the folder's 10 and a file name of 20, so it
            // fits with its terminator.
            std::snprintf(name, sizeof name, "%s%s", kPolyTextureFolder, file);
            ENTITYLoadModel(name, nullptr);
        } else {
            // The entity stays in the world with a null `system`, which UpdatePosition tolerates.
            PropsTrace("particles %d: no texture for type %d; nothing built", id, TextureType);
        }
    }
    return 1;
}

// Has nothing to do, because UpdatePosition advances the effect.
int PolynomialParticleSystem::MainLoop() {
    return 1;
}

void PolynomialParticleSystem::Despatch(int state, bool isTrigger) {
    static int (PolynomialParticleSystem::*const kStates[])() = {
        &PolynomialParticleSystem::FlagScriptScheduleManager, &PolynomialParticleSystem::RunScript,
        &PolynomialParticleSystem::FlagScriptExecutionManager, &PolynomialParticleSystem::Init,
        &PolynomialParticleSystem::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- the particle editor's test entity ----

void NewTestParticleSystem::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    // Paired with the Close in RemoveMeFromWorld. Neither call names an entity, so the menu is not
    // tied to this one.
    EffectsUtil::ParticleMenu::Open();
}

// The menu runs before the matrix is read, so if it moves the entity, the axes drawn below show
// the new placement in the same frame. They start at the entity's position, and each is its matrix
// row times 20.
void NewTestParticleSystem::Run() {
    ENTITYsentient::Run();
    EffectsUtil::ParticleMenu::Run(matrix, id);
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    const MathLib::Vec3f axes[3] = {matrix.row[0].Xyz(), matrix.row[1].Xyz(), matrix.row[2].Xyz()};
    const unsigned colours[3] = {0xffff0000u, 0xff0000ffu, 0xff00ff00u};
    for (int i = 0; i < 3; ++i) World::DrawLine(at, at + axes[i] * 20.0f, colours[i]);
}

// Closes the menu before the base class removes the entity; the argument is ignored, as in
// PolynomialParticleSystem.
void NewTestParticleSystem::RemoveMeFromWorld(bool) {
    EffectsUtil::ParticleMenu::Close();
    ENTITYsentient::RemoveMeFromWorld(true);
}

int NewTestParticleSystem::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kModel, nullptr);
    SetGravity(false);
    return 1;
}

// The work of each frame is done in Run, so this state stays empty.
int NewTestParticleSystem::Idle() {
    return 1;
}

void NewTestParticleSystem::Despatch(int state, bool isTrigger) {
    static int (NewTestParticleSystem::*const kStates[])() = {
        &NewTestParticleSystem::FlagScriptScheduleManager, &NewTestParticleSystem::RunScript,
        &NewTestParticleSystem::FlagScriptExecutionManager, &NewTestParticleSystem::Init,
        &NewTestParticleSystem::Idle};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
