// The humanoid rig NPC bodies play their actions on: "Bip01 ..." bones and
// one clip for every animation the common NPC action rows name (their
// overlays included). At rest the bones lie close to the floor, as a fallen
// body's would be; the demo's clips of a standing, walking or crouching body
// hold them where the drawn figure has them (`StandingStep`), so a held
// gun is at the hand and a shot aimed at the spine or head meets the body
// there, and the clips of a lying body leave them on the floor, where a
// dead body's spine is found.
// The last bone, "MovementDummy" on the root, carries the clips' root
// motion: its pose is what the body moves and turns by each second.
#pragma once

#include <string>
#include <vector>

#include "Vorn/ModelResource.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/QibWriterSkin.h"
#include "tools/lib/ZuldWriter.h"

namespace tools {

struct HumanoidRig {
    static constexpr const char* kSkeletonName = "Humanoid.skt";
    static constexpr const char* kModelName = "Humanoid.amf";
    static constexpr const char* kMovementBoneName = "MovementDummy";
    static constexpr int kMovementBone = 10;
    static const std::vector<std::string>& BoneNames();
    // Each bone's parent (-1 for the root).
    static std::vector<int> Parents();
    // The clip names of the common NPC action rows, once each.
    static std::vector<std::string> ClipNames();
    // The skeleton with every clip `seconds` long; overlays at priority 1.
    static ZSkeleton Skeleton(float seconds = 1.0f);
    // Bone `bone`'s step from its parent on the standing figure, in the
    // rig's model space (x the figure's right, y forward, z up): the pelvis
    // at 95, the spine up to 135, the neck at 150, the head at 166, the
    // hands at 100 beside the body, a little forward. Zero for the root and
    // the movement bone.
    static ZPos StandingStep(int bone);
    // The clip position that puts `bone` at `step` from its parent: a clip
    // position is scaled by the length of the bone's rest step and added to
    // that step.
    static ZPos ClipPositionFor(int bone, const ZPos& step);
    // The skinned model over the skeleton.
    static Vorn::ModelDesc Model();
    // The body as a skinned package record's content over "Humanoid.skt":
    // the rig's bones, and a figure 180 tall (legs, body, arms, head) on
    // the root bone, the size of the levels' rooms and doors.
    static SkinnedModelContent PackageModel();
    // The model names NPC kinds load their bodies by.
    static std::vector<std::string> NPCModelNames();
};

// A gun: a short grip on its root and a barrel out to the bone "FirePos",
// 40 units along z; no skeleton template.
SkinnedModelContent GunPackageModel();
// The model names guns load by.
std::vector<std::string> GunModelNames();
// The squad's small models, each a box (half sizes along x, y and z and a
// colour): the agents' masks, the tech's equipment, the glow stick and the
// formation helper's collision body.
struct AgentKitModel {
    std::string name;
    float halfX, halfY, halfZ;
    std::uint32_t rgba;
    // Where the box's centre sits in the model's own space (0: the origin).
    float centreX = 0, centreY = 0, centreZ = 0;
};
std::vector<AgentKitModel> AgentKitModels();
// The formation helper's model and the radius of the sphere its collision
// file holds.
inline constexpr const char* kCollisionSphereModel = "COLLISIONHELPERS\\COLLISIONSPHERE.AMF";
inline constexpr float kCollisionSphereRadius = 40.0f;
// The helper's collision file: one sphere of kCollisionSphereRadius round
// the origin. False with the error set when it cannot be written.
bool CollisionSphereFile(Bytes& out, std::string& error);
// The NPC bodies under every NPC kind's name and the guns under every
// weapon's name, as package records (one record each, named many times),
// and the squad's small models.
void AddNPCModels(QibWriter& w);

} // namespace tools
