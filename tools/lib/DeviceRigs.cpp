#include "tools/lib/DeviceRigs.h"

#include <string_view>

#include "tools/lib/EntSuppWriter.h"
#include "tools/lib/MeshWriter.h"

namespace tools {

namespace {

Matrix16 DeviceRigTranslation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// A box of the given half sizes standing on (cx, cy, cz), skinned to a bone;
// the rig's collision holds the same box, riding the bone unless it is the
// root's.
void DeviceRigBox(DeviceRig& r, int bone, float cx, float cy, float cz, float hx, float hy, float hz,
                  std::uint32_t rgba) {
    SkinnedModelContent& c = r.model;
    r.boxes.push_back(PropBox{{cx - hx, cy, cz - hz}, {cx + hx, cy + 2.0f * hy, cz + hz},
                              static_cast<std::int16_t>(bone == 0 ? -1 : bone)});
    for (MeshVertex v : BoxMesh(hx, hy, hz, rgba)) {
        v.x += cx;
        v.y += cy + hy;
        v.z += cz;
        SkinnedVertex s;
        s.v = v;
        s.bones = {bone, bone, bone};
        c.triangles.push_back(s);
    }
}

// A clip of one bone rising and coming back over the seconds.
ZAnimation DeviceRigNod(int bone, float seconds) {
    ZAnimation a;
    a.defaultPriority = 2;
    a.timeStep = 1.0f / seconds;
    a.blendIn = 0.0f;
    a.blendOut = 0.0f;
    a.boneList = {bone};
    for (int k = 0; k < 3; ++k) {
        a.keyTimes.push_back(0.5f * static_cast<float>(k));
        a.orient.push_back({ZOrient{}});
        a.pos.push_back({ZPos{0, 0, k == 1 ? 10.0f : 0.0f}});
    }
    return a;
}

// The devices that only stand, boxes on their origin by half sizes; the
// button's and the surveillance console's looks are boxes too.
struct DeviceStandingBox {
    const char* name;
    float x, y, z;
    std::uint32_t colour;
};
constexpr DeviceStandingBox kDeviceStandingBoxes[] = {
    {"SceneItems\\refinery-control-console.amf", 40, 50, 20, 0x80606020u},
    {"AnimSkins\\SceneItems\\Buttons\\gen-hack-box\\gen-hack-box.amf", 20, 25, 8, 0x80404040u},
    {"SceneItems\\emp_bomb.amf", 30, 30, 30, 0x80204080u},
    {"SceneItems\\Bombs\\Carpark-bomb01.amf", 30, 20, 20, 0x80602020u}};
constexpr float kButtonHalf[3] = {20, 40, 10}, kConsoleHalf[3] = {40, 95, 20};

PropBox StandingBox(const float (&half)[3]) { return StandingPropBox(half[0], half[1], half[2]); }

} // namespace

std::vector<DeviceRig> DeviceRigs::All() {
    std::vector<DeviceRig> rigs;
    const Matrix16 identity = DeviceRigTranslation(0, 0, 0);
    {
        // The train: three carriages along its x axis, 600 apart.
        DeviceRig r;
        r.skeletonName = "TubeTrain.skt";
        r.modelName = "SceneItems\\tube-train.amf";
        r.skeleton.title = "TubeTrain";
        r.skeleton.boneNames = {"root", "carriage_1", "carriage_2", "carriage_3"};
        r.skeleton.usage = {1, 1, 1, 1};
        r.model.skeleton = r.skeletonName;
        r.model.bones = {{"root", -1, identity},
                         {"carriage_1", 0, DeviceRigTranslation(-kCarriageSpacing, 0, 0)},
                         {"carriage_2", 0, identity},
                         {"carriage_3", 0, DeviceRigTranslation(kCarriageSpacing, 0, 0)}};
        for (int i = 0; i < 3; ++i)
            DeviceRigBox(r, i + 1, (static_cast<float>(i) - 1.0f) * kCarriageSpacing, 0, 0, 280, 120, 80,
                         0x80305070u);
        r.model.colour = 0x80808080u;
        rigs.push_back(r);
    }
    {
        // The bridge: a deck on two legs, its centre point at the middle.
        DeviceRig r;
        r.skeletonName = "TrainBridge.skt";
        r.modelName = "SceneItems\\UndergroundTrainBridge\\underground-train-bridge.amf";
        r.skeleton.title = "TrainBridge";
        r.skeleton.boneNames = {"root", "centre-point"};
        r.skeleton.usage = {1, 1};
        r.model.skeleton = r.skeletonName;
        r.model.bones = {{"root", -1, identity}, {"centre-point", 0, identity}};
        DeviceRigBox(r, 0, 0, 260, 0, 60, 10, 300, 0x80506040u);
        DeviceRigBox(r, 0, 0, 0, -290, 60, 130, 10, 0x80405030u);
        DeviceRigBox(r, 0, 0, 0, 290, 60, 130, 10, 0x80405030u);
        rigs.push_back(r);
    }
    {
        // The underground bomb: a drum with its lamp on "light-dummy".
        DeviceRig r;
        r.skeletonName = "UndergroundBomb.skt";
        r.modelName = "SceneItems\\Bombs\\Ugrnd-bomb01.mtxt";
        r.skeleton.title = "UndergroundBomb";
        r.skeleton.boneNames = {"root", "light-dummy"};
        r.skeleton.usage = {1, 1};
        r.model.skeleton = r.skeletonName;
        r.model.bones = {{"root", -1, identity}, {"light-dummy", 0, identity}};
        DeviceRigBox(r, 0, 0, 0, 0, 25, 30, 25, 0x80202060u);
        DeviceRigBox(r, 1, 0, 60, 0, 6, 6, 6, 0x80FF2020u);
        rigs.push_back(r);
    }
    {
        // The mine: a disc whose sensor nods in its "disarm" clip.
        DeviceRig r;
        r.skeletonName = "MotionMine.skt";
        r.modelName = "AnimSkins\\SceneItems\\Motion-tracker\\MOTRAK-02.AMF";
        r.skeleton.title = "MotionMine";
        r.skeleton.boneNames = {"root", "sensor"};
        r.skeleton.usage = {1, 1};
        r.skeleton.animations = {{"disarm", DeviceRigNod(1, 1.0f)}};
        r.model.skeleton = r.skeletonName;
        r.model.bones = {{"root", -1, identity}, {"sensor", 0, identity}};
        DeviceRigBox(r, 0, 0, 0, 0, 20, 3, 20, 0x80303030u);
        DeviceRigBox(r, 1, 0, 6, 0, 4, 4, 4, 0x80FF4000u);
        rigs.push_back(r);
    }
    {
        // The surveillance camera: a wall bracket on the root and the head on
        // "am-cctv-cam", both pivoting at the origin; the head's lens end
        // reaches out along the bone's -y, which the game turns to face the
        // camera's forward.
        DeviceRig r;
        r.skeletonName = "CctvCamera.skt";
        r.modelName = "SceneItems\\cctv-camera\\am-cctv-cam01.amf";
        r.skeleton.title = "CctvCamera";
        r.skeleton.boneNames = {"root", "am-cctv-cam"};
        r.skeleton.usage = {1, 1};
        r.model.skeleton = r.skeletonName;
        r.model.bones = {{"root", -1, identity}, {"am-cctv-cam", 0, identity}};
        DeviceRigBox(r, 0, 0, 5, 0, 6, 10, 6, 0x80404040u);
        DeviceRigBox(r, 1, 0, -12, 0, 12, 12, 28, 0x80D0D0D0u);
        DeviceRigBox(r, 1, 0, -6, 30, 7, 6, 4, 0x80101010u);
        rigs.push_back(r);
    }
    return rigs;
}

namespace {

// The console's monitor look: a green tint with darker scan lines.
QibImage DeviceRigMonitorTint() {
    QibImage img;
    img.width = 16;
    img.height = 16;
    img.texels.resize(16 * 16 * 4);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x) {
            std::uint8_t* t = &img.texels[(y * 16 + x) * 4];
            const bool line = (y % 2) == 1;
            t[0] = 0x10;
            t[1] = line ? 0x50 : 0x70;
            t[2] = 0x20;
            t[3] = line ? 0x60 : 0x38;
        }
    return img;
}

// Interference static: grey noise, nearly opaque.
QibImage DeviceRigStatic() {
    QibImage img;
    img.width = 32;
    img.height = 32;
    img.texels.resize(32 * 32 * 4);
    unsigned seed = 12345u;
    for (std::size_t i = 0; i < 32 * 32; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::uint8_t g = static_cast<std::uint8_t>((seed >> 16) & 0xFF);
        for (int k = 0; k < 3; ++k) img.texels[i * 4 + static_cast<std::size_t>(k)] = g;
        img.texels[i * 4 + 3] = 0x70;
    }
    return img;
}

} // namespace

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> DeviceRigs::SupportFiles() {
    // Points in the model's frame: its front is +z.
    auto block = [](EntSuppPoint stand, EntSuppPoint target) {
        EntSuppBlock b;
        b.targets = {{stand, "OperatePos"}, {target, "OperateTarget"}};
        return b;
    };
    // The mine: the stand point 295 out, front-left; the crawl from there
    // toward the mine ends 50 short of it.
    EntSuppBlock mine = block({120, 0, 270}, {0, 10, 0});
    mine.targets.push_back({{20.3f, 0, 45.8f}, "OperateMid"});
    const EntSuppBlock console = block({0, 0, 80}, {0, 100, 0});
    return {{"AnimSkins\\SceneItems\\Motion-tracker\\MOTRAK-02.AMF", WriteEntSupp({mine})},
            // Both looks of the surveillance console, dark and lit.
            {CctvConsoleModel, WriteEntSupp({console, console})},
            {"SceneItems\\Bombs\\Carpark-bomb01.amf", WriteEntSupp({block({0, 0, 80}, {0, 20, 0})})},
            {"SceneItems\\emp_bomb.amf", WriteEntSupp({block({0, 0, 90}, {0, 30, 0})})}};
}

bool DeviceRigs::CollisionEntries(std::vector<WadEntry>& out, std::string& error) {
    // The registry each device's entity asks for: the bridge and the bombs
    // take the triangle tree, the mine and the camera none of the shapes,
    // so theirs are the animated boxes (the camera's head and the mine's
    // sensor on their bones).
    const struct {
        const char* model;
        PropCollisionKind kind;
    } rigs[] = {{"SceneItems\\UndergroundTrainBridge\\underground-train-bridge.amf", PropCollisionKind::Triangles},
                {"AnimSkins\\SceneItems\\Motion-tracker\\MOTRAK-02.AMF", PropCollisionKind::AnimatedBoxes},
                {"SceneItems\\cctv-camera\\am-cctv-cam01.amf", PropCollisionKind::AnimatedBoxes}};
    const std::vector<DeviceRig> all = All();
    for (const auto& want : rigs)
        for (const DeviceRig& r : all)
            if (r.modelName == want.model && !AddPropCollision(r.modelName, r.boxes, 1, want.kind, kPropMetal, out, error))
                return false;
    for (const char* bomb : {"SceneItems\\emp_bomb.amf", "SceneItems\\Bombs\\Carpark-bomb01.amf"})
        for (const DeviceStandingBox& b : kDeviceStandingBoxes)
            if (std::string_view(b.name) == bomb && !AddPropCollision(b.name, {StandingPropBox(b.x, b.y, b.z)}, 1,
                                                                      PropCollisionKind::Triangles, kPropMetal, out, error))
                return false;
    // The button's three looks and the console's two, each a box.
    return AddPropCollision("SceneItems\\GenericButton\\Consoles\\console01.mtxt", {StandingBox(kButtonHalf)}, 3,
                            PropCollisionKind::Triangles, kPropMetal, out, error) &&
           AddPropCollision(CctvConsoleModel, {StandingBox(kConsoleHalf)}, 2, PropCollisionKind::Triangles, kPropMetal,
                            out, error);
}

void DeviceRigs::AddModels(QibWriter& w, bool consoleModel, bool devices) {
    if (devices) {
        for (const DeviceRig& r : All()) AddSkinnedModel(w, r.modelName, r.model);
        // The button's three looks: red unoperated, amber operating, green operated.
        std::vector<std::uint32_t> looks;
        const std::uint32_t colours[3] = {0x80C02020u, 0x80C0A020u, 0x8020C020u};
        for (int i = 0; i < 3; ++i) {
            std::vector<MeshVertex> mesh = BoxMesh(kButtonHalf[0], kButtonHalf[1], kButtonHalf[2], colours[i]);
            for (MeshVertex& v : mesh) v.y += kButtonHalf[1];
            looks.push_back(w.AddModelRecord("ButtonLook" + std::to_string(i), ShapeModel(mesh, true)));
        }
        w.AddMultiModel("SceneItems\\GenericButton\\Consoles\\console01.mtxt", looks);
        for (const DeviceStandingBox& b : kDeviceStandingBoxes) {
            std::vector<MeshVertex> mesh = BoxMesh(b.x, b.y, b.z, b.colour);
            for (MeshVertex& v : mesh) v.y += b.y;
            w.AddModelRecord(b.name, ShapeModel(mesh, true));
        }
    }
    // The surveillance console, a multi-model of two looks: dark until
    // patched, then lit (its last).
    if (consoleModel) {
        std::vector<std::uint32_t> consoleLooks;
        const std::uint32_t consoleColours[2] = {0x80202030u, 0x8030A060u};
        for (int i = 0; i < 2; ++i) {
            std::vector<MeshVertex> mesh = BoxMesh(kConsoleHalf[0], kConsoleHalf[1], kConsoleHalf[2], consoleColours[i]);
            for (MeshVertex& v : mesh) v.y += kConsoleHalf[1];
            consoleLooks.push_back(w.AddModelRecord("CctvConsoleLook" + std::to_string(i), ShapeModel(mesh, true)));
        }
        w.AddMultiModel(CctvConsoleModel, consoleLooks);
    }
    // The surveillance console's two full-screen looks.
    w.AddTexture("HUD\\cctv.shader", DeviceRigMonitorTint());
    w.AddTexture("Hud\\static.shader", DeviceRigStatic());
}

} // namespace tools
