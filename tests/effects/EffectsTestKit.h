// What the particle tests share: an allocator that counts and can refuse,
// an emitter that emits on a script, an attribute that records its calls
// and expires chosen particles, a handler that records deaths, and a guard
// that seeds both random sources and puts them back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Components/MathLib/RandKnuth.h"
#include "effects/Emitters.h"
#include "effects/ParticleSystem.h"

namespace fxkit {

// malloc behind a count; refuses the n-th request (from 1) when asked, or
// every request above a byte limit.
struct CountingAllocator : Interfaces::IAllocator {
    void* Allocate(unsigned bytes) override {
        ++requests;
        if (requests == refuseRequest || bytes > limit) return nullptr;
        void* p = std::malloc(bytes ? bytes : 1);
        live[p] = bytes;
        lastSize = bytes;
        return p;
    }
    void Free(void* p) override {
        live.erase(p);
        std::free(p);
    }
    int requests = 0;
    int refuseRequest = 0;
    unsigned limit = ~0u;
    unsigned lastSize = 0;
    std::map<void*, unsigned> live;
};

// Emits at the given system times (with a null record or a fixed one);
// finishes when the script is used up, when asked to.
struct ScriptEmitter : Effects::IParticleEmitter {
    unsigned GetCharacteristics() override { return characteristics; }
    float GetMaximumEmissionFrequency() override { return frequency; }
    float GetMaximumEmissionPeriod() override { return 0.0f; }
    const Effects::StructureDefinition* GetCreationDataStructure() override { return structure; }
    void SetParticleCreator(Effects::IParticleCreator* c) override { creator = c; }
    bool Initialise() override { return true; }
    bool Start(float t) override {
        starts.push_back(t);
        started = true;
        return true;
    }
    bool Update(float t, float) override {
        while (next < births.size() && births[next] <= t) ids.push_back(creator->CreateParticle(births[next++], record));
        return started;
    }
    void Stop() override { started = false; }
    bool IsStarted() const override { return started; }
    bool IsFinished() const override { return finishWhenDone && next >= births.size(); }

    unsigned characteristics = Effects::HAS_MAXIMUM_FREQUENCY;
    float frequency = 30.0f;
    const Effects::StructureDefinition* structure = &Effects::PointEmitterCreationData_definition;
    Effects::IParticleCreator* creator = nullptr;
    std::vector<float> births;
    std::size_t next = 0;
    float* record = nullptr;
    bool started = false;
    bool finishWhenDone = false;
    std::vector<float> starts;
    std::vector<int> ids;
};

// Records ages; expires the ids listed (or every particle older than
// `lifetime`).
struct ProbeAttribute : Effects::IParticleAttribute {
    unsigned GetCharacteristics() override { return characteristics; }
    float GetMaximumParticleLifetime() override { return lifetime; }
    unsigned GetParticleStateSize() override { return 4; }
    unsigned GetParticleStateAlignment() override { return 4; }
    const Effects::ChannelListDefinition* GetCreationChannels() override { return creation; }
    const Effects::ChannelListDefinition* GetOutputChannels() override { return nullptr; }
    void SetParticleStateBufferFormat(unsigned, unsigned size) override { stride = size; }
    void SetCreationChannelStructureElement(int, const Effects::StructureElementDefinition*) override {}
    bool Initialise() override { return true; }
    void SetParticleStateBuffer(void* e, int) override { base = static_cast<std::uint8_t*>(e); }
    bool CreateParticle(int index, int id, void*) override {
        std::memcpy(base + std::size_t(index) * stride, &id, 4);
        return true;
    }
    void BeginUpdate(float, float) override {}
    unsigned UpdateParticle(int, int id, float age) override {
        ages[id].push_back(age);
        for (int e : expire)
            if (e == id) return Effects::PARTICLE_EXPIRED;
        return age > lifetime ? Effects::PARTICLE_EXPIRED : 0u;
    }
    void EndUpdate() override {}
    void OutputChannel(int, int, void*) override {}
    // The id written into element i's state.
    int StateId(int i) const {
        int id;
        std::memcpy(&id, base + std::size_t(i) * stride, 4);
        return id;
    }

    unsigned characteristics = Effects::HAS_PARTICLE_STATE | Effects::NEEDS_PARTICLE_IDS | Effects::NEEDS_PARTICLE_TIMES;
    float lifetime = Effects::kNoLimit;
    const Effects::ChannelListDefinition* creation = nullptr;
    std::vector<int> expire;
    unsigned stride = 0;
    std::uint8_t* base = nullptr;
    std::map<int, std::vector<float>> ages;
};

struct Deaths : Effects::IParticleEventHandler {
    void OnParticleDeath(int id, Effects::ParticleAccessor* p, float age, float st, float t) override {
        ids.push_back(id);
        ages.push_back(age);
        systemTimes.push_back(st);
        times.push_back(t);
        MathLib::Vec3f pos{0, 0, 0};
        positions.push_back(p->GetChannel(Effects::POSITION, pos) ? pos : MathLib::Vec3f{-1, -1, -1});
    }
    std::vector<int> ids;
    std::vector<float> ages, systemTimes, times;
    std::vector<MathLib::Vec3f> positions;
};

// A renderer that draws nothing.
struct NullRenderer : Effects::IParticleRenderer {
    void SetParticleSource(Effects::IParticleSource* s) override { source = s; }
    bool Initialise() override { return true; }
    bool Start() override { return true; }
    bool Render() override { return true; }
    void Stop() override {}
    Effects::IParticleSource* source = nullptr;
};

// Seeds the effects' generator and the shared Knuth generator; both come
// back as they were.
struct SeededRandom {
    explicit SeededRandom(std::uint32_t seed = 7) : effects(Effects::Random()), knuth(MathLib::gRandKnuth) {
        Effects::SeedRandom(seed);
        MathLib::gRandKnuth.ReSeed(int(seed));
    }
    ~SeededRandom() {
        Effects::Random() = effects;
        MathLib::gRandKnuth = knuth;
    }
    crand::Generator effects;
    MathLib::RandKnuth knuth;
};

inline void ExpectNear(MathLib::Vec3f want, MathLib::Vec3f got, float tolerance = 1e-4f) {
    EXPECT_NEAR(want.x, got.x, tolerance);
    EXPECT_NEAR(want.y, got.y, tolerance);
    EXPECT_NEAR(want.z, got.z, tolerance);
}

} // namespace fxkit
