// ".qib" packages: header, both packed streams, relocation and catalogs.
// A load either succeeds or leaves the arena and the object table as they
// were; the codec never writes outside its block.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "backend/memorymanager.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "tools/lib/QibWriterDemo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CMemoryManager arena(8u << 20);
    // Sizes a package may ask for fit the arena; the heap word is taken as it is.
    if (size >= 52) {
        std::uint32_t heap = data[48] | (data[49] << 8) | (data[50] << 16) | (std::uint32_t(data[51]) << 24);
        if (heap > (1u << 20)) return 0;
    }
    if (size * 33 + (1u << 20) > arena.FreeBytes()) return 0;
    QibLayerRecords layer;
    layer.mLayer = 3;
    CMemoryState before{arena.mBottom, arena.mTop};
    if (QibLoadPackage("fuzz", data, size, arena, layer)) {
        if (layer.mHeap) layer.mHeap->Destroy();
        QibReleaseLayer(3, nullptr);
    } else if (arena.mBottom != before.mBottom || QibLayerObjectCount(3) != 0) {
        std::abort();
    }
    arena.mBottom = arena.mBase;
    arena.mTop = arena.mEnd;
    // The codec alone, on the raw bytes.
    std::vector<std::uint8_t> out(size * 2 + 16);
    QibDecode(data, size, out.data(), out.size());
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    seeds.push_back(tools::WriteGeoPackage(1));
    seeds.push_back(tools::WriteFontPackage(tools::BlockFont()));
}
