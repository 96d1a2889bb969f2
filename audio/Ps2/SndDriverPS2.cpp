// The sound driver: binding, batches, direct calls, voices and downloads.
#include "audio/Ps2/SndDriverPS2.h"

#include "platform/hw/Bus.h"

#include <cstdio>
#include <cstring>

#include "audio/Common/SndPool.h"
#include "audio/KAV.h"
#include "audio/Ps2/SndBufferClient.h"
#include "audio/Ps2/SndBufferMixin.h"
#include "platform/ee/kernel.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/host/SoundOut.h"

namespace KAV {

// Runs a pool of 48 voices on a sound module reached through SIF remote calls. Records gathered by
// RpcAddBatch go out together on Tick, while direct calls flush the batch first and wait for their
// reply. Both end in RpcSend, which has one client structure, two send halves and one reply block
// for all callers, so results must be read before the next send. Initialise comes before
// DownloadImage, which binds the module and fills the free lists that CreateInterface draws on.
// The listener keeps its own state and queues reverb changes when ticked.
sceSifClientData CSndDriver::_clientData;
// Two halves of 8192 bytes: one is filled while the module may still be taking the other. The
// alignment matches the processor's 64-byte cache lines.
alignas(64) std::uint8_t CSndDriver::_sendbuff[2 * CSndDriver::kHalf];
std::uint32_t CSndDriver::_sendDB = 0;
std::uint32_t CSndDriver::_sendData[2] = {0, 0};
alignas(64) std::uint8_t CSndDriver::_recvbuff[CSndDriver::kStatusBytes];
sceSifDmaData CSndDriver::_dmaData;
// Goes up with each send, direct calls included, so the numbers stamped into successive batches
// can have gaps.
std::uint32_t CSndDriver::_currentFrame = 0;
std::uint32_t CSndDriver::_dropped = 0;
void (*gDriverLog)(const char* line) = nullptr;

namespace {

bool Trace() { return platform::TraceOn("audio"); }

// Keeps the low 16 bits, low byte first. Writing single bytes means p needs no alignment.
void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Assembles a little-endian word from the reply block. There is no range check, so callers must
// keep byteOffset at 828 or below.
std::uint32_t Word(int byteOffset) {
    const std::uint8_t* p = CSndDriver::_recvbuff + byteOffset;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The half now being filled. RpcSend switches halves, so a pointer taken here must not be kept
// across a send.
std::uint8_t* Half() { return CSndDriver::_sendbuff + CSndDriver::_sendDB * CSndDriver::kHalf; }

// A direct call: pending records go first, then the bare payload.
void Direct(int command, const std::uint32_t* words, int count) {
    // RpcCopy appends at the current fill mark, so without this flush the payload would land
    // behind batch records and go out under the wrong command.
    CSndDriver::RpcFlushBatch(CSndDriver::MODE_WAIT);
    if (CSndDriver::_dropped && Trace()) {
        platform::ConsolePrintf(0, "audio: %u batch records dropped (a half was full)\n", CSndDriver::_dropped);
    }
    // Cleared with tracing on or off, so a report covers just the drops since the previous direct
    // call.
    CSndDriver::_dropped = 0;
    if (count) CSndDriver::RpcCopy(words, count * 4);
    CSndDriver::RpcSend(command, CSndDriver::MODE_WAIT);
}

} // namespace

// ---- call functions ---------------------------------------------------------

int CSndDriver::RpcCopy(const void* data, int size) {
    // Appends raw bytes without raising the record count. RpcFlushBatch therefore does not see
    // them, and the caller has to follow up with RpcSend.
    if (!Bound() || size < 0 || !data) return 0;
    // At most 8183 bytes can end up used, so rounding up to 16 in RpcSend stays within the 8192 of
    // a half.
    if (_sendData[1] + static_cast<std::uint32_t>(size) >= kHalf - 8) {
        ++_dropped;
        return 0;
    }
    std::memcpy(Half() + _sendData[1], data, static_cast<std::size_t>(size));
    _sendData[1] += static_cast<std::uint32_t>(size);
    return 1;
}

// Appends one record: a 16-bit command, a 16-bit payload length in halfwords, then the payload
// padded to four bytes. Six bytes of data are padded to 8, give a length field of 4 and advance
// the fill mark by 12.
int CSndDriver::RpcAddBatch(int command, const void* data, int size) {
    if (!Bound() || size < 0) return 0;
    const std::uint32_t rounded = (static_cast<std::uint32_t>(size) + 3) & ~3u;
    // Leaves room for the end record. Batch sizes are multiples of four, so at most 8172 + 4 =
    // 8176 bytes are used; the 8-byte end record makes 8184, and padding to 16 fills the half
    // exactly.
    if (_sendData[1] + rounded >= kHalf - 16) {
        ++_dropped;
        return 0;
    }
    std::uint8_t* p = Half() + _sendData[1];
    Put16(p, static_cast<std::uint32_t>(command));
    Put16(p + 2, rounded / 2);
    if (size && data) std::memcpy(p + 4, data, static_cast<std::size_t>(size));
    // The halves are reused, so unwritten padding would carry bytes from an older batch.
    if (rounded > static_cast<std::uint32_t>(size)) std::memset(p + 4 + size, 0, rounded - static_cast<std::uint32_t>(size));
    _sendData[1] += 4 + rounded;
    ++_sendData[0];
    return 1;
}

// Polls rather than blocks: 1 while a call is still running, 0 when it has finished or the module
// is unbound.
int CSndDriver::RpcWait() {
    if (!Bound()) return 0;
    return sceSifCheckStatRpc(&_clientData) != 0 ? 1 : 0;
}

// Sends the current half under the given command. It first waits for the previous call to finish,
// because that call uses the same client structure and reply block.
int CSndDriver::RpcSend(int command, int mode) {
    if (!Bound()) return 0;
    // The module serves a held call at a vertical blank.
    while (RpcWait()) platform::WaitPoint();
    if (command == KAVCMD_BATCHEND) {
        std::uint8_t* p = Half() + _sendData[1];
        Put16(p, KAVCMD_BATCHEND);
        // The length counts halfwords: 2 for the four bytes of frame number that follow.
        Put16(p + 2, 2);
        Put32(p + 4, _currentFrame);
        _sendData[1] += 8;
    }
    // The transfer size is a multiple of 16: 20 used bytes are sent as 32, the last 12 zeroed.
    const int size = static_cast<int>((_sendData[1] + 15) & ~15u);
    if (size > static_cast<int>(_sendData[1])) std::memset(Half() + _sendData[1], 0, static_cast<std::size_t>(size) - _sendData[1]);
    sceSifCallRpc(&_clientData, static_cast<unsigned>(command), static_cast<unsigned>(mode), Half(), size, _recvbuff,
                  kStatusBytes, nullptr, nullptr);
    // Done at once even for a no-wait call: new records go into the other half while this one is
    // in transit.
    _sendData[0] = 0;
    _sendData[1] = 0;
    _sendDB ^= 1;
    ++_currentFrame;
    return 1;
}

int CSndDriver::RpcFlushBatch(int mode) {
    // With no records pending nothing is sent, which spares a direct call an extra round trip.
    // Tick calls RpcSend itself and so sends empty batches too.
    if (!Bound() || _sendData[0] == 0) return 0;
    return RpcSend(KAVCMD_BATCHEND, mode);
}

std::uint32_t CSndDriver::RpcResult(int index) {
    if (!Bound() || index < 0 || index > 1) return 0;
    // The two results sit at bytes 40 and 44 of the reply. The next reply overwrites them, so copy
    // them before making another call.
    return Word(40 + 4 * index);
}

std::uint32_t CSndDriver::RpcGetBatchFrame() {
    if (!Bound()) return 0;
    return Word(8);
}

void CSndDriver::ResetStatics() {
    // Clears the binding on this side without calling the module. Bound then gives false, and the
    // next DownloadImage binds again.
    _clientData = sceSifClientData{};
    std::memset(_sendbuff, 0, sizeof _sendbuff);
    std::memset(_recvbuff, 0, sizeof _recvbuff);
    _sendDB = 0;
    _sendData[0] = _sendData[1] = 0;
    _dmaData = sceSifDmaData{};
    _currentFrame = 0;
    _dropped = 0;
}

// ---- the driver -----------------------------------------------------------------

CSndDriver::CSndDriver(const Budgets& budgets, ISndTimer* timer) : m_timer(timer), m_budgets(budgets) {
    InitializeListHead(&m_active);
    InitializeListHead(&m_freeVoices);
    InitializeListHead(&m_freeStreams);
}

int CSndDriver::Initialise(const void*) {
    if (!m_listener) m_listener = new CSndDriver3D;
    _sendData[0] = _sendData[1] = 0;
    _sendDB = 0;
    std::memset(_recvbuff, 0, sizeof _recvbuff);
    // Both limits are written back into the engine's own budgets. Streams are clamped first
    // because 48 - streams is unsigned and would wrap for more than 48. With 8 streams, a buffers2
    // of 64 becomes 40.
    if (m_budgets.streams && *m_budgets.streams > 48) *m_budgets.streams = 48;
    if (m_budgets.buffers2 && m_budgets.streams && *m_budgets.buffers2 > 48 - *m_budgets.streams)
        *m_budgets.buffers2 = 48 - *m_budgets.streams;
    // Without a timer the seed is 1 on each run.
    Util::srand(m_timer ? static_cast<std::uint32_t>(m_timer->GetTime()) : 1u);
    FollowSpeakerMode();
    return 1;
}

// Nothing else in the library reads the mode: the host's output stage
// plays it, mono as half the two channels' sum on both speakers, every other
// mode as the two channels mixed.
void CSndDriver::FollowSpeakerMode() const { platform::SoundOutSetMono(m_speakerMode == SPEAKER_MONO); }

// Binds the module if needed, starts it and creates the 48 voice buffers; the image argument is
// not used. Run Initialise first, since the voice loops rely on the stream budget being at most
// 48.
bool CSndDriver::DownloadImage(ISndResource*) {
    // The first init field tells the two cases apart: 0xFFFF if the module was already bound on
    // entry, 0 after a fresh bind.
    std::uint32_t reinit = 0xFFFF;
    if (!Bound()) {
        reinit = 0;
        for (int tries = 0; tries < 10 && !Bound(); ++tries) {
            if (sceSifBindRpc(&_clientData, kServer, 0) < 0) {
                // Bound tests this pointer, so clearing it keeps a refused bind from passing for a
                // good one.
                _clientData.serve = nullptr;
                if (Trace()) platform::ConsolePrintf(0, "audio: module not bound (bind refused)\n");
                return false;
            }
            if (Bound()) break;
            // A busy delay of 10,000 empty passes before the next try.
            volatile int pass = 0;
            // The volatile target keeps the compiler from removing this otherwise empty loop.
            for (int i = 0; i < 10000; ++i) pass = i;
            (void)pass;
        }
        if (!Bound()) {
            if (Trace()) platform::ConsolePrintf(0, "audio: module not bound after 10 tries\n");
            return false;
        }
        FlushCache(0);
        if (Trace()) platform::ConsolePrintf(0, "audio: module bound\n");
    }
    const unsigned streams = m_budgets.streams ? *m_budgets.streams : 0;
    std::uint8_t init[12];
    Put16(init, reinit);
    Put16(init + 2, streams);
    // Scales with the stream count: 8 streams give 10 x 65536 = 655360.
    Put32(init + 4, (streams + 2) * 65536u);
    Put32(init + 8, 1);
    // Sends pending records before the bare init payload is written, in the same order as Direct.
    RpcFlushBatch(MODE_WAIT);
    RpcCopy(init, sizeof init);
    RpcSend(KAVCMD_INIT, MODE_WAIT);
    std::uint32_t version = 0;
    Get(0, &version); // status word 0
    // The init call has waited for its reply, so status word 0 is current. On a mismatch no voices
    // are created, although the binding stays.
    if (version != kVersion) {
        if (Trace()) platform::ConsolePrintf(0, "audio: module version %u, not %u\n", version, kVersion);
        return false;
    }
    unsigned made = 0;
    // Stream voices come first, then ordinary ones up to 48 in total. Each call returns a voice's
    // id as result 0, which the new buffer keeps for itself.
    for (unsigned i = 0; i < streams; ++i) {
        Direct(KAVCMD_STREAMVOICE, nullptr, 0);
        auto* b = new CSndBufferClient(this, RpcResult(0));
        if (!b) break;
        InsertTailList(&m_freeStreams, &b->m_link.entry);
        ++made;
    }
    for (unsigned i = streams; i < static_cast<unsigned>(kVoices); ++i) {
        Direct(KAVCMD_VOICE, nullptr, 0);
        auto* b = new CSndBufferClient(this, RpcResult(0));
        if (!b) break;
        InsertTailList(&m_freeVoices, &b->m_link.entry);
    }
    if (Trace())
        platform::ConsolePrintf(0, "audio: initialised %u, %u stream voices, %u voices\n", version, made,
                                static_cast<unsigned>(kVoices) - streams);
    return true;
}

// Copies data into sound memory through a staging block on the module's side, in pieces of up to
// 32768 bytes. For 40010 bytes the pieces are 32768 and 7242; the second is transferred as 7248
// but moved as 7242. A size of zero or less copies nothing.
int CSndDriver::DownloadData(void* destination, void* source, int size) {
    if (!Bound()) return 0;
    std::uint32_t pool = 1;
    Direct(KAVCMD_GETSTATE, &pool, 1);
    // Taken before the allocation below, whose reply overwrites both words. They go back with the
    // restore call at the end.
    const std::uint32_t kept[2] = {RpcResult(0), RpcResult(1)};
    const std::uint32_t alloc[3] = {1, static_cast<std::uint32_t>(kPiece), 1};
    Direct(KAVCMD_ALLOC, alloc, 3);
    const std::uint32_t staging = RpcResult(0);
    auto* bounce = static_cast<std::uint8_t*>(ISndMemory::GetManager()->MemAlloc(kPiece, 0));
    auto dst = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(destination));
    const auto* src = static_cast<const std::uint8_t*>(source);
    int left = size > 0 ? size : 0;
    bool whole = bounce != nullptr && staging != 0;
    unsigned pieces = 0;
    while (left > 0 && bounce) {
        const int piece = left < kPiece ? left : kPiece;
        std::memcpy(bounce, src, static_cast<std::size_t>(piece));
        // The transfer reads main memory, so the bytes just written have to leave the data cache
        // first.
        FlushCache(0);
        _dmaData.data = platform::hw::BusAddress(bounce);
        _dmaData.addr = staging;
        _dmaData.size = (piece + 15) & ~15;
        _dmaData.mode = 0;
        const unsigned id = sceSifSetDma(&_dmaData, 1);
        // Zero means the transfer was not queued. The piece is not retried: the loop goes on with
        // the next one, and the whole download reports failure.
        if (id == 0) {
            whole = false;
            if (Trace()) platform::ConsolePrintf(0, "audio: download piece of %d bytes to 0x%x refused\n", piece, dst);
        } else {
            FlushCache(0);
            // A negative status means the transfer is over. The move must wait for that, and so
            // must the next piece, which reuses the same bounce and staging blocks.
            while (sceSifDmaStat(id) >= 0) {
            }
            const std::uint32_t move[3] = {staging, dst, static_cast<std::uint32_t>(piece)};
            Direct(KAVCMD_MOVE, move, 3);
            ++pieces;
        }
        dst += static_cast<std::uint32_t>(piece);
        src += piece;
        left -= piece;
    }
    ISndMemory::GetManager()->MemFree(bounce, 0);
    // Sent after refused pieces too, so the staging block is not left allocated.
    const std::uint32_t restore[4] = {1, 1, kept[0], kept[1]};
    Direct(KAVCMD_RESTORE, restore, 4);
    if (Trace())
        platform::ConsolePrintf(0, "audio: download of %d bytes to 0x%x in %u pieces%s\n", size,
                                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(destination)), pieces,
                                whole ? "" : " (incomplete)");
    // A piece left out is a failed download.
    return whole && left == 0 ? 1 : 0;
}

int CSndDriver::Set(unsigned code, const void* value) {
    switch (code) {
    case 0x80600000u: {
        if (!value) return 0;
        m_speakerMode = RANGE(SPEAKER_MONO, *static_cast<const eSpeakerMode*>(value), SPEAKER_51);
        FollowSpeakerMode();
        return 1;
    }
    case 0x80700000u: {
        if (!value) return 0;
        // Clamped so the product fits 0 to 16383: 0.5 gives 8191, the fraction being cut off.
        const float v = RANGE(0.0f, *static_cast<const float*>(value), 1.0f);
        const std::uint32_t volume = static_cast<std::uint32_t>(v * 16383.0f);
        Direct(KAVCMD_MASTER, &volume, 1);
        return 1;
    }
    default: return 0;
    }
}

int CSndDriver::Get(unsigned code, void* value) {
    if (!value) return 0;
    auto* out = static_cast<std::uint32_t*>(value);
    switch (code) {
    case 0x80000000u: *out = m_budgets.buffers2 ? *m_budgets.buffers2 : 0; return 1;
    case 0x80100000u: *out = m_budgets.buffers4 ? *m_budgets.buffers4 : 0; return 1;
    case 0x80200000u: *out = m_budgets.streams ? *m_budgets.streams : 0; return 1;
    // Refused by name, because the default branch would take their zero low half as status word 0.
    case 0x80400000u:
    case 0x80500000u: return 0;
    case 0x80600000u: *out = static_cast<std::uint32_t>(m_speakerMode); return 1;
    default: {
        // The low 16 bits are a byte offset into the reply block, rounded down to a whole word:
        // code 10 reads the word at byte 8. Offsets from 832 up are refused.
        const unsigned offset = (code & 0xFFFFu) & ~3u;
        if (offset >= static_cast<unsigned>(kStatusBytes)) return 0;
        *out = Word(static_cast<int>(offset));
        return 1;
    }
    }
}

void CSndDriver::Tick(int elapsed) {
    // Skips the tick instead of stalling while the last call is running. Records already queued
    // stay in their half for a later tick.
    if (RpcWait()) return;
    if (m_listener) m_listener->Tick(elapsed);
    for (_LIST_ENTRY* e = m_active.Flink; e != &m_active;) {
        // Read before the buffer's Tick, which may move the buffer to another list and change its
        // links.
        _LIST_ENTRY* next = e->Flink;
        BufferOf(e)->Tick(elapsed);
        e = next;
    }
    // Sent even when no records were queued, so a reply block still comes back for each tick that
    // gets this far.
    RpcSend(KAVCMD_BATCHEND, MODE_NOWAIT);
}

ISndBuffer* CSndDriver::CreateInterface(const IInterface& id, void* desc) {
    if (id != IID_ISndBuffer || !desc) return nullptr;
    const std::uint32_t flags = static_cast<const ISndBuffer::_INTERFACE_DESC*>(desc)->flags;
    if (flags & ISndBuffer::FLAG_MIXER) {
        // Mixers are created on demand rather than pooled, and the caller receives the reference
        // from construction.
        auto* m = new CSndBufferMixin(this);
        if (!m) return nullptr;
        m->Initialise(desc, nullptr);
        InsertTailList(&m_active, &m->m_link.entry);
        return m;
    }
    _LIST_ENTRY* list = (flags & ISndBuffer::FLAG_STREAM) ? &m_freeStreams : &m_freeVoices;
    // No voice is taken from a playing buffer: with the list empty the caller gets null.
    if (IsListEmpty(list)) return nullptr;
    CSndBuffer* b = BufferOf(list->Flink);
    RemoveEntryList(&b->m_link.entry);
    // The pool keeps the reference from construction and the caller gets one more, so a new voice
    // goes from 1 to 2.
    b->AddRef();
    b->Initialise(desc, nullptr);
    InsertTailList(&m_active, &b->m_link.entry);
    return b;
}

void CSndDriver::AddToFreeList(_LIST_ENTRY* link, bool stream) {
    // The link must already be off the active list, because insertion overwrites both of its
    // pointers.
    InsertTailList(stream ? &m_freeStreams : &m_freeVoices, link);
}

int CSndDriver::GetVoiceStatus(unsigned id, unsigned* status) {
    // Looks for the id among the 48 words at bytes 624 to 815 of the last reply. An id of 0 does
    // not match, even against a zero word. A match sets the status to all ones, anything else to
    // 0.
    for (int i = 0; i < kVoices; ++i)
        if (Word(624 + 4 * i) == id && id != 0) {
            if (status) *status = 0xFFFFFFFFu;
            return 1;
        }
    if (status) *status = 0;
    return 0;
}

std::int64_t CSndDriver::GetTime(int) const { return m_timer ? m_timer->GetTime() : 0; }

void* CSndDriver::GetInterface(const IInterface& id, void*) {
    // Null until Initialise has created the listener.
    if (id == IID_ISndDriver3D) return static_cast<ISndDriver3D*>(m_listener);
    return nullptr;
}

CSndDriver::~CSndDriver() {
    while (!IsListEmpty(&m_active)) RemoveEntryList(m_active.Flink);
    while (!IsListEmpty(&m_freeVoices)) {
        CSndBuffer* b = BufferOf(m_freeVoices.Flink);
        RemoveEntryList(&b->m_link.entry);
        // Gives up the reference the pool has held since the voice was created.
        b->Release();
    }
    while (!IsListEmpty(&m_freeStreams)) {
        CSndBuffer* b = BufferOf(m_freeStreams.Flink);
        RemoveEntryList(&b->m_link.entry);
        b->Release();
    }
    // Goes through Direct, so records still queued reach the module before the shutdown command.
    Direct(KAVCMD_SHUTDOWN, nullptr, 0);
    delete m_listener;
    m_listener = nullptr;
}

// ---- the listener ---------------------------------------------------------------

namespace {
// An exact comparison, so the smallest change counts as a new value.
bool Differs(const float* a, const float* b) { return a[0] != b[0] || a[1] != b[1] || a[2] != b[2]; }
void Copy3(float* d, const float* s) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}
} // namespace

void CSndDriver3D::SetPosition(const float* p) {
    // Null or an unchanged vector returns early and leaves the change bit as it was.
    if (!p || !Differs(p, m_position)) return;
    Copy3(m_position, p);
    m_change |= CHANGE_POSITION;
}

void CSndDriver3D::SetVelocity(const float* v) {
    if (!v || !Differs(v, m_velocity)) return;
    Copy3(m_velocity, v);
    m_change |= CHANGE_VELOCITY;
}

void CSndDriver3D::SetOrientation(const float* up, const float* forwards) {
    // Each vector is optional: a null one keeps its stored value while the other is still applied.
    if (up && Differs(up, m_up)) {
        Copy3(m_up, up);
        m_change |= CHANGE_ORIENTATION;
    }
    if (forwards && Differs(forwards, m_forwards)) {
        Copy3(m_forwards, forwards);
        m_change |= CHANGE_ORIENTATION;
    }
}

// A depth in millibels as the module's 0..16383: 10^(mB / 2000) x 16383,
// truncated; -10000 gives 0, 0 or more 16383.
std::uint32_t CSndDriver3D::ReverbDepth(int millibels) {
    if (millibels >= 0) return 16383;
    // The clamp comes before the narrowing to short, where -40000 would wrap to a positive 25536.
    // As an example, -2000 is a tenth and gives 1638.
    return static_cast<std::uint32_t>(Math::Decibels2Linear(static_cast<short>(RANGE(-10000, millibels, 0))) * 16383.0f);
}

// Packs the preset for the next Tick and returns 1, or returns 0 when there is nothing to pack. In
// that case the change bit is left alone, so clearing the preset sends no record.
int CSndDriver3D::SetReverb(ISndReverbParam* reverb) {
    const _SNDREVERBINFO* info = reverb ? reverb->GetInfo() : nullptr;
    if (gDriverLog || Trace()) {
        _OBJECTDESC desc;
        desc.flags = OBJDESC_NAME;
        if (reverb) reverb->GetDescriptor(&desc);
        // The flag is tested again after GetDescriptor, so the name is used only if it is still
        // marked as present.
        const char* name = reverb && (desc.flags & OBJDESC_NAME) ? desc.name : "(none)";
        char line[360];
        if (info)
            std::snprintf(line, sizeof line, "reverb %s mode %u depth %u %u", name, info->mode,
                          ReverbDepth(info->depthLeft), ReverbDepth(info->depthRight));
        else
            std::snprintf(line, sizeof line, "reverb %s without console settings: nothing sent", name);
        if (gDriverLog) gDriverLog(line);
        // Said once per preset chosen, not every frame it stays chosen.
        if (Trace() && reverb != m_lastReverb) platform::ConsolePrintf(0, "audio: %s\n", line);
        m_lastReverb = reverb;
    }
    // A preset without console settings has nothing to send.
    if (!info) return 0;
    Put32(m_reverb, 1);
    Put32(m_reverb + 4, info->mode);
    Put16(m_reverb + 8, ReverbDepth(info->depthLeft));
    Put16(m_reverb + 10, ReverbDepth(info->depthRight));
    Put32(m_reverb + 12, 0);
    Put32(m_reverb + 16, 0);
    // Several calls before one Tick overwrite the same 20 bytes, and the last preset is the one
    // queued.
    m_change |= CHANGE_REVERB;
    return 1;
}

void CSndDriver3D::Tick(int) {
    // The other change bits are not touched here. The 20 bytes become one 24-byte batch record.
    if (!(m_change & CHANGE_REVERB)) return;
    m_change &= ~CHANGE_REVERB;
    CSndDriver::RpcAddBatch(CSndDriver::KAVCMD_REVERB, m_reverb, sizeof m_reverb);
}

} // namespace KAV
