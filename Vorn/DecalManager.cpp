/*
 * Keeps decals in a ring where head is the oldest and tail the next slot to write. AddDecal claims
 * a slot, fills it and hands out a serial; MoveDecal turns that serial back into a slot by
 * counting from the newest. Equal head and tail mean empty, which is why the ring is never filled
 * completely.
 */
#include "Vorn/DecalManager.h"

#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/VornInternal.h"
#include "core/ResourceManager.h"

namespace Vorn {

DecalManager::DecalManager(int bytes) : capacity(bytes > 0 ? bytes / kRecordBytes : 0) {
    records.resize(static_cast<size_t>(capacity));
    QIBRegisterDecalManager(this);
}

DecalManager::~DecalManager() {
    // Only the manager still registered signs off, so destroying an older one leaves its successor
    // in place.
    if (QIBGetDecalManager() == this) QIBRegisterDecalManager(nullptr);
}

int DecalManager::GetNumActiveDecals() const {
    // With capacity 4, head 3 and tail 1 the ring has wrapped, and 4 - 3 + 1 gives 2 decals.
    return head <= tail ? tail - head : capacity - head + tail;
}

const DecalManager::Decal* DecalManager::GetDecal(int index) const {
    if (index < 0 || index >= GetNumActiveDecals()) return nullptr;
    int at = head + index;
    if (at >= capacity) at -= capacity;
    return &records[static_cast<size_t>(at)];
}

DecalManager::Decal* DecalManager::MakeRoomForOneMore() {
    // A buffer too small for one record has nowhere to write.
    if (capacity <= 0) return nullptr;
    const bool wasEmpty = head == tail;
    Decal* slot = &records[static_cast<size_t>(tail)];
    slot->serial = 0;
    slot->hidden = false;
    tail = tail + 1 == capacity ? 0 : tail + 1;
    if (!wasEmpty) {
        // With capacity 4, head 0 and tail 3, writing slot 3 brings tail round to 0; head moves to
        // 1 and three decals remain.
        if (tail == head) ++head;
        if (head >= capacity) head = 0;
    }
    return slot;
}

std::uint32_t DecalManager::AddDecal(const RsrcManager::ResourceHandle& handle, const MathLib::Vec3f* corners) {
    if (!corners) return 0;
    Decal* slot = MakeRoomForOneMore();
    if (!slot) return 0;
    std::uint32_t material = kNoMaterial;
    ITriangleRenderer* triangles = theVornInternal.GetTriangleRenderer();
    if (triangles && handle.name)
        material = static_cast<std::uint32_t>(triangles->FindMaterial(
            RsrcManager::ResourceHandle(handle.name, RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool())));
    slot->material = material;
    for (int i = 0; i < 4; ++i) slot->corners[i] = corners[i];
    // A ring of capacity 1 keeps nothing: its decal has no serial.
    if (GetNumActiveDecals() == 0) return 0;
    // Zero means "nothing stored" to callers, so a counter that wraps moves on to 1.
    if (++lastSerial == 0) ++lastSerial;
    slot->serial = lastSerial;
    return lastSerial;
}

bool DecalManager::MoveDecal(std::uint32_t serial, const MathLib::Vec3f* corners, bool shown) {
    const int active = GetNumActiveDecals();
    if (serial == 0 || active == 0) return false;
    // Serials run on with the ring, so the decal's place is its distance
    // back from the newest.
    const std::uint32_t back = lastSerial - serial;
    // The subtraction is unsigned, so a serial newer than the last wraps to a huge distance and is
    // refused too. With lastSerial 10 and three active, serial 8 gives 2 back and index 0, the
    // oldest.
    if (back >= static_cast<std::uint32_t>(active)) return false;
    const int index = active - 1 - static_cast<int>(back);
    Decal* d = &records[static_cast<std::size_t>((head + index) % capacity)];
    if (d->serial != serial) return false;
    if (corners)
        for (int i = 0; i < 4; ++i) d->corners[i] = corners[i];
    d->hidden = !shown;
    return true;
}

} // namespace Vorn
