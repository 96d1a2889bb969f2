// The particle-system runtime: the channel vocabulary shared by systems,
// emitters, attributes and renderers, the interfaces between them, the
// system itself and the buffer that holds every live particle's state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Components/MathLib/MathLib"
#include "core/IAllocator.h"

namespace Effects {

// Per-particle values are published on numbered channels.
enum ChannelID : int {
    POSITION = 0,
    MOVEMENT = 2,
    SIZE = 12,
    TEXTURE = 13,
    COLOUR = 14,
    BLEND = 18,
    FIXED_AXIS = 19,
    CAMERA_X = 20,
    CAMERA_Y = 21,
    CAMERA_Z = 22,
    LIGHTING_MODE = 23,
    LIGHTING_VECTOR = 24,
    LIGHTING_SCALE = 25,
};
constexpr int kChannelCount = 26;

// Data type codes of channel and structure definitions.
enum ChannelDataType : int {
    CHANNEL_INT = 0,
    CHANNEL_FLOAT = 1,
    CHANNEL_TEXTURE = 2,
    CHANNEL_VEC3F = 4,
    CHANNEL_COLOUR = 8,
    CHANNEL_ALPHA_COLOUR = 9,
};

struct StructureElementDefinition {
    std::int32_t channel;
    std::int32_t type;
    std::uint32_t offset;
};
struct StructureDefinition {
    const StructureElementDefinition* elements;
    std::int32_t count;
    std::uint32_t size;
};
struct ChannelDefinition {
    std::int32_t channel;
    std::int32_t type;
};
struct ChannelListDefinition {
    const ChannelDefinition* elements;
    std::int32_t count;
};

// Attribute characteristics.
enum : unsigned {
    HAS_PARTICLE_STATE = 1,
    NEEDS_PARTICLE_IDS = 2,
    NEEDS_PARTICLE_TIMES = 4,
    SAME_FOR_ALL_PARTICLES = 8,
    CONSTANT_OVER_TIME = 16,
    AGE_DRIVEN = 32,
    LIMITS_PARTICLE_LIFETIME = 64,
};
// Emitter characteristics.
enum : unsigned {
    HAS_MAXIMUM_FREQUENCY = 1,
    HAS_LIMITED_PERIOD = 2,
};
// Update result flags: this one retires the particle.
enum : unsigned { PARTICLE_EXPIRED = 8 };

// The largest float: "no bound" for lifetimes and emission times.
inline constexpr float kNoLimit = 3.4028235e38f;

// Emission schedules add 1/frequency to a float emission time. A step below
// half the float spacing of the times it meets is lost in the rounding and
// the schedule stands still, so such a frequency is refused where an effect
// is built. A schedule without an end is checked up to an hour.
inline constexpr float kEmissionHorizon = 3600.0f;
// Empty when a step of 1/frequency advances every emission time up to
// `until` seconds (up to the horizon when `until` is 0, a schedule without
// an end); otherwise why not. A frequency that is not above 0 or
// not finite gives no schedule at all (its emitter never starts) and is no
// fault here.
std::string EmissionStepFault(float frequency, float until);

// One update of an emission schedule makes at most `budget` particles (the
// system's capacity). When more emissions are due by `time` (at or before
// it when `inclusive`), `next` skips the earliest, whole steps at a time: in
// a system sized by lifetime x frequency their particles have died by then.
void SkipEarlyEmissions(float& next, float time, float step, int budget, bool inclusive);

class IParticleAttribute;
class IParticleStateBuffer;
class ConsolidatedParticleStateBuffer;
class IPositionableParticleEmitter;

enum ChannelMode : std::int32_t {
    CHANNEL_ABSENT = 0,
    CHANNEL_STORED = 1,
    CHANNEL_COMPUTED = 2,
};

struct ChannelBinding {
    std::int32_t mode = CHANNEL_ABSENT;
    std::int32_t type = 0;
    IParticleAttribute* attribute = nullptr;
    std::uint32_t offset = 0;
};

// The system's face towards its emitter.
class IParticleCreator {
public:
    virtual float GetStartTime() const = 0;
    // Creates one particle due `time` seconds after the system's start from
    // the emitter's creation record; its id, or -1.
    virtual int CreateParticle(float time, void* creationData) = 0;
    // The most particles the system holds at once: an emitter makes no more
    // than this many in one update.
    virtual int GetMaximumParticles() = 0;

protected:
    ~IParticleCreator() = default;
};

// The system's face towards its renderer.
class IParticleSource {
public:
    virtual int GetMaximumParticles() = 0;
    virtual IParticleAttribute* GetChannelAttribute(int channel) = 0;
    virtual bool BeginRender() = 0;
    virtual bool GetParticleStates(int from, int& first, int& count) = 0;
    virtual void EndRender() = 0;

protected:
    ~IParticleSource() = default;
};

class IParticleEmitter {
public:
    virtual ~IParticleEmitter() {}
    virtual unsigned GetCharacteristics() = 0;
    virtual float GetMaximumEmissionFrequency() = 0;
    virtual float GetMaximumEmissionPeriod() = 0;
    virtual const StructureDefinition* GetCreationDataStructure() = 0;
    virtual void SetParticleCreator(IParticleCreator* creator) = 0;
    virtual bool Initialise() = 0;
    virtual bool Start(float time) = 0;
    virtual bool Update(float time, float deltaTime) = 0;
    virtual void Stop() = 0;
    virtual bool IsStarted() const = 0;
    virtual bool IsFinished() const = 0;
    virtual IPositionableParticleEmitter* GetPositionableInterface() { return nullptr; }
};

class IParticleAttribute {
public:
    virtual ~IParticleAttribute() {}
    virtual unsigned GetCharacteristics() = 0;
    virtual float GetMaximumParticleLifetime() = 0;
    virtual unsigned GetParticleStateSize() = 0;
    virtual const StructureDefinition* GetParticleStateStructure() { return nullptr; }
    virtual unsigned GetParticleStateAlignment() = 0;
    virtual const ChannelListDefinition* GetCreationChannels() = 0;
    virtual const ChannelListDefinition* GetOutputChannels() = 0;
    virtual void SetParticleStateBufferFormat(unsigned offset, unsigned elementSize) = 0;
    virtual void SetCreationChannelStructureElement(int index, const StructureElementDefinition* element) = 0;
    virtual bool Initialise() = 0;
    virtual void SetParticleStateBuffer(void* elements, int capacity) = 0;
    virtual void SetParticleStateBufferChannel(int, unsigned) {}
    virtual bool CreateParticle(int index, int id, void* creationData) = 0;
    virtual void BeginUpdate(float time, float deltaTime) = 0;
    virtual unsigned UpdateParticle(int index, int id, float age) = 0;
    virtual void EndUpdate() = 0;
    virtual void OutputChannel(int channel, int index, void* out) = 0;
};

class IParticleRenderer {
public:
    virtual ~IParticleRenderer() {}
    virtual void SetParticleSource(IParticleSource* source) = 0;
    virtual bool Initialise() = 0;
    virtual bool Start() = 0;
    virtual bool Render() = 0;
    virtual void Stop() = 0;
};

// A short-lived view of one particle, handed to the event handler.
class ParticleAccessor {
public:
    ParticleAccessor(int index, void* state, const ChannelBinding* channels)
        : index(index), state(static_cast<std::uint8_t*>(state)), channels(channels) {}

    bool GetChannel(int channel, int& out) const { return Get(channel, &out, sizeof out); }
    bool GetChannel(int channel, float& out) const { return Get(channel, &out, sizeof out); }
    bool GetChannel(int channel, MathLib::Vec2f& out) const { return Get(channel, &out, sizeof out); }
    bool GetChannel(int channel, MathLib::Vec3f& out) const { return Get(channel, &out, sizeof out); }
    bool GetChannel(int channel, MathLib::Mat3f& out) const { return Get(channel, &out, sizeof out); }
    bool GetChannel(int channel, MathLib::Quat& out) const { return Get(channel, &out, sizeof out); }
    bool GetChannel(int channel, MathLib::Euler<2, 0, 1, 0, 0, 0>& out) const {
        return Get(channel, &out, sizeof out);
    }

    int index;
    std::uint8_t* state;
    const ChannelBinding* channels;

private:
    bool Get(int channel, void* out, unsigned bytes) const;
};

class IParticleEventHandler {
public:
    virtual ~IParticleEventHandler() {}
    virtual void OnParticleDeath(int id, ParticleAccessor* particle, float age, float systemTime, float time) = 0;
};

class IParticleSystem {
public:
    virtual ~IParticleSystem() {}
    virtual bool SetEmitter(IParticleEmitter* emitter) = 0;
    virtual bool SetRenderer(IParticleRenderer* renderer) = 0;
    virtual bool AddAttribute(IParticleAttribute* attribute) = 0;
    virtual bool SetEventHandler(IParticleEventHandler* handler) = 0;
    virtual bool Initialise() = 0;
    virtual void SetMaximumParticles(int count) = 0;
    virtual bool Start(float time) = 0;
    virtual bool Update(float time) = 0;
    virtual bool Render() = 0;
    virtual bool SuspendEmission() = 0;
    virtual bool ContinueEmission() = 0;
    virtual void Stop() = 0;
    virtual bool IsStarted() const = 0;
    virtual bool IsEmitting() const = 0;
    virtual bool IsFinished() const = 0;
    virtual float GetTime() const = 0;
    virtual float GetStartTime() const = 0;
    // Why the last Initialise or Start failed ("" when none has).
    virtual const char* GetFault() const { return ""; }
};

// Every live particle in one block: the attributes' state, then the id and
// creation time when asked for, in fixed-size elements kept dense at the
// front.
class IParticleStateBuffer {
public:
    virtual ~IParticleStateBuffer() {}
    virtual void SetElementCapacity(int capacity) = 0;
    virtual bool Initialise() = 0;
    virtual void Uninitialise() = 0;
    virtual int AllocateElement(int id, float time) = 0;
    virtual void FreeElement(int index) = 0;
    virtual int GetElementCount() = 0;
    virtual void* GetElementAddress(int index) = 0;
    virtual unsigned GetElementSize() = 0;
    virtual int GetFirstElementFrom(int index) = 0;
    virtual int GetContiguousElementCountFrom(int index) = 0;
    virtual int GetElementID(int index) = 0;
    virtual float GetElementTime(int index) = 0;
};

class ConsolidatedParticleStateBuffer final : public IParticleStateBuffer {
public:
    ConsolidatedParticleStateBuffer(Interfaces::IAllocator* allocator, unsigned stateSize, unsigned alignment,
                                    bool storeIDs, bool storeTimes);
    ~ConsolidatedParticleStateBuffer() override;
    ConsolidatedParticleStateBuffer(const ConsolidatedParticleStateBuffer&) = delete;
    ConsolidatedParticleStateBuffer& operator=(const ConsolidatedParticleStateBuffer&) = delete;

    void SetElementCapacity(int c) override {
        if (!block) capacity = c;
    }
    // Takes capacity x element size + alignment - 1 bytes; false when the
    // allocator refuses or the size does not fit its 32-bit request.
    bool Initialise() override;
    void Uninitialise() override;
    int AllocateElement(int id, float time) override;
    void FreeElement(int index) override;
    int GetElementCount() override { return count; }
    void* GetElementAddress(int index) override { return elements + std::size_t(index) * elementSize; }
    unsigned GetElementSize() override { return elementSize; }
    int GetFirstElementFrom(int index) override { return index >= 0 && index < count ? index : -1; }
    int GetContiguousElementCountFrom(int index) override { return index >= 0 && index < count ? count - index : 0; }
    int GetElementID(int index) override;
    float GetElementTime(int index) override;

    Interfaces::IAllocator* allocator;
    unsigned stateCopySize;
    unsigned requestedAlignment;
    bool storeIDs;
    bool storeTimes;
    int capacity = 0;
    int count = 0;
    void* block = nullptr;
    unsigned elementAlignment;
    unsigned elementSize;
    unsigned idOffset = 0;
    unsigned timeOffset = 0;
    std::uint8_t* elements = nullptr;
    std::uint8_t* ids = nullptr;
    std::uint8_t* times = nullptr;
};

class ParticleSystem : public IParticleSystem, public IParticleCreator, public IParticleSource {
public:
    explicit ParticleSystem(Interfaces::IAllocator* allocator);
    ~ParticleSystem() override;
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // IParticleSystem
    bool SetEmitter(IParticleEmitter* emitter) override;
    bool SetRenderer(IParticleRenderer* renderer) override;
    bool AddAttribute(IParticleAttribute* attribute) override;
    bool SetEventHandler(IParticleEventHandler* handler) override {
        eventHandler = handler;
        return true;
    }
    bool Initialise() override;
    void SetMaximumParticles(int count) override { maximumParticles = count; }
    bool Start(float time) override;
    bool Update(float time) override;
    bool Render() override;
    bool SuspendEmission() override;
    bool ContinueEmission() override;
    void Stop() override;
    bool IsStarted() const override { return started; }
    bool IsEmitting() const override { return started && emitter && emitter->IsStarted(); }
    bool IsFinished() const override;
    float GetTime() const override { return time; }
    float GetStartTime() const override { return startTime; }
    const char* GetFault() const override { return fault; }
    virtual void SetMaximumLifetime(float lifetime) { maximumLifetime = lifetime; }

    // IParticleCreator
    int CreateParticle(float birth, void* creationData) override;

    // IParticleSource (and IParticleCreator's: the same capacity)
    int GetMaximumParticles() override { return capacity; }
    IParticleAttribute* GetChannelAttribute(int channel) override;
    bool BeginRender() override { return started; }
    bool GetParticleStates(int from, int& first, int& count) override;
    void EndRender() override {}

    // Live particles (0 without a buffer).
    int GetParticleCount() const { return stateBuffer ? stateBuffer->count : 0; }

    Interfaces::IAllocator* allocator;
    IParticleRenderer* renderer = nullptr;
    IParticleEmitter* emitter = nullptr;
    std::vector<IParticleAttribute*> attributes;
    IParticleEventHandler* eventHandler = nullptr;
    ChannelBinding channels[kChannelCount];
    int maximumParticles = 0;
    float maximumLifetime = 0.0f;
    bool initialised = false;
    bool started = false;
    const char* fault = "";
    // Records why Initialise or Start fails; false.
    bool Fail(const char* why) {
        fault = why;
        return false;
    }
    unsigned emitterCharacteristics = 0;
    unsigned characteristics = 0;
    float startTime = 0.0f;
    float time = 0.0f;
    float previousTime = 0.0f;
    int capacity = 0;
    float maximumEmissionFrequency = 0.0f;
    float maximumEmissionPeriod = 0.0f;
    float maximumParticleLifetime = 0.0f;
    unsigned stateSize = 0;
    unsigned stateAlignment = 1;
    ConsolidatedParticleStateBuffer* stateBuffer = nullptr;
    int nextParticleID = 0;

private:
    void Retire(int index, float systemTime);
    // Element indices retiring in this update (kept between updates so the
    // pass allocates nothing once grown).
    std::vector<int> retiring;
};

// malloc and free.
class DefaultAllocator : public Interfaces::IAllocator {
public:
    void* Allocate(unsigned int bytes) override;
    void Free(void* p) override;
};
extern DefaultAllocator default_allocator_object;

} // namespace Effects
