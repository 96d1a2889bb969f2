// The world's decals: a fixed ring of textured quads in world space; when
// the ring is full each new decal drops the oldest. Each stored decal has a
// serial number, by which its owner may move or hide it later (a mark on a
// prop that moves).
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
    // the store is full the oldest decal is dropped. The stored decal's
    // serial number (never 0), 0 when nothing was stored.
    virtual std::uint32_t AddDecal(const RsrcManager::ResourceHandle& shader, const MathLib::Vec3f* corners) = 0;
    // Gives the decal of that serial new corners (null: keeps its own) and
    // shows or hides it. False when the store no longer holds it (a newer
    // one took its slot, or the store was emptied).
    virtual bool MoveDecal(std::uint32_t serial, const MathLib::Vec3f* corners, bool shown) = 0;
    virtual void Clear() = 0;
};

class DecalManager : public IDecalManager {
public:
    static constexpr int kRecordBytes = 52; // material word and four corners
    static constexpr std::uint32_t kNoMaterial = 0xFFFFFFFFu;

    struct Decal {
        std::uint32_t material = 0;
        MathLib::Vec3f corners[4];
        std::uint32_t serial = 0;
        bool hidden = false; // kept but not drawn
    };

    // Room for bytes / 52 records; one slot always stays free, so at most
    // capacity - 1 decals are active. Registers with the bridge.
    explicit DecalManager(int bytes);
    ~DecalManager() override;
    DecalManager(const DecalManager&) = delete;
    DecalManager& operator=(const DecalManager&) = delete;

    // Stores the four corners with the material of the named texture (the
    // no-material value when the triangle renderer has none of that name).
    std::uint32_t AddDecal(const RsrcManager::ResourceHandle& handle, const MathLib::Vec3f* corners) override;
    bool MoveDecal(std::uint32_t serial, const MathLib::Vec3f* corners, bool shown) override;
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
    // The serial the last stored decal took: the ring holds consecutive
    // serials, the newest last.
    std::uint32_t lastSerial = 0;
};

} // namespace Vorn
