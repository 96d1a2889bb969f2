#include "collision/CollisionInstance.h"

#include <strings.h>

#include <map>
#include <memory>
#include <string>

namespace {
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
// Files stay at one address for their life, so instances may share them.
std::map<std::string, std::unique_ptr<CollisionFile>, NoCase>& Files() {
    static std::map<std::string, std::unique_ptr<CollisionFile>, NoCase> files;
    return files;
}
} // namespace

void RegisterCollisionFile(const char* name, const CollisionFile& file) {
    Files()[name ? name : ""] = std::make_unique<CollisionFile>(file);
}

void ClearCollisionFiles() {
    Files().clear();
}

bool CollisionInstance::Load(const char* fileName) {
    auto it = Files().find(fileName ? fileName : "");
    if (it == Files().end()) return false;
    file = it->second.get();
    copies.clear();
    copies.resize(file->subModels.size());
    for (size_t i = 0; i < copies.size(); ++i) {
        CollisionSubModel& s = file->subModels[i];
        copies[i].stree = s.stree;
        copies[i].capsules = s.capsules;
        if (!s.boxTrees.empty()) {
            Collision::AnimBoxList list;
            for (size_t b = 0; b < s.boxTrees.size(); ++b)
                list.entries.push_back({&s.boxTrees[b], b < s.boxBones.size() ? s.boxBones[b] : short(-1), nullptr});
            copies[i].boxes = std::move(list);
        }
    }
    return true;
}

const CollisionSubModel* CollisionInstance::Base(int sub) const {
    if (!file || sub < 0 || static_cast<size_t>(sub) >= file->subModels.size()) return nullptr;
    return &file->subModels[static_cast<size_t>(sub)];
}

namespace {
template <class T> T* Get(std::optional<T>& o) {
    return o ? &*o : nullptr;
}
} // namespace

Collision::STree* CollisionInstance::GetSTree(int sub) {
    return Base(sub) ? Get(copies[static_cast<size_t>(sub)].stree) : nullptr;
}
Collision::MC_CapsuleList* CollisionInstance::GetCapsuleList(int sub) {
    return Base(sub) ? Get(copies[static_cast<size_t>(sub)].capsules) : nullptr;
}
Collision::AnimBoxList* CollisionInstance::GetAnimBoxList(int sub) {
    return Base(sub) ? Get(copies[static_cast<size_t>(sub)].boxes) : nullptr;
}
Collision::BTree* CollisionInstance::GetBTree(int sub) {
    return Base(sub) ? Get(file->subModels[static_cast<size_t>(sub)].btree) : nullptr;
}
const Collision::STree* CollisionInstance::GetBaseSTree(int sub) const {
    const CollisionSubModel* b = Base(sub);
    return b && b->stree ? &*b->stree : nullptr;
}
const Collision::MC_CapsuleList* CollisionInstance::GetBaseCapsuleList(int sub) const {
    const CollisionSubModel* b = Base(sub);
    return b && b->capsules ? &*b->capsules : nullptr;
}
