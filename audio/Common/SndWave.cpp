/*
 * Fills waves and wave streams from RIFF chunks and ties them to data banks. A wave mostly records
 * where its chunks lie; once the parse succeeds, ReadReferences decodes the format and loop count
 * from those places, and the loop getters rely on that count. A stream copies its format, flags
 * and first loop into members while it parses. Both hold a reference on their registered bank
 * until it is replaced or they are destroyed, but a wave takes its data range from the bank, while
 * a stream uses the bank to find its file.
 */
#include "audio/Common/SndWave.h"

#include <cstring>

#include "platform/hw/Bus.h"

namespace KAV {

CSndPool<CSndWave, CSndResource> CSndWave::_pool(PoolGrow::CSndWave, "CSndWave");
CSndPool<CSndWaveStream, CSndResource> CSndWaveStream::_pool(PoolGrow::CSndWaveStream, "CSndWaveStream");
CSndPool<CSndDataBank, CSndResource> CSndDataBank::_pool(PoolGrow::CSndDataBank, "CSndDataBank");

namespace {
constexpr std::uint32_t kSamplerHeader = 20; // the sampler's fields before its loops
constexpr std::uint32_t kLoopRecord = 16;
} // namespace

// ---- waves -----------------------------------------------------------------

CSndWave::~CSndWave() {
    // Gives back the reference RegisterDataBank took.
    if (m_bank) m_bank->Release();
    m_bank = nullptr;
}

// An unknown id gets the ISndWave pointer, not null, so a non-null result doesn't prove that an
// interface is supported. The casts matter because void* loses the type: callers must cast back to
// the same base.
void* CSndWave::GetInterface(const IInterface& id, void*) {
    if (id == IID_ISndPrivateResource) return static_cast<CSndResource*>(this);
    if (id == IID_ISndPrivateDataBank) return m_bank;
    return static_cast<ISndWave*>(this);
}

int CSndWave::Load(ISndFile* file, _RIFFHEADER& header) {
    const bool ok = ParseFromMemory(*this, file, header, [this](Riff::Lists& lists) {
        using namespace Riff;
        lists.AddChunk(FourCC("data"), new ChunkReference<std::uint32_t>(&m_dataStart, &m_dataLength));
        lists.AddChunk(FourCC("fmt "), new ChunkReference<std::uint32_t>(&m_format, &m_formatSize));
        lists.AddChunk(FourCC("guid"), new ChunkFunction<CSndResource>(this, &CSndResource::SetIdentifier));
        lists.AddChunk(FourCC("name"), new ChunkFunction<CSndResource>(this, &CSndResource::SetName));
        lists.AddChunk(FourCC("wsmp"), new ChunkReference<std::uint32_t>(&m_sampler, &m_samplerSize));
        lists.AddChunk(FourCC("flag"), new ChunkReference<std::uint32_t>(&m_flagsWord));
        lists.AddChunk(FourCC("mmrk"), new ChunkReference<std::uint32_t>(&m_markers));
        // Copied, not referenced: GetPlayLength needs the values themselves, and a length of 0
        // there means the whole data.
        lists.AddChunk(FourCC("strm"), new ChunkCopy<_MARKER>(&m_play));
        lists.AddChunk(FourCC("ngcc"), new ChunkReference<std::uint32_t>(&m_associated, &m_associatedSize));
    });
    // A failed parse leaves the decoded format and loop count as they were.
    if (!ok) return 0;
    ReadReferences();
    return 1;
}

// The format record and the sampler's loop count, read field by field from
// the referenced bytes; a sampler holds at most the loops its chunk has room
// for.
void CSndWave::ReadReferences() {
    m_formatRecord = tWAVEFORMATEX();
    if (m_format) {
        // The zero fill covers short records: a 16-byte "fmt " chunk leaves cbSize at 0. Bytes
        // past 18 are ignored.
        std::uint8_t bytes[18] = {};
        const std::uint32_t n = m_formatSize < 18 ? m_formatSize : 18;
        if (const std::uint8_t* p = platform::hw::BusPointer(m_format, n ? n : 1)) std::memcpy(bytes, p, n);
        m_formatRecord.wFormatTag = Riff::Le16(bytes);
        m_formatRecord.nChannels = Riff::Le16(bytes + 2);
        m_formatRecord.nSamplesPerSec = Riff::Le32(bytes + 4);
        m_formatRecord.nAvgBytesPerSec = Riff::Le32(bytes + 8);
        m_formatRecord.nBlockAlign = Riff::Le16(bytes + 12);
        m_formatRecord.wBitsPerSample = Riff::Le16(bytes + 14);
        m_formatRecord.cbSize = Riff::Le16(bytes + 16);
    }
    m_loopCount = 0;
    // The size test also keeps the subtraction below from wrapping round. A 52-byte chunk has room
    // for (52 - 20) / 16 = 2 loops, so a stated count of 5 becomes 2.
    if (m_sampler && m_samplerSize >= kSamplerHeader) {
        if (const std::uint8_t* p = platform::hw::BusPointer(m_sampler, m_samplerSize)) {
            const std::uint32_t count = Riff::Le32(p + 16);
            const std::uint32_t room = (m_samplerSize - kSamplerHeader) / kLoopRecord;
            m_loopCount = count < room ? count : room;
        }
    }
}

unsigned int CSndWave::GetLoopStart(unsigned int loop) const {
    if (loop >= m_loopCount) return 0;
    // The start lies 8 bytes into a loop record and the length 12, so loop 1 has its start at
    // offset 20 + 16 + 8 = 44 and its length at 48.
    const std::uint8_t* p = platform::hw::BusPointer(m_sampler + kSamplerHeader + kLoopRecord * loop + 8, 4);
    return p ? Riff::Le32(p) : 0;
}

unsigned int CSndWave::GetLoopLength(unsigned int loop) const {
    if (loop >= m_loopCount) return 0;
    const std::uint8_t* p = platform::hw::BusPointer(m_sampler + kSamplerHeader + kLoopRecord * loop + 12, 4);
    return p ? Riff::Le32(p) : 0;
}

// The bank's range replaces the one read from the "data" chunk. It is copied once, here, so later
// changes in the bank don't reach the wave until it is registered again. Null detaches the bank
// and leaves an empty range.
int CSndWave::RegisterDataBank(ISndDataBank* bank) {
    if (m_bank) m_bank->Release();
    m_bank = nullptr;
    m_dataStart = 0;
    m_dataLength = 0;
    if (bank) {
        bank->AddRef();
        m_bank = bank;
        m_dataStart = bank->GetDataStart();
        m_dataLength = bank->GetDataLength();
    }
    return 1;
}

// ---- wave streams ------------------------------------------------------------

CSndWaveStream::~CSndWaveStream() {
    if (m_bank) m_bank->Release();
    m_bank = nullptr;
}

void* CSndWaveStream::GetInterface(const IInterface& id, void*) {
    if (id == IID_ISndResource) return static_cast<ISndWaveStream*>(this);
    if (id == IID_ISndPrivateResource) return static_cast<CSndResource*>(this);
    if (id == IID_ISndPrivateDataBank) return m_bank;
    // The bank's file comes first; the stream's own is the answer only when there is no bank or
    // the bank reports no file.
    if (id == IID_ISndFile) {
        if (m_bank) {
            _OBJECTDESC desc;
            desc.flags = OBJDESC_FILE;
            m_bank->GetDescriptor(&desc);
            if ((desc.flags & OBJDESC_FILE) && desc.file) return desc.file;
        }
        return m_file;
    }
    return static_cast<ISndWaveStream*>(this);
}

int CSndWaveStream::Load(ISndFile* file, _RIFFHEADER& header) {
    if (!file) return 0;
    Riff::Context* outer = Riff::Context::Current();
    // A context already open on this file is shared; otherwise a new one is nested in the outer
    // one. Only one made here is deleted below.
    Riff::Context* own = outer && outer->file == file ? nullptr : new Riff::Context(file, outer);
    Riff::Context* context = own ? own : outer;
    {
        using namespace Riff;
        Parser parser;
        Lists& lists = parser.GetLists();
        // Unlike in a wave, "data" sets the play range here and "pdat" the data range, which
        // supplies the play length when that is 0.
        lists.AddChunk(FourCC("data"), new ChunkReference<std::uint32_t>(&m_play.start, &m_play.length));
        lists.AddChunk(FourCC("pdat"), new ChunkReference<std::uint32_t>(&m_dataStart, &m_dataLength));
        lists.AddChunk(FourCC("fmt "), new ChunkCopy<_ADPCMWAVEFORMAT_TAG>(&m_format));
        lists.AddChunk(FourCC("guid"), new ChunkFunction<CSndResource>(this, &CSndResource::SetIdentifier));
        lists.AddChunk(FourCC("name"), new ChunkFunction<CSndResource>(this, &CSndResource::SetName));
        lists.AddChunk(FourCC("wsmp"), new ChunkFunction<CSndWaveStream>(this, &CSndWaveStream::SetLoopData));
        lists.AddChunk(FourCC("flag"), new ChunkCopy<std::uint32_t>(&m_flagsWord));
        lists.AddChunk(FourCC("strm"), new ChunkCopy<_MARKER>(&m_play));
        lists.AddChunk(FourCC("ngcc"), new ChunkReference<std::uint32_t>(&m_associated, &m_associatedSize));
        parser.Parse(file, header);
    }
    // Must be read before the delete, since context may be own. The scope above has already
    // destroyed the parser by then.
    const bool ok = !context->Refused();
    delete own;
    return ok ? 1 : 0;
}

// Chunks of 256 bytes or more are left unread. In a shorter one the zero fill makes a missing
// count read as 0, and a loop needs at least 20 + 16 = 36 bytes. Without one, m_loop keeps its
// values.
void CSndWaveStream::SetLoopData(ISndFile* file, unsigned int size) {
    if (size >= 256) return;
    std::uint8_t bytes[256] = {};
    if (size) file->fread(bytes, size, 1);
    const std::uint32_t count = Riff::Le32(bytes + 16);
    // Only a loop the chunk really holds is kept.
    if (count != 0 && size >= kSamplerHeader + kLoopRecord) {
        const std::uint8_t* loop = bytes + kSamplerHeader;
        m_loop.size = Riff::Le32(loop);
        m_loop.type = Riff::Le32(loop + 4);
        m_loop.start = Riff::Le32(loop + 8);
        m_loop.length = Riff::Le32(loop + 12);
    }
}

// No range is copied, unlike in a wave: the bank serves only through GetInterface.
int CSndWaveStream::RegisterDataBank(ISndDataBank* bank) {
    if (m_bank) m_bank->Release();
    m_bank = nullptr;
    if (bank) {
        bank->AddRef();
        m_bank = bank;
    }
    return 1;
}

// ---- data banks ----------------------------------------------------------------

void* CSndDataBank::GetInterface(const IInterface& id, void*) {
    if (id == IID_ISndPrivateResource) return static_cast<CSndResource*>(this);
    return static_cast<ISndDataBank*>(this);
}

int CSndDataBank::SetDescriptor(_OBJECTDESC* desc) {
    // Looks at the descriptor before it is handed on; in other cases the type keeps its value.
    if (desc && (desc->flags & OBJDESC_FILE) && desc->file && desc->file->GetMethod() == 1) m_type = 1;
    return SetDescriptorInternal(desc);
}

std::uint32_t CSndDataBank::GetDataStart() const {
    // A block in main memory answers its bus address; a block in sound
    // memory is named by its sound-memory address, which the pointer holds.
    if (m_flags & OBJDESC_MEMORY)
        return platform::hw::InBusMemory(m_memory) ? platform::hw::BusAddress(m_memory)
                                                   : static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m_memory));
    // Memory wins over a file when both flags are set. A file answers its current position, so the
    // result depends on when it is asked.
    if ((m_flags & OBJDESC_FILE) && m_file) return m_file->ftell();
    return 0;
}

// Tests the sources in the same order as GetDataStart, so that both describe the same one. With
// neither, both give 0.
unsigned int CSndDataBank::GetDataLength() const {
    if (m_flags & OBJDESC_MEMORY) return m_memorySize;
    if ((m_flags & OBJDESC_FILE) && m_file) return m_file->fsize();
    return 0;
}

} // namespace KAV
