// The world's decals: a fixed ring of textured quads in world space; when
// the ring is full each new decal drops the oldest.
#pragma once

#include <cstdint>
#include <vector>

#include "Vorn/Render.h"

namespace Vorn {

// The decal store of fixed capacity.
class IDecalManager {
public:
    virtual ~IDecalManager() {}
    // Stores a quad of four world corners drawn with the named shader; when
    // the store is full the oldest decal is dropped.
    virtual void AddDecal(const RsrcManager::ResourceHandle& shader, const MathLib::Vec3f* corners) = 0;
    virtual void Clear() = 0;
};

class DecalManager : public IDecalManager {
public:
    static constexpr int kRecordBytes = 52; // material word and four corners
    static constexpr std::uint32_t kNoMaterial = 0xFFFFFFFFu;

    struct Decal {
        std::uint32_t material = 0;
        MathLib::Vec3f corners[4];
    };

    // Room for bytes / 52 records; one slot always stays free, so at most
    // capacity - 1 decals are active. Registers with the bridge.
    explicit DecalManager(int bytes);
    ~DecalManager() override;
    DecalManager(const DecalManager&) = delete;
    DecalManager& operator=(const DecalManager&) = delete;

    // Stores the four corners with the material of the named texture (the
    // no-material value when the triangle renderer has none of that name).
    void AddDecal(const RsrcManager::ResourceHandle& handle, const MathLib::Vec3f* corners) override;
    void Clear() override { head = tail; }
    void Reset() { Clear(); }
    int GetNumActiveDecals() const;
    // Active decal i, oldest first; null outside 0 .. active count - 1.
    const Decal* GetDecal(int index) const;
    // The slot to write next (null without capacity); a full ring drops its
    // oldest decal.
    Decal* MakeRoomForOneMore();
    int GetCapacity() const { return capacity; }

private:
    std::vector<Decal> records;
    int head = 0;
    int tail = 0;
    int capacity = 0;
};

} // namespace Vorn
