/*
 * Runs a particle effect from emission to death. Initialise lays the attributes' state out as one
 * packed record per particle and binds channels to stored bytes or to the attribute computing
 * them; Start sizes and allocates the buffer; Update then ages particles, retires the expired and
 * lets the emitter create new ones through CreateParticle. Emitter, renderer and attributes are
 * owned by the system and can be set only before a successful Initialise. Particles are addressed
 * by index, which changes when another one is freed, while the ID stays with the particle.
 */
#include "effects/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Effects {

// Returns an empty string when emission times can advance. With `until` at 1024 the float spacing
// is about 0.000122, so a step must exceed 0.000061: 10000 emissions a second (0.0001) pass, 20000
// (0.00005) give the message.
std::string EmissionStepFault(float frequency, float until) {
    // The negated comparison also catches NaN; such a frequency has no step to judge.
    if (!(frequency > 0.0f) || !std::isfinite(frequency)) return {};
    const float step = 1.0f / frequency;
    // The float spacing only grows with the time: the last time decides. A
    // step of exactly half the spacing still stands still at every time
    // whose last bit is even (rounding to even), so it must be more.
    const float last = until > 0.0f && std::isfinite(until) ? until : kEmissionHorizon;
    const float spacing = std::nextafter(last, kNoLimit) - last;
    if (step > spacing * 0.5f) return {};
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "the emission step 1/%g s is lost in rounding at emission time %g s",
                  double(frequency), double(last));
    return buffer;
}

// Moves `next` forward by whole steps so that no more than `budget` emissions are still due. With
// next 0, time 1, step 0.25 and budget 2, the inclusive count is 5 (0 to 1), so three are skipped
// and next becomes 0.75. The exclusive count is 4, which gives 0.5.
void SkipEarlyEmissions(float& next, float time, float step, int budget, bool inclusive) {
    const double behind = double(time) - double(next);
    if (!(behind >= 0.0) || !(step > 0.0f)) return;
    // Doubles keep the count precise where `next` and `time` are large and close together.
    const double steps = behind / double(step);
    // Emissions at next, next + step, ... up to the time.
    const double due = inclusive ? std::floor(steps) + 1.0 : std::ceil(steps);
    // A zero or negative budget keeps nothing: next lands beyond the last due emission.
    const double keep = budget > 0 ? double(budget) : 0.0;
    if (due <= keep) return;
    next = float(double(next) + (due - keep) * double(step));
}

DefaultAllocator default_allocator_object;

void* DefaultAllocator::Allocate(unsigned int bytes) {
    return std::malloc(bytes);
}
void DefaultAllocator::Free(void* p) {
    std::free(p);
}

// ---- accessor --------------------------------------------------------------

bool ParticleAccessor::Get(int channel, void* out, unsigned bytes) const {
    if (channel < 0 || channel >= kChannelCount) return false;
    const ChannelBinding& b = channels[channel];
    if (b.mode == CHANNEL_STORED) {
        // Copied bytewise, so neither the record nor `out` has to be aligned for the value's type.
        std::memcpy(out, state + b.offset, bytes);
        return true;
    }
    if (b.mode == CHANNEL_COMPUTED && b.attribute) {
        // `bytes` is not passed on: the attribute decides how much it writes, so `out` must hold
        // the channel's full type.
        b.attribute->OutputChannel(channel, index, out);
        return true;
    }
    // An unbound channel leaves `out` untouched, so the result must be checked before the value is
    // used.
    return false;
}

// ---- state buffer ----------------------------------------------------------

namespace {
// Next multiple of a, which may be any non-zero number, not just a power of two: RoundUp(13, 4) is
// 16 / 4 * 4 = 16.
unsigned RoundUp(unsigned v, unsigned a) {
    return (v + a - 1) / a * a;
}
} // namespace

// Lays out one record: state, then the optional ID, then the optional time, the last two on 4-byte
// boundaries. A 10-byte state with alignment 1 and both extras puts the ID at 12, the time at 16
// and makes the record 20 bytes.
ConsolidatedParticleStateBuffer::ConsolidatedParticleStateBuffer(Interfaces::IAllocator* allocator, unsigned stateSize,
                                                                 unsigned alignment, bool storeIDs, bool storeTimes)
    : allocator(allocator), requestedAlignment(alignment), storeIDs(storeIDs), storeTimes(storeTimes) {
    elementAlignment = alignment ? alignment : 1;
    stateCopySize = RoundUp(stateSize, elementAlignment);
    elementSize = stateSize;
    if (storeIDs) {
        idOffset = RoundUp(elementSize, 4);
        elementSize = idOffset + 4;
        elementAlignment = std::max(elementAlignment, 4u);
    }
    if (storeTimes) {
        timeOffset = RoundUp(elementSize, 4);
        elementSize = timeOffset + 4;
        elementAlignment = std::max(elementAlignment, 4u);
    }
    // The record size is also the stride, so rounding it keeps the records after the first aligned
    // too.
    elementSize = RoundUp(elementSize, elementAlignment);
}

ConsolidatedParticleStateBuffer::~ConsolidatedParticleStateBuffer() {
    Uninitialise();
}

// The capacity must be set beforehand, as it sizes the block. Fails while a block is still held.
bool ConsolidatedParticleStateBuffer::Initialise() {
    if (block || capacity < 0 || !allocator) return false;
    // In 64 bits: a large capacity must not wrap into a small block.
    const std::uint64_t bytes = std::uint64_t(capacity) * elementSize + elementAlignment - 1;
    if (bytes > 0xFFFFFFFFu) return false;
    block = allocator->Allocate(static_cast<unsigned>(bytes));
    if (!block) return false;
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block);
    // The spare elementAlignment - 1 bytes leave room for this shift. With alignment 16 and an
    // address ending in 8 the start moves by 8; the outer remainder turns a shift of 16 into 0
    // when the block is already aligned.
    elements = static_cast<std::uint8_t*>(block) + ((elementAlignment - a % elementAlignment) % elementAlignment);
    ids = elements + idOffset;
    times = elements + timeOffset;
    count = 0;
    return true;
}

void ConsolidatedParticleStateBuffer::Uninitialise() {
    if (block) allocator->Free(block);
    block = nullptr;
    elements = ids = times = nullptr;
    count = 0;
}

// Appends a record and returns its index, or -1 when full. The state bytes keep whatever they
// held; CreateParticle has the attributes fill them.
int ConsolidatedParticleStateBuffer::AllocateElement(int id, float time) {
    if (!block || count >= capacity) return -1;
    std::uint8_t* e = elements + std::size_t(count) * elementSize;
    if (storeIDs) std::memcpy(e + idOffset, &id, 4);
    if (storeTimes) std::memcpy(e + timeOffset, &time, 4);
    return count++;
}

// Keeps the records packed by moving the last one into the gap. Freeing index 1 of 5 copies record
// 4 to 1 and leaves 4 records, so an index held for the last record is no longer valid.
void ConsolidatedParticleStateBuffer::FreeElement(int index) {
    if (index < 0 || index >= count) return;
    --count;
    if (index < count) {
        std::uint8_t* to = elements + std::size_t(index) * elementSize;
        const std::uint8_t* from = elements + std::size_t(count) * elementSize;
        std::memcpy(to, from, stateCopySize);
        if (storeIDs) std::memcpy(to + idOffset, from + idOffset, 4);
        if (storeTimes) std::memcpy(to + timeOffset, from + timeOffset, 4);
    }
}

// The index is not checked. Without stored IDs the result is 0, which is also the first particle's
// ID after Start.
int ConsolidatedParticleStateBuffer::GetElementID(int index) {
    if (!storeIDs) return 0;
    int id;
    std::memcpy(&id, elements + std::size_t(index) * elementSize + idOffset, 4);
    return id;
}

float ConsolidatedParticleStateBuffer::GetElementTime(int index) {
    if (!storeTimes) return 0.0f;
    float t;
    std::memcpy(&t, elements + std::size_t(index) * elementSize + timeOffset, 4);
    return t;
}

// ---- particle system -------------------------------------------------------

ParticleSystem::ParticleSystem(Interfaces::IAllocator* allocator) : allocator(allocator) {}

// Stop comes first because it still calls the emitter and renderer. The allocator must outlive the
// system, since releasing the particle block goes through it.
ParticleSystem::~ParticleSystem() {
    Stop();
    delete emitter;
    delete renderer;
    for (IParticleAttribute* a : attributes) delete a;
    delete stateBuffer;
    attributes.clear();
}

// Ownership passes to the system only when this returns true. The emitter gets the system as its
// particle creator, the route by which it reaches CreateParticle.
bool ParticleSystem::SetEmitter(IParticleEmitter* e) {
    if (initialised || !e) return false;
    // A second emitter replaces the first, which the system owned.
    if (emitter != e) delete emitter;
    emitter = e;
    emitter->SetParticleCreator(this);
    return true;
}

bool ParticleSystem::SetRenderer(IParticleRenderer* r) {
    if (initialised || !r) return false;
    if (renderer != r) delete renderer;
    renderer = r;
    renderer->SetParticleSource(this);
    return true;
}

// The order of adding matters: it sets the state layout, the order of updates and which attribute
// wins a channel offered twice. Add a pointer just once, as the destructor deletes each entry.
bool ParticleSystem::AddAttribute(IParticleAttribute* a) {
    if (initialised || !a) return false;
    attributes.push_back(a);
    return true;
}

// Works out the layout and wires the attributes, but allocates no particle memory, because the
// capacity is not known until Start.
bool ParticleSystem::Initialise() {
    if (initialised) return Fail("it is already initialised");
    if (!emitter) return Fail("it has no emitter");
    if (!renderer) return Fail("it has no renderer");
    if (!allocator) return Fail("it has no memory to use");
    // A buffer left by an earlier failed Initialise goes: only the latest
    // one is kept.
    delete stateBuffer;
    stateBuffer = nullptr;

    emitterCharacteristics = emitter->GetCharacteristics();
    const StructureDefinition* creation = emitter->GetCreationDataStructure();
    if (!creation) return Fail("its emitter describes no particle it creates");

    unsigned anyBits = 0, allBits = ~0u;
    // A maximum lifetime counts like one more attribute with these characteristics: the loop below
    // ORs into anyBits and ANDs into allBits.
    if (maximumLifetime > 0.0f) anyBits = allBits = 0x5c;

    // Scratch: each attribute's state structure and state offset (at least
    // one word each, so a system without attributes asks for something).
    const std::size_t n = attributes.size();
    const unsigned words = static_cast<unsigned>(std::max<std::size_t>(n, 1));
    auto* structures = static_cast<const StructureDefinition**>(allocator->Allocate(words * sizeof(void*)));
    auto* offsets = static_cast<unsigned*>(allocator->Allocate(words * sizeof(unsigned)));
    auto releaseScratch = [&] {
        if (structures) allocator->Free(structures);
        if (offsets) allocator->Free(offsets);
    };
    if (!structures || !offsets) {
        releaseScratch();
        return Fail("the effects memory is full");
    }

    for (ChannelBinding& b : channels) b = ChannelBinding{};
    stateSize = 0;
    stateAlignment = 1;
    for (std::size_t k = 0; k < n; ++k) {
        IParticleAttribute* a = attributes[k];
        const unsigned c = a->GetCharacteristics();
        allBits &= c;
        anyBits |= c;
        if (const ChannelListDefinition* out = a->GetOutputChannels())
            for (int e = 0; e < out->count; ++e) {
                const ChannelDefinition& d = out->elements[e];
                // A later attribute replaces an earlier binding of the same channel. Within one
                // attribute a stored channel replaces a computed one, as it is bound further down.
                if (d.channel >= 0 && d.channel < kChannelCount)
                    channels[d.channel] = ChannelBinding{CHANNEL_COMPUTED, d.type, a, 0};
            }
        structures[k] = nullptr;
        offsets[k] = 0;
        if (c & HAS_PARTICLE_STATE) {
            const StructureDefinition* s = a->GetParticleStateStructure();
            // State without a structure takes its size from the attribute and binds no stored
            // channels.
            const unsigned size = s ? s->size : a->GetParticleStateSize();
            const unsigned align = std::max(a->GetParticleStateAlignment(), 1u);
            stateAlignment = std::max(stateAlignment, align);
            // With 6 bytes used and alignment 4, the state starts at 8; a size of 12 then brings
            // stateSize to 20.
            const unsigned offset = RoundUp(stateSize, align);
            stateSize = offset + size;
            structures[k] = s;
            offsets[k] = offset;
            if (s)
                for (int e = 0; e < s->count; ++e) {
                    const StructureElementDefinition& d = s->elements[e];
                    if (d.channel >= 0 && d.channel < kChannelCount)
                        channels[d.channel] = ChannelBinding{CHANNEL_STORED, d.type, a, offset + d.offset};
                }
        }
    }
    // Bits in 0x47 are set if any attribute has them, bits in 0x38 only if none lacks them. A
    // maximum lifetime with no attributes gives 0x44 | 0x18 = 0x5c.
    characteristics = (anyBits & 0x47) | (allBits & 0x38);

    for (std::size_t k = 0; k < n; ++k) {
        const ChannelListDefinition* wanted = attributes[k]->GetCreationChannels();
        if (!wanted) continue;
        for (int w = 0; w < wanted->count; ++w) {
            // Channel and type must both match; no conversion takes place. The attribute receives
            // a pointer into the emitter's own structure.
            const StructureElementDefinition* found = nullptr;
            for (int e = 0; e < creation->count && !found; ++e)
                if (creation->elements[e].channel == wanted->elements[w].channel &&
                    creation->elements[e].type == wanted->elements[w].type)
                    found = &creation->elements[e];
            if (!found) {
                releaseScratch();
                return Fail("an attribute needs a value its emitter does not give");
            }
            attributes[k]->SetCreationChannelStructureElement(w, found);
        }
    }

    stateBuffer = new ConsolidatedParticleStateBuffer(allocator, stateSize, stateAlignment,
                                                      characteristics & NEEDS_PARTICLE_IDS,
                                                      characteristics & NEEDS_PARTICLE_TIMES);
    // A second pass, because each attribute is told the offsets of all stored channels, including
    // those of attributes added after it. The element size passed here is the stride, with ID and
    // time included.
    for (std::size_t k = 0; k < n; ++k) {
        attributes[k]->SetParticleStateBufferFormat(offsets[k], stateBuffer->GetElementSize());
        for (int ch = 0; ch < kChannelCount; ++ch)
            if (channels[ch].mode == CHANNEL_STORED)
                attributes[k]->SetParticleStateBufferChannel(ch, channels[ch].offset);
    }
    releaseScratch();

    if (!renderer->Initialise()) return Fail("its renderer cannot be initialised");
    if (!emitter->Initialise()) return Fail("its emitter cannot be initialised");
    for (IParticleAttribute* a : attributes)
        if (!a->Initialise()) return Fail("an attribute cannot be initialised");
    initialised = true;
    fault = "";
    return true;
}

bool ParticleSystem::Start(float t) {
    if (started || !initialised) return Fail(started ? "it is already started" : "it is not initialised");
    // Equal times make the first Update measure its step from the start time.
    time = previousTime = t;
    if (emitterCharacteristics & HAS_MAXIMUM_FREQUENCY) maximumEmissionFrequency = emitter->GetMaximumEmissionFrequency();
    if (emitterCharacteristics & HAS_LIMITED_PERIOD) maximumEmissionPeriod = emitter->GetMaximumEmissionPeriod();
    maximumParticleLifetime = kNoLimit;
    if (maximumLifetime > 0.0f) {
        maximumParticleLifetime = maximumLifetime;
        // Set so that the minimum below is taken and the sizing check accepts the system without a
        // limiting attribute.
        characteristics |= LIMITS_PARTICLE_LIFETIME;
    }
    if (characteristics & LIMITS_PARTICLE_LIFETIME)
        for (IParticleAttribute* a : attributes)
            maximumParticleLifetime = std::min(maximumParticleLifetime, a->GetMaximumParticleLifetime());
    if (maximumParticles > 0) {
        capacity = maximumParticles;
    } else {
        // The capacity is the particles' longest life times the highest
        // emission rate: without both nothing sizes the system.
        if (!(emitterCharacteristics & HAS_MAXIMUM_FREQUENCY))
            return Fail("nothing sizes it: its emitter has no highest emission rate");
        if (!(characteristics & LIMITS_PARTICLE_LIFETIME))
            return Fail("nothing sizes it: no attribute limits its particles' lifetime");
        // 2.5 s at 25 particles a second is 62.5, rounded up to a capacity of 63. An unlimited
        // lifetime is turned away by the finite check.
        const float product = maximumParticleLifetime * maximumEmissionFrequency;
        const double derived = std::ceil(double(product));
        // A product that is not finite or beyond an int has no capacity.
        if (!std::isfinite(derived) || derived > 2147483647.0 || derived < 0.0)
            return Fail("its particles' lifetime times its emission rate is no particle count");
        capacity = static_cast<int>(derived);
    }
    stateBuffer->SetElementCapacity(capacity);
    if (!stateBuffer->Initialise()) return Fail("the effects memory has no room for its particles");
    // This address holds until Stop or a failed start releases the block; each new Start hands out
    // a fresh one.
    void* first = stateBuffer->GetElementAddress(0);
    for (IParticleAttribute* a : attributes) a->SetParticleStateBuffer(first, capacity);
    if (!renderer->Start()) {
        stateBuffer->Uninitialise();
        return Fail("its renderer cannot start");
    }
    // The emitter's clock counts from the system's start, hence zero and not t. If it fails, the
    // renderer and the buffer are undone in reverse order.
    if (!emitter->Start(0.0f)) {
        renderer->Stop();
        stateBuffer->Uninitialise();
        return Fail("its emitter cannot start");
    }
    fault = "";
    startTime = t;
    started = true;
    nextParticleID = 0;
    return true;
}

// The death event must precede FreeElement: the accessor points at the record, which freeing may
// overwrite with the last particle.
void ParticleSystem::Retire(int i, float st) {
    ConsolidatedParticleStateBuffer& buf = *stateBuffer;
    if (eventHandler) {
        const int id = buf.GetElementID(i);
        const float age = time - buf.GetElementTime(i);
        ParticleAccessor accessor(i, buf.GetElementAddress(i), channels);
        eventHandler->OnParticleDeath(id, &accessor, age, st, startTime + st);
    }
    buf.FreeElement(i);
}

bool ParticleSystem::Update(float t) {
    if (!started) return false;
    previousTime = time;
    time = t;
    const float dt = time - previousTime;
    const float st = time - startTime;
    for (IParticleAttribute* a : attributes) a->BeginUpdate(st, dt);

    ConsolidatedParticleStateBuffer& buf = *stateBuffer;
    // Expired indices are gathered first, so no record moves while the runs are being walked.
    retiring.clear();
    const bool lifetimeBound = maximumLifetime > 0.0f;
    IParticleAttribute* const* attrs = attributes.data();
    const std::size_t n = attributes.size();
    int first = 0, count = 0;
    for (int from = 0; GetParticleStates(from, first, count); from = first + count) {
        for (int i = first; i < first + count; ++i) {
            const int id = buf.GetElementID(i);
            const float age = time - buf.GetElementTime(i);
            // Strictly greater: a particle whose age equals the maximum lifetime lives on for this
            // update.
            unsigned flags = lifetimeBound && age > maximumLifetime ? PARTICLE_EXPIRED : 0u;
            // No early exit: the remaining attributes still update a particle that has already
            // expired.
            for (std::size_t k = 0; k < n; ++k) flags |= attrs[k]->UpdateParticle(i, id, age);
            if (flags & PARTICLE_EXPIRED) retiring.push_back(i);
        }
    }
    // Highest index first: freeing moves the last element down, which then
    // has already been visited.
    for (auto it = retiring.rbegin(); it != retiring.rend(); ++it) Retire(*it, st);
    // Follows the retiring, so death handlers read channels while the attributes' update is still
    // open.
    for (IParticleAttribute* a : attributes) a->EndUpdate();
    // Emission comes last: new particles miss the pass above, and the update brackets
    // CreateParticle opens do not nest in this one.
    return emitter->Update(st, dt);
}

// `birth` counts seconds from the system's start. A failed creation still uses up an ID, so IDs
// rise but may have gaps.
int ParticleSystem::CreateParticle(float birth, void* creationData) {
    const int id = nextParticleID++;
    if (!stateBuffer) return -1;
    const int i = stateBuffer->AllocateElement(id, time);
    if (i < 0) return -1;
    for (IParticleAttribute* a : attributes)
        if (!a->CreateParticle(i, id, creationData)) {
            // The new record is the last one, so undoing it merely lowers the count and moves no
            // other particle.
            stateBuffer->FreeElement(i);
            return -1;
        }
    const float st = time - startTime;
    // With the frame at 1.0 s and a birth at 0.98 s, the particle is updated by 0.02 s. It may
    // expire right here, and its ID is returned all the same.
    if (birth < st) {
        // Due earlier in this frame: age it by the difference at once.
        const float c = st - birth;
        for (IParticleAttribute* a : attributes) a->BeginUpdate(st, c);
        unsigned flags = 0;
        for (IParticleAttribute* a : attributes) flags |= a->UpdateParticle(i, id, c);
        if (flags & PARTICLE_EXPIRED) Retire(i, st);
        for (IParticleAttribute* a : attributes) a->EndUpdate();
    }
    return id;
}

bool ParticleSystem::Render() {
    return started && renderer ? renderer->Render() : false;
}

// Stops the emitter alone; living particles go on being updated and drawn.
bool ParticleSystem::SuspendEmission() {
    if (!started) return false;
    emitter->Stop();
    return true;
}

bool ParticleSystem::ContinueEmission() {
    if (!started) return false;
    // Resumes at the elapsed time, so emission stays on the clock that Update passes.
    return emitter->Start(time - startTime);
}

// Remaining particles vanish without death events. The system stays initialised and can be started
// again.
void ParticleSystem::Stop() {
    if (!started) return;
    emitter->Stop();
    renderer->Stop();
    stateBuffer->Uninitialise();
    started = false;
}

// Needs both an emitter that is done and no living particles; without an emitter the answer is
// false.
bool ParticleSystem::IsFinished() const {
    if (!emitter || !emitter->IsFinished()) return false;
    return !stateBuffer || stateBuffer->count == 0;
}

// Searches the declared output lists, not the channel table, so the first attribute offering the
// channel wins and one that is merely stored is not found.
IParticleAttribute* ParticleSystem::GetChannelAttribute(int channel) {
    for (IParticleAttribute* a : attributes)
        if (const ChannelListDefinition* out = a->GetOutputChannels())
            for (int e = 0; e < out->count; ++e)
                if (out->elements[e].channel == channel) return a;
    return nullptr;
}

// Yields one run of consecutive particles; callers continue from first + count until it returns
// false.
bool ParticleSystem::GetParticleStates(int from, int& first, int& count) {
    if (!stateBuffer) {
        first = -1;
        count = 0;
        return false;
    }
    first = stateBuffer->GetFirstElementFrom(from);
    count = stateBuffer->GetContiguousElementCountFrom(first);
    return count > 0;
}

} // namespace Effects
