// Triangle trees held in the collision heap: loading a checked tree into a
// BTree's blocks and viewing a BTree's blocks for the shape tests.
#include <cstring>

#include "collision/BTree.h"
#include "collision/Collision.h"
#include "collision/MReadBase.h"
#include "collision/TriTree.h"

namespace Collision {

namespace {
// Drops the old block held by the reference before asking for the new one, so every failed path
// leaves it null. Zero bytes is a success with no block, which lets a tree with an empty array
// load.
bool CopyBlock(const std::uint8_t* from, std::uint32_t bytes, TavrenMemMgt::MHPool::MHRefrence& to) {
    to = TavrenMemMgt::MHPool::MHRefrence();
    if (bytes == 0) return true;
    if (!Collision::CollisionHeap()) return false;
    TavrenMemMgt::MHPool::MHHeapBlock* block = Collision::CollisionHeap()->AttemptAlloc(bytes, nullptr);
    if (!block) return false;
    to = TavrenMemMgt::MHPool::MHRefrence(block);
    std::memcpy(to.data, from, bytes);
    return true;
}
// The box and the spare words keep their values; what makes a tree empty here is that it has no
// blocks, no depth and no ray slot.
void Empty(BTree& t) {
    t.vertices = TavrenMemMgt::MHPool::MHRefrence();
    t.triangles = TavrenMemMgt::MHPool::MHRefrence();
    t.nodes = TavrenMemMgt::MHPool::MHRefrence();
    t.surfaceUnion = 0;
    t.depth = 0;
    t.rayAccel.reset();
}
} // namespace

// Copies without checking the contents, so the caller must have passed the tree through
// CheckTriTree first.
bool LoadBTree(const TriTree& from, BTree& to) {
    Empty(to);
    to.min = MathLib::Vec4f{from.boxMin[0], from.boxMin[1], from.boxMin[2], from.boxMin[3]};
    to.max = MathLib::Vec4f{from.boxMax[0], from.boxMax[1], from.boxMax[2], from.boxMax[3]};
    to.spare0 = from.spare[0];
    to.spare1 = from.spare[1];
    to.spare2 = from.spare[2];
    // The chain stops at the first copy that fails, and Empty then releases the blocks already
    // placed, so a tree never keeps only part of its data.
    if (!CopyBlock(from.nodes, from.nodeBytes, to.nodes) || !CopyBlock(from.tris, from.triBytes, to.triangles) ||
        !CopyBlock(from.verts, from.vertBytes, to.vertices)) {
        Empty(to);
        return false;
    }
    to.surfaceUnion = from.surfaceUnion;
    to.depth = static_cast<std::uint16_t>(from.depth);
    // A new slot is made rather than the old one reused, because ray data built from the former
    // blocks would not match these.
    to.rayAccel = std::make_shared<RayAccelSlot>();
    return true;
}

// The result borrows the tree's blocks and ray slot through raw pointers, so it may be used only
// while the BTree keeps them.
TriTree TriTreeOf(const BTree& b) {
    TriTree t;
    const float mn[4] = {b.min.x, b.min.y, b.min.z, b.min.w}, mx[4] = {b.max.x, b.max.y, b.max.z, b.max.w};
    std::memcpy(t.boxMin, mn, sizeof mn);
    std::memcpy(t.boxMax, mx, sizeof mx);
    t.spare[0] = b.spare0;
    t.spare[1] = b.spare1;
    t.spare[2] = b.spare2;
    t.surfaceUnion = b.surfaceUnion;
    t.nodes = static_cast<const std::uint8_t*>(b.nodes.data);
    t.tris = static_cast<const std::uint8_t*>(b.triangles.data);
    t.verts = static_cast<const std::uint8_t*>(b.vertices.data);
    // Blocks may be rounded up; the checks at load used the stream's sizes.
    t.nodeBytes = b.nodes.GetAllocSize() & ~7u;
    // The mask rounds down to a multiple of eight: an allocation of 61 bytes counts as 56.
    t.triBytes = b.triangles.GetAllocSize() & ~7u;
    t.vertBytes = b.vertices.GetAllocSize() & ~7u;
    t.depth = b.depth;
    t.accel = b.rayAccel.get();
    return t;
}

void BTree::InitFromStream(TavrenStream::MReadBase* stream) {
    // The stream is read into memory first, checked, then placed in the heap.
    TriTree t;
    // The Read helpers return true on failure, so the || chain makes the first failed read, or a
    // null stream, skip all later reads.
    bool failed = !stream || TavrenStream::ReadU32(stream, t.spare[0]);
    for (float& f : t.boxMin) failed = failed || TavrenStream::ReadF32(stream, f);
    for (float& f : t.boxMax) failed = failed || TavrenStream::ReadF32(stream, f);
    failed = failed || TavrenStream::ReadU32(stream, t.spare[1]) || TavrenStream::ReadU32(stream, t.spare[2]) ||
             TavrenStream::ReadU16(stream, t.surfaceUnion);
    for (auto* block : {&t.ownNodes, &t.ownTris, &t.ownVerts}) {
        std::uint32_t size = 0;
        if (failed || TavrenStream::ReadU32(stream, size)) {
            failed = true;
            break;
        }
        // Read in chunks so a size the stream cannot hold costs no large buffer.
        std::uint8_t chunk[4096];
        while (size > 0 && !failed) {
            // A block of 10000 bytes is read as 4096, 4096 and 1808.
            const unsigned chunkBytes = size < sizeof chunk ? size : static_cast<unsigned>(sizeof chunk);
            failed = stream->ReadData(chunk, chunkBytes);
            if (!failed) block->insert(block->end(), chunk, chunk + chunkBytes);
            size -= chunkBytes;
        }
    }
    std::string fault;
    if (!failed) {
        t.BindOwn();
        failed = !CheckTriTree(t, fault);
    }
    // LoadBTree runs only on a tree that passed the check, and every failure ends in Empty. The
    // fault text goes no further, so a caller can tell only by the missing blocks.
    if (failed || !LoadBTree(t, *this)) Empty(*this);
}

} // namespace Collision
