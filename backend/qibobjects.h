// The live objects that package records became: each has a 32-bit handle
// (an index with a generation, never 0) stored in its record's first word.
// A pointer read from a record reaches an object only through ObjectAt,
// which checks that the handle is live and of the expected family.
#pragma once

#include <cstdint>

class TTextureBase;
class TPalette;

enum class QibFamily : std::uint8_t {
    Texture = 1,   // any TTextureBase drawn with (textures, mip-maps, none, white, animations, compositions)
    Palette = 2,
    Skydome = 3,
    Animation = 4, // ZULD::SingleAnimation
};

using QibDeleter = void (*)(void* object);

// Every handle lies from kQibFirstHandle (index bits below, a generation of
// at least 1 above) to below 1 << 31, so it also fits a non-negative int and
// never equals the renderer's no-material value 0xFFFFFFFF.
constexpr std::uint32_t kQibFirstHandle = 1u << 20;

// Registers an object owned by a package layer (deleter non-null) or by
// the program (deleter null, layer ignored). Returns its handle.
std::uint32_t QibRegisterObject(void* object, QibFamily family, int layer, QibDeleter deleter);
// Drops one handle (the object is not deleted).
void QibUnregisterObject(std::uint32_t handle);
// The object of a handle, or null when it is stale or of another family.
void* QibObject(std::uint32_t handle, QibFamily family);
// The live handle of an object of the family, or 0 when it has none (an
// object nobody registered). A holder keeps the handle, not the object:
// once the object's layer is released the handle goes stale.
std::uint32_t QibHandleOf(const void* object, QibFamily family);
// The object whose record is at a bus address (its handle at offset 0);
// null, with a message, when there is none of that family. Address 0 gives
// null silently.
void* ObjectAt(std::uint32_t address, QibFamily family);
TTextureBase* TextureAt(std::uint32_t address);
TPalette* PaletteAt(std::uint32_t address);

// True when the handle is live and its object belongs to a package layer
// (the layer deletes it; nobody else may).
bool QibIsLayerObject(std::uint32_t handle);

// Deletes every object of a layer and makes its handles stale. Physical
// textures leave the renderer's caches first (renderer may be null).
class TRenderer;
void QibReleaseLayer(int layer, TRenderer* renderer);
// Objects of a layer still registered (tests).
int QibLayerObjectCount(int layer);
