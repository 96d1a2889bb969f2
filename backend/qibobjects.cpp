// Handles of the objects package records became.
#include "backend/qibobjects.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "backend/texture.h"
#include "platform/hw/Bus.h"
#include "platform/host/Console.h"

namespace {

// One entry of the handle table. A handle packs the slot's 1-based index into its low 20 bits and
// the slot's generation above them, so a handle kept after its slot is freed stops matching until
// the generation wraps round. A null deleter marks an object that the layer release and the layer
// count pass over.
struct Slot {
    void* object = nullptr;
    QibDeleter deleter = nullptr;
    std::uint16_t generation = 1;
    QibFamily family = QibFamily::Texture;
    bool live = false;
    int layer = 0;
};

constexpr std::uint32_t kIndexBits = 20;
// Index 5 in generation 3 gives handle 0x300005; the largest possible handle is 0x7FFFFFFF.
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
static_assert(kQibFirstHandle == 1u << kIndexBits);
// Generations run 1 to 2047 and wrap, keeping handles below 1 << 31.
constexpr std::uint16_t kGenerations = 2047;

// The table outlives the program's static objects: layers still loaded at
// exit keep their objects, reachable through it, to the end.
std::vector<Slot>& Slots() {
    static auto* slots = new std::vector<Slot>;
    return *slots;
}
std::vector<std::uint32_t>& FreeSlots() {
    static auto* free = new std::vector<std::uint32_t>;
    return *free;
}

// The returned pointer holds only until the next registration, which may grow the vector and move
// its slots.
Slot* Lookup(std::uint32_t handle) {
    std::uint32_t index = handle & kIndexMask;
    if (index == 0 || index > Slots().size()) return nullptr;
    Slot& s = Slots()[index - 1];
    if (!s.live || s.generation != (handle >> kIndexBits)) return nullptr;
    return &s;
}

} // namespace

std::uint32_t QibRegisterObject(void* object, QibFamily family, int layer, QibDeleter deleter) {
    std::uint32_t index;
    if (!FreeSlots().empty()) {
        index = FreeSlots().back();
        FreeSlots().pop_back();
    } else {
        // A larger index would spill into the generation bits.
        if (Slots().size() >= kIndexMask) {
            platform::ConsoleError("Package objects: no handle left\n");
            return 0;
        }
        Slots().emplace_back();
        index = static_cast<std::uint32_t>(Slots().size());
    }
    Slot& s = Slots()[index - 1];
    s.object = object;
    s.deleter = deleter;
    s.family = family;
    s.layer = layer;
    s.live = true;
    // The generation is at least 1, so a valid handle is never 0 and never below kQibFirstHandle.
    return index | (std::uint32_t(s.generation) << kIndexBits);
}

void QibUnregisterObject(std::uint32_t handle) {
    Slot* s = Lookup(handle);
    if (!s) return;
    s->live = false;
    s->object = nullptr;
    // Generation 1 becomes 2, and 2047 wraps to 1, skipping 0.
    s->generation = static_cast<std::uint16_t>(s->generation % kGenerations + 1);
    FreeSlots().push_back(handle & kIndexMask);
}

void* QibObject(std::uint32_t handle, QibFamily family) {
    Slot* s = Lookup(handle);
    return s && s->family == family ? s->object : nullptr;
}

// Searches linearly; an object registered twice in one family yields the handle in the lowest
// slot.
std::uint32_t QibHandleOf(const void* object, QibFamily family) {
    if (!object) return 0;
    for (std::size_t i = 0; i < Slots().size(); ++i) {
        const Slot& s = Slots()[i];
        if (s.live && s.object == object && s.family == family)
            return std::uint32_t(i + 1) | (std::uint32_t(s.generation) << kIndexBits);
    }
    return 0;
}

// The word in bus memory at the address is a handle, not a pointer. Address 0 quietly means no
// object, while other failures print an error.
void* ObjectAt(std::uint32_t address, QibFamily family) {
    if (address == 0) return nullptr;
    const std::uint8_t* p = platform::hw::BusPointer(address, 4);
    if (!p) {
        platform::ConsoleError("Package objects: address %X is outside bus memory\n", address);
        return nullptr;
    }
    std::uint32_t handle;
    std::memcpy(&handle, p, 4);
    void* o = QibObject(handle, family);
    if (!o) platform::ConsoleError("Package objects: no live object of family %d at %X\n", int(family), address);
    return o;
}

bool QibIsLayerObject(std::uint32_t handle) {
    Slot* s = Lookup(handle);
    return s && s->deleter;
}

// The cast from void* adjusts nothing, so a texture must be registered through its TTextureBase
// pointer.
TTextureBase* TextureAt(std::uint32_t address) {
    return static_cast<TTextureBase*>(ObjectAt(address, QibFamily::Texture));
}

TPalette* PaletteAt(std::uint32_t address) {
    return static_cast<TPalette*>(ObjectAt(address, QibFamily::Palette));
}

void QibReleaseLayer(int layer, TRenderer* renderer) {
    // Physical textures leave the caches first, then everything is deleted.
    std::vector<std::uint32_t> handles;
    // Handles are gathered first because the deletions below change the table.
    for (std::size_t i = 0; i < Slots().size(); ++i) {
        Slot& s = Slots()[i];
        if (s.live && s.deleter && s.layer == layer)
            handles.push_back(std::uint32_t(i + 1) | (std::uint32_t(s.generation) << kIndexBits));
    }
    if (renderer) {
        for (std::uint32_t h : handles) {
            Slot* s = Lookup(h);
            if (s->family == QibFamily::Palette) static_cast<TPalette*>(s->object)->Remove(renderer);
            else if (s->family == QibFamily::Texture) {
                if (auto* p = dynamic_cast<TPhysicalTexture*>(static_cast<TTextureBase*>(s->object)))
                    p->Remove(renderer);
            }
        }
    }
    for (std::uint32_t h : handles) {
        Slot* s = Lookup(h);
        void* o = s->object;
        QibDeleter d = s->deleter;
        // The object and deleter were copied because this clears the slot. The handle is already
        // dead when the deleter runs, so lookups made from a destructor cannot reach the dying
        // object.
        QibUnregisterObject(h);
        d(o);
    }
}

int QibLayerObjectCount(int layer) {
    int n = 0;
    for (const Slot& s : Slots())
        if (s.live && s.deleter && s.layer == layer) ++n;
    return n;
}
