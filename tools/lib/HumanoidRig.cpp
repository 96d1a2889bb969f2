#include "tools/lib/HumanoidRig.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>

#include "GameEntities/HEADERS/Glowstick.h"
#include "GameEntities/HEADERS/Gun.h"
#include "game/agents/BrondelEquipment.h"
#include "game/agents/Mask.h"
#include "game/player/PlayerWeapon.h"
#include "game/ai/NPCAnimation.h"
#include "game/ai/NPC_Medic.h"
#include "game/ai/NPC_DrugGang1.h"
#include "game/ai/NPC_DrugGang2.h"
#include "game/ai/NPC_DrugGang3.h"
#include "game/ai/NPC_Brondel1.h"
#include "game/ai/NPC_Brondel2.h"
#include "game/ai/NPC_Brondel3.h"
#include "game/ai/NPC_Wounded.h"
#include "game/ai/NPC_Civilian.h"
#include "game/ai/NPC_StreetGang1.h"
#include "game/ai/NPC_StreetGang2.h"
#include "game/ai/NPC_StreetGang3.h"
#include "game/ai/NPC_StreetGang4.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/MeshWriter.h"


namespace tools {

// A held gun is carried at the body's point of the gun's own name.
static_assert(std::string_view(HumanoidRig::kGunBoneName) == Gun::kHoldBoneName);

const std::vector<std::string>& HumanoidRig::BoneNames() {
    static const std::vector<std::string> names = {
        "Bip01",           "Bip01 Pelvis",    "Bip01 Spine",      "Bip01 Spine1",    "Bip01 Spine2",
        "Bip01 Spine3",    "Bip01 Neck",      "Bip01 Head",       "Bip01 L Hand",    "Bip01 R Hand",
        kMovementBoneName, kGunBoneName,      "Bip01 L Thigh",    "Bip01 L Calf",    "Bip01 R Thigh",
        "Bip01 R Calf",    "Bip01 L UpperArm", "Bip01 L Forearm", "Bip01 R UpperArm", "Bip01 R Forearm"};
    return names;
}

std::vector<int> HumanoidRig::Parents() {
    return {-1, 0, 1, 2, 3, 4, 5, 6, 5, 5, 0, 9, 0, kLeftThigh, 0, kRightThigh, 0, kLeftUpperArm, 0, kRightUpperArm};
}

namespace {

// The limbs' joints on the drawn figure, each from its parent (the root for
// a thigh or an upper arm), in the rig's model space: the hips 9.5 out at
// 92, the knees 44 below them, the shoulders 25 out at 148, the elbows 27
// below them.
ZPos LimbJoint(int bone) {
    switch (bone) {
    case HumanoidRig::kLeftThigh:
        return {-9.5f, 0.0f, 92.0f};
    case HumanoidRig::kRightThigh:
        return {9.5f, 0.0f, 92.0f};
    case HumanoidRig::kLeftCalf:
    case HumanoidRig::kRightCalf:
        return {0.0f, 0.0f, -44.0f};
    case HumanoidRig::kLeftUpperArm:
        return {-25.0f, 0.0f, 148.0f};
    case HumanoidRig::kRightUpperArm:
        return {25.0f, 0.0f, 148.0f};
    case HumanoidRig::kLeftForearm:
    case HumanoidRig::kRightForearm:
        return {0.0f, 0.0f, -27.0f};
    default:
        return {};
    }
}

bool IsLimb(int bone) {
    return bone >= HumanoidRig::kFirstLimb && bone < HumanoidRig::kFirstLimb + HumanoidRig::kLimbs;
}

// The way a limb points at rest: straight down, but the right forearm, bent
// forward from the elbow to grip a held gun (the drawn segments' end).
ZPos LimbRestDirection(int bone) {
    if (bone == HumanoidRig::kRightForearm) return {7.0f, 12.5f, -26.5f};
    return {0.0f, 0.0f, -1.0f};
}

float Length(const ZPos& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

ZPos Unit(const ZPos& v) {
    const float len = Length(v);
    return len > 0.0f ? ZPos{v.x / len, v.y / len, v.z / len} : ZPos{};
}

ZPos Cross(const ZPos& a, const ZPos& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const ZPos& a, const ZPos& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The shortest turn from one direction to another: its axis (a unit vector)
// and angle (radians, 0 for the same direction).
struct Turn {
    ZPos axis{1.0f, 0.0f, 0.0f};
    float angle = 0.0f;
};

Turn TurnBetween(const ZPos& from, const ZPos& to) {
    const ZPos a = Unit(from), b = Unit(to);
    Turn t;
    const ZPos c = Cross(a, b);
    const float s = Length(c), d = Dot(a, b);
    if (s > 1e-6f) t.axis = ZPos{c.x / s, c.y / s, c.z / s};
    t.angle = std::atan2(s, d);
    return t;
}

// v turned about a unit axis by angle (the right-hand rule).
ZPos Rotated(const ZPos& v, const Turn& t) {
    const float c = std::cos(t.angle), s = std::sin(t.angle);
    const ZPos k = t.axis, kv = Cross(k, v);
    const float kd = Dot(k, v) * (1.0f - c);
    return {v.x * c + kv.x * s + k.x * kd, v.y * c + kv.y * s + k.y * kd, v.z * c + kv.z * s + k.z * kd};
}

// A limb's own turn in a bend: from its rest direction to the bend's
// direction for it, seen from its parent's turned frame; none for a limb the
// bend leaves at rest.
Turn LimbTurn(const HumanoidRig::Bend& bend, int bone) {
    const ZPos want = bend.limbs[bone - HumanoidRig::kFirstLimb];
    const std::vector<int> parents = HumanoidRig::Parents();
    const int parent = parents[static_cast<std::size_t>(bone)];
    Turn parentTurn;
    if (IsLimb(parent)) parentTurn = LimbTurn(bend, parent);
    if (Length(want) == 0.0f) return Turn{};
    Turn undo = parentTurn;
    undo.angle = -undo.angle;
    return TurnBetween(LimbRestDirection(bone), Rotated(want, undo));
}

} // namespace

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

ZPos HumanoidRig::StandingStep(int bone) {
    switch (bone) {
    case 1: // the pelvis
        return {0.0f, 0.0f, 95.0f};
    case 2: // the spine, up to 135
    case 3:
    case 4:
    case 5:
        return {0.0f, 0.0f, 10.0f};
    case 6: // the neck
        return {0.0f, 0.0f, 15.0f};
    case 7: // the head
        return {0.0f, 0.0f, 16.0f};
    case 8: // the hands, from the top of the spine
        return {-31.0f, 10.0f, -35.0f};
    case 9:
        return {31.0f, 10.0f, -35.0f};
    default:
        return LimbJoint(bone);
    }
}

ZPos HumanoidRig::ClipPositionFor(int bone, const ZPos& step) {
    const Vorn::ModelDesc d = Model();
    if (bone <= 0 || bone >= static_cast<int>(d.bones.size())) return step;
    const MathLib::Vec4f& rest = d.bones[static_cast<std::size_t>(bone)].restLocal.row[3];
    const float len = std::sqrt(rest.x * rest.x + rest.y * rest.y + rest.z * rest.z + rest.w * rest.w);
    if (!(len > 0.0f)) return step;
    return {(step.x - rest.x) / len, (step.y - rest.y) / len, (step.z - rest.z) / len};
}

ZSkeleton HumanoidRig::Skeleton(float seconds) {
    ZSkeleton s;
    s.title = "humanoid";
    s.boneNames = BoneNames();
    s.movementBone = kMovementBone;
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
        // The movement bone sits on the root: its pose is the clip's motion.
        // The gun's point sits on the hand itself.
        // The limbs stand at their joints on the drawn figure.
        const int bone = static_cast<int>(i);
        if (IsLimb(bone)) {
            const ZPos j = LimbJoint(bone);
            local.row[3] = MathLib::Vec4f{j.x, j.y, j.z, 1.0f};
        } else if (bone > 0 && bone != kMovementBone && bone != kGunBone) {
            local.row[3] = MathLib::Vec4f{0.0f, 0.0f, 0.25f, 1.0f};
        }
        d.bones.push_back({BoneNames()[i], parents[i], local});
    }
    d.skeletonName = kSkeletonName;
    return d;
}

std::vector<int> HumanoidRig::LegBones() {
    return {0, 1, kMovementBone, kLeftThigh, kLeftCalf, kRightThigh, kRightCalf};
}

std::vector<int> HumanoidRig::TorsoBones() {
    return {2, 3, 4, 5, 6, 7, 8, 9, kGunBone, kLeftUpperArm, kLeftForearm, kRightUpperArm, kRightForearm};
}

HumanoidRig::Bend HumanoidRig::Crouched() {
    Bend b;
    // The hips 40 lower: the left thigh forward and level, its shin upright
    // to the foot flat on the floor; the right thigh upright, its knee on the
    // floor and its shin back along it, rising a little to the tucked toes.
    const float forward = 85.0f * 0.017453293f;
    b.drop = 40.0f;
    b.limbs[kLeftThigh - kFirstLimb] = {0.0f, std::sin(forward), -std::cos(forward)};
    b.limbs[kLeftCalf - kFirstLimb] = {0.0f, 0.0f, -1.0f};
    b.limbs[kRightThigh - kFirstLimb] = {0.0f, -0.087f, -0.996f};
    b.limbs[kRightCalf - kFirstLimb] = {0.0f, -0.985f, 0.174f};
    return b;
}

HumanoidRig::Bend HumanoidRig::Cuffed() {
    Bend b;
    // Upright on both knees, the hips 40 lower: the thighs hang straight, the
    // shins lie back along the floor from the knees, rising a little to the
    // tucked toes (as the crouch's right shin). The upper arms swing 25
    // degrees back; the forearms reach in behind the back, where the hands
    // meet at the belt.
    const float back = 25.0f * 0.017453293f;
    b.drop = 40.0f;
    for (int thigh : {kLeftThigh, kRightThigh}) b.limbs[thigh - kFirstLimb] = {0.0f, 0.0f, -1.0f};
    for (int calf : {kLeftCalf, kRightCalf}) b.limbs[calf - kFirstLimb] = {0.0f, -0.985f, 0.174f};
    for (int arm : {kLeftUpperArm, kRightUpperArm}) b.limbs[arm - kFirstLimb] = {0.0f, -std::sin(back), -std::cos(back)};
    b.limbs[kLeftForearm - kFirstLimb] = {0.743f, -0.283f, -0.606f};
    b.limbs[kRightForearm - kFirstLimb] = {-0.743f, -0.283f, -0.606f};
    return b;
}

ZOrient HumanoidRig::LimbKey(const Bend& bend, int limb) {
    if (!IsLimb(limb)) return ZOrient{};
    const Turn t = LimbTurn(bend, limb);
    if (t.angle == 0.0f) return ZOrient{};
    return RotationKey(t.axis.x, t.axis.y, t.axis.z, t.angle);
}

void HumanoidRig::BendClip(ZAnimation& a, const Bend& bend, bool fromStanding, bool lowerBones) {
    const std::size_t keys = a.orient.size();
    for (std::size_t k = 0; k < keys; ++k) {
        // How far the bend has gone at this key.
        const float f = !fromStanding ? 1.0f : (k < a.keyTimes.size() ? a.keyTimes[k] : 1.0f);
        Bend part;
        part.drop = bend.drop * f;
        for (int i = 0; i < kLimbs; ++i) {
            const ZPos want = bend.limbs[i];
            const int bone = kFirstLimb + i;
            if (Length(want) == 0.0f || f >= 1.0f) {
                part.limbs[i] = want;
                continue;
            }
            // Part of the way from the rest direction to the bend's, seen in
            // the model: a turn of f of the angle about the same axis.
            ZPos rest = LimbRestDirection(bone);
            const int parent = Parents()[static_cast<std::size_t>(bone)];
            if (IsLimb(parent)) {
                // At rest a child points its own way from its parent's
                // direction; in the model that is where the parent's part
                // turn carries it.
                Turn p = LimbTurn(bend, parent);
                p.angle *= f;
                rest = Rotated(rest, p);
            }
            Turn t = TurnBetween(rest, want);
            t.angle *= f;
            part.limbs[i] = Rotated(Unit(rest), t);
        }
        for (std::size_t i = 0; i < a.boneList.size(); ++i) {
            const int bone = a.boneList[i];
            if (bone == 0) a.pos[k][i] = ZPos{0.0f, 0.0f, -part.drop};
            if (IsLimb(bone)) a.orient[k][i] = LimbKey(part, bone);
            if (bone == 1 && lowerBones) {
                const ZPos pelvis = StandingStep(1);
                a.pos[k][i] = ClipPositionFor(1, ZPos{pelvis.x, pelvis.y, pelvis.z - part.drop});
            }
        }
    }
}

HumanoidRig::Look HumanoidRig::LookOf(Wearer who, int variant) {
    Look l;
    // Colours are RGBA bytes, red lowest.
    auto rgb = [](unsigned r, unsigned g, unsigned b) { return 0x80000000u | b << 16 | g << 8 | r; };
    const std::uint32_t skins[3] = {rgb(196, 150, 120), rgb(150, 104, 74), rgb(220, 182, 150)};
    l.skin = l.hands = skins[unsigned(variant) % 3];
    // Mid brown: the back of a head lit by the room's ambient light alone
    // still shows as hair (a darker colour falls under the exposure's black
    // offset and is drawn as a flat black block).
    l.hair = rgb(122, 84, 54);
    l.gear = rgb(28, 26, 24);
    switch (who) {
    case Wearer::Leader: // dark blue fatigues, black gloves, boots and belt
        l.top = l.sleeves = rgb(30, 42, 110);
        l.legs = rgb(24, 32, 80);
        l.gear = l.hands = rgb(16, 16, 18);
        break;
    case Wearer::Agent: // the squad's blue, lighter and greyer, black gear
        l.top = l.sleeves = rgb(100, 120, 160);
        l.legs = rgb(70, 84, 112);
        l.gear = l.hands = rgb(16, 16, 18);
        break;
    case Wearer::DrugGang: // olive
        l.top = l.sleeves = rgb(96, 104, 52);
        l.legs = rgb(70, 66, 46);
        break;
    case Wearer::StreetGang: // red jackets, dark jeans
        l.top = l.sleeves = rgb(150, 36, 32);
        l.legs = rgb(44, 48, 64);
        break;
    case Wearer::Guard: // grey uniform
        l.top = l.sleeves = rgb(118, 120, 124);
        l.legs = rgb(80, 82, 86);
        break;
    case Wearer::Civilian: { // light shirts of a few colours, rolled sleeves
        const std::uint32_t shirts[3] = {rgb(214, 210, 196), rgb(176, 200, 222), rgb(226, 214, 150)};
        l.top = shirts[unsigned(variant) % 3];
        l.sleeves = l.skin;
        l.legs = rgb(110, 96, 80);
        break;
    }
    case Wearer::Medic: // pale green scrubs
        l.top = l.sleeves = rgb(170, 206, 184);
        l.legs = rgb(150, 186, 166);
        l.gear = rgb(220, 220, 220);
        break;
    case Wearer::Hostage: // orange overalls
        l.top = l.sleeves = l.legs = rgb(224, 120, 32);
        break;
    }
    return l;
}

namespace {

// The figure's parts are built with y up and z forward; the rig's model
// space has z up and y forward (y and z exchanged, as its bones run).
struct BodyBuilder {
    SkinnedModelContent& c;
    const HumanoidRig::Look& look;
    // The bone the parts made next move with.
    int bone = 0;
    // The lit skinned mesh draws one material, so the parts' colours come
    // from the look's swatch texture: each vertex addresses the middle of
    // its part's 2 x 2 swatch.
    float s = 0.0f, t = 0.0f;
    std::uint32_t Swatch(int index) {
        s = float(2 * (index % 4) + 1) / float(HumanoidRig::kLookImageSide);
        t = float(2 * (index / 4) + 1) / float(HumanoidRig::kLookImageSide);
        return HumanoidRig::LookColours(look)[std::size_t(index)];
    }
    void Vertex(const float p[3], const float n[3], std::uint32_t rgba) {
        SkinnedVertex sv;
        sv.v.x = p[0];
        sv.v.y = p[2];
        sv.v.z = p[1];
        sv.v.nx = n[0];
        sv.v.ny = n[2];
        sv.v.nz = n[1];
        sv.v.r = std::uint8_t(rgba);
        sv.v.g = std::uint8_t(rgba >> 8);
        sv.v.b = std::uint8_t(rgba >> 16);
        sv.v.s = s;
        sv.v.t = t;
        sv.bones = {bone, 0, 0};
        sv.weights = {1.0f, 0.0f, 0.0f};
        c.triangles.push_back(sv);
    }
    // A triangle facing along n: wound counter-clockwise seen from outside,
    // as the blocks' faces are.
    void Triangle(const float a[3], const float b[3], const float d[3], const float n[3], std::uint32_t rgba) {
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        const float cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const bool along = cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2] > 0.0f;
        Vertex(a, n, rgba);
        Vertex(along ? b : d, n, rgba);
        Vertex(along ? d : b, n, rgba);
    }
    // A box from (x0, y0, z0) to (x1, y1, z1) with its four upright edges
    // bevelled by `bevel` (an eight-sided prism with flat ends), or a plain
    // box for a bevel of 0.
    void Part(float x0, float y0, float z0, float x1, float y1, float z1, float bevel, int swatch) {
        const std::uint32_t rgba = Swatch(swatch);
        const float b = std::min({bevel, 0.45f * (x1 - x0), 0.45f * (z1 - z0)});
        std::vector<std::array<float, 2>> ring;
        if (b > 0.0f)
            ring = {{x0 + b, z0}, {x1 - b, z0}, {x1, z0 + b}, {x1, z1 - b}, {x1 - b, z1}, {x0 + b, z1}, {x0, z1 - b}, {x0, z0 + b}};
        else
            ring = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
        const float cx = 0.5f * (x0 + x1), cz = 0.5f * (z0 + z1);
        const std::size_t n = ring.size();
        for (std::size_t i = 0; i < n; ++i) {
            const auto& p = ring[i];
            const auto& q = ring[(i + 1) % n];
            float nx = q[1] - p[1], nz = -(q[0] - p[0]);
            const float len = std::sqrt(nx * nx + nz * nz);
            nx /= len;
            nz /= len;
            if (nx * (0.5f * (p[0] + q[0]) - cx) + nz * (0.5f * (p[1] + q[1]) - cz) < 0.0f) nx = -nx, nz = -nz;
            const float normal[3] = {nx, 0.0f, nz};
            const float a0[3] = {p[0], y0, p[1]}, a1[3] = {q[0], y0, q[1]}, b0[3] = {p[0], y1, p[1]},
                        b1[3] = {q[0], y1, q[1]};
            Triangle(a0, a1, b1, normal, rgba);
            Triangle(a0, b1, b0, normal, rgba);
        }
        // The flat ends, each a fan from its first corner.
        const float up[3] = {0, 1, 0}, down[3] = {0, -1, 0};
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const float t0[3] = {ring[0][0], y1, ring[0][1]}, t1[3] = {ring[i][0], y1, ring[i][1]},
                        t2[3] = {ring[i + 1][0], y1, ring[i + 1][1]};
            Triangle(t0, t1, t2, up, rgba);
            const float d0[3] = {ring[0][0], y0, ring[0][1]}, d1[3] = {ring[i][0], y0, ring[i][1]},
                        d2[3] = {ring[i + 1][0], y0, ring[i + 1][1]};
            Triangle(d0, d1, d2, down, rgba);
        }
    }
    // A box of square section (`half` either side of its axis) from a to b,
    // for the parts that do not stand upright: its side faces run along the
    // axis, its ends are square across it.
    void Segment(const std::array<float, 3>& a, const std::array<float, 3>& b, float half, int swatch) {
        const std::uint32_t rgba = Swatch(swatch);
        auto sub = [](const std::array<float, 3>& p, const std::array<float, 3>& q) {
            return std::array<float, 3>{p[0] - q[0], p[1] - q[1], p[2] - q[2]};
        };
        auto unit = [](std::array<float, 3> v) {
            const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            for (float& x : v) x /= len;
            return v;
        };
        auto cross = [](const std::array<float, 3>& p, const std::array<float, 3>& q) {
            return std::array<float, 3>{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
        };
        const std::array<float, 3> u = unit(sub(b, a));
        // Across the axis: the body's side (x) made square to it, and the
        // third axis square to both.
        std::array<float, 3> side{1.0f - u[0] * u[0], -u[0] * u[1], -u[0] * u[2]};
        side = unit(side);
        const std::array<float, 3> other = cross(u, side);
        auto corner = [&](const std::array<float, 3>& end, float i, float j) {
            return std::array<float, 3>{end[0] + half * (i * side[0] + j * other[0]),
                                        end[1] + half * (i * side[1] + j * other[1]),
                                        end[2] + half * (i * side[2] + j * other[2])};
        };
        const float ring[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int k = 0; k < 4; ++k) {
            const float* p = ring[k];
            const float* q = ring[(k + 1) % 4];
            const std::array<float, 3> a0 = corner(a, p[0], p[1]), a1 = corner(a, q[0], q[1]), b0 = corner(b, p[0], p[1]),
                                       b1 = corner(b, q[0], q[1]);
            const float mi = 0.5f * (p[0] + q[0]), mj = 0.5f * (p[1] + q[1]);
            const float n[3] = {mi * side[0] + mj * other[0], mi * side[1] + mj * other[1], mi * side[2] + mj * other[2]};
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const float normal[3] = {n[0] / len, n[1] / len, n[2] / len};
            Triangle(a0.data(), a1.data(), b1.data(), normal, rgba);
            Triangle(a0.data(), b1.data(), b0.data(), normal, rgba);
        }
        const float back[3] = {-u[0], -u[1], -u[2]}, front[3] = {u[0], u[1], u[2]};
        const std::array<float, 3> e[4] = {corner(a, -1, -1), corner(a, 1, -1), corner(a, 1, 1), corner(a, -1, 1)};
        const std::array<float, 3> f[4] = {corner(b, -1, -1), corner(b, 1, -1), corner(b, 1, 1), corner(b, -1, 1)};
        Triangle(e[0].data(), e[1].data(), e[2].data(), back, rgba);
        Triangle(e[0].data(), e[2].data(), e[3].data(), back, rgba);
        Triangle(f[0].data(), f[1].data(), f[2].data(), front, rgba);
        Triangle(f[0].data(), f[2].data(), f[3].data(), front, rgba);
    }
};

} // namespace

SkinnedModelContent HumanoidRig::PackageModel(const Look& look) {
    std::vector<SkinnedBone> bones;
    const Vorn::ModelDesc d = Model();
    for (const Vorn::ModelBone& b : d.bones) {
        SkinnedBone s;
        s.name = b.name;
        s.parent = b.parent;
        for (int r = 0; r < 4; ++r) {
            const float* row = &b.restLocal.row[r].x;
            for (int c = 0; c < 4; ++c) s.local[std::size_t(4 * r + c)] = row[c];
        }
        bones.push_back(s);
    }
    SkinnedModelContent c = BoneBoxBody(kSkeletonName, bones, 0.1f, look.top);
    // The drawn body: the rig's bones are a unit or two long and its clips
    // hold every bone at its parent, so prisms along the bones would draw a
    // speck a unit across. The body is instead a figure of the world's
    // size, 180 tall from its feet (a head of 24: 7.5 heads), carried by
    // the root bone: it stands, turns and walks with its NPC; its legs and
    // arms move with their limbs' bones. +z is its front.
    c.triangles.clear();
    c.colour = 0x80808080u; // the swatches' colours as they stand
    BodyBuilder body{c, look};
    enum { kTop, kSleeves, kLegs, kGear, kHands, kSkin, kHair, kEyes };
    for (float side : {-1.0f, 1.0f}) {
        const bool left = side < 0;
        auto part = [&](float xa, float xb, float y0, float z0, float y1, float z1, float bevel, int swatch) {
            // xa..xb measured outward from the middle on this side.
            const float x0 = side < 0 ? -xb : xa, x1 = side < 0 ? -xa : xb;
            body.Part(x0, y0, z0, x1, y1, z1, bevel, swatch);
        };
        body.bone = left ? kLeftCalf : kRightCalf;
        part(4, 15, 0, -7, 8, 16, 0, kGear);                  // the foot, toes forward
        part(5, 14, 8, -6, 48, 6, 2.5f, kLegs);               // the shin
        body.bone = left ? kLeftThigh : kRightThigh;
        part(3, 16, 48, -8, 92, 8, 3, kLegs);                 // the thigh
        body.bone = left ? kLeftUpperArm : kRightUpperArm;
        part(21, 29, 120, -5.5f, 151, 5.5f, 2, kTop);         // the upper arm
        body.bone = left ? kLeftForearm : kRightForearm;
        if (left) {
            part(21.5f, 28, 93, -4.5f, 120, 5, 2, kSleeves); // the left lower arm, hanging
            part(22, 27.5f, 80, -4, 93, 4.5f, 0, kHands);    // and its hand
        } else {
            // The right lower arm bent forward from the elbow, so that the
            // hand is where the rig's right hand bone stands on a standing
            // body (31 out, 100 high, 10 forward: `StandingStep`) and a held
            // gun, carried at that bone, is gripped by it.
            body.Segment({25, 121, 0}, {30, 105.5f, 7.5f}, 3.5f, kSleeves);
            body.Segment({30, 105.5f, 7.5f}, {32, 94.5f, 12.5f}, 2.75f, kHands);
        }
        body.bone = 0;
        part(3, 6.5f, 167, 9, 170.5f, 10.6f, 0, kEyes);    // the eye, on the face
    }
    body.Part(-17, 88, -10, 17, 104, 10, 4, kLegs);                 // the pelvis
    body.Part(-17.5f, 101, -10.5f, 17.5f, 105, 10.5f, 0, kGear);    // the belt
    body.Part(-16, 104, -10, 16, 126, 10, 4, kTop);                 // the waist
    body.Part(-21, 126, -11, 21, 152, 11, 5, kTop);                 // the chest and shoulders
    body.Part(-5, 151, -5, 5, 158, 5, 0, kSkin);                    // the neck
    body.Part(-9, 157, -10, 9, 180, 10, 4, kSkin);                  // the head
    body.Part(-9.6f, 175, -10.6f, 9.6f, 182, 8, 0, kHair);          // the hair over the crown
    body.Part(-9.6f, 160, -10.6f, 9.6f, 175, -7, 0, kHair);         // and at the back
    return c;
}

std::vector<std::uint32_t> HumanoidRig::LookColours(const Look& l) {
    return {l.top, l.sleeves, l.legs, l.gear, l.hands, l.skin, l.hair, 0x80141414u};
}

QibImage HumanoidRig::LookImage(const Look& look) {
    QibImage img;
    img.format = 0;
    img.width = img.height = kLookImageSide;
    img.texels.assign(std::size_t(kLookImageSide) * kLookImageSide * 4, 0);
    const std::vector<std::uint32_t> colours = LookColours(look);
    for (unsigned y = 0; y < kLookImageSide; ++y)
        for (unsigned x = 0; x < kLookImageSide; ++x) {
            const std::size_t swatch = std::size_t(y / 2 * 4 + x / 2);
            const std::uint32_t c = swatch < colours.size() ? colours[swatch] : colours[0];
            for (int k = 0; k < 4; ++k)
                img.texels[(std::size_t(y) * kLookImageSide + x) * 4 + std::size_t(k)] = std::uint8_t(c >> (8 * k));
        }
    return img;
}

std::uint32_t HumanoidRig::AddBody(QibWriter& w, const std::string& name, Wearer who) {
    const Look look = LookOf(who);
    SkinnedModelContent c = PackageModel(look);
    static const char* const kNames[] = {"leader", "agent", "druggang", "streetgang", "guard", "civilian", "medic", "hostage"};
    c.texture = w.AddTexture(std::string("Bodies\\") + kNames[int(who)] + ".shader", LookImage(look));
    return AddSkinnedModel(w, name, c);
}

HumanoidRig::Wearer HumanoidRig::WearerOfModel(const std::string& modelName) {
    std::string m = modelName;
    for (char& ch : m) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (m.find("drugcartel") != std::string::npos) return Wearer::DrugGang;
    if (m.find("streetgang") != std::string::npos) return Wearer::StreetGang;
    if (m.find("soldier") != std::string::npos) return Wearer::Guard;
    if (m.find("medic") != std::string::npos) return Wearer::Medic;
    if (m.find("hostage") != std::string::npos) return Wearer::Hostage;
    return Wearer::Civilian;
}

std::vector<std::string> HumanoidRig::NPCModelNames() {
    std::vector<std::string> names;
    for (const NPCKindInfo* k : {&kNPC_MedicInfo, &kNPC_DrugGang1Info, &kNPC_DrugGang2Info, &kNPC_DrugGang3Info, &kNPC_Brondel1Info, &kNPC_Brondel2Info, &kNPC_Brondel3Info, &kNPC_WoundedInfo, &kNPC_CivilianInfo, &kNPC_StreetGang1Info, &kNPC_StreetGang2Info, &kNPC_StreetGang3Info, &kNPC_StreetGang4Info})
        if (k->model && std::find(names.begin(), names.end(), k->model) == names.end()) names.emplace_back(k->model);
    // The demo's armoured drug-gang body, placed by its map record's model name.
    names.emplace_back(kDemoArmouredDrugGangModel);
    return names;
}

SkinnedModelContent GunPackageModel() {
    std::vector<SkinnedBone> bones(2);
    bones[0].name = "Root";
    bones[0].parent = -1;
    bones[0].local = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The muzzle's axes are stored with the second and third exchanged, as
    // a bone looked up by name reads them back: read that way they are the
    // gun's own (x across, y up, z along the barrel), so what is placed at
    // the muzzle (the flash) turns like the gun and points down the barrel.
    bones[1].name = "FirePos";
    bones[1].parent = 0;
    bones[1].local = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 40, 1};
    return BoneBoxBody("", bones, 2.0f, 0x80303030u);
}

namespace {
// Package names are found whatever their case: a name is added once.
void AddModelNameOnce(std::vector<std::string>& names, const std::string& name) {
    auto same = [&name](const std::string& n) {
        return n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    if (std::none_of(names.begin(), names.end(), same)) names.push_back(name);
}
} // namespace

std::vector<std::string> GunModelNames() {
    std::vector<std::string> names;
    // The NPCs' guns, then the agents' (21 pistol, 32 sniper rifle, 33 shotgun).
    for (int type : {0, 28, 29, 31, 34, 35, 36, 39, 40, 21, 32, 33, 26, 37}) AddModelNameOnce(names, Gun::ModelForWeapon(type));
    // The guns the players' third-person bodies hold (their weapon profiles').
    for (const PlayerWeapon::WeaponProfile& p : PlayerWeapon::Profiles) AddModelNameOnce(names, p.Model);
    return names;
}

std::vector<AgentKitModel> AgentKitModels() {
    std::vector<AgentKitModel> kit;
    // The masks over the agents' faces: gas masks dark green, night vision
    // black with its tube forward. A mask is drawn at its fixed turn times
    // the rig's head bone, which a standing clip holds at the drawn head's
    // middle (166 high, `StandingStep`), in axes where the mask's x is the
    // body's up, its y the body's side and its z the body's back. The drawn
    // face is 11 forward, so each box's centre is moved 13 (the tube 16)
    // back along -z.
    for (int agent : {0, 1}) {
        kit.push_back({Mask::ModelFor(agent, 1), 9.0f, 8.0f, 5.0f, 0x80284828u, 0.0f, 0.0f, -13.0f});
        kit.push_back({Mask::ModelFor(agent, 2), 8.0f, 4.0f, 8.0f, 0x80181818u, 0.0f, 0.0f, -16.0f});
    }
    // The tech's hacking device and lock pick, held in the hand.
    kit.push_back({BrondelEquipment::ModelForKind(0), 8.0f, 3.0f, 5.0f, 0x80606870u});
    kit.push_back({BrondelEquipment::ModelForKind(1), 1.0f, 1.0f, 6.0f, 0x80A0A0A0u});
    // The glow stick, bright green.
    kit.push_back({Glowstick::kModel, 1.0f, 1.0f, 8.0f, 0x8040FF60u});
    // The formation helper's body, never drawn: its collision sphere is
    // what counts (kCollisionSphereRadius, in its ".mdlcol").
    kit.push_back({kCollisionSphereModel, 2.0f, 2.0f, 2.0f, 0x80808080u});
    return kit;
}

bool CollisionSphereFile(Bytes& out, std::string& error) {
    Collision::STree s{};
    s.nodes[0].sphere.v = {0, 0, 0, kCollisionSphereRadius};
    s.nodes[0].id = 1;
    s.nodes[0].lookFor = 0xffff;
    s.nodes[0].iAm = 0x28;
    s.nodes[0].bone = -1;
    s.enabled = 1;
    ColEntryDesc e;
    e.sphere = SphereRecOf(s);
    return WriteCollisionFile({{e}}, out, error);
}

void AddNPCModels(QibWriter& w) {
    const std::vector<std::string> bodies = HumanoidRig::NPCModelNames(), guns = GunModelNames();
    // One record per look: the NPC kinds' model names wear their wearer's
    // colours, each look written once and named by every model of it.
    std::vector<std::pair<HumanoidRig::Wearer, std::uint32_t>> written;
    for (const std::string& name : bodies) {
        const HumanoidRig::Wearer who = HumanoidRig::WearerOfModel(name);
        auto found = std::find_if(written.begin(), written.end(), [who](const auto& e) { return e.first == who; });
        if (found == written.end())
            written.push_back({who, HumanoidRig::AddBody(w, name, who)});
        else
            w.NameModel(name, found->second);
    }
    // The players' third-person body wears the leader's colours.
    HumanoidRig::AddBody(w, HumanoidRig::kModelName, HumanoidRig::Wearer::Leader);
    const std::uint32_t gun = AddSkinnedModel(w, guns.front(), GunPackageModel());
    for (std::size_t i = 1; i < guns.size(); ++i) w.NameModel(guns[i], gun);
    for (const AgentKitModel& k : AgentKitModels()) {
        std::vector<MeshVertex> box = BoxMesh(k.halfX, k.halfY, k.halfZ, k.rgba);
        for (MeshVertex& v : box) {
            v.x += k.centreX;
            v.y += k.centreY;
            v.z += k.centreZ;
        }
        w.AddModelRecord(k.name, ShapeModel(box, true));
    }
}

} // namespace tools
