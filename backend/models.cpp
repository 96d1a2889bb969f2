// Models, materials, per-instance copies and bone-matrix accumulation.
#include "backend/models.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "backend/memorymanager.h"
#include "backend/qibobjects.h"
#include "backend/texture.h"
#include "platform/hw/Bus.h"
#include "platform/host/GameWarnings.h"

using platform::hw::BusAddress;
using platform::hw::BusPointer;

namespace {

// Turns a null result from the heap into std::bad_alloc, so the operator new overloads and the
// model constructor below can use the pointer without a test. The heap itself must not be null.
void* HeapAllocate(TDynamicMemoryManager* heap, std::size_t bytes) {
    void* p = heap->Allocate(static_cast<unsigned int>(bytes));
    if (!p) throw std::bad_alloc();
    return p;
}

// True when [begin, begin + bytes) lies inside [lo, hi), without wrapping.
bool Inside(std::uint32_t begin, std::uint64_t bytes, std::uint32_t lo, std::uint64_t hi) {
    // The sum is made in 64 bits: 0xFFFFFFF0 plus 0x20 bytes gives 0x100000010 and fails the test,
    // where a 32-bit sum would wrap to 0x10 and pass. A zero-byte range that starts exactly at hi
    // passes.
    return begin >= lo && std::uint64_t(begin) + bytes <= hi;
}

} // namespace

// ---- material ----

material* material::At(std::uint32_t address) {
    // Zero means "no material" and gives null quietly; only a non-zero address that bus memory
    // cannot hold is reported.
    if (address == 0) return nullptr;
    std::uint8_t* p = BusPointer(address, kBytes);
    if (!p) {
        platform::ReportToUser(platform::LineKind::RefusedData, "Models: material at %X is outside bus memory\n",
                               address);
        return nullptr;
    }
    return reinterpret_cast<material*>(p);
}

std::uint32_t material::Address() const { return BusAddress(this); }

// Deletes the texture along with the material only when kOpaque is set. The texture object is
// reached in two steps: the texture address leads to a record in bus memory, whose first word is
// the handle that QibObject turns into the object.
material::~material() {
    std::uint32_t texture = Texture();
    if ((Flags() & kOpaque) && texture) {
        // The texture record's first word is its object's handle. A texture
        // that belongs to a package layer is deleted with its layer, never
        // here (deleting it twice would corrupt the heap).
        std::uint8_t* rec = BusPointer(texture, 4);
        std::uint32_t handle = rec ? models_detail::Get32(rec, 0) : 0;
        if (QibIsLayerObject(handle)) {
            platform::ReportToUser(platform::LineKind::Warning, "Models: material at %X keeps its package texture\n",
                                   Address());
        } else if (auto* t = static_cast<TTextureBase*>(QibObject(handle, QibFamily::Texture))) {
            // The handle is unregistered while the object still exists, so it does not go on
            // naming a deleted texture.
            QibUnregisterObject(handle);
            delete t;
        }
    }
    SetTexture(0);
}

void* material::operator new(std::size_t bytes, TDynamicMemoryManager* heap) { return HeapAllocate(heap, bytes); }
void material::operator delete(void* p) { TDynamicMemoryManager::Release(p); }
// C++ calls this form only when a constructor throws after the matching operator new; an ordinary
// delete takes the form above. Release finds the heap from the address, so the heap argument is
// not needed.
void material::operator delete(void* p, TDynamicMemoryManager*) { TDynamicMemoryManager::Release(p); }

// ---- mesh records and bones ----

meshrecord* meshrecord::At(std::uint32_t address) {
    // Unlike material::At this does not report an address outside bus memory, so a caller cannot
    // tell it from address zero by the result.
    if (address == 0) return nullptr;
    std::uint8_t* p = BusPointer(address, kBytes);
    return p ? reinterpret_cast<meshrecord*>(p) : nullptr;
}

// The stored name fills 16 bytes and may have no terminator, so out needs a 17th byte, which is
// always set to zero.
void MatInfo::Name(char out[17]) const {
    std::memcpy(out, mBytes + 134, 16);
    out[16] = 0;
}

// Compares without regard to case and over at most 16 characters, so a longer name matches when
// its first 16 do. A shorter name is not read past its terminator: there the stored byte is either
// zero too, which returns true, or different, which returns false.
bool MatInfo::NameIs(const char* name) const {
    for (int i = 0; i < 16; ++i) {
        char a = static_cast<char>(mBytes[134 + i]);
        char b = name[i];
        // The casts to unsigned char are needed because std::tolower is undefined for negative
        // values other than EOF, which a plain char above 127 can be.
        if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b))) return false;
        if (a == 0) return true;
    }
    return true;
}

void MatInfo::SetName(const char* name) {
    // Clears bytes 134 to 159, which is ten bytes more than the name takes. A name of 16 or more
    // characters is cut to 16 and stored without a terminator, which Name and NameIs both allow
    // for.
    std::memset(mBytes + 134, 0, 26);
    std::size_t n = std::strlen(name);
    std::memcpy(mBytes + 134, name, n < 16 ? n : 16);
}

// ---- model ----

// The bone table: its first five words are read (the bone records at word 1,
// their count at word 4).
constexpr std::uint32_t kBoneTableBytes = 20;

// Gives 0 both when the model has no bone table and when the table lies outside bus memory.
std::uint32_t model::BoneRecords() const {
    const std::uint8_t* t = BoneTable() ? BusPointer(BoneTable(), kBoneTableBytes) : nullptr;
    return t ? models_detail::Get32(t, 4) : 0;
}

std::int32_t model::BoneRecordCount() const {
    const std::uint8_t* t = BoneTable() ? BusPointer(BoneTable(), kBoneTableBytes) : nullptr;
    return t ? std::int32_t(models_detail::Get32(t, 16)) : 0;
}

// Makes an empty model whose mesh records sit in a second heap block: a 16-byte header holding the
// count, then 16 bytes for each record. With 2 immediate, 1 deferred and 1 shadow mesh the block
// takes 80 bytes, and the list bounds are first, first + 32, first + 48 and first + 64.
model::model(TDynamicMemoryManager* heap, unsigned int immediate, unsigned int deferred, unsigned int shadow) {
    std::memset(mBytes, 0, kBytes);
    unsigned int count = immediate + deferred + shadow;
    std::uint8_t* block = static_cast<std::uint8_t*>(HeapAllocate(heap, 16 + 16 * std::size_t(count)));
    std::memset(block, 0, 16);
    models_detail::Put32(block, 0, count);
    std::uint32_t first = BusAddress(block) + 16;
    for (unsigned int i = 0; i < count; ++i) {
        std::uint8_t* r = block + 16 + 16 * std::size_t(i);
        // These five writes cover all 16 bytes of the record, so nothing left over in the heap
        // block shows through.
        models_detail::Put32(r, 0, 0);
        models_detail::Put32(r, 4, 0);
        models_detail::Put16(r, 8, 0);
        models_detail::Put16(r, 10, std::uint16_t(-1));
        models_detail::PutF(r, 12, kNoLod);
    }
    SetLists(first, first + 16 * immediate, first + 16 * (immediate + deferred), first + 16 * count);
    SetInstanceFlags(0);
}

model::~model() {
    // A run-time model's records follow a 16-byte header in their own block.
    std::uint32_t first = ImmediateList();
    // The test keeps first - 16 from wrapping when the model has no lists.
    if (first >= 16) {
        if (std::uint8_t* block = BusPointer(first - 16, 16)) {
            // Release hands an address that no heap holds to the global allocator, so lists
            // outside every live heap must be left alone here.
            if (TDynamicMemoryManager::HeapHolding(block)) TDynamicMemoryManager::Release(block);
        }
    }
    SetLists(0, 0, 0, 0);
}

void* model::operator new(std::size_t bytes, TDynamicMemoryManager* heap) { return HeapAllocate(heap, bytes); }
void model::operator delete(void* p) { TDynamicMemoryManager::Release(p); }
void model::operator delete(void* p, TDynamicMemoryManager*) { TDynamicMemoryManager::Release(p); }

model* model::At(std::uint32_t address) {
    if (address == 0) return nullptr;
    std::uint8_t* p = BusPointer(address, kBytes);
    // The alignment test is on the host pointer, because that is what gets cast to a model.
    if (!p || (reinterpret_cast<std::uintptr_t>(p) & 15)) {
        platform::ReportToUser(platform::LineKind::RefusedData,
                               "Models: model at %X is outside bus memory or misaligned\n", address);
        return nullptr;
    }
    return reinterpret_cast<model*>(p);
}

std::uint32_t model::Address() const { return BusAddress(this); }

// The three lists lie one after another, so four bounds describe them: each list ends where the
// next begins, and the last ends at end.
void model::SetLists(std::uint32_t immediate, std::uint32_t deferred, std::uint32_t shadow, std::uint32_t end) {
    models_detail::Put32(mBytes, 80, immediate);
    models_detail::Put32(mBytes, 84, deferred);
    models_detail::Put32(mBytes, 88, shadow);
    models_detail::Put32(mBytes, 92, end);
}

// The order is tested first so that the unsigned differences below cannot wrap. Bounds of 0x1000,
// 0x1020, 0x1030 and 0x1030 are valid and mean two immediate meshes, one deferred and no shadow.
bool model::ListsValid() const {
    std::uint32_t a = ImmediateList(), b = DeferredList(), c = ShadowList(), d = ListEnd();
    if (!(a <= b && b <= c && c <= d)) return false;
    if ((b - a) % 16 || (c - b) % 16 || (d - c) % 16) return false;
    // Empty lists are valid whatever their address, including the all-zero bounds that the
    // destructor leaves.
    if (a == d) return true;
    return BusPointer(a, d - a) != nullptr;
}

// Malformed lists count as zero meshes, so loops over Mesh skip them; code that must tell them
// from empty lists asks ListsValid as well.
int model::MeshCount() const { return ListsValid() ? int((ListEnd() - ImmediateList()) / 16) : 0; }

// The index runs through all three lists in order: with two immediate meshes, index 2 is the first
// deferred one.
meshrecord* model::Mesh(int index) const {
    if (index < 0 || index >= MeshCount()) return nullptr;
    return meshrecord::At(ImmediateList() + 16u * std::uint32_t(index));
}

// ---- binding ----

bool ModelRecordBindable(std::uint32_t address, std::uint32_t lo, std::uint32_t hi, const char*& why) {
    auto in = [&](std::uint32_t at, std::uint64_t bytes) { return Inside(at, bytes, lo, hi); };
    // Each refusal uses the comma operator to set why and then return false; on success why is
    // left as it was. The checks go from the record outwards, so that a table is known to lie in
    // the block before its words are read.
    if ((address & 15) || !in(address, model::kBytes)) return why = "record outside the block or misaligned", false;
    const model* m = model::At(address);
    if (!m) return why = "record outside memory", false;
    // Even empty lists must have their address inside the block here, which is stricter than
    // ListsValid.
    if (!m->ListsValid() || !in(m->ImmediateList(), m->ListEnd() - m->ImmediateList()))
        return why = "mesh lists malformed or outside the block", false;
    for (int i = 0; i < m->MeshCount(); ++i) {
        const meshrecord* r = m->Mesh(i);
        if (r->Material() && !in(r->Material(), material::kBytes)) return why = "material outside the block", false;
        if (r->Packet() && ((r->Packet() & 15) || !in(r->Packet(), 16)))
            return why = "mesh packet outside the block or misaligned", false;
    }
    // A negative count would become a huge size when widened to 64 bits in the bone record check
    // below.
    if (m->MatrixCount() < 0) return why = "negative matrix count", false;
    if (m->BoneTable()) {
        if (!in(m->BoneTable(), kBoneTableBytes)) return why = "bone table outside the block", false;
        if (m->BoneRecordCount() < m->MatrixCount()) return why = "bone table holds fewer bones than matrices", false;
        if (!in(m->BoneRecords(), std::uint64_t(m->MatrixCount()) * MatInfo::kBytes))
            return why = "bone records outside the block", false;
    }
    if (m->SkinRunCount() < 0 || (m->SkinRunCount() > 0 && !in(m->SkinRunTable(), 6ull * std::uint64_t(m->SkinRunCount()))))
        return why = "skin run table outside the block", false;
    // GetSkinModel copies this many bytes starting at the record, so the whole extent must belong
    // to the block. Zero skips the check.
    if (m->CopySize() && !in(address, m->CopySize())) return why = "instance copy outside the block", false;
    if (const std::uint32_t skin = m->SkinAddress()) {
        // The skin header is two words: the batch count and the address of a table of 16-byte
        // entries. A count of zero or less means no batches.
        if (!in(skin, 8)) return why = "skin outside the block", false;
        const std::uint8_t* p = BusPointer(skin, 8);
        const std::int32_t batches = std::int32_t(models_detail::Get32(p, 0));
        const std::uint32_t table = models_detail::Get32(p, 4);
        if (batches > 0 && !in(table, 16ull * std::uint64_t(batches))) return why = "skin batches outside the block", false;
        for (std::int32_t b = 0; b < batches; ++b) {
            const std::uint8_t* t = BusPointer(table + 16u * std::uint32_t(b), 16);
            // An entry holds the bone count, the address of the bone indices, the address of the
            // vertices and the vertex count. Indices take 2 bytes and vertices 32, so 3 bones and
            // 10 vertices need 6 and 320 bytes inside the block.
            const std::int32_t bones = std::int32_t(models_detail::Get32(t, 0));
            const std::int32_t count = std::int32_t(models_detail::Get32(t, 12));
            if (bones > 0 && !in(models_detail::Get32(t, 4), 2ull * std::uint64_t(bones)))
                return why = "skin bone indices outside the block", false;
            if (count > 0 && !in(models_detail::Get32(t, 8), 32ull * std::uint64_t(count)))
                return why = "skin vertices outside the block", false;
        }
    }
    return true;
}

// ---- instances ----

model* GetSkinModel(TDynamicMemoryManager* heap, model* m) {
    if (!m) return nullptr;
    std::uint32_t flags = m->InstanceFlags();
    // The first instance gets the model itself; while it is marked as used, later calls try to
    // make a copy. DeleteSkinModel clears the mark, after which the original can be handed out
    // again.
    if (!(flags & model::kInstanceUsed)) {
        m->SetInstanceFlags(flags | model::kInstanceUsed);
        return m;
    }
    // The copy must hold the record, its mesh lists and the packets of the
    // meshes it relocates, or the relocated pointers would leave it.
    const std::uint32_t base = m->Address();
    const std::uint32_t size = m->CopySize();
    const std::uint64_t end = std::uint64_t(base) + size;
    bool ok = size >= model::kBytes && m->ListsValid();
    if (ok && m->MeshCount() > 0) ok = Inside(m->ImmediateList(), m->ListEnd() - m->ImmediateList(), base, end);
    for (int i = 0; ok && i < m->MeshCount(); ++i) {
        meshrecord* r = m->Mesh(i);
        // Only packets of meshes whose bone is -1 are relocated below, so only they must lie in
        // the copied range. The other meshes of a copy go on pointing at the original's packets.
        if (r->Bone() == -1 && r->Packet() && !Inside(r->Packet(), 16, base, end)) ok = false;
    }
    if (!ok || !BusPointer(base, size)) {
        platform::ReportToUser(platform::LineKind::RefusedData,
                               "Models: model at %X cannot be copied per instance (copy size %u); instances share it\n",
                               base, size);
        return m;
    }
    // A copy the heap cannot hold would halt the heap: the package asked for
    // more than the game has room for.
    if (!heap->CanAllocate(size)) {
        platform::ReportToUser(platform::LineKind::Warning, "Models: no room for a %u-byte copy of the model at %X; instances share it\n", size,
                               base);
        return m;
    }
    auto* copy = static_cast<std::uint8_t*>(heap->Allocate(size, true));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, BusPointer(base, size), size);
    model* c = reinterpret_cast<model*>(copy);
    // The difference may wrap, and that is fine in 32-bit arithmetic: from base 0x5000 to a copy
    // at 0x3000 delta is 0xFFFFE000, and 0x5060 + delta gives 0x3060.
    const std::uint32_t delta = BusAddress(copy) - base;
    // The lists must move before the loop: c->Mesh finds its records through them, and with the
    // old bounds SetPacket would alter the original's records.
    c->SetLists(m->ImmediateList() + delta, m->DeferredList() + delta, m->ShadowList() + delta, m->ListEnd() + delta);
    for (int i = 0; i < c->MeshCount(); ++i) {
        meshrecord* r = c->Mesh(i);
        if (r->Bone() == -1 && r->Packet()) r->SetPacket(r->Packet() + delta);
    }
    c->SetInstanceFlags(flags | model::kInstanceUsed | model::kInstanceCopy);
    return c;
}

void DeleteSkinModel(model* m) {
    if (!m) return;
    std::uint32_t flags = m->InstanceFlags();
    m->SetInstanceFlags(flags & ~model::kInstanceUsed);
    // A copy is released as plain memory without running ~model, since its mesh lists lie within
    // the copy and have no block of their own to free.
    if (!(flags & model::kInstanceCopy)) return;
    // Only a copy made from a heap is released: a package record whose
    // flags claim to be a copy stays where it is.
    if (TDynamicMemoryManager::HeapHolding(m)) TDynamicMemoryManager::Release(m);
    else platform::ReportToUser(platform::LineKind::RefusedData, "Models: model at %X is marked as a copy but is not one; kept\n", m->Address());
}

// ---- bone matrices ----

void RecurseAccMatrices(MathLib::Matrix* out, int i, MathLib::Matrix const& parent, MathLib::Matrix* local,
                        MatInfo* bones, int boneCount) {
    if (boneCount <= 0) return;
    // Siblings come before children: a stack holding the child under the
    // sibling walks the same order as the recursion, and the visited marks
    // stop a looping bone table. A step names its parent bone (-1: the
    // given parent matrix), whose matrix is final once computed. The stack
    // and the marks are kept between calls: posing runs every frame.
    struct Step {
        int bone;
        int parentBone;
    };
    // Every visit adds at most one step and each bone is visited once, so
    // the stack never holds more than the bones.
    thread_local std::vector<Step> stackStore;
    thread_local std::vector<unsigned char> visitedStore;
    const std::size_t n = std::size_t(boneCount);
    // The vectors only grow, and the raw pointers are taken after both resizes because a resize
    // may move the storage.
    if (stackStore.size() < n + 1) stackStore.resize(n + 1);
    if (visitedStore.size() < n) visitedStore.resize(n);
    Step* const stack = stackStore.data();
    unsigned char* const visited = visitedStore.data();
    // Marks from the previous call are still in the kept buffer, so the ones this call uses are
    // cleared.
    std::memset(visited, 0, n);
    // The step the walk takes next is kept out of the stack: a bone's
    // sibling (popped first, as it was pushed last), else its child, else
    // the stack's top.
    std::size_t top = 0;
    Step s{i, -1};
    bool reported = false;
    for (;;) {
        // This test comes before any array is indexed with the bone. A refused step's links are
        // not followed, and only the first refusal of a call is reported.
        if (s.bone < 0 || s.bone >= boneCount || visited[s.bone]) {
            if (!reported)
                platform::ReportToUser(platform::LineKind::RefusedData,
                                       "Models: bone table visits bone %d out of range or twice; it is skipped\n",
                                       s.bone);
            reported = true;
        } else {
            visited[s.bone] = 1;
            out[s.bone] = local[s.bone] * (s.parentBone < 0 ? parent : out[s.parentBone]);
            const MatInfo& b = bones[s.bone];
            // Zero means "no link", so bone 0 can only be reached as the starting bone.
            const std::uint16_t child = b.FirstChild(), sibling = b.NextSibling();
            // A sibling keeps the current parent, while a child takes this bone as its parent. If
            // bone 0 has child 1, and bone 1 has sibling 3 and child 2, the order is 0, 1, 3, 2:
            // bone 2 waits on the stack while 3 is done.
            if (sibling != 0) {
                if (child != 0) stack[top++] = {child, s.bone};
                s = {sibling, s.parentBone};
                continue;
            }
            if (child != 0) {
                s = {child, s.bone};
                continue;
            }
        }
        if (top == 0) break;
        s = stack[--top];
    }
}

// ---- GIF tag templates ----

namespace models {

GifTag Tri_GifTag, Tri_NoFog_GifTag, TriStrip_GifTag, TriStrip_NoFog_GifTag, TriFan_NoFog_GifTag,
    Tri_Untextured_GifTag, Tri_Untextured_NoFog_GifTag, TriStrip_Untextured_GifTag,
    TriStrip_Untextured_NoFog_GifTag, TriFan_Untextured_NoFog_GifTag;
std::uint32_t ClipperGifTag_Y_Textured, ClipperGifTag_Y_Textured_Fan, ClipperGifTag_Y_Untextured,
    ClipperGifTag_Y_Untextured_Fan;

namespace {
// NLOOP 0, EOP 0, PRE 1, the primitive, FLG PACKED, NREG 3; REGS ST, RGBAQ, XYZF2.
GifTag Make(std::uint64_t prim) {
    GifTag t;
    t.lo = (std::uint64_t(1) << 46) | (prim << 47) | (std::uint64_t(0) << 58) | (std::uint64_t(3) << 60);
    // Register codes are read four bits at a time from the low end: 2 is ST, 1 is RGBAQ and 4 is
    // XYZF2.
    t.hi = 0x412;
    return t;
}
} // namespace

// Must run before the templates are used. The low three bits of each primitive value give the
// shape: 3 for triangles, 4 for a strip, 5 for a fan. Bit 3 is Gouraud shading, bit 4 texturing,
// bit 5 fog and bit 6 blending, so 0x5C is a shaded, textured, blended strip.
void Init() {
    Tri_GifTag = Tri_NoFog_GifTag = Make(0x5B);
    TriStrip_GifTag = TriStrip_NoFog_GifTag = Make(0x5C);
    TriFan_NoFog_GifTag = Make(0x5D);
    Tri_Untextured_GifTag = Make(0x6B);
    Tri_Untextured_NoFog_GifTag = Make(0x4B);
    TriStrip_Untextured_GifTag = TriStrip_Untextured_NoFog_GifTag = Make(0x4C);
    TriFan_Untextured_NoFog_GifTag = Make(0x4D);
    // The clipper words are bits 32 to 63 of the finished tags, so they have to be taken after the
    // assignments above. For 0x5C the result is 0x302E4000: three registers, the primitive shifted
    // up by 15, and the PRE bit at 14.
    ClipperGifTag_Y_Textured = std::uint32_t(TriStrip_NoFog_GifTag.lo >> 32);
    ClipperGifTag_Y_Textured_Fan = std::uint32_t(TriFan_NoFog_GifTag.lo >> 32);
    ClipperGifTag_Y_Untextured = std::uint32_t(TriStrip_Untextured_NoFog_GifTag.lo >> 32);
    ClipperGifTag_Y_Untextured_Fan = std::uint32_t(TriFan_Untextured_NoFog_GifTag.lo >> 32);
}

} // namespace models
