// The humanoid rig NPC bodies play their actions on: "Bip01 ..." bones and
// one clip for every animation the common NPC action rows name (their
// overlays included), each held at rest. The bones lie close to the floor so
// a body's spine is found at ground level, as a fallen body's would be.
#pragma once

#include <string>
#include <vector>

#include "Vorn/ModelResource.h"
#include "tools/lib/ZuldWriter.h"

namespace tools {

struct HumanoidRig {
    static constexpr const char* kSkeletonName = "Humanoid.skt";
    static constexpr const char* kModelName = "Humanoid.amf";
    static const std::vector<std::string>& BoneNames();
    // Each bone's parent (-1 for the root).
    static std::vector<int> Parents();
    // The clip names of the common NPC action rows, once each.
    static std::vector<std::string> ClipNames();
    // The skeleton with every clip `seconds` long; overlays at priority 1.
    static ZSkeleton Skeleton(float seconds = 1.0f);
    // The skinned model over the skeleton.
    static Vorn::ModelDesc Model();
};

} // namespace tools
