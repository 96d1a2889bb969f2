// The demo lift rig: a car on the bone "lift" and its doors on the bone
// "doors", with the six clips the lift plays (the car between the top,
// where the bone rests, and kDrop below; the doors sliding aside and back)
// and a support file with the lift's stand points "LiftPosA".."LiftPosC2".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/QibWriterSkin.h"
#include "tools/lib/ZuldWriter.h"

namespace tools {

struct LiftRig {
    static constexpr const char* kSkeletonName = "Lift.skt";
    static constexpr const char* kModelName = "AnimSkins\\SceneItems\\Lifts\\bankheist-lift.amf";
    static constexpr float kDrop = 300.0f;  // the bottom floor below the top
    static constexpr float kSize = 160.0f;  // the car's width and depth
    static constexpr float kTravelSeconds = 2.0f;
    static constexpr float kCarHeight = 250.0f; // its back wall's and door's
    static ZSkeleton Skeleton();
    // The skeleton without its "lift" bone (the car cannot be found).
    static ZSkeleton SkeletonWithoutLiftBone();
    static std::vector<SkinnedBone> Bones();
    static SkinnedModelContent Model();
    static std::vector<std::uint8_t> SupportFile();
    // The lift's collision: its registry meets animated boxes alone, here
    // the car's floor and back wall on the bone "lift", which carry them
    // up and down with the car.
    static bool CollisionFile(Bytes& out, std::string& error);
};

} // namespace tools
