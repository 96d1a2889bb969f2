// Mixer groups.
#include "audio/Common/SndFile.h"
#include "audio/Common/SndFx.h"
#include "audio/Common/SndWave.h"
#include "audio/Ps2/SndBufferClient.h"
#include "audio/Ps2/SndBufferMixin.h"

#include "audio/Ps2/SndDriverPS2.h"

namespace KAV {

constinit CSndPool<CSndBufferMixin, CSndBuffer> CSndBufferMixin::_pool(PoolGrow::CSndBufferMixin, "CSndBufferMixin");
constinit CSndPool<CSndCustom3DContext> CSndCustom3DContext::_pool(PoolGrow::CSndCustom3DContext, "CSndCustom3DContext");

// The children are only unlinked, not released, as the group holds no reference to them. Left
// linked, their entries would point into a list head that no longer exists.
CSndBufferMixin::~CSndBufferMixin() {
    delete m_context;
    m_context = nullptr;
    while (!IsListEmpty(&m_children)) RemoveEntryList(m_children.Flink);
}

// Unlike a voice, a group has no free list and is deleted when its count reaches 0.
unsigned CSndBufferMixin::Release() {
    if (--m_refs <= 0) {
        delete this;
        return 0;
    }
    return static_cast<unsigned>(m_refs);
}

int CSndBufferMixin::Initialise(void* desc, ISndProcessor*) {
    m_flags = desc ? static_cast<const _INTERFACE_DESC*>(desc)->flags : 0;
    // Without FLAG_3D the context stays null, and the 3D setters then do nothing. A repeated call
    // keeps the context it has.
    if ((m_flags & FLAG_3D) && !m_context) m_context = new CSndCustom3DContext;
    Play(1);
    return 1;
}

void CSndBufferMixin::Play(unsigned) {
    if (!IsActive()) m_status = STATUS_PLAYING | STATUS_LOOPING;
}

void CSndBufferMixin::Stop(unsigned) { m_status = 0; }

void CSndBufferMixin::Set3DParameters(const _SOUNDBANK_SOUND_3D_PARAMETERS* params) {
    if (!params || !m_context) return;
    m_context->m_mode = static_cast<std::int32_t>(params->mode3D);
    m_context->m_minDistance = params->minDistance;
    m_context->m_maxDistance = params->maxDistance;
}

void CSndBufferMixin::SetRange(const MathLib::Vec2f& range) {
    // One NaN rejects the whole pair, so the old distances stay and the pan of every child is kept
    // from depending on it.
    if (m_context && !range.IsNan()) {
        m_context->m_minDistance = range.x;
        m_context->m_maxDistance = range.y;
    }
}
void CSndBufferMixin::SetPosition(const MathLib::Vec3f& position) {
    if (m_context && !position.IsNan()) m_context->m_position = position;
}
void CSndBufferMixin::SetVelocity(const MathLib::Vec3f& velocity) {
    if (m_context && !velocity.IsNan()) m_context->m_velocity = velocity;
}
void CSndBufferMixin::SetHeadMode(int mode) {
    if (m_context) m_context->m_mode = RANGE(0, mode, 2);
}

// With a context, the pan is worked out once and given to each child before that child ticks, so a
// voice can send it in the same pass. Reverb is switched on for them as well. Without a context
// the children keep their own mix.
void CSndBufferMixin::Tick(int elapsed) {
    if (m_context) {
        int left = 0, right = 0;
        m_context->GetPan2D(&left, &right);
        _DSMIXBINSVOLUMEPAIR pairs[2] = {{0, left}, {0, right}};
        const _DSMIXBINS bins{2, pairs};
        for (_LIST_ENTRY* e = m_children.Flink; e != &m_children;) {
            // Read before the child runs, so the walk goes on even if the child's Tick takes it
            // out of the list.
            _LIST_ENTRY* next = e->Flink;
            CSndBuffer* child = BufferOf(e);
            child->SetReverbLevel(0);
            child->SetMixbins(&bins);
            child->Tick(elapsed);
            e = next;
        }
        return;
    }
    for (_LIST_ENTRY* e = m_children.Flink; e != &m_children;) {
        _LIST_ENTRY* next = e->Flink;
        BufferOf(e)->Tick(elapsed);
        e = next;
    }
}

// The constinit pools run no code at start-up, so this is where they are constructed. A class that
// gains a pool needs its own line here.
void ConstructSndPools() {
    CSndBufferClient::_pool.Construct();
    CSndBufferMixin::_pool.Construct();
    CSndCustom3DContext::_pool.Construct();
    CSndMemFile::_pool.Construct();
    CSndWave::_pool.Construct();
    CSndWaveStream::_pool.Construct();
    CSndDataBank::_pool.Construct();
    CSndReverbParam::_pool.Construct();
    CSndFx::_pool.Construct();
    CSndFxImage::_pool.Construct();
}

} // namespace KAV
