/*
 * Parses a collision file held in memory into sets of entries and gives up at the first fault.
 * ReadCollisionFile walks the sets and ReadEntry reads up to four optional shapes, each behind its
 * own flag. They share one ByteCursor, which carries both the position and the fault message, so
 * fields must be read in exactly their stored order. Set, entry, capsule and box counts are held
 * against the bytes left before storage is sized from them.
 */
#include "collision/CollFile.h"

namespace Collision {

bool ReadSphereTree(ByteCursor& in, SphereTreeRec& rec) {
    // Testing the full record size once lets the field reads below go without a check each.
    if (in.Left() < SphereTreeRec::kBytes)
        return in.Fail("sphere tree truncated at byte " + std::to_string(in.Offset()));
    for (SphereNodeRec& n : rec.nodes) {
        for (float& f : n.sphere) in.F32(f);
        in.U16(n.id);
        in.U16(n.state);
        in.U16(n.lookFor);
        in.U16(n.iAm);
        in.I16(n.bone);
        in.U16(n.reserved0);
        in.U32(n.reserved1);
    }
    in.U16(rec.enabled);
    in.U16(rec.last);
    for (std::uint8_t& b : rec.tail) in.U8(b);
    if (in.Failed()) return false;
    // The record has 16 nodes, so a larger last index would point past them.
    if (rec.last > 15) return in.Fail("sphere tree last index " + std::to_string(rec.last) + " is above 15");
    return true;
}

bool ReadCapsuleList(ByteCursor& in, std::vector<CapsuleRec>& list) {
    std::uint32_t count = 0, size = 0;
    if (!in.U32(count) || !in.U32(size)) return false;
    // The product is taken in 64 bits because 268435456 × 48 has its low 32 bits all zero and
    // would otherwise match a size of 0.
    if (static_cast<std::uint64_t>(count) * CapsuleRec::kBytes != size)
        return in.Fail("capsule list of " + std::to_string(count) + " capsules has " + std::to_string(size) + " bytes");
    if (size > in.Left()) return in.Fail("capsule block of " + std::to_string(size) + " bytes runs past the end");
    list.resize(count);
    for (CapsuleRec& c : list) {
        for (float& f : c.a) in.F32(f);
        for (float& f : c.b) in.F32(f);
        in.F32(c.radius);
        in.U16(c.lookFor);
        in.U16(c.iAm);
        in.U16(c.id);
        in.I16(c.bone);
        in.U32(c.reserved);
    }
    return !in.Failed();
}

namespace {
// Smallest stream sizes, to refuse counts the rest of the file cannot hold.
constexpr std::size_t kMinEntry = 16;   // four flags
// Three words, eight floats and a 16-bit value make 46 bytes, and the three sizes add 12.
constexpr std::size_t kMinTriTree = 58; // header and three block sizes
constexpr std::size_t kMinBox = 2 + kMinTriTree;

// Any nonzero flag means the shape follows. A failure can leave the entry partly filled, which
// does no harm because the caller then discards the whole file.
bool ReadEntry(ByteCursor& in, CollEntry& e) {
    std::uint32_t flag = 0;
    if (!in.U32(flag)) return false;
    if (flag) {
        e.tri = std::make_unique<TriTree>();
        if (!ReadTriTree(in, *e.tri)) return false;
    }
    if (!in.U32(flag)) return false;
    if (flag) {
        e.sphere = std::make_unique<SphereTreeRec>();
        if (!ReadSphereTree(in, *e.sphere)) return false;
    }
    if (!in.U32(flag)) return false;
    if (flag) {
        e.capsules = std::make_unique<std::vector<CapsuleRec>>();
        if (!ReadCapsuleList(in, *e.capsules)) return false;
    }
    if (!in.U32(flag)) return false;
    if (flag) {
        std::uint32_t count = 0;
        if (!in.U32(count)) return false;
        // With 600 bytes left and at least 60 per box, a count above 10 is refused before the
        // vector is made.
        if (count > in.Left() / kMinBox)
            return in.Fail("box count " + std::to_string(count) + " is more than the file can hold");
        e.boxes = std::make_unique<std::vector<AnimBoxRec>>(count);
        for (AnimBoxRec& b : *e.boxes) {
            if (!in.I16(b.bone) || !ReadTriTree(in, b.tree)) return false;
        }
    }
    return true;
}
} // namespace

bool ReadCollisionFile(const std::uint8_t* data, std::size_t size, const char* name, CollFileData& out,
                       std::string& error) {
    out.sets.clear();
    ByteCursor in(data, size);
    // Filled apart from out and moved over only on success, so a caller never sees half a file.
    CollFileData file;
    std::uint32_t sets = 0;
    bool ok = in.U32(sets);
    // Each set takes at least the four bytes of its entry count.
    if (ok && sets > in.Left() / 4)
        ok = in.Fail("set count " + std::to_string(sets) + " is more than the file can hold");
    if (ok) file.sets.resize(sets);
    for (std::size_t s = 0; ok && s < file.sets.size(); ++s) {
        std::uint32_t entries = 0;
        ok = in.U32(entries);
        if (ok && entries > in.Left() / kMinEntry)
            ok = in.Fail("entry count " + std::to_string(entries) + " is more than the file can hold");
        if (ok) file.sets[s].resize(entries);
        for (std::size_t e = 0; ok && e < file.sets[s].size(); ++e) ok = ReadEntry(in, file.sets[s][e]);
    }
    if (!ok) {
        error = std::string("collision file \"") + (name ? name : "") + "\": " + in.Fault();
        return false;
    }
    out = std::move(file);
    return true;
}

} // namespace Collision
