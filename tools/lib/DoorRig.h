// The demo door rig: a door panel on one bone, "door", hinged at the
// model's origin and reaching along +x, with a clip for every named door
// action (push 95 degrees, the 90 sets 90, kicks 100 in 0.4 s, peeks 15,
// small jiggles for the lock, the unlock and the rattle; the IN actions
// swing one way, the OUT actions the other), a collision file whose one
// animated box follows the bone, and a support file with the door's stand
// points. The skinned model goes under the default model names of the
// door kinds that use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/QibWriterSkin.h"
#include "tools/lib/ZuldWriter.h"

namespace tools {

struct DoorRig {
    static constexpr const char* kSkeletonName = "Door.skt";
    static constexpr float kWidth = 200.0f;
    static constexpr float kHeight = 400.0f;
    static constexpr float kThickness = 10.0f;
    // The door's angle at the end of a clip, degrees (0 for the jiggles).
    static float FinalAngle(const std::string& clip);
    // The skeleton template, a clip per named door action.
    static ZSkeleton Skeleton();
    static std::vector<SkinnedBone> Bones();
    // The panel, skinned to the bone "door".
    static SkinnedModelContent Model();
    // The collision file: one animated box on the bone "door".
    static bool CollisionFile(Bytes& out, std::string& error);
    // The support file: the 13 stand points and "OperateTarget".
    static std::vector<std::uint8_t> SupportFile();
    static std::vector<std::string> StandPointNames();
    // The model names the rig is written under.
    static std::vector<std::string> ModelNames();
    // Adds the skinned model under every name of ModelNames.
    static void AddModels(QibWriter& w);
};

} // namespace tools
