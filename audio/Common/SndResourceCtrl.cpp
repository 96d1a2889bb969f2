/*
 * Reads a control table form in place, picks and plays the sounds its controls name, and keeps the
 * forms stored together in a bank container. Loading records where each chunk lies, limits every
 * row count to what the chunk holds, then builds the name hash and resolves references; the row
 * readers depend on those limits. Playing goes from control row to variation choice, sound row,
 * player, emitter and voice, and the voice list kept here serves enumeration and stopping. A
 * variation choice is written back into the table's own bytes, so later reads of that control see
 * the sound last chosen.
 */
#include "audio/Common/SndResourceCtrl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/Common/SndEmitter.h"
#include "audio/Common/SndEngine.h"
#include "audio/Common/SndPlayer.h"
#include "audio/Common/SndVoice.h"
#include "platform/hw/Bus.h"

namespace KAV {

CSndPool<CSndCtrlParam, CSndResource> CSndCtrlParam::_pool(PoolGrow::CSndCtrlParam, "CSndCtrlParam");
CSndPool<CSndBankContainer, CSndResource> CSndBankContainer::_pool(PoolGrow::CSndBankContainer,
                                                                   "CSndBankContainer");

namespace {

// Row sizes as stored in the form, not the sizes of the structs the readers fill. Finish divides
// by them and Row multiplies by them, so both must use the same constant for a table.
constexpr unsigned kControlBytes = 16, kSoundBytes = 28, k3DBytes = 40, kParamBytes = 12, kMappingBytes = 12,
                   kPointBytes = 4, kRefBytes = 20, kCrossfadeBytes = 12, kVariationBytes = 12;
// A bucket array larger than this is not made: stored buckets are 16-bit.
constexpr std::uint32_t kMaxBuckets = 0x10000;

void CtrlReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats only when the host has installed a line callback. The text is cut to 599 characters plus
// the terminator, so long names shorten the line instead of overrunning the buffer.
void CtrlReport(const char* format, ...) {
    if (!gResourceReport.line) return;
    char text[600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gResourceReport.line(text);
}

// Folds ASCII letters only and ignores the locale. HashValue and CtrlNamesEqual both go through
// it, which keeps names that compare equal in the same bucket.
char CtrlFold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A null name equals nothing, not even another null, so a row without a name never matches a
// search.
bool CtrlNamesEqual(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (CtrlFold(*a) != CtrlFold(*b)) return false;
    // The loop stops at the first terminator, so the names are equal only if both ended there:
    // "door" against "door2" compares 0 with '2' and fails.
    return *a == *b;
}

// GetInterface returns a void pointer, so the cast is right only because the id asked for is the
// one answered with a CSndResource pointer.
CSndResource* CtrlBaseOf(ISndResource* r) {
    return r ? static_cast<CSndResource*>(r->GetInterface(IID_ISndPrivateResource)) : nullptr;
}

// Address 0 means the chunk was not found and gives null. A size of 0 is asked for as 1 byte, so
// an empty chunk still goes through the address lookup.
const std::uint8_t* CtrlBytes(std::uint32_t address, std::uint32_t size) {
    return address ? platform::hw::BusPointer(address, size ? size : 1) : nullptr;
}

} // namespace

// ---- loading -------------------------------------------------------------------

CSndCtrlParam::CSndCtrlParam() : CSndResourceImpl<ISndResource>(IID_ISndPrivateControl) {
    // Both heads must point at themselves before anything walks or tests the lists, including the
    // destructor after a failed load.
    InitializeListHead(&m_voiceList);
    InitializeListHead(&m_dependencies);
}

CSndCtrlParam::~CSndCtrlParam() {
    // One reference on every embedded form.
    while (!IsListEmpty(&m_dependencies)) {
        _LIST_ENTRY* e = RemoveEntryList(m_dependencies.Flink);
        // Makes the link point at itself again before the reference goes, so a resource that
        // outlives this table reads as unlinked to a later AddDependancy.
        InitializeListHead(e);
        CSndResource::Of(e)->ReleaseInternal();
    }
    // Each filled slot holds the reference that the manager's Load gave. Rows that were not found
    // are null and are skipped.
    for (ISndResource*& slot : m_refSlots)
        if (slot) {
            slot->Release();
            slot = nullptr;
        }
    if (m_buckets) {
        // Bucket heads are part of the array, so only the chained nodes after each head are
        // deleted one by one; the array delete takes the heads.
        for (std::uint32_t b = 0; b < m_bucketCount; ++b)
            for (HASH_ENTRY* node = m_buckets[b].next; node;) {
                HASH_ENTRY* next = node->next;
                delete node;
                node = next;
            }
        delete[] m_buckets;
        m_buckets = nullptr;
    }
    // The bank slots own a reference whether FindBank looked the bank up or RegisterDataBank put
    // it there.
    if (m_waveBank) m_waveBank->Release();
    if (m_streamBank) m_streamBank->Release();
    m_waveBank = m_streamBank = nullptr;
}

// Records the address and size of each chunk and copies no rows, so the form's memory must stay
// valid and writable while this object is in use. Fails only when the parse fails; damaged tables
// are shortened and reported, and the load still succeeds.
int CSndCtrlParam::Load(ISndFile* file, _RIFFHEADER& header) {
    auto table = [](Table& t) { return new Riff::ChunkReference<std::uint32_t>(&t.at, &t.size); };
    const bool ok = ParseFromMemory(*this, file, header, [&](Riff::Lists& lists) {
        using namespace Riff;
        lists.AddChunk(FourCC("amph"), new ChunkReference<std::uint32_t>(&m_header, &m_headerSize));
        lists.AddChunk(FourCC("ampv"), table(m_controls));
        lists.AddChunk(FourCC("amps"), table(m_sounds));
        lists.AddChunk(FourCC("amp3"), table(m_3d));
        lists.AddChunk(FourCC("ampp"), table(m_params));
        lists.AddChunk(FourCC("ampm"), table(m_mappings));
        lists.AddChunk(FourCC("ampq"), table(m_points));
        lists.AddChunk(FourCC("ampz"), table(m_strings));
        lists.AddChunk(FourCC("amrf"), table(m_refs));
        lists.AddChunk(FourCC("xfde"), table(m_crossfades));
        lists.AddList(FourCC("trkl"), new ListsReference<std::uint32_t>(&m_tracks.at, &m_tracks.size));
        lists.AddList(FourCC("ampw"), new ListsReference<std::uint32_t>(&m_variations.at, &m_variations.size));
        lists.AddChunk(FourCC("name"), new ChunkFunction<CSndResource>(this, &CSndResource::SetName));
        lists.AddChunk(FourCC("guid"), new ChunkFunction<CSndResource>(this, &CSndResource::SetIdentifier));
        lists.AddList(FourCC("WAVE"), new RiffLoader<Lists>(this));
        lists.AddList(FourCC("WAVS"), new RiffLoader<Lists>(this));
    });
    if (!ok) return 0;
    // A list's recorded size counts its type word.
    for (List* l : {&m_tracks, &m_variations}) {
        // Presence is kept apart from size because a list holding only its type word ends up with
        // size 0 and is still there.
        l->present = l->at != 0;
        l->size = l->size >= 4 ? l->size - 4 : 0;
    }
    // The zeroed copy lets a short header be read at fixed offsets. A missing bucket count then
    // reads as 0, which BuildHash refuses.
    std::uint8_t head[16] = {};
    if (const std::uint8_t* p = CtrlBytes(m_header, m_headerSize)) std::memcpy(head, p, m_headerSize < 16 ? m_headerSize : 16);
    m_bucketCount = Riff::Le32(head + 8);
    // A bank name counts only if the header reaches past it. A 14-byte header gives the wave bank
    // name at offset 12 but leaves the stream bank name at 0xFFFF, which GetName answers with
    // null.
    m_waveBankName = m_header && m_headerSize >= 14 ? Riff::Le16(head + 12) : 0xFFFF;
    m_streamBankName = m_header && m_headerSize >= 16 ? Riff::Le16(head + 14) : 0xFFFF;
    // Every Finish call must come before BuildHash and LoadReferences, since those loop over the
    // row counts set here. The string pool gets no Finish because it is addressed by byte offset
    // and has no row count.
    Finish("ampv", m_controls, kControlBytes);
    Finish("amps", m_sounds, kSoundBytes);
    Finish("amp3", m_3d, k3DBytes);
    Finish("ampp", m_params, kParamBytes);
    Finish("ampm", m_mappings, kMappingBytes);
    Finish("ampq", m_points, kPointBytes);
    Finish("amrf", m_refs, kRefBytes);
    Finish("xfde", m_crossfades, kCrossfadeBytes);
    if (m_controls.at) BuildHash();
    LoadReferences();
    // The cuts are gathered during the steps above and told once here, so a table with several
    // damaged chunks gives one report.
    if (!m_cuts.empty()) {
        const char* name = *Name() ? Name() : "(in memory)";
        CtrlReport("control table %s: cut %s", name, m_cuts.c_str());
        if (gResourceReport.cut) gResourceReport.cut(name, m_cuts.c_str());
    }
    return 1;
}

// Joins the reasons with "; " into one text that Load reports at its end.
void CSndCtrlParam::Cut(const char* what) {
    if (!m_cuts.empty()) m_cuts += "; ";
    m_cuts += what;
}

// Sets the row count that Row relies on for its bounds: the smaller of the stored count and what
// fits after the 4-byte count. An "ampv" chunk of 68 bytes fits (68 - 4) / 16 = 4 rows, so a
// stored count of 5 becomes 4 and is noted as a cut.
void CSndCtrlParam::Finish(const char* kind, Table& t, unsigned int rowBytes) {
    t.rows = 0;
    if (!t.at) return;
    const std::uint8_t* p = CtrlBytes(t.at, t.size);
    if (!p || t.size < 4) {
        // An empty chunk is taken as a table without rows and not reported; 1 to 3 bytes cannot
        // hold the count and are.
        if (t.size) {
            char text[64];
            std::snprintf(text, sizeof text, "%s without its row count", kind);
            Cut(text);
        }
        return;
    }
    const std::uint32_t stored = Riff::Le32(p);
    const std::uint32_t fits = (t.size - 4) / rowBytes;
    t.rows = stored < fits ? stored : fits;
    if (stored > fits) {
        char text[80];
        std::snprintf(text, sizeof text, "%s %u rows to the %u it holds", kind, stored, fits);
        Cut(text);
    }
}

// Places each control by the bucket number stored in its row and does not compute the hash. A name
// is therefore found only if its stored bucket agrees with ComputeHash for the same bucket count.
void CSndCtrlParam::BuildHash() {
    if (m_bucketCount == 0 || m_bucketCount > kMaxBuckets) {
        char text[64];
        std::snprintf(text, sizeof text, "%u buckets: no name table", m_bucketCount);
        Cut(text);
        // With the count at 0 and no array, ComputeHash avoids dividing by zero and
        // GetIDFromControlName answers -1. Controls can still be played by id.
        m_bucketCount = 0;
        return;
    }
    m_buckets = new HASH_ENTRY[m_bucketCount];
    unsigned int unhashed = 0;
    for (unsigned int i = 0; i < m_controls.rows; ++i) {
        const std::uint8_t* row = Row(m_controls, i, kControlBytes);
        const std::uint16_t bucket = Riff::Le16(row + 14);
        if (bucket >= m_bucketCount) {
            ++unhashed;
            continue;
        }
        HASH_ENTRY* at = &m_buckets[bucket];
        // The id 0xFFFFFFFF marks a head not yet used. The first control goes into the head and
        // later ones are appended: rows 2 and 7 in bucket 3 give head 2, then a node with 7. Row
        // order is kept, so of two controls with the same name the lower id is found.
        if (at->id == 0xFFFFFFFFu) {
            at->id = i;
            continue;
        }
        while (at->next) at = at->next;
        at->next = new HASH_ENTRY;
        at->next->id = i;
    }
    if (unhashed) {
        char text[64];
        std::snprintf(text, sizeof text, "%u controls with a bucket past %u", unhashed, m_bucketCount);
        Cut(text);
    }
}

void CSndCtrlParam::LoadReferences() {
    // Both arrays get one entry per reference row, so a row number indexes them directly. Rows
    // that find nothing stay null and are tried again by GetDependancy.
    m_refSlots.assign(m_refs.rows, nullptr);
    m_refMissingSaid.assign(m_refs.rows, false);
    for (unsigned int r = 0; r < m_refs.rows; ++r) m_refSlots[r] = LoadReference(r);
}

// Looks the row's 16-byte identifier up within this table's own group. The caller takes over the
// reference that comes back; null covers a missing manager, a bad row and no match.
ISndResource* CSndCtrlParam::LoadReference(unsigned int row) const {
    CSndRsrcManager* manager = CSndRsrcManager::_instance;
    const std::uint8_t* p = Row(m_refs, row, kRefBytes);
    if (!manager || !p) return nullptr;
    _OBJECTDESC desc;
    desc.flags = OBJDESC_IDENTIFIER | OBJDESC_GROUP;
    std::memcpy(desc.identifier, p, 16);
    desc.group = m_group;
    return manager->Load(&desc);
}

// A reference row that finds no registered form when a track plays it: the
// sound log names the row and its identifier, and the host hears it as a
// sound no package holds.
void CSndCtrlParam::SayMissingReference(unsigned int row) const {
    const std::uint8_t* p = Row(m_refs, row, kRefBytes);
    if (!p) return;
    // Holds 32 hex digits and a terminator. Each step writes two digits and a terminator that the
    // next step overwrites.
    char identifier[33];
    for (int i = 0; i < 16; ++i) std::snprintf(identifier + 2 * i, 3, "%02x", p[i]);
    const char* bank = *Name() ? Name() : "(in memory)";
    CtrlReport("control table %s: reference %u (%s) finds no sound", bank, row, identifier);
    if (gResourceReport.missing) {
        char text[600];
        std::snprintf(text, sizeof text, "of reference %u of %s (%s)", row, bank, identifier);
        gResourceReport.missing(text);
    }
}

// ---- rows ------------------------------------------------------------------------

const std::uint8_t* CSndCtrlParam::Row(const Table& t, unsigned int row, unsigned int rowBytes) const {
    if (row >= t.rows) return nullptr;
    return CtrlBytes(t.at + 4 + row * rowBytes, rowBytes);
}

// The sound index at offset 2 is the field SelectControlVariation overwrites, so a copy taken
// before a selection can be stale.
bool CSndCtrlParam::GetControl(unsigned int id, _SOUNDBANK_CONTROL_ENTRY& out) const {
    const std::uint8_t* p = Row(m_controls, id, kControlBytes);
    if (!p) return false;
    out.flags = Riff::Le16(p);
    out.soundIndex = Riff::Le16(p + 2);
    out.name = Riff::Le32(p + 4);
    out.variationTable = Riff::Le32(p + 8);
    out.crossfade = Riff::Le16(p + 12);
    out.hashBucket = Riff::Le16(p + 14);
    return true;
}

// Decodes the 28-byte row field by field, independent of the struct's layout. Pitch is signed; the
// three name fields, layer, player and group, are not alike: layer is compared as a number while
// player and group are offsets into the string pool.
bool CSndCtrlParam::GetSound(unsigned int index, _SOUNDBANK_SOUND_ENTRY& out) const {
    const std::uint8_t* p = Row(m_sounds, index, kSoundBytes);
    if (!p) return false;
    out.trackOffset = Riff::Le32(p);
    out.volume = Riff::Le16(p + 4);
    out.trackCount = p[6];
    out.priority = p[8];
    out.pitch = static_cast<std::int16_t>(Riff::Le16(p + 10));
    out.layer = Riff::Le16(p + 14);
    out.player = Riff::Le16(p + 16);
    out.group = Riff::Le16(p + 18);
    out.flags = Riff::Le16(p + 20);
    out.params3D = Riff::Le16(p + 22);
    out.filter = Riff::Le32(p + 24);
    return true;
}

bool CSndCtrlParam::Get3D(unsigned int row, _SOUNDBANK_SOUND_3D_PARAMETERS& out) const {
    const std::uint8_t* p = Row(m_3d, row, k3DBytes);
    if (!p) return false;
    out.mode3D = Riff::Le16(p + 14);
    const std::uint32_t lo = Riff::Le32(p + 16), hi = Riff::Le32(p + 20);
    // The distances are stored as float bit patterns. Copying the bytes keeps the value, where a
    // conversion from the integer would change it.
    std::memcpy(&out.minDistance, &lo, 4);
    std::memcpy(&out.maxDistance, &hi, 4);
    return true;
}

bool CSndCtrlParam::GetCrossfade(unsigned int row, _SOUNDBANK_CROSSFADE& out) const {
    const std::uint8_t* p = Row(m_crossfades, row, kCrossfadeBytes);
    if (!p) return false;
    out.fadeIn = Riff::Le16(p + 2);
    out.fadeOut = Riff::Le16(p + 8);
    return true;
}

bool CSndCtrlParam::GetMapping(unsigned int row, _SOUNDBANK_RPC_MAPPING_ENTRY& out) const {
    const std::uint8_t* p = Row(m_mappings, row, kMappingBytes);
    if (!p) return false;
    out.trackIndex = Riff::Le16(p);
    out.paramType = Riff::Le16(p + 2);
    out.pointCount = Riff::Le16(p + 4);
    out.firstPoint = Riff::Le32(p + 8);
    // The curve's points must lie inside "ampq".
    if (out.firstPoint > m_points.rows) out.pointCount = 0;
    else if (out.pointCount > m_points.rows - out.firstPoint)
        out.pointCount = static_cast<std::uint16_t>(m_points.rows - out.firstPoint);
    return true;
}

bool CSndCtrlParam::GetCurvePoint(unsigned int row, _RPC_CURVE_COORDINATES& out) const {
    // x is read as unsigned and y as signed, so a curve can go below zero in y only.
    const std::uint8_t* p = Row(m_points, row, kPointBytes);
    if (!p) return false;
    out.x = Riff::Le16(p);
    out.y = static_cast<std::int16_t>(Riff::Le16(p + 2));
    return true;
}

// Turns a string pool offset into a pointer into the form's memory, valid as long as that memory
// is. Null for 0xFFFF, for an offset past the pool and for a missing pool.
const char* CSndCtrlParam::GetName(std::uint32_t offset) const {
    if (offset == 0xFFFF || !m_strings.at || offset >= m_strings.size) return nullptr;
    const std::uint8_t* pool = CtrlBytes(m_strings.at, m_strings.size);
    if (!pool) return nullptr;
    // The terminator must lie inside the pool; otherwise reading the string would run on into
    // whatever follows the chunk.
    const void* end = std::memchr(pool + offset, 0, m_strings.size - offset);
    return end ? reinterpret_cast<const char*>(pool + offset) : nullptr;
}

// ---- names -----------------------------------------------------------------------

std::uint32_t CSndCtrlParam::HashValue(const char* name) {
    // Works in 32-bit unsigned arithmetic that wraps. For "ab", 'a' gives 97 * 97 = 9409; then 'b'
    // adds 18818 ^ 4704 ^ 9604 = 32358, making 41767. With 16 buckets that is bucket 7. Null and
    // the empty name hash to 0.
    std::uint32_t h = 0;
    for (const char* p = name ? name : ""; *p; ++p) {
        const std::uint32_t c = static_cast<std::uint8_t>(CtrlFold(*p));
        h = h + ((h << 1) ^ (h >> 1) ^ (c * c));
    }
    return h;
}

unsigned int CSndCtrlParam::ComputeHash(const char* name) const {
    return m_bucketCount ? HashValue(name) % m_bucketCount : 0;
}

int CSndCtrlParam::GetIDFromControlName(const char* name) {
    if (!name || !m_buckets) return -1;
    // Different names can share a bucket, so each candidate's name is compared in full. An unused
    // head is skipped.
    for (const HASH_ENTRY* node = &m_buckets[ComputeHash(name)]; node; node = node->next) {
        if (node->id == 0xFFFFFFFFu) continue;
        _SOUNDBANK_CONTROL_ENTRY entry;
        if (GetControl(node->id, entry) && CtrlNamesEqual(GetName(entry.name), name)) return static_cast<int>(node->id);
    }
    return -1;
}

// The cursor is the next control id and starts at 0. A control without a readable name still
// returns 1 with a null name, so a caller must end on the return value, not on the name. At the
// end the cursor goes back to 0; without a cursor the first control is given each time.
int CSndCtrlParam::EnumerateControls(unsigned int* cursor, const char** name) {
    if (!name) return 0;
    *name = nullptr;
    unsigned int local = 0;
    unsigned int* at = cursor ? cursor : &local;
    _SOUNDBANK_CONTROL_ENTRY entry;
    if (*at < m_controls.rows && GetControl(*at, entry)) {
        *name = GetName(entry.name);
        ++*at;
        return 1;
    }
    *at = 0;
    return 0;
}

// Only voices can be enumerated. The cursor is a position counted from the list head on each call,
// so a voice leaving between calls shifts the ones after it. The pointer is handed out without a
// reference added here.
int CSndCtrlParam::Enumerate(const IInterface& id, unsigned int* cursor, ISndInterface** out) {
    if (!out) return 0;
    *out = nullptr;
    unsigned int local = 0;
    unsigned int* at = cursor ? cursor : &local;
    if (id == IID_ISndVoice) {
        unsigned int n = 0;
        for (_LIST_ENTRY* e = m_voiceList.Flink; e != &m_voiceList; e = e->Flink, ++n)
            if (n == *at) {
                *out = OwnerOf<CSndVoice>(e);
                ++*at;
                return 1;
            }
    }
    *at = 0;
    return 0;
}

// ---- interfaces, banks and dependencies ---------------------------------------------

void* CSndCtrlParam::GetInterface(const IInterface& id, void* desc) {
    if (id == IID_ISndPrivateResource) return static_cast<CSndResource*>(this);
    if (id == IID_ISndPrivateControl) return static_cast<ISndCtrlParam*>(this);
    if (id == IID_ISndPrivateDataBank && desc) {
        // For a data bank, desc points to an int: 0 asks for the wave bank and 1 for the stream
        // bank. That answer can be null when the bank is not registered.
        const int kind = *static_cast<const int*>(desc);
        if (kind == 0 || kind == 1) return FindBank(kind);
    }
    return static_cast<ISndResource*>(this);
}

// Looks the bank up by name on first use and keeps the reference in the slot. A miss is not
// remembered, so a bank registered later is found by a later call.
ISndDataBank* CSndCtrlParam::FindBank(int kind) {
    ISndDataBank*& slot = kind == 0 ? m_waveBank : m_streamBank;
    if (slot) return slot;
    const char* name = GetName(kind == 0 ? m_waveBankName : m_streamBankName);
    CSndRsrcManager* manager = CSndRsrcManager::_instance;
    if (!name || !manager) return nullptr;
    _OBJECTDESC desc;
    // Find-only keeps this lookup from loading a file: a bank that is not registered yet simply
    // gives null.
    desc.flags = OBJDESC_NAME | OBJDESC_FIND_ONLY;
    std::snprintf(desc.name, sizeof desc.name, "%s", name);
    ISndResource* found = manager->Load(&desc);
    // The name may belong to a resource of another kind. The id is checked before the cast, and
    // the reference from the lookup is given back on a mismatch.
    if (found && found->GetResourceID() != IID_ISndPrivateDataBank) {
        found->Release();
        found = nullptr;
    }
    slot = found ? static_cast<ISndDataBank*>(found->GetInterface(IID_ISndPrivateDataBank)) : nullptr;
    return slot;
}

int CSndCtrlParam::RegisterDataBank(ISndDataBank* bank) {
    if (!bank) return 0;
    const unsigned int kind = bank->GetType();
    if (kind == 0 || kind == 1) {
        ISndDataBank*& slot = kind == 0 ? m_waveBank : m_streamBank;
        // The new reference is taken before the old one goes, so registering the bank already in
        // the slot cannot drop its last reference.
        bank->AddRef();
        if (slot) slot->Release();
        slot = bank;
    }
    for (_LIST_ENTRY* e = m_dependencies.Flink; e != &m_dependencies; e = e->Flink) {
        ISndResource* r = CSndResource::Of(e)->Resource();
        if (!r) continue;
        const KAV::IInterface& id = r->GetResourceID();
        // Embedded tables get every bank because they sort the kinds themselves; waves get only
        // kind 0 and wave streams only kind 1.
        if (id == IID_ISndPrivateControl || (id == IID_ISndPrivateWave && kind == 0) ||
            (id == IID_ISndPrivateWaveStream && kind == 1))
            r->RegisterDataBank(bank);
    }
    return 1;
}

// Links an embedded form without taking a reference, although the destructor gives one back for
// each. A resource already in some list stays there, since its single link cannot be in two lists.
void CSndCtrlParam::AddDependancy(ISndResource* resource) {
    CSndResource* base = CtrlBaseOf(resource);
    if (!base || !IsListEmpty(&base->m_dependLink)) return;
    InsertTailList(&m_dependencies, &base->m_dependLink);
}

// With a reference table, the index is a row of "amrf"; without one, it is the position among the
// embedded forms. No reference is added for the caller.
ISndResource* CSndCtrlParam::GetDependancy(unsigned int index) const {
    if (m_refs.at) {
        if (index >= m_refs.rows || index >= m_refSlots.size()) return nullptr;
        if (!m_refSlots[index]) {
            // An empty slot is looked up again on each request, so a form registered after this
            // table loaded is picked up. The missing report is given once per row, however often
            // the track asks.
            m_refSlots[index] = LoadReference(index);
            if (!m_refSlots[index] && index < m_refMissingSaid.size() && !m_refMissingSaid[index]) {
                m_refMissingSaid[index] = true;
                SayMissingReference(index);
            }
        }
        return m_refSlots[index];
    }
    unsigned int n = 0;
    for (const _LIST_ENTRY* e = m_dependencies.Flink; e != &m_dependencies; e = e->Flink, ++n)
        if (n == index) return CSndResource::Of(const_cast<_LIST_ENTRY*>(e))->Resource();
    return nullptr;
}

// ---- tracks and variation tables -------------------------------------------------------

bool CSndCtrlParam::SubChunk(const List& list, std::uint32_t offset, unsigned int n, std::uint32_t& dataOffset,
                             std::uint32_t& dataSize) const {
    if (!list.present) return false;
    const std::uint8_t* body = CtrlBytes(list.at, list.size);
    if (!body) return false;
    // Kept in 64 bits so that a huge stored size cannot wrap the sum and pass the bounds checks.
    std::uint64_t at = offset;
    for (unsigned int i = 0;; ++i) {
        if (at + 8 > list.size) return false;
        const std::uint32_t size = Riff::Le32(body + at + 4);
        if (at + 8 + size > list.size) return false;
        // Offsets count from the list body. Starting at 0 with a first sub-chunk of 12 bytes, n =
        // 0 gives data offset 8 and size 12, and n = 1 has its header at 20 and its data at 28.
        if (i == n) {
            dataOffset = static_cast<std::uint32_t>(at + 8);
            dataSize = size;
            return true;
        }
        // Sub-chunks are stepped without pad bytes.
        at += 8 + std::uint64_t(size);
    }
}

bool CSndCtrlParam::GetTrackEvents(unsigned int offset, unsigned int n, _SOUNDBANK_TRACK_ENTRY& out,
                                   std::uint32_t* dataOffset) const {
    std::uint32_t at = 0, size = 0;
    // The fixed part of a track entry is 12 bytes. The offset handed back counts from the list
    // body, the same base GetTrackEvent expects.
    if (!SubChunk(m_tracks, offset, n, at, size) || size < 12) return false;
    const std::uint8_t* p = CtrlBytes(m_tracks.at + at, 12);
    if (!p) return false;
    out.eventCount = Riff::Le16(p);
    out.firstEvent = Riff::Le16(p + 2);
    out.flags = Riff::Le16(p + 4);
    out.variationMask = Riff::Le32(p + 8);
    if (dataOffset) *dataOffset = at;
    return true;
}

// An event is 12 bytes plus the number of extra bytes given in its byte 5. The whole event must
// lie in the list, but only as much as TRACK_EVENT can hold is copied.
bool CSndCtrlParam::GetTrackEvent(std::uint32_t offset, TRACK_EVENT& out) const {
    if (!m_tracks.present || std::uint64_t(offset) + 12 > m_tracks.size) return false;
    const std::uint8_t* p = CtrlBytes(m_tracks.at + offset, 12);
    if (!p) return false;
    const std::uint8_t extra = p[5];
    if (std::uint64_t(offset) + 12 + extra > m_tracks.size) return false;
    // Clears what the caller's event held before, since a short event overwrites only its first
    // bytes.
    out = TRACK_EVENT();
    const unsigned int n = 12u + extra < unsigned(TRACK_EVENT::kSize) ? 12u + extra : unsigned(TRACK_EVENT::kSize);
    if (const std::uint8_t* q = CtrlBytes(m_tracks.at + offset, n)) std::memcpy(out.bytes, q, n);
    return true;
}

// Returns 0 both for a missing table and for a header word of 0; the address tells them apart, as
// it stays 0 only when the table could not be read.
std::uint32_t CSndCtrlParam::VariationHeader(unsigned int table, std::uint32_t* address) const {
    std::uint32_t at = 0, size = 0;
    if (address) *address = 0;
    if (!SubChunk(m_variations, 0, table, at, size) || size < 4) return 0;
    const std::uint8_t* p = CtrlBytes(m_variations.at + at, 4);
    if (!p) return 0;
    if (address) *address = m_variations.at + at;
    return Riff::Le32(p);
}

unsigned int CSndCtrlParam::GetVariationTable(unsigned int n) const {
    std::uint32_t at = 0, size = 0;
    if (!SubChunk(m_variations, 0, n, at, size) || size < 4) return 0;
    // The low 15 bits of the header are the row count, limited to the rows that fit. A table of 40
    // bytes holds at most (40 - 4) / 12 = 3.
    const std::uint32_t stored = VariationHeader(n, nullptr) & 0x7FFFu;
    const std::uint32_t fits = (size - 4) / kVariationBytes;
    return stored < fits ? stored : fits;
}

bool CSndCtrlParam::GetVariationRow(unsigned int table, unsigned int row, _VARIATION_ROW& out) const {
    // This check also proves that the table exists, so the header address fetched next is usable.
    if (row >= GetVariationTable(table)) return false;
    std::uint32_t at = 0;
    VariationHeader(table, &at);
    const std::uint8_t* p = CtrlBytes(at + 4 + row * kVariationBytes, kVariationBytes);
    if (!p) return false;
    out.index = Riff::Le32(p);
    out.mask = Riff::Le32(p + 4);
    out.rangeLow = Riff::Le16(p + 8);
    out.rangeHigh = Riff::Le16(p + 10);
    return true;
}

// Null when the sound row does not exist or has no group name; CtrlNamesEqual then matches it to
// no group.
const char* CSndCtrlParam::SoundGroup(unsigned int soundIndex) const {
    _SOUNDBANK_SOUND_ENTRY sound;
    return GetSound(soundIndex, sound) ? GetName(sound.group) : nullptr;
}

// Returns a row number, or -1 for a table without rows. Modes that need a selector fall back to a
// random row when none is installed.
int CSndCtrlParam::SelectVariation(unsigned int table, eSelect mode) {
    const unsigned int rows = GetVariationTable(table);
    if (rows == 0) return -1;
    _VARIATION_ROW row;
    if (mode == eSelectByValue && m_selector) {
        // Takes the first row whose range holds the value, both ends included: with rows 0-9 and
        // 10-20, the value 10 gives row 1. A value outside every range gives row 0.
        const unsigned int v = m_selector->GetCurrentValue();
        for (unsigned int r = 0; r < rows; ++r)
            if (GetVariationRow(table, r, row) && row.rangeLow <= v && v <= row.rangeHigh) return static_cast<int>(r);
        return 0;
    }
    if (mode == eSelectByGroup && m_selector) {
        // A selected group that no row's sound belongs to gives row 0. If the selector has no
        // current group, the choice is random.
        if (const char* group = m_selector->GetCurrentGroup()) {
            for (unsigned int r = 0; r < rows; ++r)
                if (GetVariationRow(table, r, row) && CtrlNamesEqual(SoundGroup(row.index & 0xFFFFu), group))
                    return static_cast<int>(r);
            return 0;
        }
    }
    return static_cast<int>(static_cast<unsigned int>(Util::rand()) % rows);
}

int CSndCtrlParam::SelectVariationFromMask(unsigned int table, unsigned int mask) {
    const unsigned int rows = GetVariationTable(table);
    _VARIATION_ROW row;
    bool any = false;
    // Finds out first whether some row matches. Without this the loop below would divide by zero
    // on an empty table and never end on a mask that matches nothing.
    for (unsigned int r = 0; r < rows && !any; ++r) any = GetVariationRow(table, r, row) && (row.mask & mask);
    if (!any) return -1;
    for (;;) {
        const unsigned int r = static_cast<unsigned int>(Util::rand()) % rows;
        if (GetVariationRow(table, r, row) && (row.mask & mask)) return static_cast<int>(r);
    }
}

// Writes the chosen sound into the control's row, where Play and GetProperties then read it.
// Returns false only when the id has no row; a control that has nothing to choose from keeps its
// sound and returns true.
bool CSndCtrlParam::SelectControlVariation(unsigned int flags, unsigned int id) {
    // Cleared first, so a control without variations, or one reusing an earlier choice, does not
    // show the row of a previous call in Play's report.
    m_lastVariationRow = -1;
    _SOUNDBANK_CONTROL_ENTRY entry;
    if (!GetControl(id, entry)) return false;
    if (entry.variationTable == 0xFFFFFFFFu) return true;
    std::uint32_t headerAt = 0;
    const std::uint32_t header = VariationHeader(entry.variationTable, &headerAt);
    // A table past the list, or one without rows, chooses nothing.
    if (!headerAt || GetVariationTable(entry.variationTable) == 0) return true;
    std::uint16_t sound;
    // Without flag 0x10 a new row is chosen; with it, the sound recorded in the table header is
    // used again.
    if (!(flags & 0x10)) {
        const int r = SelectVariation(entry.variationTable, m_selector ? eSelectByGroup : eSelectRandom);
        _VARIATION_ROW row;
        if (r < 0 || !GetVariationRow(entry.variationTable, static_cast<unsigned>(r), row)) return true;
        sound = static_cast<std::uint16_t>(row.index & 0xFFFFu);
        m_lastVariationRow = r;
        // The low 17 bits stay, which keeps the row count, and the sound goes above them. Low bits
        // of 3 with sound 5 make 0xA0003, and shifting that right by 17 gives 5 again.
        const std::uint32_t kept = (header & 0x1FFFFu) | (std::uint32_t(sound) << 17);
        if (std::uint8_t* h = platform::hw::BusPointer(headerAt, 4))
            for (int b = 0; b < 4; ++b) h[b] = static_cast<std::uint8_t>(kept >> (8 * b));
    } else {
        sound = static_cast<std::uint16_t>(header >> 17);
    }
    // Offset 2 in the 16-byte control row is the sound index. It is written byte by byte in the
    // order Le16 reads it.
    if (std::uint8_t* p = platform::hw::BusPointer(m_controls.at + 4 + id * kControlBytes + 2, 2)) {
        p[0] = static_cast<std::uint8_t>(sound);
        p[1] = static_cast<std::uint8_t>(sound >> 8);
    }
    return true;
}

// Scans for the first row with this sound and name. The mapping range is then limited to the
// table: with 10 mapping rows, a first mapping of 8 and a count of 5 become a count of 2.
bool CSndCtrlParam::GetParameterEntry(unsigned short soundIndex, const char* name,
                                      _SOUNDBANK_PARAMETER_ENTRY& out) const {
    for (unsigned int r = 0; r < m_params.rows; ++r) {
        const std::uint8_t* p = Row(m_params, r, kParamBytes);
        if (!p || Riff::Le16(p) != soundIndex) continue;
        if (!CtrlNamesEqual(GetName(Riff::Le16(p + 8)), name)) continue;
        out.soundIndex = soundIndex;
        out.mappingCount = p[3];
        out.firstMapping = Riff::Le32(p + 4);
        out.name = Riff::Le16(p + 8);
        // The mappings must lie inside "ampm".
        if (out.firstMapping > m_mappings.rows) out.mappingCount = 0;
        else if (out.mappingCount > m_mappings.rows - out.firstMapping)
            out.mappingCount = static_cast<std::uint8_t>(m_mappings.rows - out.firstMapping);
        return true;
    }
    return false;
}

// The id is the name's offset in the string pool, not a row number. -1 means the sound has no such
// parameter.
int CSndCtrlParam::GetParameterId(unsigned short soundIndex, const char* name) const {
    _SOUNDBANK_PARAMETER_ENTRY entry;
    return GetParameterEntry(soundIndex, name, entry) ? entry.name : -1;
}

// ---- properties, selectors ----------------------------------------------------------------

ISndGroupSelector* CSndCtrlParam::InstallGroupSelector(ISndGroupSelector* selector) {
    ISndGroupSelector* previous = m_selector;
    m_selector = selector;
    return previous;
}

// Describes the sound the control's row names at this moment and makes no variation choice of its
// own. A control without a sound returns 0 and leaves the properties as they were.
int CSndCtrlParam::GetProperties(int id, _VOICE_PROPERTIES* properties) {
    _SOUNDBANK_CONTROL_ENTRY entry;
    _SOUNDBANK_SOUND_ENTRY sound;
    if (id < 0 || !properties || !GetControl(static_cast<unsigned>(id), entry) || entry.soundIndex == 0xFFFF ||
        !GetSound(entry.soundIndex, sound))
        return 0;
    properties->pitch = sound.pitch;
    // Only the low nine bits of the volume word are passed on, so the result lies between 0 and
    // 511.
    properties->volume = sound.volume & 0x1FF;
    properties->flags = ((sound.flags & 0x20) ? 1u : 0u) | ((sound.flags & 0x80) ? 2u : 0u);
    _SOUNDBANK_SOUND_3D_PARAMETERS row;
    // A sound without a readable 3D row gets a range of 1 to 1000000.
    if (sound.params3D == 0xFFFF || !Get3D(sound.params3D, row)) {
        row.minDistance = 1.0f;
        row.maxDistance = 1000000.0f;
    }
    properties->minDistance = row.minDistance;
    properties->maxDistance = row.maxDistance;
    return 1;
}

// ---- playing ---------------------------------------------------------------------------

int CSndCtrlParam::Play(int id, ISndEmitter* emitter, unsigned flags, ISndVoice** voice) {
    _SOUNDBANK_CONTROL_ENTRY entry;
    _SOUNDBANK_SOUND_ENTRY sound;
    // 1. An id outside the table is a caller error or a bad form: nothing.
    if (id < 0 || !GetControl(static_cast<unsigned>(id), entry)) return 0;
    // 2.
    SelectControlVariation(flags, static_cast<unsigned>(id));
    // The selection may have rewritten the sound index, so the copy read above is out of date.
    GetControl(static_cast<unsigned>(id), entry);
    if (entry.soundIndex == 0xFFFF || !GetSound(entry.soundIndex, sound)) return 0;
    const char* controlName = GetName(entry.name) ? GetName(entry.name) : "?";
    const char* bankName = *Name() ? Name() : "(in memory)";
    // 3.
    const char* group = GetName(sound.group);
    // A sound with a group plays only while that group is selected. If the selector has no current
    // group, the names do not match and the sound is refused; a sound without a group always
    // passes.
    if (m_selector && group && !CtrlNamesEqual(m_selector->GetCurrentGroup(), group)) {
        CtrlReport("control %s of %s refused: group %s not selected", controlName, bankName, group);
        return 0;
    }
    // 4.
    CSndEngine* engine = Engine();
    if (!engine) return 0;
    const char* playerName = GetName(sound.player);
    if (!playerName) playerName = "Default";
    ISndPlayer::_INTERFACE_DESC playerDesc;
    playerDesc.name = playerName;
    // The player is looked up by name first and created only when there is none, so sounds naming
    // the same player share it.
    auto* player = static_cast<ISndPlayer*>(engine->GetInterface(IID_ISndPlayer, &playerDesc));
    if (!player) player = static_cast<ISndPlayer*>(engine->CreateInterface(IID_ISndPlayer, &playerDesc));
    if (!player) return 0;
    // 5. The emitter made here is given back once the voice holds its own
    // reference, so it ends with its voice.
    ISndEmitter* created = nullptr;
    if (!emitter) {
        ISndEmitter::_INTERFACE_DESC desc;
        desc.flags = (sound.flags & 0x80) ? 2u : 1u;
        desc.buffer = 1;
        desc.priority = sound.priority;
        created = static_cast<ISndEmitter*>(player->CreateInterface(IID_ISndEmitter, &desc));
        if (!created) return 0;
        emitter = created;
    }
    // Every exit after this point that plays nothing goes through here, so an emitter made above
    // is given back. A null reason returns without a report.
    auto fail = [&](const char* why) {
        if (why) {
            CtrlReport("control %s of %s refused: %s", controlName, bankName, why);
            SndLog("control %s of %s played nothing", controlName, bankName);
        }
        if (created) created->Release();
        return 0;
    };
    // 6.
    if (voice && *voice) return fail(nullptr);
    // 7.
    auto* v = static_cast<CSndVoice*>(static_cast<ISndVoice*>(engine->CreateInterface(IID_ISndVoice, nullptr)));
    if (!v) return fail("no voice");
    // 8.
    if (sound.layer != 0xFFFF) {
        const char* why = nullptr;
        // Layering is settled before the voice is initialised or listed, so a refusal needs to
        // undo no more than the creation reference.
        if (!engine->EnforceSoundLayering(entry, sound, emitter, flags, v, this, id, &why)) {
            v->Release();
            char text[96];
            std::snprintf(text, sizeof text, "%s in layer %u", why ? why : "layer", sound.layer);
            return fail(text);
        }
    }
    // 9.
    auto* e = static_cast<CSndEmitter*>(emitter);
    if (!v->Initialise(this, id, e, static_cast<CSndPlayer*>(player))) {
        v->Release();
        return fail("voice not initialised");
    }
    // 10.
    flags |= CSndVoice::FLAG_AUTORELEASE;
    // The voice is queued before the layer is tested below, so that DequeueVoice can find it if
    // the layer is already free.
    if (flags & CSndVoice::FLAG_DEFERRED) engine->EnqueueVoice(v);
    // 11.
    v->AddRef();
    InsertTailList(&m_voiceList, &v->m_controlLink.entry);
    v->Play(flags);
    v->UpdateVolume();
    // A deferred voice waits for the layer's voice to end; when that voice
    // already ended while the rule stopped it, the layer is free and the
    // first voice waiting starts now (else it would wait for ever).
    if ((flags & CSndVoice::FLAG_DEFERRED) && !engine->LayerBusy(sound.layer, v))
        if (CSndVoice* next = engine->DequeueVoice(sound.layer)) next->Activate(0);
    char variation[32] = "";
    if (m_lastVariationRow >= 0) std::snprintf(variation, sizeof variation, " (variation row %d)", m_lastVariationRow);
    CtrlReport("control %s of %s played: sound %u%s, voice %d, layer %d%s%s", controlName, bankName, entry.soundIndex,
               variation, v->Id(), sound.layer == 0xFFFF ? -1 : static_cast<int>(sound.layer),
               (flags & CSndVoice::FLAG_DEFERRED) ? ", deferred" : "",
               (flags & CSndVoice::FLAG_CROSSFADE) ? ", crossfading in" : "");
    // The sound log says which control played, beside its voices.
    SndLog("control %s of %s played", controlName, bankName);
    // 12.
    if (voice) {
        // The caller's own reference, separate from those of creation and of the list.
        v->AddRef();
        *voice = v;
    }
    // The voice holds the emitter now; the creation reference goes. The
    // voice keeps its creation reference: it auto-releases when it ends.
    if (created) created->Release();
    return 1;
}

// Unlinks the voice and gives up the list's reference. That may be the last one, so a caller that
// goes on using the voice needs its own.
void CSndCtrlParam::RemoveVoiceFromList(CSndVoice* voice) {
    if (!voice || !voice->m_controlLink.Linked()) return;
    RemoveEntryList(&voice->m_controlLink.entry);
    voice->Release();
}

// With a voice given, only that voice is stopped and the id is ignored. Otherwise all voices of
// the control are stopped, or every voice of this table when the id is -1; the result is then 1
// even if none was playing.
int CSndCtrlParam::Stop(int id, unsigned flags, ISndVoice* voice) {
    flags |= CSndVoice::FLAG_AUTORELEASE;
    if (voice) return static_cast<CSndVoice*>(voice)->Stop(flags);
    // The sound log says which control was stopped, beside its voices.
    _SOUNDBANK_CONTROL_ENTRY entry;
    if (id >= 0 && GetControl(static_cast<unsigned>(id), entry))
        SndLog("control %s of %s stopped", GetName(entry.name) ? GetName(entry.name) : "?",
               *Name() ? Name() : "(in memory)");
    for (_LIST_ENTRY* e = m_voiceList.Flink; e != &m_voiceList;) {
        // Taken before Stop, which can lead to the voice being unlinked and leave its entry
        // unusable for going on.
        _LIST_ENTRY* next = e->Flink;
        CSndVoice* v = OwnerOf<CSndVoice>(e);
        if (id == -1 || v->GetControlID() == id) v->Stop(flags);
        e = next;
    }
    return 1;
}

// ---- bank containers ---------------------------------------------------------------------

CSndBankContainer::CSndBankContainer() : CSndResourceImpl<ISndResource>(IID_ISndPrivateBankContainer) {
    InitializeListHead(&m_dependencies);
}

CSndBankContainer::~CSndBankContainer() {
    // The contained resources stay registered; only the links go.
    while (!IsListEmpty(&m_dependencies)) {
        _LIST_ENTRY* e = RemoveEntryList(m_dependencies.Flink);
        // Leaves each link pointing at itself, so the surviving resource can be unlinked or linked
        // elsewhere without touching this list head.
        InitializeListHead(e);
    }
}

void* CSndBankContainer::GetInterface(const IInterface& id, void*) {
    if (id == IID_ISndPrivateResource) return static_cast<CSndResource*>(this);
    return static_cast<ISndResource*>(this);
}

// A short chunk leaves the rest of the header zero, and a long one is read only up to the buffer's
// size.
void CSndBankContainer::ReadHeader(ISndFile* file, unsigned int size) {
    std::memset(m_header, 0, sizeof m_header);
    const unsigned int n = size < kHeaderBytes ? size : kHeaderBytes;
    if (n) file->fread(m_header, n, 1);
}

int CSndBankContainer::Load(ISndFile* file, _RIFFHEADER& header) {
    if (!file) return 0;
    Riff::Context* outer = Riff::Context::Current();
    // A parse already running on the same file keeps its context; otherwise one is made that has
    // the outer one behind it.
    Riff::Context* own = outer && outer->file == file ? nullptr : new Riff::Context(file, outer);
    {
        Riff::Parser parser;
        Riff::Lists& lists = parser.GetLists();
        lists.AddChunk(FourCC("XWDH"), new Riff::ChunkFunction<CSndBankContainer>(this, &CSndBankContainer::ReadHeader));
        for (std::uint32_t type : {FourCC("WAVE"), FourCC("WAVS"), FourCC("DMSG"), FourCC("AMPC")})
            lists.AddList(type, new Riff::RiffLoader<Riff::Lists>(this));
        // The parse result is not looked at, so forms loaded before a failure stay in the
        // container.
        parser.Parse(file, header);
    }
    delete own;
    // The container itself always loads; what it could not make it lacks.
    return 1;
}

// Moves the resource here from whatever list it was in, unlike the control table's method, which
// leaves a linked one alone. No reference is taken, which is why the destructor only unlinks.
void CSndBankContainer::AddDependancy(ISndResource* resource) {
    CSndResource* base = CtrlBaseOf(resource);
    if (!base) return;
    RemoveEntryList(&base->m_dependLink);
    InsertTailList(&m_dependencies, &base->m_dependLink);
}

int CSndBankContainer::RegisterDataBank(ISndDataBank* bank) {
    if (!bank) return 0;
    const unsigned int kind = bank->GetType();
    // Walks a copy of the list, so a change to the links during registration does not disturb the
    // loop.
    for (ISndResource* r : Contents()) {
        const KAV::IInterface& id = r->GetResourceID();
        if (id == IID_ISndPrivateControl || (id == IID_ISndPrivateWave && kind == 0) ||
            (id == IID_ISndPrivateWaveStream && kind == 1))
            r->RegisterDataBank(bank);
    }
    return 1;
}

// Gives the resources in the order they were added, skipping links whose object offers no
// resource. The pointers carry no references, so they hold only while the resources stay alive.
std::vector<ISndResource*> CSndBankContainer::Contents() const {
    std::vector<ISndResource*> out;
    for (const _LIST_ENTRY* e = m_dependencies.Flink; e != &m_dependencies; e = e->Flink)
        if (ISndResource* r = CSndResource::Of(const_cast<_LIST_ENTRY*>(e))->Resource()) out.push_back(r);
    return out;
}

} // namespace KAV
