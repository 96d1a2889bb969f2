// Fuzzes the collision stream reader with the records it reads: a sphere
// tree, then a capsule list, from one archive entry held in memory.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Vorn/FileManager.h"
#include "collision/Capsule.h"
#include "collision/MReadBase.h"
#include "collision/STree.h"

namespace {

// Serves the fuzz input as an archive entry. It borrows the bytes, so the input must outlive it.
// Read and Skip keep pos at or below size, which is why size - pos cannot wrap around.
class MemoryEntry : public Vorn::IFile {
public:
    MemoryEntry(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
    bool Read(void* buffer, int count) override {
        // A read is all or nothing: with size 10 and pos 8, asking for 4 fails and leaves pos at
        // 8. Comparing with what remains avoids a sum that could overflow.
        if (count < 0 || static_cast<std::size_t>(count) > size - pos) return false;
        // Skipped for a count of 0, as memcpy must not be given a null pointer even for no bytes.
        if (count) std::memcpy(buffer, data + pos, static_cast<std::size_t>(count));
        pos += static_cast<std::size_t>(count);
        return true;
    }
    void Skip(int count) override {
        // Stops at the end where a read would fail: from pos 8 of 10, skipping 4 gives 10. Zero
        // and negative counts do nothing.
        if (count > 0) pos = static_cast<std::size_t>(count) > size - pos ? size : pos + static_cast<std::size_t>(count);
    }
    bool AtEOF() override { return pos >= size; }
    unsigned int GetSize() override { return static_cast<unsigned int>(size); }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Lowest byte first: 96 goes out as 0x60, 0, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

// Both readers share one stream, so the capsule list starts wherever the tree's reading stopped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryEntry entry(data, size);
    FileAdapter stream(&entry);
    Collision::STree tree;
    tree.InitFromStream(&stream);
    Collision::MC_CapsuleList list;
    list.InitFromStream(&stream);
    const Collision::MC_Capsule* c = list.Capsules();
    float sum = 0;
    // Touches every capsule the list claims to have, so a count larger than its storage shows up
    // as a bad read.
    for (std::uint32_t i = 0; i < list.Count(); ++i) sum += c[i].radius;
    return sum != sum ? 0 : 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    Collision::STree tree;
    tree.nodes[0].sphere.v = MathLib::Vec4f{0, 30, 0, 30};
    tree.nodes[0].id = 1;
    tree.nodes[0].lookFor = tree.nodes[0].iAm = 0x28;
    tree.nodes[0].bone = -1;
    tree.enabled = 1;
    std::vector<std::uint8_t> seed(Collision::STree::kRecordSize);
    tree.WriteTo(seed.data());
    seeds.push_back(seed);
    // Two capsule records after the tree.
    Put32(seed, 2);
    // The byte size of the records: two of 48 bytes each.
    Put32(seed, 96);
    for (int i = 0; i < 96; ++i) seed.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? 0x3f : 0));
    seeds.push_back(seed);
}
