// Per-model collision data: the collision files known to the library (built
// in memory until the collision file format arrives) and each model's view of
// one, sharing its triangle trees and owning copies of its sphere trees,
// capsule lists and anim-box lists.
#pragma once

#include <optional>
#include <vector>

#include "collision/Collision.h"

namespace Collision {
// Animated boxes in their least form: one triangle tree per box, the bone
// that carries it and the object made for it.
struct AnimBox {
    BTree* tree;
    short bone; // negative: fixed to the model
    MColObject* object;
};
struct AnimBoxList {
    std::vector<AnimBox> entries;
};
} // namespace Collision

struct CollisionSubModel {
    std::optional<Collision::STree> stree;
    std::optional<Collision::BTree> btree;
    std::optional<Collision::MC_CapsuleList> capsules;
    // Anim boxes: one triangle tree per box and the bone that drives it.
    std::vector<Collision::BTree> boxTrees;
    std::vector<short> boxBones;
};

struct CollisionFile {
    std::vector<CollisionSubModel> subModels;
};

// Makes a collision file known under its name (names compare
// case-insensitively); replaces one of the same name.
void RegisterCollisionFile(const char* name, const CollisionFile& file);
void ClearCollisionFiles();

class CollisionInstance {
public:
    CollisionInstance() {}
    CollisionInstance(const CollisionInstance&) = delete;
    CollisionInstance& operator=(const CollisionInstance&) = delete;

    // Binds to the named file; false when no such file was loaded.
    bool Load(const char* fileName);
    // Sub-models of the bound file (0 when none is bound).
    int GetNumSubModels() const { return file ? static_cast<int>(file->subModels.size()) : 0; }

    Collision::STree* GetSTree(int sub);
    Collision::BTree* GetBTree(int sub);
    Collision::MC_CapsuleList* GetCapsuleList(int sub);
    Collision::AnimBoxList* GetAnimBoxList(int sub);
    const Collision::STree* GetBaseSTree(int sub) const;
    const Collision::MC_CapsuleList* GetBaseCapsuleList(int sub) const;

private:
    struct Copy {
        std::optional<Collision::STree> stree;
        std::optional<Collision::MC_CapsuleList> capsules;
        std::optional<Collision::AnimBoxList> boxes;
    };
    const CollisionSubModel* Base(int sub) const;

    CollisionFile* file = nullptr;
    std::vector<Copy> copies;
};
