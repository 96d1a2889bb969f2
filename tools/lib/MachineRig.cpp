#include "tools/lib/MachineRig.h"

#include <utility>

#include "tools/lib/CollisionWriter.h"
#include "tools/lib/PropCollision.h"

namespace tools {

namespace {
// A clip of the whole rig: the root moves 50 units along x over the clip,
// the other bones rest (or come down onto it).
ZAnimation MachineClipAnimation(const MachineClip& clip, int bones) {
    ZAnimation a;
    a.defaultPriority = 2;
    a.timeStep = 1.0f / clip.seconds;
    a.blendIn = 0.0f;
    a.blendOut = 0.0f;
    for (int b = 0; b < bones; ++b) a.boneList.push_back(b);
    for (int k = 0; k < 2; ++k) {
        a.keyTimes.push_back(static_cast<float>(k));
        a.orient.push_back(std::vector<ZOrient>(static_cast<std::size_t>(bones)));
        // Each named bone keeps its place over the root (the skeleton's
        // space stands z up, in hundreds of units: 1 a bone), unless the
        // clip collapses the rig, which brings them down onto the root by
        // its last key.
        std::vector<ZPos> pos(static_cast<std::size_t>(bones));
        const bool down = clip.collapses && k == 1;
        for (int b = 1; b < bones; ++b)
            pos[static_cast<std::size_t>(b)] = ZPos{0, 0, down ? 0.0f : static_cast<float>(b)};
        pos[0] = ZPos{k ? 50.0f : 0.0f, 0, 0};
        a.pos.push_back(pos);
    }
    for (const auto& [type, time] : clip.triggers) {
        ZTrigger t;
        t.name = "Trigger";
        t.kind = "";
        t.time = time;
        t.type = type;
        a.triggers.push_back(t);
    }
    return a;
}
} // namespace

ZSkeleton MachineRig::Skeleton() const {
    ZSkeleton s;
    s.title = skeletonName;
    s.boneNames.push_back("root");
    for (const std::string& b : bones) s.boneNames.push_back(b);
    s.usage.assign(s.boneNames.size(), 1);
    for (const MachineClip& c : clips)
        s.animations.push_back({c.name, MachineClipAnimation(c, static_cast<int>(s.boneNames.size()))});
    return s;
}

std::vector<SkinnedBone> MachineRig::Bones() const {
    const Matrix16 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<SkinnedBone> out;
    out.push_back({"root", -1, identity});
    float up = 100.0f;
    for (const std::string& b : bones) {
        Matrix16 m = identity;
        m[13] = up; // each named bone stands above the root
        out.push_back({b, 0, m});
        up += 100.0f;
    }
    return out;
}

namespace {
// Each bone's box: 100 wide, the root's standing on the origin, each named
// bone's on the one before.
constexpr float kMachineBoxHalf = 50.0f, kMachineBoxHeight = 100.0f;
} // namespace

bool MachineRig::CollisionEntries(std::vector<WadEntry>& out, std::string& error) {
    const std::pair<MachineRig, PropCollisionKind> rigs[] = {{DocksCrane(), PropCollisionKind::Triangles},
                                                             {WarehouseCrane(), PropCollisionKind::AnimatedBoxes},
                                                             {Dish(), PropCollisionKind::Triangles}};
    for (const auto& [rig, kind] : rigs) {
        std::vector<PropBox> boxes;
        for (std::size_t bone = 0; bone <= rig.bones.size(); ++bone) {
            const float h = kMachineBoxHalf, y0 = kMachineBoxHeight * static_cast<float>(bone);
            boxes.push_back(PropBox{{-h, y0, -h}, {h, y0 + kMachineBoxHeight, h}});
        }
        if (!AddPropCollision(rig.modelName, boxes, 1, kind, kPropMetal, out, error)) return false;
    }
    return true;
}

SkinnedModelContent MachineRig::Model() const {
    SkinnedModelContent c;
    c.skeleton = skeletonName;
    c.bones = Bones();
    // A box on each bone.
    for (int bone = 0; bone < static_cast<int>(c.bones.size()); ++bone) {
        const float h = kMachineBoxHalf, y0 = kMachineBoxHeight * static_cast<float>(bone), y1 = y0 + kMachineBoxHeight;
        const float p[8][3] = {{-h, y0, -h}, {h, y0, -h}, {h, y0, h}, {-h, y0, h},
                               {-h, y1, -h}, {h, y1, -h}, {h, y1, h}, {-h, y1, h}};
        const int faces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
        for (const auto& f : faces)
            for (int t : {0, 1, 2, 0, 2, 3}) {
                SkinnedVertex v;
                v.v.x = p[f[t]][0];
                v.v.y = p[f[t]][1];
                v.v.z = p[f[t]][2];
                v.v.nx = 0;
                v.v.ny = 1;
                v.v.nz = 0;
                v.v.r = v.v.g = v.v.b = static_cast<std::uint8_t>(0x50 + 0x20 * bone);
                v.bones = {bone, bone, bone};
                c.triangles.push_back(v);
            }
    }
    c.colour = colour;
    return c;
}

std::vector<MachineRig> MachineRig::All() {
    return {Copter(), DocksCrane(), WarehouseCrane(), Dish(), FuseBox()};
}

MachineRig MachineRig::Copter() {
    MachineRig r{"Copter.skt", "AnimSkins\\SceneItems\\PoliceCopter\\police-copter.amf", {"Police_Copter"}, {}};
    for (int k = 1; k <= 4; ++k) {
        r.clips.push_back({"circle" + std::to_string(k), 2.0f, {}});
        r.clips.push_back({"circle" + std::to_string(k) + "-hold", 2.0f, {}});
    }
    r.clips.push_back({"circle5", 2.0f, {}});
    r.clips.push_back({"circle6", 2.0f, {}});
    return r;
}

MachineRig MachineRig::DocksCrane() {
    return MachineRig{"DocksCrane.skt", "AnimSkins\\SceneItems\\Crane\\Crane.amf", {"hook"}, {{"crane-move", 5.0f, {}}}};
}

MachineRig MachineRig::WarehouseCrane() {
    return MachineRig{"WarehouseCrane.skt",
                      "AnimSkins\\SceneItems\\Crane\\35-01_crane.amf",
                      {"hook"},
                      {{"crane-forward", 2.0f, {}}, {"crane-reverse", 2.0f, {}}}};
}

MachineRig MachineRig::Dish() {
    // Dark red, so its fall shows against the room; the collapse brings its
    // top down onto its base.
    return MachineRig{"Dish.skt",
                      "ANIMSKINS\\SCENEITEMS\\COMM_DISH.AMF",
                      {"Bomb-placement"},
                      {{"satellite_dish-rotate", 2.0f, {}},
                       {"satellite_dish-collapse", 2.0f, {{11, 0.25f}, {10, 0.9f}}, true}},
                      0x80101890u};
}

MachineRig MachineRig::FuseBox() {
    return MachineRig{"FuseBox.skt", "SceneItems\\Gangboss-fusebox\\Gangboss-fusebox.mtxt", {"spark-emitter"}, {}};
}

namespace {
// The fuse box's body, in its own space: on the wall behind it (-z), its
// front 12 out.
constexpr float kFuseBoxHalfWidth = 30.0f, kFuseBoxBottom = 110.0f, kFuseBoxTop = 190.0f, kFuseBoxBack = -10.0f,
                kFuseBoxFront = 12.0f;

// An axis-aligned box of the fuse box's looks, on its root bone (a look is
// drawn in its material's one colour).
void AddFuseBoxPart(SkinnedModelContent& c, float x0, float y0, float z0, float x1, float y1, float z1) {
    std::vector<MeshVertex> mesh = BoxMesh((x1 - x0) * 0.5f, (y1 - y0) * 0.5f, (z1 - z0) * 0.5f, 0x80808080u);
    for (MeshVertex& v : mesh) {
        v.x += (x0 + x1) * 0.5f;
        v.y += (y0 + y1) * 0.5f;
        v.z += (z0 + z1) * 0.5f;
        SkinnedVertex s;
        s.v = v;
        c.triangles.push_back(s);
    }
}
} // namespace

std::vector<SkinnedModelContent> MachineRig::FuseBoxLooks() {
    const Matrix16 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Matrix16 emitter = identity;
    emitter[13] = (kFuseBoxBottom + kFuseBoxTop) * 0.5f;
    emitter[14] = kFuseBoxFront;
    const float w = kFuseBoxHalfWidth, y0 = kFuseBoxBottom, y1 = kFuseBoxTop, back = kFuseBoxBack, front = kFuseBoxFront;
    std::vector<SkinnedModelContent> looks(2);
    for (SkinnedModelContent& c : looks) {
        c.skeleton = FuseBox().skeletonName;
        c.bones = {{"root", -1, identity}, {"spark-emitter", 0, emitter}};
    }
    // Whole: grey, its door shut.
    looks[0].colour = 0x80707070u;
    AddFuseBoxPart(looks[0], -w, y0, back, w, y1, front);
    // Shot: burnt black, the door swung out on its hinge side.
    looks[1].colour = 0x80141414u;
    AddFuseBoxPart(looks[1], -w, y0, back, w, y1, front);
    AddFuseBoxPart(looks[1], w, y0 + 4, front, w + 2, y1 - 4, front + 2 * w - 8);
    return looks;
}

bool MachineRig::FuseBoxCollisionFile(Bytes& out, std::string& error) {
    const float mn[3] = {-kFuseBoxHalfWidth, kFuseBoxBottom, kFuseBoxBack},
                mx[3] = {kFuseBoxHalfWidth, kFuseBoxTop, kFuseBoxFront};
    std::vector<ColTri> tris;
    AddBoxTris(tris, mn, mx, 1, static_cast<std::uint16_t>(8 | 0x100 | 0x200 | 0x4000));
    ColEntryDesc look;
    look.tris = tris;
    // One entry a look: the shot box keeps the same body.
    return WriteCollisionFile({{look, look}}, out, error);
}

} // namespace tools
