// Rigs of the mission's machinery and props: a root bone and the named
// bones the entities look for, with one clip per action (a slow turn of the
// root over the clip's length, so each clip visibly moves). Used by the
// demo level 7-02 and by the mission tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/lib/QibWriterSkin.h"
#include "tools/lib/ZuldWriter.h"

namespace tools {

struct MachineClip {
    std::string name;
    float seconds;
    // Animation triggers of the clip: {type, time 0-1}.
    std::vector<std::pair<int, float>> triggers;
};

struct MachineRig {
    std::string skeletonName;            // e.g. "Copter.skt"
    std::string modelName;               // the entity's model name
    std::vector<std::string> bones;      // after "root"
    std::vector<MachineClip> clips;

    ZSkeleton Skeleton() const;
    std::vector<SkinnedBone> Bones() const;
    // A box standing on the root, one per named bone on that bone.
    SkinnedModelContent Model() const;
    // Every rig above.
    static std::vector<MachineRig> All();

    // The rigs of the mission entities.
    static MachineRig Copter();
    static MachineRig DocksCrane();
    static MachineRig WarehouseCrane();
    static MachineRig Dish();
    static MachineRig FuseBox();
};

} // namespace tools
