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
    if (QIBGetDecalManager() == this) QIBRegisterDecalManager(nullptr);
}

int DecalManager::GetNumActiveDecals() const {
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
    tail = tail + 1 == capacity ? 0 : tail + 1;
    if (!wasEmpty) {
        if (tail == head) ++head;
        if (head >= capacity) head = 0;
    }
    return slot;
}

void DecalManager::AddDecal(const RsrcManager::ResourceHandle& handle, const MathLib::Vec3f* corners) {
    if (!corners) return;
    Decal* slot = MakeRoomForOneMore();
    if (!slot) return;
    std::uint32_t material = kNoMaterial;
    ITriangleRenderer* triangles = theVornInternal.GetTriangleRenderer();
    if (triangles && handle.name)
        material = static_cast<std::uint32_t>(triangles->FindMaterial(
            RsrcManager::ResourceHandle(handle.name, RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool())));
    slot->material = material;
    for (int i = 0; i < 4; ++i) slot->corners[i] = corners[i];
}

} // namespace Vorn
