// The humanoid rig NPC bodies play their actions on: "Bip01 ..." bones and
// one clip for every animation the common NPC action rows name (their
// overlays included). At rest the bones lie close to the floor, as a fallen
// body's would be; the demo's clips of a standing, walking or crouching body
// hold them where the drawn figure has them (`StandingStep`), so a held
// gun is at the hand and a shot aimed at the spine or head meets the body
// there, and the clips of a lying body leave them on the floor, where a
// dead body's spine is found.
// "MovementDummy" on the root carries the clips' root motion: its pose is
// what the body moves and turns by each second. "gundummy" is the point a
// held gun is carried at: a child of the right hand with no step and no turn
// of its own, so it is wherever the hand is.
// The limbs come last: a thigh and a calf per leg, an upper arm and a
// forearm per arm, on the root, each at its joint on the drawn figure (hip,
// knee, shoulder, elbow). They move the figure's legs and arms: every clip
// holds them at rest, where the figure stands, but the ones that bend the
// figure (a crouch, a cuffed kneel).
#pragma once

#include <cstdint>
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
    static constexpr const char* kGunBoneName = "gundummy";
    static constexpr int kGunBone = 11;
    static constexpr int kLeftThigh = 12, kLeftCalf = 13, kRightThigh = 14, kRightCalf = 15;
    static constexpr int kLeftUpperArm = 16, kLeftForearm = 17, kRightUpperArm = 18, kRightForearm = 19;
    static constexpr int kFirstLimb = kLeftThigh, kLimbs = 8;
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
    // hands at 100 beside the body, a little forward; a limb at its joint,
    // its rest step. Zero for the root, the movement bone and the gun's point
    // (on the hand).
    static ZPos StandingStep(int bone);
    // The clip position that puts `bone` at `step` from its parent: a clip
    // position is scaled by the length of the bone's rest step and added to
    // that step.
    static ZPos ClipPositionFor(int bone, const ZPos& step);
    // The skinned model over the skeleton.
    static Vorn::ModelDesc Model();
    // The bones a standing body's legs and torso play on apart: the legs'
    // clips the root (which carries the figure), the pelvis, the movement
    // bone and the legs; the torso's the spine, head, hands, the gun's point
    // and the arms. Together every bone, each once.
    static std::vector<int> LegBones();
    static std::vector<int> TorsoBones();
    // A bent body: how far the root lowers the figure, and each limb's turn
    // (thighs, calves, upper arms, forearms in bone order) as the direction
    // its bone points in the rig's model space (a zero direction: at rest).
    struct Bend {
        float drop = 0.0f;
        ZPos limbs[kLimbs] = {};
    };
    // Kneeling on the right knee, the left foot forward under the knee: a
    // crouch whose hands stay where the standing figure holds its gun.
    static Bend Crouched();
    // Kneeling upright on both knees, the hands cuffed behind the back.
    static Bend Cuffed();
    // The limb's turn that points it along `direction` (its parent's turn
    // undone first), as a clip's key; the identity for a zero direction.
    static ZOrient LimbKey(const Bend& bend, int limb);
    // Bends a clip: every key of the bones it holds takes the bend, or, with
    // `fromStanding`, the bend grows from upright at the first key to whole
    // at the last. `lowerBones` also lowers the pelvis, so that the bones
    // stand on the drawn figure for a body drawn through its root's pose
    // alone.
    static void BendClip(ZAnimation& a, const Bend& bend, bool fromStanding, bool lowerBones);
    // What a body wears: its colours (RGBA bytes, 0x80 alpha) by part.
    struct Look {
        std::uint32_t top = 0x80907868u;     // shirt or jacket, and the upper arms
        std::uint32_t sleeves = 0x80907868u; // the lower arms
        std::uint32_t legs = 0x80403830u;    // trousers
        std::uint32_t gear = 0x80202020u;    // boots, belt
        std::uint32_t hands = 0x806890C0u;   // skin, or gloves
        std::uint32_t skin = 0x806890C0u;    // the face and neck
        std::uint32_t hair = 0x80202838u;
    };
    // The looks by who wears them: the player's squad (the leader, the
    // agents), enemies by gang (olive drug cartels, red street gangs),
    // uniformed guards, civilians (light shirts; `variant` picks one of a
    // few), medics and hostages.
    enum class Wearer { Leader, Agent, DrugGang, StreetGang, Guard, Civilian, Medic, Hostage };
    static Look LookOf(Wearer who, int variant = 0);
    // The body as a skinned package record's content over "Humanoid.skt":
    // the rig's bones, and a figure 180 tall in human proportions (about
    // 7.5 heads): head with eyes and hair, neck, chest and waist, pelvis,
    // upper and lower arms, hands, thighs, shins and feet, each a bevelled
    // box, in `look`'s colours; the left arm hangs, the right lower arm is
    // bent forward so that the right hand stands where a standing clip puts
    // the right hand bone, and so grips a held gun. The figure is bound to the root bone, which
    // carries it as it stands, turns and walks: the rig's other bones lie a
    // unit from the floor at rest and are placed only by some clips.
    static SkinnedModelContent PackageModel(const Look& look);
    static SkinnedModelContent PackageModel() { return PackageModel(LookOf(Wearer::Civilian)); }
    // Who wears an NPC body model name (by the NPC kind that loads it).
    static Wearer WearerOfModel(const std::string& modelName);
    // The look's part colours in swatch order (top, sleeves, legs, gear,
    // hands, skin, hair, eyes), and its swatch texture: CT32 8 x 8, each
    // colour a 2 x 2 block, row by row four to a row.
    static constexpr unsigned kLookImageSide = 8;
    static std::vector<std::uint32_t> LookColours(const Look& look);
    static QibImage LookImage(const Look& look);
    // The body in who's look, with its swatch texture ("Bodies\\<who>.shader"),
    // as a package record named `name`.
    static std::uint32_t AddBody(QibWriter& w, const std::string& name, Wearer who);
    // The model names NPC kinds load their bodies by.
    static std::vector<std::string> NPCModelNames();
};

// A gun: a short grip on its root and a barrel out to the bone "FirePos",
// 40 units along z, whose axes read by name are the gun's own; no skeleton
// template.
SkinnedModelContent GunPackageModel();
// The model names guns load by: the NPCs', the agents' and the players'
// third-person bodies'.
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
