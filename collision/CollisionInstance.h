// A model's or the level's view of one cached collision file: the file's
// triangle trees shared, private copies of its sphere trees, capsule lists
// and animated-box lists. Index i of a kind is the i-th present part of that
// kind over the file's sets and entries in order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "collision/CollisionCache.h"

class CollisionInstance {
public:
    CollisionInstance() = default;
    CollisionInstance(const CollisionInstance&) = delete;
    CollisionInstance& operator=(const CollisionInstance&) = delete;
    ~CollisionInstance();

    // Binds to the cached file of that name (never reads from disc); false
    // when the cache has no such file. A second Load lets go of the first.
    bool Load(const char* name);

    Collision::BTree* GetBTree(int index) const;
    int GetNumBTrees() const { return static_cast<int>(counts[0]); }
    Collision::STree* GetSTree(int index);
    Collision::MC_CapsuleList* GetCapsuleList(int index);
    VEXACollision::SC_AnimBoxList* GetAnimBoxList(int index);
    const Collision::STree* GetBaseSTree(int index) const;
    const Collision::MC_CapsuleList* GetBaseCapsuleList(int index) const;

private:
    void Release();

    std::uint32_t counts[4] = {0, 0, 0, 0}; // trees, sphere trees, capsule lists, anim-box lists
    std::vector<Collision::BTree*> trees;
    std::vector<Collision::STree*> baseSpheres;
    std::vector<Collision::MC_CapsuleList*> baseCapsules;
    std::vector<VEXACollision::SC_AnimBoxList*> baseBoxes;
    std::vector<Collision::STree> sphereCopies;
    std::vector<Collision::MC_CapsuleList> capsuleCopies;
    std::unique_ptr<VEXACollision::SC_AnimBoxList[]> boxCopies;
    CollisionFileContent* file = nullptr;
};
