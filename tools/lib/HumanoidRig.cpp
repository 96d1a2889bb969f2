#include "tools/lib/HumanoidRig.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "GameEntities/HEADERS/Glowstick.h"
#include "GameEntities/HEADERS/Gun.h"
#include "game/agents/BrondelEquipment.h"
#include "game/agents/Mask.h"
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

const std::vector<std::string>& HumanoidRig::BoneNames() {
    static const std::vector<std::string> names = {
        "Bip01",        "Bip01 Pelvis", "Bip01 Spine", "Bip01 Spine1", "Bip01 Spine2",
        "Bip01 Spine3", "Bip01 Neck",   "Bip01 Head",  "Bip01 L Hand", "Bip01 R Hand", kMovementBoneName};
    return names;
}

std::vector<int> HumanoidRig::Parents() {
    return {-1, 0, 1, 2, 3, 4, 5, 6, 5, 5, 0};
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
        return {};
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
        if (i > 0 && static_cast<int>(i) != kMovementBone) local.row[3] = MathLib::Vec4f{0.0f, 0.0f, 0.25f, 1.0f};
        d.bones.push_back({BoneNames()[i], parents[i], local});
    }
    d.skeletonName = kSkeletonName;
    return d;
}

SkinnedModelContent HumanoidRig::PackageModel() {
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
    SkinnedModelContent c = BoneBoxBody(kSkeletonName, bones, 0.1f, 0x80507090u);
    // The drawn body: the rig's bones are a unit or two long and its clips
    // hold every bone at its parent, so prisms along the bones would draw a
    // speck a unit across. The body is instead a figure of the world's
    // size, 180 tall from its feet, carried by the root bone: it stands,
    // turns and walks with its NPC. The blocks are given with y up; the
    // rig's model space has z up (y and z exchanged, as its bones run).
    c.triangles.clear();
    auto block = [&c](float x0, float y0, float z0, float x1, float y1, float z1, std::uint32_t rgba) {
        const float p[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                               {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
        const struct {
            int v[4];
            float n[3];
        } faces[6] = {{{0, 3, 2, 1}, {0, 0, -1}}, {{4, 5, 6, 7}, {0, 0, 1}}, {{0, 4, 7, 3}, {-1, 0, 0}},
                      {{1, 2, 6, 5}, {1, 0, 0}},  {{3, 7, 6, 2}, {0, 1, 0}},  {{0, 1, 5, 4}, {0, -1, 0}}};
        for (const auto& f : faces)
            for (int idx : {0, 1, 2, 0, 2, 3}) {
                SkinnedVertex sv;
                const float* q = p[f.v[idx]];
                sv.v.x = q[0];
                sv.v.y = q[2];
                sv.v.z = q[1];
                sv.v.nx = f.n[0];
                sv.v.ny = f.n[2];
                sv.v.nz = f.n[1];
                sv.v.r = std::uint8_t(rgba);
                sv.v.g = std::uint8_t(rgba >> 8);
                sv.v.b = std::uint8_t(rgba >> 16);
                sv.bones = {0, 0, 0};
                sv.weights = {1.0f, 0.0f, 0.0f};
                c.triangles.push_back(sv);
            }
    };
    block(-22, 0, -10, -4, 90, 10, 0x80403020u);    // the legs
    block(4, 0, -10, 22, 90, 10, 0x80403020u);
    block(-25, 90, -13, 25, 150, 13, 0x80507090u);  // the body
    block(-36, 85, -8, -26, 148, 8, 0x80507090u);   // the arms
    block(26, 85, -8, 36, 148, 8, 0x80507090u);
    block(-11, 152, -11, 11, 180, 11, 0x8070A0D0u); // the head
    return c;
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
    bones[1].name = "FirePos";
    bones[1].parent = 0;
    bones[1].local = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 40, 1};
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
    const std::uint32_t body = AddSkinnedModel(w, bodies.front(), HumanoidRig::PackageModel());
    for (std::size_t i = 1; i < bodies.size(); ++i) w.NameModel(bodies[i], body);
    // The players' third-person body wears the same record.
    w.NameModel(HumanoidRig::kModelName, body);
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
