// Rigs of the mission's machinery and props: a root bone and the named
// bones the entities look for, with one clip per action (a slow turn of the
// root over the clip's length, so each clip visibly moves). Used by the
// demo level 7-02 and by the mission tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/QibWriterSkin.h"
#include "tools/lib/WadWriter.h"
#include "tools/lib/ZuldWriter.h"

namespace tools {

struct MachineClip {
    std::string name;
    float seconds;
    // Animation triggers of the clip: {type, time 0-1}.
    std::vector<std::pair<int, float>> triggers;
    // The named bones come down onto the root over the clip (a collapse).
    bool collapses = false;
};

struct MachineRig {
    std::string skeletonName;            // e.g. "Copter.skt"
    std::string modelName;               // the entity's model name
    std::vector<std::string> bones;      // after "root"
    std::vector<MachineClip> clips;
    std::uint32_t colour = 0x80606060u; // the model's material colour

    ZSkeleton Skeleton() const;
    std::vector<SkinnedBone> Bones() const;
    // A box standing on the root, one per named bone on that bone.
    SkinnedModelContent Model() const;
    // The collision files of the cranes and the dish, whose entities
    // register their models' collision: the boxes of Model where they rest,
    // as triangles (the docks crane, the dish) or, for the warehouse crane,
    // whose registry meets animated boxes alone, as boxes fixed to the model.
    static bool CollisionEntries(std::vector<WadEntry>& out, std::string& error);
    // Every rig above.
    static std::vector<MachineRig> All();

    // The rigs of the mission entities.
    static MachineRig Copter();
    static MachineRig DocksCrane();
    static MachineRig WarehouseCrane();
    static MachineRig Dish();
    static MachineRig FuseBox();

    // The fuse box's two looks, the sub-models of its multi-model: whole
    // (grey, its door shut), then shot (burnt black, its door hanging
    // open). Each is a box on a wall, its front toward +z, 80 high from 110
    // up, with the "spark-emitter" bone at the front of its middle.
    static std::vector<SkinnedModelContent> FuseBoxLooks();
    // The fuse box's collision file: for each look, the box that bullets,
    // rays and sight meet (surfaces 8, 0x100, 0x200 and 0x4000). False with
    // the error set when it cannot be written.
    static bool FuseBoxCollisionFile(Bytes& out, std::string& error);
};

} // namespace tools
