/*
 * Builds the data for a moving lift: a three-bone skeleton with its travel and door clips, a
 * skinned model, a collision file and a support file of named points. The pieces are joined by
 * bone index: clips, quads and collision boxes refer to bones by number, so the order root, car,
 * doors must stay the same in the skeleton and in Bones(). Heights are measured from the top stop,
 * which is 0; the bottom stop is kDrop below it.
 */
#include "tools/lib/LiftRig.h"

#include "tools/lib/EntSuppWriter.h"
#include "tools/lib/PropCollision.h"

namespace tools {

namespace {

// A clip of the two moving bones: the car's height and the doors' slide
// from and to, over the given seconds.
ZAnimation LiftClip(float carFrom, float carTo, float doorsFrom, float doorsTo, float seconds) {
    ZAnimation a;
    a.defaultPriority = 2;
    // The two keys sit at 0 and 1, so the step is the reciprocal of the length: 4 seconds would
    // give 0.25. `seconds` must not be zero.
    a.timeStep = 1.0f / seconds;
    a.blendIn = 0.0f;
    a.blendOut = 0.0f;
    // Each key's orient and pos entries follow this order, car then doors; the root has no keys.
    a.boneList = {1, 2};
    for (int k = 0; k < 2; ++k) {
        a.keyTimes.push_back(static_cast<float>(k));
        a.orient.push_back({ZOrient{}, ZOrient{}});
        const float car = k ? carTo : carFrom, doors = k ? doorsTo : doorsFrom;
        // The skeleton's space stands z up.
        a.pos.push_back({ZPos{0, 0, car}, ZPos{doors, 0, car}});
    }
    return a;
}

// Only the car bone's name varies; the clips find it by index, so they are the same under either
// name.
ZSkeleton LiftSkeleton(const char* carBone) {
    ZSkeleton s;
    s.title = "Lift";
    s.boneNames = {"root", carBone, "doors"};
    s.usage = {1, 1, 1};
    // The doors slide four fifths of the car's width, so a size of 100 would give 80.
    const float bottom = -LiftRig::kDrop, open = LiftRig::kSize * 0.8f;
    // Door clips give the car the same height at both keys, so it stays at its stop while the
    // doors move.
    s.animations = {{"lift-ascend", LiftClip(bottom, 0, 0, 0, LiftRig::kTravelSeconds)},
                    {"lift-descend", LiftClip(0, bottom, 0, 0, LiftRig::kTravelSeconds)},
                    {"lift-doorsopentop", LiftClip(0, 0, 0, open, 1.0f)},
                    {"lift-doorsopenbottom", LiftClip(bottom, bottom, 0, open, 1.0f)},
                    {"lift-doorsclosetop", LiftClip(0, 0, open, 0, 1.0f)},
                    {"lift-doorsclosebottom", LiftClip(bottom, bottom, open, 0, 1.0f)}};
    return s;
}

} // namespace

ZSkeleton LiftRig::Skeleton() {
    return LiftSkeleton("lift");
}

ZSkeleton LiftRig::SkeletonWithoutLiftBone() {
    return LiftSkeleton("car");
}

std::vector<SkinnedBone> LiftRig::Bones() {
    std::vector<SkinnedBone> b(3);
    const Matrix16 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    b[0] = {"root", -1, identity};
    b[1] = {"lift", 0, identity};
    b[2] = {"doors", 1, identity};
    return b;
}

SkinnedModelContent LiftRig::Model() {
    SkinnedModelContent c;
    c.skeleton = kSkeletonName;
    c.bones = Bones();
    // The car's floor and back wall on "lift", its door panel on "doors".
    auto quad = [&c](const float p[4][3], int bone, std::uint8_t shade) {
        // Two triangles share the diagonal from corner 0 to corner 2, so the corners must be
        // listed in order round the edge.
        for (int t : {0, 1, 2, 0, 2, 3}) {
            SkinnedVertex v;
            v.v.x = p[t][0];
            v.v.y = p[t][1];
            v.v.z = p[t][2];
            v.v.nx = 0;
            v.v.ny = 1;
            v.v.nz = 0;
            v.v.r = v.v.g = v.v.b = shade;
            // One bone in all three slots keeps the quad rigid.
            v.bones = {bone, bone, bone};
            c.triangles.push_back(v);
        }
    };
    const float h = kSize * 0.5f, H = kCarHeight;
    const float floor[4][3] = {{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}};
    const float back[4][3] = {{-h, 0, -h}, {h, 0, -h}, {h, H, -h}, {-h, H, -h}};
    const float door[4][3] = {{-h, 0, h}, {-h, H, h}, {h, H, h}, {h, 0, h}};
    quad(floor, 1, 0x60);
    quad(back, 1, 0x50);
    quad(door, 2, 0x70);
    c.colour = 0x80606060u;
    return c;
}

bool LiftRig::CollisionFile(Bytes& out, std::string& error) {
    // In the model's own space, y up, as the car is drawn: the bone's
    // matrix brings the boxes there.
    const float h = kSize * 0.5f;
    // The boxes are 5 thick and lie outside the car, their inner faces flush with the drawn floor
    // and back wall. The doors get no box.
    const PropBox floor{{-h, -5.0f, -h}, {h, 0.0f, h}, 1}, back{{-h, 0.0f, -h - 5.0f}, {h, kCarHeight, -h}, 1};
    return PropCollisionFile({{floor, back}}, PropCollisionKind::AnimatedBoxes, kPropMetal, out, error);
}

std::vector<std::uint8_t> LiftRig::SupportFile() {
    EntSuppBlock b;
    const char* names[3] = {"LiftPosA", "LiftPosB", "LiftPosC"};
    for (int i = 0; i < 3; ++i) {
        // x runs -50, 0, 50; each name marks the point at z -30, and the name with "2" added its
        // partner at z 30.
        const float x = -50.0f + 50.0f * static_cast<float>(i);
        b.targets.push_back({{x, 0.0f, -30.0f}, names[i]});
        b.targets.push_back({{x, 0.0f, 30.0f}, std::string(names[i]) + "2"});
    }
    return WriteEntSupp({b});
}

} // namespace tools
