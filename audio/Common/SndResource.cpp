/*
 * Implements the base shared by sound resources, the manager that finds, creates and registers
 * them, and the bounded reader for their RIFF data. A load first looks for a registered match,
 * then creates an object by form type and lets it read its own body. Registered resources sit in
 * one linked list, which holds a reference to each. Reading is bounded by a stack of contexts: a
 * parser narrows the current limit for a chunk and restores it afterwards. A refusal at any depth
 * is stored in the root context, which stops the parsers above it and makes the load return null.
 */
#include "audio/Common/SndResource.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/Common/SndFx.h"
#include "audio/Common/SndResourceCtrl.h"
#include "audio/Common/SndTrack.h"
#include "audio/Common/SndResourceInternal.h"
#include "audio/Common/SndWave.h"
#include "platform/hw/Bus.h"

namespace KAV {

SndResourceReport gResourceReport;
CSndRsrcManager* CSndRsrcManager::_instance = nullptr;
ISndFileManager* CSndRsrcManager::_fileManager = nullptr;

namespace {

constexpr std::uint32_t kRiff = FourCC("RIFF");
constexpr std::uint32_t kList = FourCC("LIST");

// A null name counts as an empty one, so two resources without names compare equal here. Find
// tests the name flag first for that reason.
bool NameEquals(const char* a, const char* b) { return Util::mstricmp(a ? a : "", b ? b : "") == 0; }

void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* format, ...) {
    // Without a listener nothing is formatted. With one, text beyond 399 characters is cut off.
    if (!gResourceReport.line) return;
    char text[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gResourceReport.line(text);
}

// GetInterface hands back an untyped pointer, so the cast is right only for this id. Null comes
// back for a null resource, and the callers test for it.
CSndResource* BaseOf(ISndResource* r) {
    return r ? static_cast<CSndResource*>(r->GetInterface(IID_ISndPrivateResource)) : nullptr;
}

} // namespace

const char* ResourceKindName(const IInterface& id) {
    switch (id.value) {
    case IID_ISndPrivateWave.value: return "wave";
    case IID_ISndPrivateWaveStream.value: return "stream";
    case IID_ISndPrivateDataBank.value: return "data bank";
    case IID_ISndPrivateReverb.value: return "reverb";
    case IID_ISndPrivateFx.value: return "effect";
    case IID_ISndPrivateFxImage.value: return "effects image";
    case IID_ISndPrivateControl.value: return "control table";
    case IID_ISndPrivateTrack.value: return "track";
    case IID_ISndPrivateEventItem.value: return "event item";
    case IID_ISndPrivateBankContainer.value: return "bank container";
    default: return "resource";
    }
}

// ---- the resource base ------------------------------------------------------

CSndResource::CSndResource(const IInterface& id) : m_id(id) {
    // Both links start out pointing at themselves. Unlinking is then harmless for a resource that
    // was never listed, and an empty m_link tells SetDescriptorInternal that the resource is not
    // registered.
    m_link.owner = this;
    m_dependLink.owner = this;
    InitializeListHead(&m_link);
    InitializeListHead(&m_dependLink);
}

CSndResource::~CSndResource() {
    RemoveEntryList(&m_link);
    InitializeListHead(&m_link);
    RemoveEntryList(&m_dependLink);
    InitializeListHead(&m_dependLink);
    // For tracks and event items the memory and file fields are left untouched here; the name
    // below is freed for every kind.
    if (m_id != IID_ISndPrivateTrack && m_id != IID_ISndPrivateEventItem) {
        // Only the copy this resource made is the allocator's to take back:
        // a block a descriptor gave stays its owner's.
        if (m_memory && m_ownsMemory) ISndMemory::GetManager()->MemFree(m_memory, 0);
        m_memory = nullptr;
        if (m_file) m_file->Release();
        m_file = nullptr;
    }
    delete[] m_name;
    m_name = nullptr;
}

unsigned int CSndResource::ReleaseInternal() {
    // A count already at zero is left alone, so it cannot wrap around and the object is not
    // deleted a second time.
    if (m_refCount == 0) return 0;
    // The new count is kept in a local because the member no longer exists once the object has
    // deleted itself.
    const unsigned int n = --m_refCount;
    if (n == 0) delete this;
    return n;
}

// The flags go both ways: on entry they say which fields are wanted, on return which were filled.
// A request for name and group on a resource with only a name fills the name and leaves the group
// as it was.
int CSndResource::GetDescriptorInternal(_OBJECTDESC* desc) {
    if (!desc) return 0;
    const std::uint32_t wanted = desc->flags;
    // These two bits are reported whether or not they were asked for.
    std::uint32_t out = m_flags & 0x81u;
    const std::uint32_t both = wanted & m_flags;
    if (both & OBJDESC_GROUP) {
        out |= OBJDESC_GROUP;
        desc->group = m_group;
    }
    if (both & OBJDESC_NAME) {
        out |= OBJDESC_NAME;
        std::snprintf(desc->name, sizeof desc->name, "%s", Name());
    }
    if (both & OBJDESC_IDENTIFIER) {
        out |= OBJDESC_IDENTIFIER;
        std::memcpy(desc->identifier, m_identifier, sizeof m_identifier);
    }
    if (both & OBJDESC_MEMORY) {
        out |= OBJDESC_MEMORY;
        // The block is lent, not copied, so the pointer holds only as long as the resource keeps
        // that block.
        desc->memory = m_memory;
        desc->memorySize = m_memorySize;
    }
    if (both & OBJDESC_FILE) {
        out |= OBJDESC_FILE;
        // No reference is added for the caller, who must call AddRef to keep the file beyond the
        // resource's life.
        desc->file = m_file;
    }
    desc->flags = out;
    return 1;
}

int CSndResource::SetDescriptorInternal(_OBJECTDESC* desc) {
    if (!desc) return 0;
    // Flags are only ever added here, so a field once set stays marked as present.
    m_flags |= desc->flags;
    if (desc->flags & OBJDESC_GROUP) m_group = desc->group;
    if (desc->flags & OBJDESC_NAME) {
        const std::size_t n = strnlen(desc->name, sizeof desc->name - 1);
        // The buffer grows but does not shrink. After a 9-character name the capacity is 10: a
        // 4-character name reuses it, while a 12-character one gets a new buffer of 13.
        if (m_nameCapacity < n + 1) {
            delete[] m_name;
            m_name = new char[n + 1];
            m_nameCapacity = static_cast<std::uint32_t>(n + 1);
        }
        std::memcpy(m_name, desc->name, n);
        m_name[n] = '\0';
        // A linked resource is already registered, so its new name is reported now. An unlisted
        // one is reported by Register later.
        if (!IsListEmpty(&m_link)) {
            if (m_id == IID_ISndPrivateWaveStream && m_file)
                Report("named %s group %d (a stream from file handle %d)", Name(), static_cast<int>(m_group),
                       static_cast<int>(m_file->GetHandle()));
            else
                Report("named %s group %d", Name(), static_cast<int>(m_group));
        }
    }
    if (desc->flags & OBJDESC_IDENTIFIER) std::memcpy(m_identifier, desc->identifier, sizeof m_identifier);
    if (desc->flags & OBJDESC_MEMORY) {
        // An own copy is freed before it is replaced, except when the descriptor names that very
        // block, which has to stay valid. A block from a descriptor remains its giver's, so
        // ownership is dropped below.
        if (m_memory && m_ownsMemory && m_memory != desc->memory) ISndMemory::GetManager()->MemFree(m_memory, 0);
        m_memory = desc->memory;
        m_memorySize = desc->memorySize;
        m_ownsMemory = false;
    }
    if (desc->flags & OBJDESC_FILE) {
        // The new file gains its reference before the old one loses its own. If both are the same
        // file, the opposite order could destroy it in between.
        if (desc->file) desc->file->AddRef();
        if (m_file) m_file->Release();
        m_file = desc->file;
    }
    return 1;
}

// Keeps the whole form in one block, header included. The size field counts the type word but not
// the id and size words: a size of 100 needs 108 bytes, with 96 body bytes read to offset 12. The
// file must stand just past the 12-byte header.
bool CSndResource::Load(ISndFile* file, _RIFFHEADER& header) {
    Riff::Context* context = Riff::Context::Current();
    if (!file) return false;
    if (header.size < 4) {
        if (context) context->Refuse("a form of under 4 bytes");
        return false;
    }
    // Checked before allocating, so a wrong size in the file cannot ask for a huge block. The
    // context's limit is a position in its own file, hence the comparison of files.
    if (context && context->file == file && std::uint64_t(file->ftell()) + (header.size - 4) > context->limit) {
        context->Refuse("the form passes the end of the file");
        return false;
    }
    // Keeps the additions of 8 to the size below from overflowing.
    if (header.size > 0x7FFFFFF0u) return false;
    auto* block = static_cast<std::uint8_t*>(ISndMemory::GetManager()->MemAlloc(header.size + 8, 0));
    if (!block) return false;
    // A size of 4 is a form with a type and no body, so there is nothing to read.
    if (header.size > 4 && !file->fread(block + 12, header.size - 4, 1)) {
        ISndMemory::GetManager()->MemFree(block, 0);
        if (context) context->Refuse("the form could not be read whole");
        return false;
    }
    // The three header words were consumed by the caller. They are written back byte by byte,
    // lowest first, which gives the file's layout on a machine of either byte order.
    const std::uint32_t words[3] = {header.id, header.size, header.type};
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b) block[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
    // The old copy goes only after the new one was read whole, so a failed load leaves the
    // resource's memory as it was.
    if (m_memory && m_ownsMemory) ISndMemory::GetManager()->MemFree(m_memory, 0);
    m_memory = block;
    m_memorySize = header.size + 8;
    m_ownsMemory = true;
    return true;
}

void CSndResource::SetName(ISndFile* file, unsigned int size) {
    char buffer[256] = {};
    // At most 255 bytes and the NUL are kept; the parser skips the rest.
    const unsigned int n = size < 255 ? size : 255;
    if (n) file->fread(buffer, n, 1);
    buffer[255] = '\0';
    // A name set earlier, such as the one from the load's descriptor, wins over the name in the
    // file. The bytes are read either way.
    if (m_flags & OBJDESC_NAME) return;
    _OBJECTDESC desc;
    desc.flags = OBJDESC_NAME;
    std::memcpy(desc.name, buffer, sizeof buffer);
    SetDescriptorInternal(&desc);
}

void CSndResource::SetIdentifier(ISndFile* file, unsigned int size) {
    // Takes at most 16 bytes. A shorter chunk replaces just the leading bytes and leaves the rest
    // as they were.
    const unsigned int n = size < 16 ? size : 16;
    if (n) file->fread(m_identifier, n, 1);
    m_flags |= OBJDESC_IDENTIFIER;
}

// ---- the manager -------------------------------------------------------------

CSndRsrcManager::~CSndRsrcManager() {
    // Another manager may be the current one by now, and its pointer must survive.
    if (_instance == this) _instance = nullptr;
}

// The pointers are borrowed: no references are added, so a later release can leave them dangling.
std::vector<ISndResource*> CSndRsrcManager::Registered() const {
    std::vector<ISndResource*> out;
    for (_LIST_ENTRY* e = m_list.Flink; e != &m_list; e = e->Flink)
        out.push_back(CSndResource::Of(e)->Resource());
    return out;
}

// The descriptor's flags choose a single key, in the order file, memory, name, identifier, and a
// miss does not fall through to the next. The first match in list order wins. It comes back
// without a new reference; Load adds one.
ISndResource* CSndRsrcManager::Find(_OBJECTDESC* desc) {
    if (!desc) return nullptr;
    auto each = [&](auto&& match) -> ISndResource* {
        for (_LIST_ENTRY* e = m_list.Flink; e != &m_list; e = e->Flink) {
            CSndResource* r = CSndResource::Of(e);
            if (match(*r)) return r->Resource();
        }
        return nullptr;
    };
    // The group counts only when both sides have one. A request for group 3 matches a resource
    // without a group and one in group 3, but not one in group 2.
    auto groupMatches = [&](const CSndResource& r) {
        return !((r.m_flags & OBJDESC_GROUP) && (desc->flags & OBJDESC_GROUP)) || r.m_group == desc->group;
    };
    // A file is matched by the memory block behind it and not by its handle, so without a block no
    // match is possible.
    if (desc->flags & OBJDESC_FILE) {
        if (!(desc->flags & OBJDESC_MEMORY)) return nullptr;
        return each([&](const CSndResource& r) {
            return (r.m_flags & OBJDESC_FILE) && r.m_memory == desc->memory && r.m_memorySize == desc->memorySize;
        });
    }
    if (desc->flags & OBJDESC_MEMORY)
        return each([&](const CSndResource& r) {
            return (r.m_flags & OBJDESC_MEMORY) && r.m_memory == desc->memory && r.m_memorySize == desc->memorySize;
        });
    if (desc->flags & OBJDESC_NAME) {
        char saved[_OBJECTDESC::kNameSize];
        // The callback may rewrite the name before the search. On a hit the caller sees the
        // rewritten name; on a miss the original is put back, so that the load which follows
        // starts from what was asked for.
        std::memcpy(saved, desc->name, sizeof saved);
        if (m_callback) m_callback->OnPreRegister(desc);
        // Ended again after the callback, which may have filled the whole array.
        desc->name[_OBJECTDESC::kNameSize - 1] = '\0';
        ISndResource* hit = each([&](const CSndResource& r) {
            return (r.m_flags & OBJDESC_NAME) && NameEquals(r.Name(), desc->name) && groupMatches(r);
        });
        if (!hit) std::memcpy(desc->name, saved, sizeof saved);
        return hit;
    }
    // The first 8 bytes alone decide, so two identifiers that differ further on count as the same.
    if (desc->flags & OBJDESC_IDENTIFIER)
        return each([&](const CSndResource& r) {
            return (r.m_flags & OBJDESC_IDENTIFIER) && std::memcmp(r.m_identifier, desc->identifier, 8) == 0 &&
                   groupMatches(r);
        });
    return nullptr;
}

// Returns a resource the caller must release, whether it was found or newly made. Null means that
// nothing matched and nothing could be loaded.
ISndResource* CSndRsrcManager::Load(_OBJECTDESC* desc) {
    if (!desc) return nullptr;
    desc->name[_OBJECTDESC::kNameSize - 1] = '\0';
    const bool search = !(desc->flags & OBJDESC_NO_SEARCH);
    bool load = true;
    ISndResource* hit = nullptr;
    if (desc->flags & OBJDESC_FILE) {
        // Method 2 is a file in memory, the one kind that has a block for Find to compare. Other
        // files are loaded anew each time.
        if (search && desc->file && desc->file->GetMethod() == 2) hit = Find(desc);
    } else if (desc->flags & OBJDESC_MEMORY) {
        if (search) hit = Find(desc);
    } else if (desc->flags & OBJDESC_NAME) {
        if (search) hit = Find(desc);
    } else if (desc->flags & OBJDESC_IDENTIFIER) {
        if (search) hit = Find(desc);
        // An identifier says nothing about where the data lies, so a miss cannot turn into a load.
        load = false;
    } else {
        return nullptr;
    }
    if (hit) {
        hit->AddRef();
        return hit;
    }
    if (!load) return nullptr;
    if (desc->flags & OBJDESC_FIND_ONLY) {
        // A sound asked for by name that no package registered: said in the
        // sound log, as the game plays on without it.
        if (desc->flags & OBJDESC_NAME) {
            Report("no sound %s", desc->name);
            if (gResourceReport.missing) gResourceReport.missing(desc->name);
        }
        return nullptr;
    }
    ISndResource* made = ISndResource::Load(desc, nullptr);
    // Register takes a reference of its own, separate from the caller's. If it finds a duplicate,
    // the object is still returned but stays out of the list.
    if (made && !(desc->flags & OBJDESC_NO_REGISTER)) Register(made);
    return made;
}

// Returns 1 when the resource was added and 0 when it has no private base or an equal one is
// already listed. The resource's own descriptor serves as the search key for the duplicate test.
int CSndRsrcManager::Register(ISndResource* resource) {
    CSndResource* base = BaseOf(resource);
    if (!base) return 0;
    _OBJECTDESC desc;
    desc.flags = 0x1FF;
    resource->GetDescriptor(&desc);
    if (!(desc.flags & OBJDESC_NO_SEARCH) && Find(&desc)) return 0;
    resource->AddRef();
    // Unlinking first moves a resource that is already in a list. For a new one the link points at
    // itself and nothing changes.
    RemoveEntryList(&base->m_link);
    InsertTailList(&m_list, &base->m_link);
    char group[48] = "no group";
    if (base->m_flags & OBJDESC_GROUP) std::snprintf(group, sizeof group, "group %d", static_cast<int>(base->m_group));
    // A control table says how many controls it holds.
    if (resource->GetResourceID() == IID_ISndPrivateControl) {
        // Goes down through the same base that CreateObject used on the way up; a direct cast
        // could not tell which ISndResource is meant.
        const auto* table = static_cast<const CSndCtrlParam*>(static_cast<CSndResourceImpl<ISndResource>*>(resource));
        const std::size_t n = std::strlen(group);
        // Appends at the terminator within what is left of the buffer: after "group 3" it writes
        // at offset 7 with 41 bytes to spare.
        std::snprintf(group + n, sizeof group - n, ", %u controls", table->ControlCount());
    }
    if (*base->Name())
        Report("registered %s: %s, %s", base->Name(), ResourceKindName(resource->GetResourceID()), group);
    else
        Report("registered %s from memory, %s", ResourceKindName(resource->GetResourceID()), group);
    return 1;
}

int CSndRsrcManager::UnRegister(ISndResource* resource) {
    CSndResource* base = BaseOf(resource);
    if (!base) return 0;
    // Reported before the release below, which may delete the resource and its name.
    Report("unregistered %s: %s, group %d", *base->Name() ? base->Name() : "(unnamed)",
           ResourceKindName(resource->GetResourceID()), static_cast<int>(base->m_group));
    RemoveEntryList(&base->m_link);
    // The link must point at itself before the release, because the destructor unlinks it once
    // more.
    InitializeListHead(&base->m_link);
    resource->Release();
    return 1;
}

// Maps a form's type code to an empty object that has yet to be given its descriptor and data.
// Each class is cast through one chosen interface to reach ISndResource. An unknown type or a
// failed allocation gives null.
ISndResource* CSndRsrcManager::CreateObject(unsigned int type) {
    switch (type) {
    case FourCC("WAVE"):
    case FourCC("CVG1"): {
        auto* p = new CSndWave;
        return p ? static_cast<ISndWave*>(p) : nullptr;
    }
    case FourCC("WAVS"):
    case FourCC("CVGS"): {
        auto* p = new CSndWaveStream;
        return p ? static_cast<ISndWaveStream*>(p) : nullptr;
    }
    case FourCC("data"): {
        auto* p = new CSndDataBank;
        return p ? static_cast<ISndDataBank*>(p) : nullptr;
    }
    case FourCC("XSSR"): {
        auto* p = new CSndReverbParam;
        return p ? static_cast<ISndReverbParam*>(p) : nullptr;
    }
    case FourCC("DSPF"): {
        auto* p = new CSndFx;
        return p ? static_cast<ISndFx*>(p) : nullptr;
    }
    case FourCC("XFXI"): {
        auto* p = new CSndFxImage;
        return p ? static_cast<ISndFxImage*>(p) : nullptr;
    }
    case FourCC("AMPC"): {
        auto* p = new CSndCtrlParam;
        return p ? static_cast<ISndResource*>(static_cast<CSndResourceImpl<ISndResource>*>(p)) : nullptr;
    }
    case FourCC("agcl"): {
        auto* p = new CSndBankContainer;
        return p ? static_cast<ISndResource*>(p) : nullptr;
    }
    case FourCC("DMTK"): {
        auto* p = new CSndTrack;
        return p ? static_cast<ISndResource*>(p) : nullptr;
    }
    case FourCC("lseg"):
    case FourCC("wave"): {
        auto* p = new CSndEventItem;
        return p ? static_cast<ISndResource*>(p) : nullptr;
    }
    default: return nullptr;
    }
}

void CSndRsrcManager::ReleaseAll(bool all) {
    unsigned int released = 0, kept = 0;
    if (!all) {
        for (_LIST_ENTRY* e = m_list.Flink; e != &m_list;) {
            // Read before the release, which may delete the entry the walk stands on.
            _LIST_ENTRY* next = e->Flink;
            CSndResource* r = CSndResource::Of(e);
            if (r->m_flags & OBJDESC_PERSISTENT) {
                ++kept;
            } else {
                ++released;
                r->ReleaseInternal();
            }
            e = next;
        }
    } else {
        while (!IsListEmpty(&m_list)) {
            // Works from a copy because releasing changes the list. The outer loop takes a new
            // copy until nothing is listed, and persistent resources are released here too.
            std::vector<CSndResource*> listed;
            for (_LIST_ENTRY* e = m_list.Flink; e != &m_list; e = e->Flink)
                listed.push_back(CSndResource::Of(e));
            for (CSndResource* r : listed) {
                // One that is still held elsewhere leaves the list here, so
                // the walk ends.
                if (r->m_refCount > 1) {
                    RemoveEntryList(&r->m_link);
                    InitializeListHead(&r->m_link);
                }
                ++released;
                r->ReleaseInternal();
            }
        }
    }
    Report("release all%s: %u released, %u persistent kept", all ? " (all)" : "", released, kept);
}

// ---- loading a form -------------------------------------------------------------

ISndResource* ISndResource::Load(_OBJECTDESC* desc, _RIFFHEADER* header) {
    if (!desc) return nullptr;
    // Past the null check below there is no early return, so the one Release at the end balances
    // the reference taken here or the file opened by name.
    ISndFile* file = nullptr;
    if (desc->flags & OBJDESC_FILE) {
        file = desc->file;
        if (file) file->AddRef();
    } else if ((desc->flags & OBJDESC_NAME) && CSndRsrcManager::_fileManager) {
        file = CSndRsrcManager::_fileManager->OpenFile(desc);
    }
    if (!file) return nullptr;
    // Copied now because the callback may rewrite the descriptor's name, while a refusal should be
    // reported under the name that was asked for.
    char name[_OBJECTDESC::kNameSize];
    if (desc->flags & OBJDESC_NAME)
        std::snprintf(name, sizeof name, "%s", desc->name);
    else
        std::snprintf(name, sizeof name, "(in memory)");
    Riff::Context* outer = Riff::Context::Current();
    // A form nested in the file being read shares the outer context and so stays within its
    // parent's limit. A different file gets its own context on top of the stack.
    Riff::Context* context = outer && outer->file == file ? nullptr : new Riff::Context(file, outer);
    Riff::Context* active = context ? context : outer;
    _RIFFHEADER read;
    ISndResource* object = nullptr;
    bool ok = true;
    // With no header given, the 12 bytes are read here. A caller who passes one has already moved
    // the file past it.
    if (!header) {
        std::uint8_t bytes[12];
        const std::uint64_t at = file->ftell();
        if (at + 12 > active->limit || !file->fread(bytes, 12, 1)) {
            active->Refuse("shorter than a form header");
            ok = false;
        } else {
            read.id = Riff::Le32(bytes);
            read.size = Riff::Le32(bytes + 4);
            read.type = Riff::Le32(bytes + 8);
            if (read.id != kRiff && read.id != kList) {
                active->Refuse("not a RIFF form");
                ok = false;
            }
        }
        header = &read;
    }
    CSndRsrcManager* manager = CSndRsrcManager::_instance;
    if (ok && manager) {
        object = manager->CreateObject(header->type);
        if (object) {
            if (ISndRsrcCallback* callback = manager->Callback()) callback->OnPreRegister(desc);
            // The order matters: the callback settles the name, the descriptor stores it, and then
            // Load finds the name flag set and keeps it over a name in the file.
            object->SetDescriptor(desc);
            // A handler deep inside can refuse while Load still returns true, so both are tested.
            // The general reason is given only when no more exact one exists.
            if (!object->Load(file, *header) || active->Refused()) {
                if (!active->Refused()) active->Refuse("the form could not be loaded");
                object->Release();
                object = nullptr;
            }
        } else if (context) {
            // Reached only for a form with its own context. Inside a shared one an unknown type
            // gives null without refusing, so the outer parse can go on.
            char type[5] = {};
            for (int i = 0; i < 4; ++i) {
                // The first character of the code is in the lowest byte. Unprintable ones become
                // question marks.
                const char c = static_cast<char>(header->type >> (8 * i));
                type[i] = c >= 32 && c < 127 ? c : '?';
            }
            char reason[48];
            std::snprintf(reason, sizeof reason, "no resource kind for form type '%s'", type);
            active->Refuse(reason);
        }
    }
    if (context) {
        // Only the outermost load reports, since inner refusals are kept in the root. The reason
        // must be read before the context that holds it is deleted.
        if (context->Refused() && !outer && gResourceReport.refused) gResourceReport.refused(name, context->Reason());
        delete context;
    }
    file->Release();
    return object;
}

// ---- the RIFF layer ------------------------------------------------------------

namespace Riff {

namespace {
// The innermost active context. Each points to the one it covered, so contexts must be destroyed
// in the reverse order of their creation.
Context* gContext = nullptr;
} // namespace

Context::Context(ISndFile* f, Context* up) : file(f), parent(up) {
    // The end of the file in ftell units: a memory file's positions are
    // addresses, so its base is found with a seek to its start.
    const std::uint64_t at = f->ftell();
    if (f->GetMethod() == 2) {
        f->fseek(0, 0);
        const std::uint64_t base = f->ftell();
        // Returns to where the file stood, as an offset from its start. With a base of 4096 and a
        // position of 4108 it seeks to 12.
        f->fseek(static_cast<int>(at - base), 0);
        fileEnd = base + f->fsize();
    } else {
        fileEnd = f->fsize();
    }
    // A position past the reported size must not leave the limit behind it, so the end is moved up
    // to meet it.
    if (fileEnd < at) fileEnd = at;
    limit = fileEnd;
    gContext = this;
}

Context::~Context() { gContext = parent; }

Context* Context::Current() { return gContext; }

Context* Context::Root() {
    Context* c = this;
    while (c->parent) c = c->parent;
    return c;
}

// Only the first reason is kept, as later ones tend to follow from it. It goes to the root, where
// parsers at every depth see it.
void Context::Refuse(const char* why) {
    Context* root = Root();
    if (root->refused) return;
    root->refused = true;
    std::snprintf(root->reason, sizeof root->reason, "%s", why);
}

// Root is not const because it returns a changeable context, but nothing is changed here.
bool Context::Refused() const { return const_cast<Context*>(this)->Root()->refused; }
const char* Context::Reason() const { return const_cast<Context*>(this)->Root()->reason; }

// The lists own their handlers, so a handler added to them must come from new and must not be
// deleted elsewhere.
Lists::~Lists() {
    for (Pair& p : m_lists) delete p.chunk;
    for (Pair& p : m_chunks) delete p.chunk;
}

// The first handler added for a type wins. Null comes back when there is none, and the parser then
// looks inside the list instead.
Chunk* Lists::FindList(std::uint32_t type) const {
    for (const Pair& p : m_lists)
        if (p.chunk && p.id == type) return p.chunk;
    return nullptr;
}

Chunk* Lists::FindChunk(std::uint32_t id) const {
    for (const Pair& p : m_chunks)
        if (p.chunk && p.id == id) return p.chunk;
    return nullptr;
}

Parser::~Parser() {
    // Child parsers borrow their parent's lists, so only the parser that owns them may delete
    // them.
    if (m_owns) delete m_lists;
}

namespace {
// A parse without a context (a handler run by hand) is bounded by the file.
struct LocalContext {
    // Makes a context only when none is active, and the destructor then removes it. Otherwise the
    // pointer is null and deleting it does nothing.
    explicit LocalContext(ISndFile* file) : made(Context::Current() ? nullptr : new Context(file, nullptr)) {}
    ~LocalContext() { delete made; }
    Context* made;
};

char Printable(std::uint32_t word, int i) {
    const char c = static_cast<char>(word >> (8 * i));
    return c >= 32 && c < 127 ? c : '?';
}
} // namespace

// Runs a handler with the limit narrowed to its chunk, then puts the old limit back. The file ends
// up at the chunk's end however little was read: with an end at 200 and a handler that stops at
// 180, it skips 20. A handler that went further causes a refusal.
void Parser::Handle(Chunk* handler, ISndFile* file, _RIFFHEADER& header, std::uint64_t end) {
    Context* c = Context::Current();
    const std::uint64_t saved = c->limit;
    const bool savedForm = c->limitIsForm;
    c->limit = end;
    c->limitIsForm = true;
    handler->Parse(file, header);
    c->limit = saved;
    c->limitIsForm = savedForm;
    const std::uint64_t at = file->ftell();
    if (at < end)
        file->fseek(static_cast<int>(end - at), 1);
    else if (at > end)
        c->Refuse("a chunk's reader passed its end");
}

// Reads one chunk with its header and leaves the file at the next one. After a refusal it does
// nothing, so loops around it must test for that.
void Parser::Parse(ISndFile* file) {
    LocalContext local(file);
    Context* c = Context::Current();
    if (c->Refused()) return;
    const std::uint64_t at = file->ftell();
    if (at + 8 > c->limit) {
        c->Refuse("a truncated chunk header");
        return;
    }
    std::uint8_t bytes[8];
    if (!file->fread(bytes, 4, 1) || !file->fread(bytes + 4, 4, 1)) {
        c->Refuse("a chunk header could not be read");
        return;
    }
    _RIFFHEADER header;
    header.id = Le32(bytes);
    header.size = Le32(bytes + 4);
    // Chunks are padded to an even length: 5 becomes 6 and 6 stays 6. In 64 bits even the largest
    // size rounds up without wrapping to zero.
    const std::uint64_t rounded = (std::uint64_t(header.size) + 1) & ~std::uint64_t(1);
    if (at + 8 + rounded > c->limit) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "chunk '%c%c%c%c' of %u bytes passes the end of its %s",
                      Printable(header.id, 0), Printable(header.id, 1), Printable(header.id, 2),
                      Printable(header.id, 3), header.size, c->limitIsForm ? "form" : "file");
        c->Refuse(reason);
        return;
    }
    if (header.id == kRiff || header.id == kList) {
        if (header.size < 4) {
            c->Refuse("a form or list of under 4 bytes");
            return;
        }
        if (!file->fread(bytes, 4, 1)) {
            c->Refuse("a list type could not be read");
            return;
        }
        header.type = Le32(bytes);
        // Handlers receive the rounded size, so their data may end with the padding byte.
        header.size = static_cast<std::uint32_t>(rounded);
        m_size = header.size;
        const std::uint64_t end = at + 8 + rounded;
        if (Chunk* handler = m_lists->FindList(header.type))
            Handle(handler, file, header, end);
        else
            WalkChildren(file, end);
        return;
    }
    // An unhandled chunk is skipped whole below, using the same rounded size that was checked
    // against the limit.
    header.size = static_cast<std::uint32_t>(rounded);
    m_size = header.size;
    const std::uint64_t end = at + 8 + rounded;
    if (Chunk* handler = m_lists->FindChunk(header.id))
        Handle(handler, file, header, end);
    else
        file->fseek(static_cast<int>(rounded), 1);
}

// For a header the caller has already read, with the file just past it. Sizes are taken as given,
// without rounding.
void Parser::Parse(ISndFile* file, _RIFFHEADER& header) {
    LocalContext local(file);
    Context* c = Context::Current();
    if (c->Refused()) return;
    const std::uint64_t at = file->ftell();
    m_size = header.size;
    if (header.id == kRiff || header.id == kList) {
        // The header (12 bytes) was read: the body's end follows from its size.
        if (header.size < 4) {
            c->Refuse("a form of under 4 bytes");
            return;
        }
        // The size includes the 4-byte type already read, so a size of 100 leaves 96 bytes from
        // here.
        const std::uint64_t end = at + (header.size - 4);
        if (end > c->limit) {
            c->Refuse(c->limitIsForm ? "a nested form passes the end of its parent"
                                     : "the form passes the end of the file");
            return;
        }
        if (Chunk* handler = m_lists->FindList(header.type))
            Handle(handler, file, header, end);
        else
            WalkChildren(file, end);
        return;
    }
    // A plain chunk has no type word, so its whole size still lies ahead.
    const std::uint64_t end = at + header.size;
    if (end > c->limit) {
        c->Refuse("a chunk passes the end of its parent");
        return;
    }
    if (Chunk* handler = m_lists->FindChunk(header.id))
        Handle(handler, file, header, end);
    else
        file->fseek(static_cast<int>(header.size), 1);
}

// Reads the chunks of a list without a handler of its own, using the same lists so that inner
// chunks still find theirs.
void Parser::WalkChildren(ISndFile* file, std::uint64_t end) {
    Context* c = Context::Current();
    const std::uint64_t saved = c->limit;
    const bool savedForm = c->limitIsForm;
    c->limit = end;
    c->limitIsForm = true;
    // Each pass moves at least the 8 bytes of a header or refuses, so the loop ends. A remainder
    // of 1 to 7 bytes is refused as a truncated header.
    while (!c->Refused() && file->ftell() < end) {
        Parser child(m_lists);
        child.Parse(file);
    }
    c->limit = saved;
    c->limitIsForm = savedForm;
}

void ListLoader::Parse(ISndFile* file, _RIFFHEADER& header) {
    Parser parser;
    // The parser's lists take over the new loader and delete it when the parser goes out of scope.
    parser.GetLists().AddList(m_id, new ChunkLoader<Lists>(m_owner));
    Context* c = Context::Current();
    // The type word is already behind the file position, so it is taken off the size. A size of 4
    // or less gives an empty body and no passes.
    const std::uint64_t end = std::uint64_t(file->ftell()) + (header.size > 4 ? header.size - 4 : 0);
    while (c && !c->Refused() && file->ftell() < end) parser.Parse(file);
}

// The Decode overloads build each value from its bytes, so the result depends on neither the
// machine's byte order nor its struct layout. The caller must supply enough bytes: 4 here, 8 for a
// marker and 24 for the wave format.
void Decode(const std::uint8_t* b, std::uint32_t& out) { out = Le32(b); }
void Decode(const std::uint8_t* b, _MARKER& out) {
    out.start = Le32(b);
    out.length = Le32(b + 4);
}
void Decode(const std::uint8_t* b, _ADPCMWAVEFORMAT_TAG& out) {
    out.wfx.wFormatTag = Le16(b);
    out.wfx.nChannels = Le16(b + 2);
    out.wfx.nSamplesPerSec = Le32(b + 4);
    out.wfx.nAvgBytesPerSec = Le32(b + 8);
    out.wfx.nBlockAlign = Le16(b + 12);
    out.wfx.wBitsPerSample = Le16(b + 14);
    out.wfx.cbSize = Le16(b + 16);
    // Bytes 18 and 19 are passed over: the two fields after cbSize start at offset 20.
    out.wSamplesPerBlock = Le16(b + 20);
    out.wNumCoef = Le16(b + 22);
}

} // namespace Riff

} // namespace KAV
