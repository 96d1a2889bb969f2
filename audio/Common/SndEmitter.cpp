// Emitters and the 3D context's distance, pan and Doppler models.
#include "audio/Common/SndEmitter.h"

#include <cmath>

#include "audio/Common/SndEngine.h"
#include "audio/Common/SndPlayer.h"
#include "audio/Common/SndVoice.h"
#include "audio/Ps2/SndBufferPS2.h"
#include "audio/Ps2/SndDriverPS2.h"

namespace KAV {

// Implements a sound emitter that holds an output buffer, an optional 3D context and a ring of
// adopted child emitters, each of which can carry a voice. Playing creates a voice through the
// engine, while status queries and enumeration walk the child ring. Set passes 3D parameters to
// both the context and the buffer; the context combines its copy with the engine's listener to
// work out attenuation, pan and Doppler shift. Lifetime is reference counted, and adopting a child
// takes a reference that the parent's destructor gives back.
constinit CSndPool<CSndEmitter> CSndEmitter::_pool(PoolGrow::CSndEmitter, "CSndEmitter");

namespace {

// Null when there is no engine or no 3D driver, which the callers treat as no 3D effect. The
// result is cast to the interface first and then to the class, so that any base offset is applied.
const CSndDriver3D* Listener() {
    CSndEngine* engine = Engine();
    return engine ? static_cast<const CSndDriver3D*>(
                        static_cast<ISndDriver3D*>(engine->GetInterface(IID_ISndDriver3D)))
                  : nullptr;
}

MathLib::Vec3f V(const float* p) { return MathLib::Vec3f{p[0], p[1], p[2]}; }

float Length(const MathLib::Vec3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

} // namespace

// 3D context.

int CSndCustom3DContext::GetAttentuation() const {
    const CSndDriver3D* listener = Listener();
    const float range = m_maxDistance - m_minDistance;
    // Written as a negated comparison so that a NaN range is refused along with an empty or
    // inverted one, before it is used as a divisor.
    if (!listener || !(range > 0.0f) || (m_mode != 0 && m_mode != 1)) return 0;
    // Mode 1 takes the position as already relative to the listener; mode 0 subtracts the
    // listener's position.
    const float distance = m_mode == 1 ? Length(m_position) : Length(m_position - V(listener->m_position));
    if (!(distance > m_minDistance)) return 0;
    // The gain falls in a straight line: with limits 10 and 110, distance 60 gives 0.5, which
    // becomes -602. At the far limit it is 0, which becomes -10000.
    const float gain = distance < m_maxDistance ? (m_maxDistance - distance) / range : 0.0f;
    return Math::Linear2Decibels(gain);
}

void CSndCustom3DContext::GetPan2D(int* left, int* right) const {
    // Zeroed first, so each early return leaves both sides at full level. Either pointer may be
    // null.
    if (left) *left = 0;
    if (right) *right = 0;
    const CSndDriver3D* listener = Listener();
    const float range = m_maxDistance - m_minDistance;
    if (!listener || m_mode != 0 || !(range > 0.0f)) return;
    MathLib::Vec3f d = V(listener->m_position) - m_position;
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    const float distance = std::sqrt(squared);
    const float gain = distance <= m_minDistance ? 1.0f
                       : distance < m_maxDistance ? (m_maxDistance - distance) / range
                                                  : 0.0f;
    // With the source on top of the listener there is no direction to pan along, and normalising
    // would divide by almost zero.
    if (distance <= 0.0001f) return;
    const float inv = 1.0f / std::sqrt(squared);
    d = MathLib::Vec3f{d.x * inv, d.y * inv, d.z * inv};
    const float* up = listener->m_up;
    const float* fwd = listener->m_forwards;
    const MathLib::Vec3f side{up[1] * fwd[2] - up[2] * fwd[1], up[2] * fwd[0] - up[0] * fwd[2],
                              up[0] * fwd[1] - up[1] * fwd[0]};
    // With unit, perpendicular listener axes p runs from 0 to 2, and 1 is the centre. One side
    // keeps the full distance gain while the other fades: at p = 1.5 and gain 1, left is 0 and
    // right is -602. Distance attenuation is thus already part of both results.
    const float p = side.x * d.x + side.y * d.y + side.z * d.z + 1.0f;
    if (left) *left = Math::Linear2Decibels(p <= 1.0f ? p * gain : gain);
    if (right) *right = Math::Linear2Decibels(p > 1.0f ? (2.0f - p) * gain : gain);
}

short CSndCustom3DContext::GetDoppler() const {
    const CSndDriver3D* listener = Listener();
    CSndEngine* engine = Engine();
    if (!listener || !engine || m_mode != 0) return 0;
    const std::int64_t now = engine->GetSystemTime();
    // No time base, no shift.
    if (m_time == 0 || now == 0 || now == m_time) return 0;
    const MathLib::Vec3f lp = V(listener->m_position), lv = V(listener->m_velocity);
    const float t = static_cast<float>(m_time);
    const MathLib::Vec3f rel{(m_velocity.x - lv.x) / t, (m_velocity.y - lv.y) / t, (m_velocity.z - lv.z) / t};
    // Small relative movement on all three axes counts as standing still, which keeps the pitch
    // steady.
    if (std::fabs(rel.x) <= 0.01f && std::fabs(rel.y) <= 0.01f && std::fabs(rel.z) <= 0.01f) return 0;
    float speed = Length(rel);
    // Approaching when the distance shrinks along the velocities: the sign
    // of the relative velocity along the line between them. (Comparing with
    // the distance after one whole velocity step, a second of travel, would
    // carry a near or fast source past the listener and read it as receding.)
    const MathLib::Vec3f apart = m_position - lp;
    if (rel.x * apart.x + rel.y * apart.y + rel.z * apart.z < 0.0f) speed = -speed;
    // Speed is positive when receding: 0.8875 makes the divisor 0.71 and the ratio 0.5, about an
    // octave down. An approach at 0.44375 halves the divisor and gives about an octave up.
    const float ratio = 0.355f / (0.4f * speed + 0.355f);
    // A source closing faster than sound has no ratio; shifts beyond an
    // octave are held there.
    if (!(ratio > 0.0f)) return 4096;
    const int pitch = Math::RatioToPitch(ratio);
    return static_cast<short>(RANGE(-4096, pitch, 4096));
}

// Emitter.

_LIST_ENTRY* CSndEmitter::Live() {
    // Built on first use and linked to itself, so the ring is valid and empty before the first
    // constructor inserts into it.
    static _LIST_ENTRY live{&live, &live};
    return &live;
}

CSndEmitter::CSndEmitter() {
    // Two links let the emitter sit in two rings at once: the live ring until destruction, and
    // whichever ring holds it for now, such as a parent's children.
    m_link.Init(this);
    m_liveLink.Init(this);
    InsertTailList(Live(), &m_liveLink.entry);
    InitializeListHead(&m_children);
}

// Gives up the buffer and the player but leaves the reference count, children and ring membership
// alone. Both pointers end up null, so the destructor does not release them again.
void CSndEmitter::Detach() {
    ReleaseBuffer();
    if (m_player) m_player->Release();
    m_player = nullptr;
}

CSndEmitter::~CSndEmitter() {
    RemoveEntryList(&m_liveLink.entry);
    RemoveEntryList(&m_link.entry);
    // Children still adopted go with their own references.
    while (!IsListEmpty(&m_children)) {
        CSndEmitter* child = OwnerOf<CSndEmitter>(m_children.Flink);
        // Unlinked before the release, because a child that outlives it would otherwise stay in
        // the ring, keep this loop running and point at a destroyed head.
        RemoveEntryList(&child->m_link.entry);
        child->Release();
    }
    delete m_context;
    m_context = nullptr;
    ReleaseBuffer();
    if (m_player) m_player->Release();
    m_player = nullptr;
}

void* CSndEmitter::GetInterface(const IInterface& id, void*) {
    // Handed out without adding a reference.
    if (id == IID_ISndBuffer) return m_buffer;
    return nullptr;
}

unsigned CSndEmitter::Release() {
    if (m_refs == 0) return 0;
    if (--m_refs == 0) {
        delete this;
        return 0;
    }
    // Down to one reference, the emitter leaves the ring it is in. A direct emitter also stops its
    // buffer and goes back to the engine; that call may destroy it, so 0 is returned without
    // reading a member again.
    if (m_refs == 1) {
        RemoveEntryList(&m_link.entry);
        if (m_flags & FLAG_DIRECT) {
            StopBuffer(0x40);
            if (CSndEngine* engine = Engine()) {
                engine->ReleaseInterface(IID_ISndEmitter, static_cast<ISndEmitter*>(this));
                return 0;
            }
        }
    }
    return m_refs;
}

void CSndEmitter::SetFlags(std::uint32_t flags) {
    m_flags = flags;
    // The context is created once and kept until destruction, even if a later call clears the 3D
    // flag.
    if ((flags & FLAG_3D) && !m_context) m_context = new CSndCustom3DContext;
}

bool CSndEmitter::CreateBuffer(std::uint16_t argument) {
    CSndEngine* engine = Engine();
    if (!engine) return false;
    ISndBuffer::_INTERFACE_DESC desc;
    const bool is3D = (m_flags & FLAG_3D) != 0;
    // The stream flag wins over the direct flag, and a stream's description ignores 3D.
    if (m_flags & FLAG_STREAM)
        desc.flags = ISndBuffer::FLAG_STREAM;
    else if (m_flags & FLAG_DIRECT)
        desc.flags = is3D ? ISndBuffer::FLAG_3D : ISndBuffer::FLAG_VOICE;
    else
        desc.flags = is3D ? 0x14u : 0x12u;
    if (m_flags & FLAG_REVERB) desc.flags |= ISndBuffer::FLAG_REVERB;
    m_bufferArg = argument;
    m_buffer = static_cast<ISndBuffer*>(engine->CreateInterface(IID_ISndBuffer, &desc));
    // Only streams may take over another buffer when the engine has none to give, and the
    // emitter's priority is passed along for that choice.
    if (!m_buffer && (m_flags & FLAG_STREAM)) m_buffer = engine->StealBuffer(m_priority);
    return m_buffer != nullptr;
}

int CSndEmitter::Initialise() {
    SetOutputBuffer(nullptr, false);
    if ((m_flags & FLAG_DIRECT) && m_buffer) {
        m_buffer->Pause(0);
        m_buffer->SetFilter(nullptr);
    }
    return 1;
}

bool CSndEmitter::IsPlaying() {
    if (!m_buffer) return false;
    unsigned status = 0;
    m_buffer->GetStatus(&status);
    return status != 0;
}

void CSndEmitter::SetOutputBuffer(CSndEmitter* into, bool) {
    if (!m_buffer) return;
    ISndBuffer* target = into ? into->m_buffer : nullptr;
    m_buffer->SetOutputBuffer(target);
}

void CSndEmitter::AttachSoundEmitter(CSndEmitter* child) {
    if (!child) return;
    child->AddRef();
    // The child copies the voice pointer as it is now and does not follow later changes. GetStatus
    // and Enumerate find voices through these copies.
    child->m_voice = m_voice;
    // The child may still be in another ring, and inserting it without unlinking would corrupt
    // that one.
    RemoveEntryList(&child->m_link.entry);
    InsertTailList(&m_children, &child->m_link.entry);
}

void CSndEmitter::AssociatePlayer(CSndPlayer* player) {
    if (!player) return;
    m_player = player;
    player->AddRef();
}

ISndVoice* CSndEmitter::Play(ISndResource* sound) {
    CSndEngine* engine = Engine();
    if (!sound || !engine) return nullptr;
    // Control tables play their controls by id through the table.
    if (sound->GetResourceID() == IID_ISndPrivateControl) return nullptr;
    auto* voice = static_cast<CSndVoice*>(static_cast<ISndVoice*>(engine->CreateInterface(IID_ISndVoice, nullptr)));
    if (!voice) return nullptr;
    // A voice that fails to initialise is released here, so the caller gets either a started voice
    // or null.
    if (!voice->Initialise(sound, -1, this, m_player)) {
        voice->Release();
        return nullptr;
    }
    voice->Play(CSndVoice::FLAG_AUTORELEASE);
    return voice;
}

void CSndEmitter::StopAllVoices(ISndResource* sound) {
    if (CSndEngine* engine = Engine()) engine->StopActiveVoices(this, sound);
}

int CSndEmitter::Stop(ISndResource* sound, int) {
    StopAllVoices(sound);
    return 1;
}

int CSndEmitter::Stop(ISndVoice* voice, int flags) {
    // The status comes from the child ring, so a voice that no child carries counts as done and is
    // not stopped.
    if (voice && GetStatus(voice) != ISndVoice::STATE_DONE)
        static_cast<CSndVoice*>(voice)->Stop(static_cast<unsigned>(flags));
    return 1;
}

int CSndEmitter::GetStatus(ISndVoice* voice) {
    if (!voice) return ISndVoice::STATE_DONE;
    for (_LIST_ENTRY* e = m_children.Flink; e != &m_children; e = e->Flink) {
        CSndEmitter* child = OwnerOf<CSndEmitter>(e);
        if (child->m_voice && static_cast<ISndVoice*>(child->m_voice) == voice) return child->m_voice->GetState();
    }
    return ISndVoice::STATE_DONE;
}

ISndVoice* CSndEmitter::GetStatus(ISndResource* sound) {
    for (_LIST_ENTRY* e = m_children.Flink; e != &m_children; e = e->Flink) {
        CSndVoice* v = OwnerOf<CSndEmitter>(e)->m_voice;
        if (!v) continue;
        // Given a sound, this finds the first voice playing that resource whatever its state;
        // given null, it finds the first voice that is not done.
        if (sound ? v->GetInterface(IID_ISndResource) == sound : v->GetState() != ISndVoice::STATE_DONE) return v;
    }
    return nullptr;
}

int CSndEmitter::Enumerate(const IInterface& id, unsigned* cookie, void** out) {
    if (!cookie || !out || id != IID_ISndVoice) return 0;
    unsigned n = 0;
    for (_LIST_ENTRY* e = m_children.Flink; e != &m_children; e = e->Flink, ++n) {
        // The cookie is an index counted from the head on each call. With two children, cookies 0
        // and 1 succeed, and the third call returns 0, nulls the output and resets the cookie.
        // Changing the ring between calls shifts the positions.
        if (n != *cookie) continue;
        *out = static_cast<ISndVoice*>(OwnerOf<CSndEmitter>(e)->m_voice);
        ++*cookie;
        return 1;
    }
    *out = nullptr;
    *cookie = 0;
    return 0;
}

void CSndEmitter::SetLoopCount(unsigned count) {
    // Only looping or not is kept: 0 and 5 both set the bit. The buffer sees it at the next
    // StartBuffer or ResumeBuffer.
    if (count == 1)
        m_playFlags &= ~1u;
    else
        m_playFlags |= 1u;
}

void CSndEmitter::PauseBuffer() {
    if (m_buffer) m_buffer->Pause(0);
}
void CSndEmitter::ResumeBuffer() {
    if (m_buffer) m_buffer->Play(m_playFlags);
}
void CSndEmitter::StartBuffer() {
    if (m_buffer) m_buffer->Play(m_playFlags);
}
void CSndEmitter::StopBuffer(unsigned flags) {
    if (m_buffer) m_buffer->Stop(flags);
}
void CSndEmitter::ReleaseBuffer() {
    if (!m_buffer) return;
    ISndBuffer* b = m_buffer;
    // Cleared before the release, so anything that calls back into the emitter meanwhile finds no
    // buffer.
    m_buffer = nullptr;
    if (CSndEngine* engine = Engine())
        engine->ReleaseInterface(IID_ISndBuffer, b);
    else
        b->Release();
}

void CSndEmitter::AutoRelease(int countdown) {
    CSndEngine* engine = Engine();
    // A looping buffer would not run out by itself, so it is not worth waiting for; without a
    // buffer or engine there is nothing to wait on either.
    if (!m_buffer || (m_buffer->GetFlags() & ISndBuffer::FLAG_LOOP) || !engine) {
        Release();
        return;
    }
    RemoveEntryList(&m_link.entry);
    m_countdown = countdown;
    engine->AddToAutoReleaseList(this);
    // Comes last because it may destroy the emitter.
    Release();
}

int CSndEmitter::DoAutoRelease() {
    // A countdown of 3 reaches 0 on the third call while the buffer still plays, or at once when
    // it has stopped.
    if (IsPlaying())
        --m_countdown;
    else
        m_countdown = 0;
    return m_countdown;
}

// The command decides what value points to: an int for head mode, two floats for range, three for
// position or velocity, 16 bits for priority. The result is 1 for a known command, even when a
// null value is ignored, and 0 otherwise.
int CSndEmitter::Set(int command, const void* value) {
    switch (command) {
    case AUDIOCMD_HEADMODE:
        if (!value) return 1;
        // The context's mode is held to 0 to 2, while the buffer receives the number as given.
        // Mode 2 turns off the context's attenuation, pan and Doppler.
        if (m_context) m_context->m_mode = RANGE(0, *static_cast<const int*>(value), 2);
        if (m_buffer) m_buffer->SetHeadMode(*static_cast<const int*>(value));
        return 1;
    case AUDIOCMD_RANGE: {
        if (!value) return 1;
        const auto* f = static_cast<const float*>(value);
        if (m_context && !std::isnan(f[0]) && !std::isnan(f[1])) {
            m_context->m_minDistance = f[0];
            m_context->m_maxDistance = f[1];
        }
        if (m_buffer) m_buffer->SetRange(MathLib::Vec2f{f[0], f[1]});
        return 1;
    }
    case AUDIOCMD_POSITION:
    case AUDIOCMD_VELOCITY: {
        if (!value) return 1;
        const MathLib::Vec3f v = V(static_cast<const float*>(value));
        // A vector reported as NaN is dropped before either copy changes, so context and buffer
        // keep their last values.
        if (v.IsNan()) return 1;
        if (command == AUDIOCMD_POSITION) {
            if (m_context) m_context->m_position = v;
            if (m_buffer) m_buffer->SetPosition(v);
        } else {
            if (m_context) m_context->m_velocity = v;
            if (m_buffer) m_buffer->SetVelocity(v);
        }
        return 1;
    }
    case AUDIOCMD_PRIORITY:
        if (value) m_priority = *static_cast<const std::uint16_t*>(value);
        return 1;
    default: return 0;
    }
}

int CSndEmitter::Get(int command, void* value) {
    if (command == AUDIOCMD_PRIORITY) {
        if (value) *static_cast<std::uint16_t*>(value) = m_priority;
        return 1;
    }
    return command == 1 ? 1 : 0;
}

} // namespace KAV
