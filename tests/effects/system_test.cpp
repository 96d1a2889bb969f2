// The particle system and its state buffer: layout and channel binding,
// capacity, the update walk and retirement order, the catch-up at
// creation, the life cycle and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "effects/Attributes.h"
#include "effects/EffectsUtil.h"
#include "effects/Emitters.h"
#include "tests/effects/EffectsTestKit.h"

namespace {

using Effects::ParticleSystem;
using fxkit::CountingAllocator;
using fxkit::Deaths;
using fxkit::NullRenderer;
using fxkit::ProbeAttribute;
using fxkit::ScriptEmitter;
using MathLib::Vec3f;

// A system over the counting allocator with a script emitter and a null
// renderer; the test adds attributes.
struct Rig {
    Rig() : system(&allocator) {
        emitter = new ScriptEmitter;
        system.SetEmitter(emitter);
        system.SetRenderer(new NullRenderer);
    }
    CountingAllocator allocator;
    ParticleSystem system;
    ScriptEmitter* emitter;
};

TEST(ParticleSystem, LaysOutStateAndBindsChannels) {
    Rig rig;
    auto* projectile = new Effects::ProjectileAttribute(Vec3f{0, -1, 0});
    auto* fading = new Effects::FadingColourAttribute(0xFF8040, 2.0f);
    auto* size = new Effects::ConstantSizeAttribute(3.0f);
    auto* colour = new Effects::ConstantColourAttribute(0xFF00FF00);
    for (Effects::IParticleAttribute* a : std::initializer_list<Effects::IParticleAttribute*>{projectile, fading, size, colour})
        ASSERT_TRUE(rig.system.AddAttribute(a));
    ASSERT_TRUE(rig.system.Initialise());

    EXPECT_EQ(28u, rig.system.stateSize);
    EXPECT_EQ(0u, projectile->stateOffset);
    EXPECT_EQ(24u, fading->stateOffset);
    EXPECT_EQ(0u, size->stateOffset);
    const struct {
        int channel, mode;
        unsigned offset;
        Effects::IParticleAttribute* attribute;
    } bindings[] = {
        {Effects::POSITION, Effects::CHANNEL_STORED, 0, projectile},
        {Effects::MOVEMENT, Effects::CHANNEL_STORED, 12, projectile},
        {Effects::SIZE, Effects::CHANNEL_COMPUTED, 0, size},
        {Effects::COLOUR, Effects::CHANNEL_COMPUTED, 0, colour}, // the later of two binds
        {Effects::TEXTURE, Effects::CHANNEL_ABSENT, 0, nullptr},
    };
    for (const auto& b : bindings) {
        SCOPED_TRACE(b.channel);
        EXPECT_EQ(b.mode, rig.system.channels[b.channel].mode);
        EXPECT_EQ(b.offset, rig.system.channels[b.channel].offset);
        EXPECT_EQ(b.attribute, rig.system.channels[b.channel].attribute);
    }
    // ... while the source answers with the first.
    EXPECT_EQ(fading, rig.system.GetChannelAttribute(Effects::COLOUR));
    EXPECT_EQ(0x45u, rig.system.characteristics);
    ASSERT_NE(nullptr, rig.system.stateBuffer);
    EXPECT_TRUE(rig.system.stateBuffer->storeTimes);
    EXPECT_FALSE(rig.system.stateBuffer->storeIDs);
    // The parts cannot change once initialised.
    EXPECT_FALSE(rig.system.Initialise());
    auto* late = new Effects::ConstantSizeAttribute(1.0f);
    EXPECT_FALSE(rig.system.AddAttribute(late));
    delete late;
    EXPECT_FALSE(rig.system.SetRenderer(nullptr));
}

// Without attributes: the seed alone decides the characteristics; a 30 Hz
// emitter with a 2 s limit derives 60 slots; an age of exactly 2 survives.
TEST(ParticleSystem, LifetimeLimitDerivesCapacityAndRetiresPastIt) {
    for (float lifetime : {0.0f, 2.0f}) {
        Rig rig;
        rig.system.SetMaximumLifetime(lifetime);
        ASSERT_TRUE(rig.system.Initialise());
        EXPECT_EQ(lifetime > 0 ? 0x5cu : 0x38u, rig.system.characteristics);
        if (lifetime == 0.0f) {
            EXPECT_FALSE(rig.system.Start(10.0f)); // nothing bounds the count
            continue;
        }
        Deaths deaths;
        rig.system.SetEventHandler(&deaths);
        rig.emitter->births = {0.0f};
        ASSERT_TRUE(rig.system.Start(10.0f));
        EXPECT_EQ(60, rig.system.GetMaximumParticles());
        rig.system.Update(10.0f);
        rig.system.Update(12.0f);
        EXPECT_EQ(1, rig.system.GetParticleCount());
        rig.system.Update(12.5f);
        EXPECT_EQ(0, rig.system.GetParticleCount());
        ASSERT_EQ(1u, deaths.ids.size());
        EXPECT_EQ(2.5f, deaths.ages[0]);
        EXPECT_EQ(2.5f, deaths.systemTimes[0]);
        EXPECT_EQ(12.5f, deaths.times[0]);
    }
}

TEST(ParticleSystem, InitialiseFailsCleanly) {
    static const Effects::ChannelDefinition wantsPosition[] = {{Effects::POSITION, Effects::CHANNEL_VEC3F}};
    static const Effects::ChannelListDefinition positionList = {wantsPosition, 1};
    enum Fault { kMissingCreationChannel, kNoStructure, kFirstScratchRefused, kSecondScratchRefused };
    for (Fault f : {kMissingCreationChannel, kNoStructure, kFirstScratchRefused, kSecondScratchRefused}) {
        SCOPED_TRACE(f);
        Rig rig;
        auto* probe = new ProbeAttribute;
        rig.system.AddAttribute(probe);
        if (f == kMissingCreationChannel) {
            probe->creation = &positionList;
            rig.emitter->structure = &EffectsUtil::ConstantEmitter::definition;
        }
        if (f == kNoStructure) rig.emitter->structure = nullptr;
        if (f == kFirstScratchRefused) rig.allocator.refuseRequest = 1;
        if (f == kSecondScratchRefused) rig.allocator.refuseRequest = 2;
        EXPECT_FALSE(rig.system.Initialise());
        EXPECT_TRUE(rig.allocator.live.empty());
        EXPECT_EQ(nullptr, rig.system.stateBuffer);
        EXPECT_FALSE(rig.system.Start(0.0f));
    }
}

// Elements 0 and 2 of 0, 1, 2 expire: 2 goes first, then 0 takes 1.
TEST(ParticleSystem, RetiresHighestElementFirst) {
    Rig rig;
    auto* probe = new ProbeAttribute;
    rig.system.AddAttribute(probe);
    rig.system.SetMaximumParticles(8);
    Deaths deaths;
    rig.system.SetEventHandler(&deaths);
    rig.emitter->births = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(rig.system.Initialise());
    ASSERT_TRUE(rig.system.Start(0.0f));
    rig.system.Update(0.0f);
    ASSERT_EQ(3, rig.system.GetParticleCount());
    probe->expire = {0, 2};
    rig.system.Update(1.0f);
    EXPECT_EQ((std::vector<int>{2, 0}), deaths.ids);
    ASSERT_EQ(1, rig.system.GetParticleCount());
    EXPECT_EQ(1, rig.system.stateBuffer->GetElementID(0));
    EXPECT_EQ(1, probe->StateId(0));
    // The attribute saw every particle of that update, the expired ones too.
    for (int id = 0; id < 3; ++id) EXPECT_EQ(1u, probe->ages[id].size()) << id;
}

// A particle due 0.01 s before the update with a 0.005 s lifetime dies at
// its creation, with age 0, and is never there to draw.
TEST(ParticleSystem, CatchUpRetiresAtCreation) {
    Rig rig;
    rig.system.AddAttribute(EffectsUtil::CreateConstantLifetimeAttribute(0.005f));
    auto* probe = new ProbeAttribute;
    rig.system.AddAttribute(probe);
    rig.system.SetMaximumParticles(4);
    Deaths deaths;
    rig.system.SetEventHandler(&deaths);
    rig.emitter->births = {0.99f, 1.0f};
    ASSERT_TRUE(rig.system.Initialise());
    ASSERT_TRUE(rig.system.Start(0.0f));
    EXPECT_TRUE(rig.system.Update(1.0f));
    ASSERT_EQ(1u, deaths.ids.size());
    EXPECT_EQ(0, deaths.ids[0]);
    EXPECT_EQ(0.0f, deaths.ages[0]);
    EXPECT_EQ(1.0f, deaths.systemTimes[0]);
    ASSERT_EQ(1u, probe->ages[0].size());
    EXPECT_NEAR(0.01f, probe->ages[0][0], 1e-6f);
    // The one due at the update time is created without a catch-up.
    EXPECT_EQ(1, rig.system.GetParticleCount());
    EXPECT_TRUE(probe->ages[1].empty());
}

// A full buffer drops the particle; the id is used all the same.
TEST(ParticleSystem, FullBufferDropsParticlesAndIdsAdvance) {
    Rig rig;
    rig.system.SetMaximumParticles(2);
    rig.system.AddAttribute(new ProbeAttribute);
    rig.emitter->births = {0.0f, 0.0f, 0.0f, 0.5f};
    ASSERT_TRUE(rig.system.Initialise());
    ASSERT_TRUE(rig.system.Start(0.0f));
    rig.system.Update(0.0f);
    EXPECT_EQ((std::vector<int>{0, 1, -1}), rig.emitter->ids);
    EXPECT_EQ(3, rig.system.nextParticleID);
}

TEST(ParticleSystem, StopStartAndSuspendContinue) {
    Rig rig;
    rig.system.AddAttribute(new ProbeAttribute);
    rig.system.SetMaximumParticles(8);
    rig.emitter->births = {0.0f, 0.1f};
    EXPECT_FALSE(rig.system.Update(1.0f)); // before Start
    EXPECT_FALSE(rig.system.Render());
    EXPECT_FALSE(rig.system.SuspendEmission());
    ASSERT_TRUE(rig.system.Initialise());
    ASSERT_TRUE(rig.system.Start(100.0f));
    EXPECT_FALSE(rig.system.Start(100.0f));
    rig.system.Update(100.5f);
    EXPECT_EQ(2, rig.system.GetParticleCount());
    rig.system.Stop();
    EXPECT_FALSE(rig.system.IsStarted());
    EXPECT_EQ(0, rig.system.GetParticleCount());
    EXPECT_TRUE(rig.allocator.live.empty()); // the particle memory went
    rig.emitter->next = 0;
    rig.emitter->ids.clear();
    ASSERT_TRUE(rig.system.Start(200.0f));
    rig.system.Update(200.5f);
    EXPECT_EQ((std::vector<int>{0, 1}), rig.emitter->ids);
    EXPECT_EQ(2, rig.system.GetParticleCount());

    rig.system.Update(205.0f);
    EXPECT_TRUE(rig.system.SuspendEmission());
    EXPECT_FALSE(rig.system.IsEmitting());
    EXPECT_TRUE(rig.system.IsStarted());
    EXPECT_TRUE(rig.system.ContinueEmission());
    EXPECT_TRUE(rig.system.IsEmitting());
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 5.0f}), rig.emitter->starts);
}

// Finished: the emitter is done and the last particle retired; before
// Initialise a finished emitter with no buffer counts as finished.
TEST(ParticleSystem, FinishesWithItsLastParticle) {
    Rig rig;
    rig.emitter->finishWhenDone = true;
    EXPECT_TRUE(rig.system.IsFinished());
    rig.emitter->births = {0.0f};
    auto* probe = new ProbeAttribute;
    rig.system.AddAttribute(probe);
    rig.system.SetMaximumParticles(2);
    ASSERT_TRUE(rig.system.Initialise());
    ASSERT_TRUE(rig.system.Start(0.0f));
    rig.system.Update(0.0f);
    EXPECT_FALSE(rig.system.IsFinished());
    probe->expire = {0};
    rig.system.Update(0.1f);
    EXPECT_TRUE(rig.system.IsFinished());
}

// Start fails without memory or with a capacity no int can hold.
TEST(ParticleSystem, StartFailsWithoutMemoryOrCapacity) {
    {
        Rig rig;
        rig.system.SetMaximumParticles(1000);
        rig.system.AddAttribute(new ProbeAttribute);
        ASSERT_TRUE(rig.system.Initialise());
        rig.allocator.limit = 64; // the effects heap is used up
        EXPECT_FALSE(rig.system.Start(0.0f));
        EXPECT_FALSE(rig.system.IsStarted());
        EXPECT_TRUE(rig.emitter->starts.empty());
    }
    for (float lifetime : {1e30f, std::numeric_limits<float>::infinity()}) {
        Rig rig;
        rig.system.SetMaximumLifetime(lifetime);
        ASSERT_TRUE(rig.system.Initialise());
        EXPECT_FALSE(rig.system.Start(0.0f)) << lifetime;
        EXPECT_TRUE(rig.allocator.live.empty());
    }
}

// A second emitter or renderer before Initialise replaces (and deletes)
// the first; a buffer left by a failed Initialise is replaced.
TEST(ParticleSystem, ReplacedPartsAndRetriedInitialise) {
    Rig rig;
    auto* second = new ScriptEmitter;
    EXPECT_TRUE(rig.system.SetEmitter(second));
    EXPECT_EQ(second, rig.system.emitter);
    EXPECT_EQ(&rig.system, static_cast<Effects::ParticleSystem*>(second->creator));
    struct Refusing : NullRenderer {
        bool Initialise() override { return ok; }
        bool ok = false;
    };
    auto* renderer = new Refusing;
    rig.system.SetRenderer(renderer);
    EXPECT_FALSE(rig.system.Initialise());
    EXPECT_NE(nullptr, rig.system.stateBuffer);
    renderer->ok = true;
    EXPECT_TRUE(rig.system.Initialise());
}

// ---- state buffer ------------------------------------------------------------

// Hands out blocks 4 bytes past malloc's 16-byte alignment.
struct UnalignedAllocator : Interfaces::IAllocator {
    void* Allocate(unsigned bytes) override { return static_cast<std::uint8_t*>(std::malloc(bytes + 4)) + 4; }
    void Free(void* p) override { std::free(static_cast<std::uint8_t*>(p) - 4); }
};

TEST(StateBuffer, LayoutTable) {
    const struct {
        unsigned state, alignment;
        bool ids, times;
        unsigned idOffset, timeOffset, size, elementAlignment;
    } cases[] = {
        {24, 4, true, true, 24, 28, 32, 4},
        {48, 16, false, true, 0, 48, 64, 16},
        {0, 0, false, true, 0, 0, 4, 4},
        {5, 0, true, false, 8, 0, 12, 4},
        {6, 2, false, false, 0, 0, 6, 2},
    };
    UnalignedAllocator unaligned;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Effects::ConsolidatedParticleStateBuffer b(&unaligned, c.state, c.alignment, c.ids, c.times);
        EXPECT_EQ(c.size, b.GetElementSize());
        EXPECT_EQ(c.elementAlignment, b.elementAlignment);
        if (c.ids) {
            EXPECT_EQ(c.idOffset, b.idOffset);
        }
        if (c.times) {
            EXPECT_EQ(c.timeOffset, b.timeOffset);
        }
        b.SetElementCapacity(3);
        ASSERT_TRUE(b.Initialise());
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(b.GetElementAddress(0)) % c.elementAlignment);
    }
}

TEST(StateBuffer, AllocateFreeAndMove) {
    CountingAllocator allocator;
    Effects::ConsolidatedParticleStateBuffer b(&allocator, 8, 4, true, true);
    EXPECT_EQ(-1, b.AllocateElement(0, 0.0f)); // no memory yet
    b.SetElementCapacity(3);
    ASSERT_TRUE(b.Initialise());
    b.SetElementCapacity(10); // ignored while holding memory
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i, b.AllocateElement(10 + i, 0.5f * float(i)));
        std::memset(b.GetElementAddress(i), 0x30 + i, 8);
    }
    EXPECT_EQ(-1, b.AllocateElement(99, 9.0f));
    b.FreeElement(0);
    EXPECT_EQ(2, b.GetElementCount());
    EXPECT_EQ(12, b.GetElementID(0));
    EXPECT_EQ(1.0f, b.GetElementTime(0));
    EXPECT_EQ(0x32, *static_cast<std::uint8_t*>(b.GetElementAddress(0)));
    EXPECT_EQ(2, b.AllocateElement(13, 2.0f));
    b.FreeElement(2); // the last: nothing moves
    b.FreeElement(7);
    b.FreeElement(-1);
    EXPECT_EQ(2, b.GetElementCount());
    EXPECT_EQ(0, b.GetFirstElementFrom(0));
    EXPECT_EQ(2, b.GetContiguousElementCountFrom(0));
    EXPECT_EQ(-1, b.GetFirstElementFrom(2));
    EXPECT_EQ(0, b.GetContiguousElementCountFrom(-1));
    b.Uninitialise();
    EXPECT_TRUE(allocator.live.empty());
    EXPECT_EQ(0, b.GetElementCount());
}

// 2^30 elements of 48 bytes: a size the 32-bit request cannot hold is
// refused before the allocator is asked.
TEST(StateBuffer, HugeCapacityIsRefused) {
    CountingAllocator allocator;
    Effects::ConsolidatedParticleStateBuffer b(&allocator, 48, 16, false, false);
    b.SetElementCapacity(1 << 30);
    EXPECT_FALSE(b.Initialise());
    EXPECT_EQ(0, allocator.requests);
    EXPECT_EQ(nullptr, b.block);
    b.SetElementCapacity(-1);
    EXPECT_FALSE(b.Initialise());
}

} // namespace
