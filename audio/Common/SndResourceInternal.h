// The resource base every resource class contains, the resource manager,
// and the small RIFF layer resources read their forms with.
//
// Reading is bounded: every chunk's size is checked against what remains of
// its parent form or list and of the file; a chunk that passes either end,
// or a form of under 4 bytes, refuses the whole form (its Load gives null,
// and the host is told why). The parser always leaves a handler's chunk at
// its end.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/Common/SndResource.h"

namespace KAV {

class CSndResource;
// A list link that knows its resource.
struct _RESOURCE_LINK : _LIST_ENTRY {
    CSndResource* owner = nullptr;
};

class CSndResource {
public:
    explicit CSndResource(const IInterface& id);
    virtual ~CSndResource();
    // A control table, an effects image or a bank container keeps the
    // resources it loads; the base keeps nothing.
    virtual void AddDependancy(ISndResource* resource) { (void)resource; }
    virtual void* GetInterfaceInternal(const IInterface& id, void* desc) {
        (void)id;
        (void)desc;
        return nullptr;
    }

    unsigned int AddRefInternal() { return ++m_refCount; }
    unsigned int ReleaseInternal();
    int GetDescriptorInternal(_OBJECTDESC* desc);
    int SetDescriptorInternal(_OBJECTDESC* desc);
    // Copies the whole form into a memory block of its own (header.size + 8
    // bytes); false when the form is under 4 bytes, passes the file or no
    // memory is left.
    bool Load(ISndFile* file, _RIFFHEADER& header);
    // A "name" chunk: kept when the resource has no name yet.
    void SetName(ISndFile* file, unsigned int size);
    // A "guid" chunk: overwrites the identifier.
    void SetIdentifier(ISndFile* file, unsigned int size);
    static CSndResource* Of(_LIST_ENTRY* link) { return static_cast<_RESOURCE_LINK*>(link)->owner; }
    ISndResource* Resource() { return static_cast<ISndResource*>(GetInterfaceInternal(IID_ISndResource, nullptr)); }
    const char* Name() const { return m_name ? m_name : ""; }

    _RESOURCE_LINK m_link;       // the manager's list; self-linked while unregistered
    _RESOURCE_LINK m_dependLink; // an owner's dependency list
    std::uint32_t m_refCount = 1;
    const IInterface& m_id;
    char* m_name = nullptr;
    std::uint32_t m_nameCapacity = 0;
    std::uint32_t m_flags = 0;
    ISndFile* m_file = nullptr;
    std::uint8_t m_identifier[16] = {};
    void* m_memory = nullptr;
    std::uint32_t m_memorySize = 0;
    std::uint32_t m_group = kNoGroup;
    // The memory block is the copy this resource's own Load allocated (only
    // that one is freed with the resource).
    bool m_ownsMemory = false;
};

// The ISndResource slots every class shares, on its CSndResource base.
template <class I> class CSndResourceImpl : public I, public CSndResource {
public:
    explicit CSndResourceImpl(const IInterface& id) : CSndResource(id) {}
    unsigned int AddRef() override { return AddRefInternal(); }
    unsigned int Release() override { return ReleaseInternal(); }
    int GetDescriptor(_OBJECTDESC* desc) override { return GetDescriptorInternal(desc); }
    int SetDescriptor(_OBJECTDESC* desc) override { return SetDescriptorInternal(desc); }
    const KAV::IInterface& GetResourceID() const override { return m_id; }
    void* GetInterfaceInternal(const IInterface& id, void* desc) override { return this->GetInterface(id, desc); }
};

class CSndRsrcManager : public ISndRsrcManager {
public:
    CSndRsrcManager() { InitializeListHead(&m_list); }
    ~CSndRsrcManager() override;
    void* GetInterface(const IInterface&, void*) override { return nullptr; }
    ISndResource* Load(_OBJECTDESC* desc) override;
    int Register(ISndResource* resource) override;
    int UnRegister(ISndResource* resource) override;
    ISndResource* CreateObject(unsigned int type) override;
    void ReleaseAll(bool all) override;
    ISndRsrcCallback* InstallCallback(ISndRsrcCallback* callback) override {
        ISndRsrcCallback* previous = m_callback;
        m_callback = callback;
        return previous;
    }
    void Dump() const override {}
    // The registered match of the descriptor (no new reference), or null.
    ISndResource* Find(_OBJECTDESC* desc);

    ISndRsrcCallback* Callback() const { return m_callback; }
    // Registered resources in order (tests, traces).
    std::vector<ISndResource*> Registered() const;

    // The system's manager (null until the engine made one).
    static CSndRsrcManager* _instance;
    // The file manager the system was given.
    static ISndFileManager* _fileManager;

private:
    _LIST_ENTRY m_list;
    ISndRsrcCallback* m_callback = nullptr;
};

// A resource kind's name for reports ("wave", "stream", ...).
const char* ResourceKindName(const IInterface& id);

namespace Riff {

// The bounds of the walk in progress: the end of the file and of the form or
// list being walked, in the file's ftell units, and the first reason a form
// was refused. One exists for each file being read; nested files (a copy in
// memory) share the first one's reason.
struct Context {
    Context(ISndFile* file, Context* parent);
    ~Context();
    static Context* Current();
    void Refuse(const char* reason);
    bool Refused() const;
    const char* Reason() const;
    Context* Root();

    ISndFile* file;
    std::uint64_t fileEnd = 0;
    std::uint64_t limit = 0;
    bool limitIsForm = false; // the limit is a form's or list's end, not the file's
    Context* parent;
    char reason[96] = {};
    bool refused = false;
};

class Chunk {
public:
    virtual ~Chunk() {}
    virtual void Parse(ISndFile* file, _RIFFHEADER& header) = 0;
};

class Lists {
public:
    struct Pair {
        std::uint32_t id;
        Chunk* chunk;
    };
    Lists() : m_lists{{0, nullptr}}, m_chunks{{0, nullptr}} {}
    ~Lists();
    Lists(const Lists&) = delete;
    Lists& operator=(const Lists&) = delete;
    // New pairs go in front; the closing entry stays last. The tables own
    // their handlers.
    void AddList(std::uint32_t type, Chunk* handler) { m_lists.insert(m_lists.begin(), {type, handler}); }
    void AddChunk(std::uint32_t id, Chunk* handler) { m_chunks.insert(m_chunks.begin(), {id, handler}); }
    Chunk* FindList(std::uint32_t type) const;
    Chunk* FindChunk(std::uint32_t id) const;

private:
    std::vector<Pair> m_lists;
    std::vector<Pair> m_chunks;
};

class Parser {
public:
    Parser() : m_lists(new Lists), m_owns(true) {}
    explicit Parser(Lists* shared) : m_lists(shared), m_owns(false) {}
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    Lists& GetLists() { return *m_lists; }
    // Reads the next chunk at the file's position and hands it on.
    void Parse(ISndFile* file);
    // The same for a header read already.
    void Parse(ISndFile* file, _RIFFHEADER& header);
    std::uint32_t m_size = 0;

private:
    void WalkChildren(ISndFile* file, std::uint64_t end);
    void Handle(Chunk* handler, ISndFile* file, _RIFFHEADER& header, std::uint64_t end);
    Lists* m_lists;
    bool m_owns;
};

// Records where a chunk lies: its data's position (an address with a memory
// file), its size and its header's position; then skips the data.
template <class T> class ChunkReference : public Chunk {
public:
    ChunkReference(T* target, std::uint32_t* sizeTarget = nullptr, std::uint32_t* headerTarget = nullptr)
        : m_target(target), m_size(sizeTarget), m_header(headerTarget) {}
    void Parse(ISndFile* file, _RIFFHEADER& header) override {
        const std::uint32_t at = file->ftell();
        if (m_target) *m_target = static_cast<T>(at);
        if (m_size) *m_size = header.size;
        if (m_header) *m_header = at - 8;
        file->fseek(static_cast<int>(header.size), 1);
    }

private:
    T* m_target;
    std::uint32_t* m_size;
    std::uint32_t* m_header;
};

// The same for a list: its body after the type.
template <class T> class ListsReference : public Chunk {
public:
    ListsReference(T* target, std::uint32_t* sizeTarget = nullptr, std::uint32_t* headerTarget = nullptr)
        : m_target(target), m_size(sizeTarget), m_header(headerTarget) {}
    void Parse(ISndFile* file, _RIFFHEADER& header) override {
        const std::uint32_t at = file->ftell();
        if (m_target) *m_target = static_cast<T>(at);
        if (m_size) *m_size = header.size;
        if (m_header) *m_header = at - 12;
        if (header.size > 4) file->fseek(static_cast<int>(header.size - 4), 1);
    }

private:
    T* m_target;
    std::uint32_t* m_size;
    std::uint32_t* m_header;
};

// Reads min(chunk, record) bytes into the record, zero-filling the rest; the
// record is decoded field by field by its reader.
template <class T> class ChunkCopy : public Chunk {
public:
    explicit ChunkCopy(T* target) : m_target(target) {}
    void Parse(ISndFile* file, _RIFFHEADER& header) override;

private:
    T* m_target;
};

// Calls the object's member function with the file and the chunk's size.
template <class T> class ChunkFunction : public Chunk {
public:
    using Function = void (T::*)(ISndFile*, unsigned int);
    ChunkFunction(T* object, Function function) : m_object(object), m_function(function) {}
    void Parse(ISndFile* file, _RIFFHEADER& header) override { (m_object->*m_function)(file, header.size); }

private:
    T* m_object;
    Function m_function;
};

// Loads a nested form as a resource of its own, hands it to the owner's
// AddDependancy, registers it and drops the loading reference.
template <class L> class RiffLoader : public Chunk {
public:
    explicit RiffLoader(CSndResource* owner) : m_owner(owner) {}
    void Parse(ISndFile* file, _RIFFHEADER& header) override;

private:
    CSndResource* m_owner;
};
template <class L> class ChunkLoader : public RiffLoader<L> {
public:
    using RiffLoader<L>::RiffLoader;
};

// Parses a list's children with a parser whose list table maps the id to a
// loader for the owner.
class ListLoader : public Chunk {
public:
    ListLoader(std::uint32_t id, CSndResource* owner) : m_id(id), m_owner(owner) {}
    void Parse(ISndFile* file, _RIFFHEADER& header) override;

private:
    std::uint32_t m_id;
    CSndResource* m_owner;
};

// Little-endian field readers over bytes read from a file.
inline std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Record decoders for ChunkCopy.
void Decode(const std::uint8_t* bytes, std::uint32_t& out);
struct _MARKER {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};
void Decode(const std::uint8_t* bytes, _MARKER& out);
void Decode(const std::uint8_t* bytes, _ADPCMWAVEFORMAT_TAG& out);
template <class T> constexpr unsigned int kRecordBytes = sizeof(T);
template <> inline constexpr unsigned int kRecordBytes<std::uint32_t> = 4;
template <> inline constexpr unsigned int kRecordBytes<_MARKER> = 8;
template <> inline constexpr unsigned int kRecordBytes<_ADPCMWAVEFORMAT_TAG> = 24;

template <class T> void ChunkCopy<T>::Parse(ISndFile* file, _RIFFHEADER& header) {
    std::uint8_t bytes[kRecordBytes<T>] = {};
    const unsigned int n = header.size < kRecordBytes<T> ? header.size : kRecordBytes<T>;
    if (n) file->fread(bytes, n, 1);
    Decode(bytes, *m_target);
}

template <class L> void RiffLoader<L>::Parse(ISndFile* file, _RIFFHEADER& header) {
    _OBJECTDESC desc;
    desc.flags = (m_owner->m_flags & 0x81u) | OBJDESC_FILE;
    desc.file = file;
    ISndResource* child = ISndResource::Load(&desc, &header);
    m_owner->AddDependancy(child);
    if (CSndRsrcManager::_instance) CSndRsrcManager::_instance->Register(child);
    if (child) child->Release();
}

} // namespace Riff

// A wave-sampler ("wsmp") chunk: its header and up to the loops it holds.
struct _WAVESAMPLER {
    std::uint32_t size = 0;
    std::uint16_t unityNote = 0;
    std::int16_t fineTune = 0;
    std::int32_t attenuation = 0;
    std::uint32_t options = 0;
    std::uint32_t loopCount = 0;
};

// Reads a form in place from a memory file, or from a copy of it in memory
// with any other file, with the handlers `setup` adds to the parser's
// tables. False when the copy could not be made or the form was refused.
template <class Setup> bool ParseFromMemory(CSndResource& resource, ISndFile* file, _RIFFHEADER& header, Setup setup) {
    if (!file) return false;
    Riff::Context* outer = Riff::Context::Current();
    Riff::Context* own = outer && outer->file == file ? nullptr : new Riff::Context(file, outer);
    Riff::Context* context = own ? own : outer;
    bool ok = true;
    if (file->GetMethod() == 2) {
        file->AddRef();
        Riff::Parser parser;
        setup(parser.GetLists());
        parser.Parse(file, header);
        file->Release();
    } else if (!resource.Load(file, header)) {
        ok = false;
    } else {
        CSndMemFile* copy = new CSndMemFile(resource.m_memory, resource.m_memorySize);
        if (!copy) {
            ok = false;
        } else {
            {
                Riff::Context inner(copy, context);
                Riff::Parser parser;
                setup(parser.GetLists());
                // The first item is the form itself, read again from the copy.
                parser.Parse(copy);
            }
            copy->Release();
        }
    }
    ok = ok && !context->Refused();
    delete own;
    return ok;
}

} // namespace KAV
