#include "tools/lib/HumanoidRig.h"

#include <algorithm>

#include "game/ai/NPCAnimation.h"

namespace tools {

const std::vector<std::string>& HumanoidRig::BoneNames() {
    static const std::vector<std::string> names = {
        "Bip01",        "Bip01 Pelvis", "Bip01 Spine", "Bip01 Spine1", "Bip01 Spine2",
        "Bip01 Spine3", "Bip01 Neck",   "Bip01 Head",  "Bip01 L Hand", "Bip01 R Hand"};
    return names;
}

std::vector<int> HumanoidRig::Parents() {
    return {-1, 0, 1, 2, 3, 4, 5, 6, 5, 5};
}

std::vector<std::string> HumanoidRig::ClipNames() {
    std::vector<std::string> names;
    auto add = [&names](const char* n) {
        if (n && std::find(names.begin(), names.end(), n) == names.end()) names.emplace_back(n);
    };
    for (const auto& row : NPCCommonActions) {
        add(row.animationName);
        for (const auto* o = row.secondaryActions; o && o->id != -1; ++o) add(o->animationName);
    }
    return names;
}

ZSkeleton HumanoidRig::Skeleton(float seconds) {
    ZSkeleton s;
    s.title = "humanoid";
    s.boneNames = BoneNames();
    const int n = static_cast<int>(s.boneNames.size());
    std::vector<std::string> overlays;
    for (const auto& row : NPCCommonActions)
        for (const auto* o = row.secondaryActions; o && o->id != -1; ++o) overlays.emplace_back(o->animationName);
    for (const std::string& name : ClipNames()) {
        ZAnimation a = ZAnimation::Rest(n, 2);
        a.timeStep = 1.0f / seconds;
        // A clip that is also some row's overlay plays above the main action.
        a.defaultPriority = std::find(overlays.begin(), overlays.end(), name) != overlays.end() ? 1 : 0;
        s.animations.emplace_back(name, a);
    }
    return s;
}

Vorn::ModelDesc HumanoidRig::Model() {
    Vorn::ModelDesc d;
    const std::vector<int> parents = Parents();
    for (std::size_t i = 0; i < BoneNames().size(); ++i) {
        MathLib::Matrix local = MathLib::Matrix::_identity;
        // A short step from the parent: the whole body stays within a unit
        // or two of the floor.
        if (i > 0) local.row[3] = MathLib::Vec4f{0.0f, 0.0f, 0.25f, 1.0f};
        d.bones.push_back({BoneNames()[i], parents[i], local});
    }
    d.skeletonName = kSkeletonName;
    return d;
}

} // namespace tools
