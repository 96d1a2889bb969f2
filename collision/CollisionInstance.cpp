/*
 * Gives each user of a cached collision file its own changeable shapes while the file's data stays
 * shared. Load binds the cache entry, gathers its parts by kind and copies the sphere trees,
 * capsule lists and box lists; triangle trees are used in place. The getters check their index
 * against the counts Load stored and give null outside them. Release drops the copies and then
 * unbinds the file.
 */
#include "collision/CollisionInstance.h"

CollisionInstance::~CollisionInstance() {
    Release();
}

void CollisionInstance::Release() {
    // Anim-box copies and capsule copies go from the last to the first.
    for (std::uint32_t i = counts[3]; i-- > 0;) boxCopies[i].Clear();
    boxCopies.reset();
    while (!capsuleCopies.empty()) capsuleCopies.pop_back();
    sphereCopies.clear();
    trees.clear();
    baseSpheres.clear();
    baseCapsules.clear();
    baseBoxes.clear();
    for (std::uint32_t& c : counts) c = 0;
    // Unbinding comes last because it may free the file, and the copied boxes still point to its
    // trees until then.
    if (file) theCollHandler.Unbind(file);
    file = nullptr;
}

bool CollisionInstance::Load(const char* name) {
    CollisionFileContent* f = theCollHandler.Find(name);
    // An unknown name returns before anything is released, so an earlier binding stays in force.
    if (!f) return false;
    theCollHandler.Bind(f); // first, so releasing an earlier binding of the same file keeps it
    Release();
    file = f;
    for (const auto& set : f->sets)
        for (const CollisionData& d : set) {
            if (d.tree) trees.push_back(d.tree);
            if (d.sphere) {
                baseSpheres.push_back(d.sphere);
                sphereCopies.push_back(*d.sphere);
            }
            if (d.capsules) {
                baseCapsules.push_back(d.capsules);
                capsuleCopies.emplace_back();
                capsuleCopies.back() = *d.capsules;
            }
            if (d.boxes) baseBoxes.push_back(d.boxes);
        }
    // The counts are taken once the vectors are complete. They bound every getter, and Release
    // needs counts[3] to walk the box copies.
    counts[0] = static_cast<std::uint32_t>(trees.size());
    counts[1] = static_cast<std::uint32_t>(baseSpheres.size());
    counts[2] = static_cast<std::uint32_t>(baseCapsules.size());
    counts[3] = static_cast<std::uint32_t>(baseBoxes.size());
    if (counts[3]) {
        boxCopies = std::make_unique<VEXACollision::SC_AnimBoxList[]>(counts[3]);
        for (std::uint32_t i = 0; i < counts[3]; ++i) {
            const VEXACollision::SC_AnimBoxList& from = *baseBoxes[i];
            VEXACollision::SC_AnimBoxList& to = boxCopies[i];
            to.count = from.count;
            to.elements = from.count ? new VEXACollision::SC_AnimBox[from.count] : nullptr;
            for (std::uint32_t k = 0; k < from.count; ++k) {
                // Only the tree pointer and the bone are copied. The owned flag stays 0 and object
                // stays null, so clearing this copy leaves the shared tree alone, and each
                // instance gets its own collision objects.
                to.elements[k].tree = from.elements[k].tree;
                to.elements[k].bone = from.elements[k].bone;
            }
        }
    }
    return true;
}

namespace {
bool In(int index, std::uint32_t count) {
    // The sign is tested first, since -1 cast to unsigned would become a huge index.
    return index >= 0 && static_cast<std::uint32_t>(index) < count;
}
} // namespace

Collision::BTree* CollisionInstance::GetBTree(int i) const {
    return In(i, counts[0]) ? trees[std::size_t(i)] : nullptr;
}
Collision::STree* CollisionInstance::GetSTree(int i) {
    // The pointer leads into a vector that Load and Release rebuild, so it must not be kept across
    // either call.
    return In(i, counts[1]) ? &sphereCopies[std::size_t(i)] : nullptr;
}
Collision::MC_CapsuleList* CollisionInstance::GetCapsuleList(int i) {
    return In(i, counts[2]) ? &capsuleCopies[std::size_t(i)] : nullptr;
}
VEXACollision::SC_AnimBoxList* CollisionInstance::GetAnimBoxList(int i) {
    return In(i, counts[3]) ? &boxCopies[std::size_t(i)] : nullptr;
}
const Collision::STree* CollisionInstance::GetBaseSTree(int i) const {
    return In(i, counts[1]) ? baseSpheres[std::size_t(i)] : nullptr;
}
const Collision::MC_CapsuleList* CollisionInstance::GetBaseCapsuleList(int i) const {
    return In(i, counts[2]) ? baseCapsules[std::size_t(i)] : nullptr;
}
