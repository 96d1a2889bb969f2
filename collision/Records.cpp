// Readers, copies and helpers of the shape records: sphere trees, capsule
// lists and the stream reader.
#include <algorithm>
#include <cstring>
#include <new>

#include "Vorn/FileManager.h"
#include "collision/BTree.h"
#include "collision/Capsule.h"
#include "collision/Collision.h"
#include "collision/MReadBase.h"
#include "collision/STree.h"
#include "core/LittleEndian.h"

namespace {

void StoreLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void StoreLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
float LoadF32(const std::uint8_t* p) {
    std::uint32_t bits = LoadLe32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
void StoreF32(std::uint8_t* p, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    StoreLe32(p, bits);
}

} // namespace

namespace TavrenStream {

// True means failure, as with ReadData, and out then keeps its old value. The two readers below
// follow the same rule.
bool ReadU16(MReadBase* stream, std::uint16_t& out) {
    std::uint8_t b[2];
    if (stream->ReadData(b, 2)) return true;
    out = LoadLe16(b);
    return false;
}
bool ReadU32(MReadBase* stream, std::uint32_t& out) {
    std::uint8_t b[4];
    if (stream->ReadData(b, 4)) return true;
    out = LoadLe32(b);
    return false;
}
bool ReadF32(MReadBase* stream, float& out) {
    std::uint8_t b[4];
    if (stream->ReadData(b, 4)) return true;
    out = LoadF32(b);
    return false;
}

} // namespace TavrenStream

namespace Collision {

// Sixteen nodes of 32 bytes fill offsets 0 to 511, which is why the tree's own fields start at 512
// and the 12 reserved bytes end the record at 528.
void STree::ReadFrom(const std::uint8_t in[kRecordSize]) {
    for (int i = 0; i < kNodes; ++i) {
        const std::uint8_t* p = in + 32 * i;
        STreeNode& n = nodes[i];
        n.sphere.v = MathLib::Vec4f{LoadF32(p), LoadF32(p + 4), LoadF32(p + 8), LoadF32(p + 12)};
        n.id = LoadLe16(p + 16);
        n.state = LoadLe16(p + 18);
        n.lookFor = LoadLe16(p + 20);
        n.iAm = LoadLe16(p + 22);
        // The file holds the bone as unsigned bits; the cast turns 0xFFFF into -1, the value for a
        // node without a bone.
        n.bone = static_cast<std::int16_t>(LoadLe16(p + 24));
        n.reserved0 = LoadLe16(p + 26);
        n.reserved1 = LoadLe32(p + 28);
    }
    enabled = LoadLe16(in + 512);
    lastIndex = LoadLe16(in + 514);
    std::memcpy(reserved, in + 516, sizeof reserved);
}

// Uses the same offsets as ReadFrom, so a layout change has to be made in both. Reserved fields
// are written too and survive a read followed by a write.
void STree::WriteTo(std::uint8_t out[kRecordSize]) const {
    for (int i = 0; i < kNodes; ++i) {
        std::uint8_t* p = out + 32 * i;
        const STreeNode& n = nodes[i];
        StoreF32(p, n.sphere.v.x);
        StoreF32(p + 4, n.sphere.v.y);
        StoreF32(p + 8, n.sphere.v.z);
        StoreF32(p + 12, n.sphere.v.w);
        StoreLe16(p + 16, n.id);
        StoreLe16(p + 18, n.state);
        StoreLe16(p + 20, n.lookFor);
        StoreLe16(p + 22, n.iAm);
        StoreLe16(p + 24, static_cast<std::uint16_t>(n.bone));
        StoreLe16(p + 26, n.reserved0);
        StoreLe32(p + 28, n.reserved1);
    }
    StoreLe16(out + 512, enabled);
    StoreLe16(out + 514, lastIndex);
    std::memcpy(out + 516, reserved, sizeof reserved);
}

void STree::InitFromStream(TavrenStream::MReadBase* stream) {
    // A short read reads nothing: the record keeps what it held.
    std::uint8_t bytes[kRecordSize];
    if (!stream || stream->ReadData(bytes, kRecordSize)) return;
    ReadFrom(bytes);
}

namespace {

void ReadCapsule(const std::uint8_t* p, MC_Capsule& c) {
    c.a = MathLib::Vec4f{LoadF32(p), LoadF32(p + 4), LoadF32(p + 8), LoadF32(p + 12)};
    c.b = MathLib::Vec4f{LoadF32(p + 16), LoadF32(p + 20), LoadF32(p + 24), LoadF32(p + 28)};
    c.radius = LoadF32(p + 32);
    c.lookFor = LoadLe16(p + 36);
    c.iAm = LoadLe16(p + 38);
    c.id = LoadLe16(p + 40);
    c.bone = static_cast<std::int16_t>(LoadLe16(p + 42));
    c.reserved = LoadLe32(p + 44);
}

} // namespace

// The handle and count are reset first, so a failure leaves the list empty rather than holding its
// old records. Zero records is a success without a block; count is set only after the records are
// constructed.
bool MC_CapsuleList::Allocate(std::uint32_t n) {
    records = TavrenMemMgt::MHPool::MHRefrence();
    count = 0;
    if (n == 0) return true;
    TavrenMemMgt::MHPool* pool = CollisionHeap();
    // The division keeps the byte size within 32 bits. At 48 bytes a record the limit is 89478485;
    // one more would wrap to a request for 32 bytes.
    if (!pool || n > 0xFFFFFFFFu / sizeof(MC_Capsule)) return false;
    TavrenMemMgt::MHPool::MHHeapBlock* block =
        pool->AttemptAlloc(static_cast<unsigned int>(n * sizeof(MC_Capsule)), nullptr);
    if (!block) return false;
    records = TavrenMemMgt::MHPool::MHRefrence(block);
    MC_Capsule* out = Capsules();
    for (std::uint32_t i = 0; i < n; ++i) new (&out[i]) MC_Capsule{};
    count = n;
    return true;
}

MC_CapsuleList& MC_CapsuleList::operator=(const MC_CapsuleList& other) {
    // Allocate drops this list's records first, so assigning a list to itself would otherwise
    // replace its capsules with blank ones.
    if (this == &other) return *this;
    std::uint32_t n = other.Count();
    if (!Allocate(n)) return *this;
    const MC_Capsule* from = other.Capsules();
    MC_Capsule* to = Capsules();
    for (std::uint32_t i = 0; i < n; ++i) to[i] = from[i];
    return *this;
}

// Expects a 32-bit record count followed by a block that ReadMHRefrence loads along with its byte
// size. The list is emptied first, so an early return leaves it empty.
void MC_CapsuleList::InitFromStream(TavrenStream::MReadBase* stream) {
    records = TavrenMemMgt::MHPool::MHRefrence();
    count = 0;
    if (!stream) return;
    std::uint32_t n = 0;
    if (TavrenStream::ReadU32(stream, n)) return;
    unsigned int size = 0;
    TavrenMemMgt::MHPool::MHRefrence raw;
    stream->ReadMHRefrence(raw, CollisionHeap(), &size);
    if (!raw.data) return;
    // The block holds the file's bytes; decode them in place field by field.
    std::uint32_t fit = raw.GetAllocSize() / sizeof(MC_Capsule);
    // The allocation may be larger than the data, so the smaller of the two limits the records:
    // 100 bytes in a 144-byte block give 2, not 3.
    if (size < raw.GetAllocSize()) fit = size / sizeof(MC_Capsule);
    records = raw;
    std::uint8_t* bytes = static_cast<std::uint8_t*>(records.data);
    for (std::uint32_t i = 0; i < fit; ++i) {
        // Source and destination are the same bytes, so the record is decoded whole into a local
        // before being written back.
        MC_Capsule c;
        ReadCapsule(bytes + 48 * i, c);
        std::memcpy(bytes + 48 * i, &c, sizeof c);
    }
    // Neither number is taken alone: a count of 5 over 96 bytes gives 2 capsules, and a count of 1
    // gives 1.
    count = n < fit ? n : fit;
}

} // namespace Collision

// Returns true on failure. The length is checked before the file is touched, so a request for more
// than is left keeps position where it was; position moves only after a successful read.
bool FileAdapter::ReadData(void* buffer, unsigned int count) {
    if (!file || count > Remaining()) return true;
    if (count == 0) return false;
    if (!file->Read(buffer, static_cast<int>(count))) return true;
    position += count;
    return false;
}

unsigned int FileAdapter::Remaining() const {
    if (!file) return 0;
    unsigned int size = file->GetSize();
    // Compared before subtracting, because an unsigned difference would wrap to a huge count if
    // position lay past the end.
    return size > position ? size - position : 0;
}

// Reads a 32-bit byte count, then that many bytes into a new pool block. The count is used up and
// stored in size even when no block can then be loaded; a zero count succeeds with an empty
// handle.
bool FileAdapter::ReadMHRefrence(TavrenMemMgt::MHPool::MHRefrence& handle, TavrenMemMgt::MHPool* pool,
                                 unsigned int* size) {
    std::uint32_t bytes = 0;
    if (TavrenStream::ReadU32(this, bytes)) return true;
    if (size) *size = bytes;
    if (bytes == 0) {
        handle = TavrenMemMgt::MHPool::MHRefrence();
        return false;
    }
    // Checked before allocating: a count the entry cannot hold reads nothing.
    if (bytes > Remaining() || !pool) return true;
    TavrenMemMgt::MHPool::MHHeapBlock* block = pool->AttemptAlloc(bytes, nullptr);
    if (!block) return true;
    handle = TavrenMemMgt::MHPool::MHRefrence(block);
    return ReadData(handle.data, bytes);
}

MString::MStr FileAdapter::ReturnMString() { return MString::MStr(""); }

void FileAdapter::ReadMString(MString::MStr&) {}
