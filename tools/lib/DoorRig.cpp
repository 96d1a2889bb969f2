#include "tools/lib/DoorRig.h"

#include <cmath>

#include "tools/lib/CollisionWriter.h"
#include "tools/lib/EntSuppWriter.h"

namespace tools {

namespace {

constexpr float kPi = 3.14159265f;

// The clips: name, start and end angle (degrees), seconds, and whether the
// door jiggles (out and back by the end angle) instead of turning.
struct Clip {
    const char* name;
    float from, to, seconds;
    bool jiggle;
};

std::vector<Clip> Clips() {
    std::vector<Clip> c = {{"DoorIdle", 0, 0, 1.0f, false},
                           {"DoorUnlock", 0, 3, 0.5f, true},
                           {"DoorLock", 0, 3, 0.5f, true},
                           {"DoorLockedRattle", 0, 2, 0.4f, true},
                           {"DoorCloseIN", 95, 0, 1.0f, false},
                           {"DoorCloseOUT", -95, 0, 1.0f, false}};
    return c;
}

std::vector<std::pair<std::string, Clip>> AllClips() {
    std::vector<std::pair<std::string, Clip>> out;
    for (const Clip& c : Clips()) out.emplace_back(c.name, c);
    // IN turns positive, OUT negative.
    for (const char* side : {"IN", "OUT"}) {
        const float s = side[0] == 'I' ? 1.0f : -1.0f;
        const std::string sd(side);
        out.emplace_back("DoorPushOpen" + sd, Clip{nullptr, 0, 95 * s, 1.0f, false});
        out.emplace_back("DoorPushOpen" + sd + "90", Clip{nullptr, 0, 90 * s, 1.0f, false});
        for (const char* n : {"", "2", "3", "4", "5"}) {
            out.emplace_back("DoorKickOpen" + std::string(n) + sd, Clip{nullptr, 0, 100 * s, 0.4f, false});
            if (std::string(n) != "5")
                out.emplace_back("DoorKickOpen" + std::string(n) + sd + "90", Clip{nullptr, 0, 90 * s, 0.4f, false});
        }
        for (const char* half : {"Left", "Right"}) {
            out.emplace_back("DoorPeek" + std::string(half) + "Open" + sd, Clip{nullptr, 0, 15 * s, 0.5f, false});
            out.emplace_back("DoorPeek" + std::string(half) + "Close" + sd, Clip{nullptr, 15 * s, 0, 0.5f, false});
        }
    }
    return out;
}

ZAnimation Animation(const Clip& c) {
    ZAnimation a;
    a.defaultPriority = 2;
    a.timeStep = 1.0f / c.seconds;
    a.blendIn = 0.0f;
    a.blendOut = 0.0f;
    a.boneList = {1};
    const std::vector<float> angles =
        c.jiggle ? std::vector<float>{0, c.to, -c.to, 0} : std::vector<float>{c.from, c.to};
    for (std::size_t k = 0; k < angles.size(); ++k) {
        a.keyTimes.push_back(static_cast<float>(k) / static_cast<float>(angles.size() - 1));
        // The skeleton's space stands z up (the bones' model-space matrices
        // carry the exchange of y and z): the door turns about z.
        a.orient.push_back({RotationKey(0, 0, 1, angles[k] * kPi / 180.0f)});
        a.pos.push_back({ZPos{}});
    }
    return a;
}

} // namespace

float DoorRig::FinalAngle(const std::string& clip) {
    for (const auto& [name, c] : AllClips())
        if (name == clip) return c.jiggle ? 0.0f : c.to;
    return 0.0f;
}

ZSkeleton DoorRig::Skeleton() {
    ZSkeleton s;
    s.title = "Door";
    s.boneNames = {"root", "door"};
    s.usage = {1, 1};
    for (const auto& [name, c] : AllClips()) s.animations.emplace_back(name, Animation(c));
    return s;
}

std::vector<SkinnedBone> DoorRig::Bones() {
    std::vector<SkinnedBone> b(2);
    b[0].name = "root";
    b[0].parent = -1;
    b[0].local = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    b[1].name = "door";
    b[1].parent = 0;
    b[1].local = b[0].local;
    return b;
}

SkinnedModelContent DoorRig::Model() {
    SkinnedModelContent c;
    c.skeleton = kSkeletonName;
    c.bones = Bones();
    const float mn[3] = {0.0f, 0.0f, -kThickness * 0.5f}, mx[3] = {kWidth, kHeight, kThickness * 0.5f};
    // Six faces, outward, each two triangles, all on the bone "door". The
    // panel is given with y up and written with y and z exchanged: the
    // skeleton's space stands z up, and the animated bones turn it back, so
    // the drawn panel and its bounds stand 400 tall in the doorway.
    const int faces[6][4][3] = {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                                {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}},
                                {{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}};
    const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f)
        for (int t : {0, 1, 2, 0, 2, 3}) {
            SkinnedVertex v;
            const int* q = faces[f][t];
            v.v.x = q[0] ? mx[0] : mn[0];
            v.v.y = q[2] ? mx[2] : mn[2];
            v.v.z = q[1] ? mx[1] : mn[1];
            v.v.nx = normals[f][0];
            v.v.ny = normals[f][2];
            v.v.nz = normals[f][1];
            v.v.r = 0x70;
            v.v.g = 0x50;
            v.v.b = 0x30;
            v.bones = {1, 1, 1};
            c.triangles.push_back(v);
        }
    c.colour = 0x80305070u;
    return c;
}

bool DoorRig::CollisionFile(Bytes& out, std::string& error) {
    // In the model's own space, y up: the bone's matrix brings the box there.
    std::vector<ColTri> tris;
    const float mn[3] = {0.0f, 0.0f, -kThickness * 0.5f}, mx[3] = {kWidth, kHeight, kThickness * 0.5f};
    // A shut door stops bullets, the look ray and sight (surface 0x200) as
    // the walls around it do.
    AddBoxTris(tris, mn, mx, 1, static_cast<std::uint16_t>(8 | 0x100 | 0x200 | 0x4000));
    ColEntryDesc e;
    e.boxes = std::vector<std::pair<std::int16_t, std::vector<ColTri>>>{{1, tris}};
    return WriteCollisionFile({{e}}, out, error);
}

std::vector<std::string> DoorRig::StandPointNames() {
    return {"OperatePos", "OperatePos2", "OpenPosA", "OpenPosA2", "OpenPosB", "OpenPosB2", "StackPosA",
            "StackPosA2", "StackPosB", "StackPosB2", "StackPosC", "StackPosC2", "StackPosTarget", "OperateTarget"};
}

std::vector<std::uint8_t> DoorRig::SupportFile() {
    // In front of the door (+z) and their twins behind it (-z).
    EntSuppBlock b;
    auto add = [&b](const char* name, float x, float z) { b.targets.push_back({{x, 0.0f, z}, name}); };
    const struct {
        const char* name;
        float x, z;
    } front[] = {{"OperatePos", 100, 60}, {"OpenPosA", -60, 80},   {"OpenPosB", 260, 80},
                 {"StackPosA", 260, 120}, {"StackPosB", 320, 170}, {"StackPosC", 380, 220}};
    for (const auto& p : front) {
        add(p.name, p.x, p.z);
        add((std::string(p.name) + "2").c_str(), p.x, -p.z);
    }
    add("StackPosTarget", 100, -300);
    b.targets.push_back({{100.0f, 100.0f, 0.0f}, "OperateTarget"});
    return WriteEntSupp({b});
}

std::vector<std::string> DoorRig::ModelNames() {
    return {"AnimSkins\\SceneItems\\Doors\\DoubleDoors\\Hospital\\hospital-dbl-door-window.amf",
            "AnimSkins\\SceneItems\\Doors\\SlidingDoors\\blast-doors.amf"};
}

void DoorRig::AddModels(QibWriter& w) {
    const std::vector<std::string> names = ModelNames();
    const std::uint32_t record = AddSkinnedModel(w, names.front(), Model());
    for (std::size_t i = 1; i < names.size(); ++i) w.NameModel(names[i], record);
}

} // namespace tools
