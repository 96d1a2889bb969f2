// What the fuzz targets over whole ".qib" packages share: which inputs are
// worth loading, and how one input's package leaves before the next.
#pragma once
#include <cstddef>
#include <cstdint>

#include "backend/memorymanager.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"

namespace fuzzpkg {

// Inputs whose header asks for a heap over 1 MB, or that could not load
// into the arena, are skipped: running out of memory is not a fault here.
inline bool WorthLoading(const std::uint8_t* data, std::size_t size, CMemoryManager& arena) {
    if (size >= 52) {
        std::uint32_t heap = data[48] | (data[49] << 8) | (data[50] << 16) | (std::uint32_t(data[51]) << 24);
        if (heap > (1u << 20)) return false;
    }
    return size * 33 + (1u << 20) <= arena.FreeBytes();
}

// Ends a loaded package as a layer's removal does: its textures and
// palettes leave the caches before its memory is reused, then its heap and
// layer are released.
inline void Release(TRenderer& r, QibLayerRecords& layer) {
    r.mTextureManager.DynamicReset();
    r.mPaletteManager.DynamicReset();
    if (layer.mHeap) layer.mHeap->Destroy();
    QibReleaseLayer(layer.mLayer, nullptr);
}

// Empties the arena for the next input.
inline void EmptyArena(CMemoryManager& arena) {
    arena.mBottom = arena.mBase;
    arena.mTop = arena.mEnd;
}

} // namespace fuzzpkg
