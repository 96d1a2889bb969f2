/*
 * Loads effect settings from a bank's RIFF chunks. Each Load registers handlers for the chunk tags
 * it knows and lets the parser fill the object's fields, for the most part with addresses and
 * sizes of data that stays in the bank's memory. Only small values, such as an effect's index and
 * the console reverb settings, are copied out. An effects image also links the effects added to it
 * and hands them out by position.
 */
#include "audio/Common/SndFx.h"

#include <cstring>

#include "platform/hw/Bus.h"

namespace KAV {

CSndPool<CSndReverbParam, CSndResource> CSndReverbParam::_pool(PoolGrow::CSndReverbParam, "CSndReverbParam");
CSndPool<CSndFx, CSndResource> CSndFx::_pool(PoolGrow::CSndFx, "CSndFx");
CSndPool<CSndFxImage, CSndResource> CSndFxImage::_pool(PoolGrow::CSndFxImage, "CSndFxImage");

namespace {

// The returned void* must be cast back to exactly the type chosen here: CSndResource for the
// private id, ISndResource for every other id. Unknown ids are not refused, so a non-null answer
// does not prove that the id is supported.
void* CommonInterface(const IInterface& id, ISndResource* self, CSndResource* base) {
    if (id == IID_ISndPrivateResource) return base;
    return self;
}

// A chunk's data and size, recorded as {size, address}.
class BlockReference : public Riff::Chunk {
public:
    BlockReference(std::uint32_t* size, std::uint32_t* data) : m_size(size), m_data(data) {}
    // The address has to be taken before the seek, while the file still stands at the chunk's
    // first byte. The seek then passes over the data, which is not read. ftell gives an address
    // only for a file over memory.
    void Parse(ISndFile* file, _RIFFHEADER& header) override {
        *m_data = file->ftell();
        *m_size = header.size;
        file->fseek(static_cast<int>(header.size), 1);
    }

private:
    std::uint32_t* m_size;
    std::uint32_t* m_data;
};

// The effect's name ("DSPN"): at most 255 bytes and the NUL.
class FxName : public Riff::Chunk {
public:
    explicit FxName(CSndResource* owner) : m_owner(owner) {}
    void Parse(ISndFile* file, _RIFFHEADER& header) override { m_owner->SetName(file, header.size); }

private:
    CSndResource* m_owner;
};

} // namespace

// ---- reverb presets ----------------------------------------------------------

void* CSndReverbParam::GetInterface(const IInterface& id, void*) {
    return CommonInterface(id, static_cast<ISndReverbParam*>(this), this);
}

int CSndReverbParam::Load(ISndFile* file, _RIFFHEADER& header) {
    const bool ok = ParseFromMemory(*this, file, header, [this](Riff::Lists& lists) {
        lists.AddChunk(FourCC("XSSR"), new Riff::ChunkReference<std::uint32_t>(&m_param, &m_paramSize));
        lists.AddChunk(FourCC("PS2R"), new Riff::ChunkReference<std::uint32_t>(&m_info, &m_infoSize));
    });
    if (!ok) return 0;
    // The console settings: mode, left and right depth; a shorter chunk
    // leaves the rest at 0.
    m_hasInfo = m_info != 0;
    // Clears what an earlier Load may have left before the new values go in.
    m_infoRecord = _SNDREVERBINFO();
    if (m_hasInfo) {
        std::uint8_t bytes[8] = {};
        const std::uint32_t n = m_infoSize < 8 ? m_infoSize : 8;
        // If the address can't be mapped, the bytes stay 0 and the record is still reported as
        // present.
        if (n)
            if (const std::uint8_t* p = platform::hw::BusPointer(m_info, n)) std::memcpy(bytes, p, n);
        m_infoRecord.mode = Riff::Le32(bytes);
        // The depths are signed: the bytes FF FF give -1, not 65535. With a 6-byte chunk the mode
        // and left depth are read and the right depth is 0.
        m_infoRecord.depthLeft = static_cast<std::int16_t>(Riff::Le16(bytes + 4));
        m_infoRecord.depthRight = static_cast<std::int16_t>(Riff::Le16(bytes + 6));
    }
    return 1;
}

// ---- effects -------------------------------------------------------------------

void* CSndFx::GetInterface(const IInterface& id, void*) {
    return CommonInterface(id, static_cast<ISndFx*>(this), this);
}

int CSndFx::Load(ISndFile* file, _RIFFHEADER& header) {
    if (!file) return 0;
    Riff::Context* outer = Riff::Context::Current();
    // An effect loaded while the same file is already being parsed shares that parse's context.
    // Otherwise it makes its own, chained to the outer one, and must delete it below.
    Riff::Context* own = outer && outer->file == file ? nullptr : new Riff::Context(file, outer);
    Riff::Context* context = own ? own : outer;
    {
        // The inner scope destroys the parser and its handlers before the context is deleted.
        Riff::Parser parser;
        Riff::Lists& lists = parser.GetLists();
        lists.AddChunk(FourCC("DSPN"), new FxName(this));
        // The index: the first 4 bytes, zero-filled when the chunk is shorter.
        lists.AddChunk(FourCC("DSPI"), new Riff::ChunkCopy<std::uint32_t>(&m_index));
        lists.AddChunk(FourCC("DSPi"), new BlockReference(&m_blocks[0].size, &m_blocks[0].data));
        lists.AddChunk(FourCC("DSPO"), new BlockReference(&m_blocks[1].size, &m_blocks[1].data));
        lists.AddChunk(FourCC("DSPP"), new BlockReference(&m_blocks[2].size, &m_blocks[2].data));
        parser.Parse(file, header);
    }
    // Read before the delete, since context may be the one about to go.
    const bool ok = !context->Refused();
    delete own;
    return ok ? 1 : 0;
}

// ---- effects images ----------------------------------------------------------

CSndFxImage::~CSndFxImage() {
    // The effects stay with the manager; only the links go.
    while (!IsListEmpty(&m_effects)) {
        _LIST_ENTRY* e = RemoveEntryList(m_effects.Flink);
        // Leaves the link pointing at itself, so a later AddDependancy can unlink it without
        // touching this image's dead list head.
        InitializeListHead(e);
    }
}

void* CSndFxImage::GetInterface(const IInterface& id, void*) {
    return CommonInterface(id, static_cast<ISndFxImage*>(this), this);
}

int CSndFxImage::Load(ISndFile* file, _RIFFHEADER& header) {
    const bool ok = ParseFromMemory(*this, file, header, [this](Riff::Lists& lists) {
        lists.AddChunk(FourCC("data"), new Riff::ChunkReference<std::uint32_t>(&m_data, &m_size));
        lists.AddChunk(FourCC("fmt "), new Riff::ChunkReference<std::uint32_t>(&m_table));
        lists.AddList(FourCC("DSPL"), new Riff::ListLoader(FourCC("DSPF"), this));
    });
    return ok ? 1 : 0;
}

// Moves the resource here from whatever list its link was in, so it belongs to one image at a
// time. Adding it again only moves it to the tail.
void CSndFxImage::AddDependancy(ISndResource* resource) {
    if (!resource) return;
    auto* base = static_cast<CSndResource*>(resource->GetInterface(IID_ISndPrivateResource));
    if (!base) return;
    RemoveEntryList(&base->m_dependLink);
    InsertTailList(&m_effects, &base->m_dependLink);
}

// The cursor is a position counted from the head on each call. With two effects, successive calls
// move it 0 to 1 and 1 to 2, then the third answers 0 and resets it for a new pass. Without a
// cursor the first effect is answered each time. Changing the list during a pass shifts the
// positions.
int CSndFxImage::Enumerate(const IInterface& id, unsigned int* cursor, ISndResource** out) {
    if (!out) return 0;
    *out = nullptr;
    unsigned int local = 0;
    unsigned int* at = cursor ? cursor : &local;
    if (id == IID_ISndPrivateFx) {
        unsigned int n = 0;
        for (_LIST_ENTRY* e = m_effects.Flink; e != &m_effects; e = e->Flink, ++n)
            if (n == *at) {
                CSndResource* base = CSndResource::Of(e);
                *out = static_cast<ISndResource*>(base->GetInterfaceInternal(IID_ISndResource, nullptr));
                ++*at;
                return 1;
            }
    }
    *at = 0;
    return 0;
}

} // namespace KAV
