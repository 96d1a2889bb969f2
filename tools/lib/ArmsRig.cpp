#include "tools/lib/ArmsRig.h"

#include <array>

#include "Components/EntityLibs/ModelInstance.h"
#include "game/player/Player.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/EntSuppWriter.h"

namespace tools {

namespace {

// Triangles of an axis-aligned block, faces outward, on bone 0.
void ArmsBlock(SkinnedModelContent& c, float x0, float y0, float z0, float x1, float y1, float z1,
               std::uint32_t rgba) {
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
            sv.v.y = q[1];
            sv.v.z = q[2];
            sv.v.nx = f.n[0];
            sv.v.ny = f.n[1];
            sv.v.nz = f.n[2];
            sv.v.r = std::uint8_t(rgba);
            sv.v.g = std::uint8_t(rgba >> 8);
            sv.v.b = std::uint8_t(rgba >> 16);
            c.triangles.push_back(sv);
        }
}

Matrix16 ArmsAt(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

} // namespace

std::vector<SkinnedBone> ArmsRig::Bones() {
    std::vector<SkinnedBone> b(7);
    b[0] = {"Root", -1, ArmsAt(0, 0, 0)};
    b[1] = {"Rhand", 0, ArmsAt(25, 153, 38)};
    b[2] = {"DummyFlare", 0, ArmsAt(25, 164, 87)};
    // The shell leaves up and to the right: the bone's third axis (its
    // second once the entity exchanges them) points that way.
    b[3] = {"DummyShellEject", 0, {0.8f, -0.6f, 0, 0, 0, 0, 1, 0, 0.6f, 0.8f, 0, 0, 30, 165, 50, 1}};
    b[4] = {"GrenadeDummy", 0, ArmsAt(3, 145, 35)};
    b[5] = {"DummyScope", 0, ArmsAt(25, 169, 55)};
    b[6] = {"DummyMagazine", 0, ArmsAt(25, 151, 39)};
    return b;
}

SkinnedModelContent ArmsRig::PackageModel() {
    SkinnedModelContent c;
    c.bones = Bones();
    c.colour = 0x80808080u;
    auto block = [&c](float x0, float y0, float z0, float x1, float y1, float z1, std::uint32_t rgba) {
        ArmsBlock(c, x0, y0, z0, x1, y1, z1, rgba);
    };
    // The eye sits at (2, 180, -10) of this space with the weapon held
    // low: the rifle runs forward at the lower right, the hands on it.
    block(21, 161, 25, 29, 167, 85, 0x80282828u); // the rifle's body
    block(23, 167, 45, 27, 170, 65, 0x80202020u); // its sight rail
    block(22, 149, 35, 28, 161, 43, 0x80303030u); // the magazine
    block(22, 143, 15, 35, 155, 38, 0x80406080u); // the right sleeve
    block(23, 152, 34, 30, 161, 42, 0x8090B0D0u); // the right hand
    block(12, 147, 45, 22, 157, 70, 0x80406080u);  // the left sleeve
    block(15, 156, 66, 24, 163, 74, 0x8090B0D0u);  // the left hand
    return c;
}

Vorn::ModelDesc ArmsRig::Model() {
    Vorn::ModelDesc d;
    for (const SkinnedBone& b : Bones()) {
        MathLib::Matrix m;
        for (int r = 0; r < 4; ++r)
            m.row[r] = MathLib::Vec4f{b.local[std::size_t(4 * r)], b.local[std::size_t(4 * r + 1)],
                                      b.local[std::size_t(4 * r + 2)], b.local[std::size_t(4 * r + 3)]};
        d.bones.push_back({b.name, b.parent, m});
    }
    d.bounds = MathLib::BBox3{MathLib::Vec3f{-70, 0, -70}, MathLib::Vec3f{70, 235, 90}};
    return d;
}

std::vector<std::string> ArmsRig::ModelNames() {
    std::vector<std::string> names;
    for (const char* const* table : {g_WeaponModelNamesTechnician, g_WeaponModelNamesSniper})
        for (int i = 0; i < 5; ++i) names.emplace_back(table[i]);
    return names;
}

bool ArmsRig::CollisionFile(Bytes& out, std::string& error) {
    Collision::STree s{};
    auto node = [&s](int i, std::uint16_t id, float x, float y, float z, float r) {
        s.nodes[i].sphere.v = MathLib::Vec4f{x, y, z, r};
        s.nodes[i].id = id;
        // Every node looks for the level's tested surfaces; the weapon
        // model patch then leaves only the head, the body and the ground
        // node looking (the player's own model code).
        s.nodes[i].lookFor = kLevelLookFor;
        s.nodes[i].iAm = kHitBits;
        s.nodes[i].bone = -1;
    };
    node(0, kHeadNode, 0, 165, 0, 70);
    node(1, kBodyNode, 0, 100, 0, 60);
    node(2, kNode3, 0, 140, 0, 45);
    node(3, kGunNode, 25, 164, 55, 20);
    node(4, kFeetNode, 0, 30, 0, 40);
    // The ground node sinks 10 into the floor the player stands on, so
    // the collision pass reports a level contact every frame on the
    // ground and the player's sweep runs every frame: the body sphere
    // (60) alone meets a wall only within reach of the swept sphere (55)
    // at a walk, and a running player steps past that band in one frame.
    node(5, kGroundNode, 0, 30, 0, 40);
    s.enabled = 0x3F;
    s.lastIndex = 5;
    Collision::CapsuleRec cap;
    const float a[4] = {0, 30, 0, 1}, b[4] = {0, 150, 0, 1};
    std::copy(a, a + 4, cap.a);
    std::copy(b, b + 4, cap.b);
    cap.radius = 35.0f;
    cap.lookFor = 0;
    cap.iAm = kHitBits;
    cap.id = kCapsuleId;
    cap.bone = -1;
    ColEntryDesc e;
    e.sphere = SphereRecOf(s);
    e.capsules = std::vector<Collision::CapsuleRec>{cap};
    return WriteCollisionFile({{e}}, out, error);
}

std::vector<std::uint8_t> ArmsRig::SupportFile() {
    EntSuppBlock feet;
    feet.feet = {{0, 0, 0}};
    return WriteEntSupp({feet});
}

void ArmsRig::AddModels(QibWriter& w) {
    const std::vector<std::string> names = ModelNames();
    const std::uint32_t record = AddSkinnedModel(w, names.front(), PackageModel());
    for (std::size_t i = 1; i < names.size(); ++i) w.NameModel(names[i], record);
}

bool ArmsRig::ExtrasEntries(std::vector<Entry>& out, std::string& error) {
    Bytes col;
    if (!CollisionFile(col, error)) return false;
    const std::vector<std::uint8_t> support = SupportFile();
    for (const std::string& name : ModelNames()) {
        out.push_back({ModelInstance::CollisionFileName(name.c_str()), col});
        out.push_back({ModelInstance::SupportFileName(name.c_str()), Bytes(support.begin(), support.end())});
    }
    return true;
}

SkinnedModelContent GasMaskPackageModel(bool shadow) {
    SkinnedModelContent c;
    c.bones = {{"Root", -1, ArmsAt(0, 0, 0)}};
    // In head space: the visor's lower rim just in front of the eye.
    if (shadow)
        ArmsBlock(c, -40, -40, 30, 40, -30, 32, 0x80101010u);
    else
        ArmsBlock(c, -40, -30, 30, 40, -22, 34, 0x80203020u);
    return c;
}

void AddPlayerModels(QibWriter& w) {
    ArmsRig::AddModels(w);
    AddSkinnedModel(w, ENTITYVEXAPlayer::kGasMaskModelName, GasMaskPackageModel(false));
    AddSkinnedModel(w, ENTITYVEXAPlayer::kGasMaskShadowModelName, GasMaskPackageModel(true));
}

} // namespace tools
