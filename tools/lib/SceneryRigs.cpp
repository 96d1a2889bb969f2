#include "tools/lib/SceneryRigs.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>

#include "tools/lib/MeshWriter.h"
#include "tools/lib/PropCollision.h"
#include "tools/lib/QibWriterSkin.h"

namespace tools {

namespace {

constexpr float kSceneryPi = 3.14159265f;

// A box of half sizes (hx, hy, hz) centred at (cx, cy, cz), y up.
std::vector<MeshVertex> BoxAt(float cx, float cy, float cz, float hx, float hy, float hz, std::uint32_t rgba) {
    std::vector<MeshVertex> m = BoxMesh(hx, hy, hz, rgba);
    for (MeshVertex& v : m) {
        v.x += cx;
        v.y += cy;
        v.z += cz;
    }
    return m;
}

void Append(std::vector<MeshVertex>& to, const std::vector<MeshVertex>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// A low sphere of latitude rings, y up.
std::vector<MeshVertex> Sphere(float r, int rings, int segments, std::uint32_t rgba) {
    std::vector<MeshVertex> out;
    auto point = [&](int i, int j) {
        const float th = kSceneryPi * float(i) / float(rings), ph = 2.0f * kSceneryPi * float(j) / float(segments);
        MeshVertex v;
        v.nx = std::sin(th) * std::cos(ph);
        v.ny = std::cos(th);
        v.nz = std::sin(th) * std::sin(ph);
        v.x = r * v.nx;
        v.y = r * v.ny;
        v.z = r * v.nz;
        v.r = std::uint8_t(rgba & 0xFF);
        v.g = std::uint8_t((rgba >> 8) & 0xFF);
        v.b = std::uint8_t((rgba >> 16) & 0xFF);
        v.a = std::uint8_t(rgba >> 24);
        return v;
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const MeshVertex a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
            for (const MeshVertex& v : {a, b, c, a, c, d}) out.push_back(v);
        }
    return out;
}

std::vector<SkinnedBone> TwoBones(const char* second) {
    std::vector<SkinnedBone> b(2);
    b[0].name = "root";
    b[0].parent = -1;
    b[0].local = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    b[1].name = second;
    b[1].parent = 0;
    b[1].local = b[0].local;
    return b;
}

// A clip turning bone 1 about the vertical through the given angles
// (degrees), evenly spaced over the seconds.
ZAnimation TurnClip(const std::vector<float>& degrees, float seconds) {
    ZAnimation a;
    a.defaultPriority = 2;
    a.timeStep = 1.0f / seconds;
    a.blendIn = 0.0f;
    a.blendOut = 0.0f;
    a.boneList = {1};
    for (std::size_t k = 0; k < degrees.size(); ++k) {
        a.keyTimes.push_back(float(k) / float(degrees.size() - 1));
        a.orient.push_back({RotationKey(0, 0, 1, degrees[k] * kSceneryPi / 180.0f)});
        a.pos.push_back({ZPos{}});
    }
    return a;
}

// A leaf-coloured blot whose alpha fades at its rim (0x80 opaque).
QibImage LeafImage(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    QibImage img;
    img.format = 0;
    img.width = img.height = 16;
    img.texels.resize(16 * 16 * 4);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x) {
            const float dx = (float(x) + 0.5f) / 8.0f - 1.0f, dy = (float(y) + 0.5f) / 8.0f - 1.0f;
            // A leaf: an ellipse along the diagonal.
            const float u = (dx + dy) * 0.7071f, v = (dx - dy) * 0.7071f * 1.8f;
            const float d = std::sqrt(u * u + v * v);
            std::uint8_t* t = &img.texels[(std::size_t(y) * 16 + x) * 4];
            t[0] = r;
            t[1] = g;
            t[2] = b;
            t[3] = d < 0.85f ? 0x80 : (d < 1.0f ? std::uint8_t(float(0x80) * (1.0f - d) / 0.15f) : 0);
        }
    return img;
}

// One solid part of a scenery model: a box of half sizes (hx, hy, hz)
// centred at (cx, cy, cz), y up, on a bone (-1: the model's root, fixed).
// The model draws it and its collision file holds the same box.
struct SceneryPart {
    float cx, cy, cz, hx, hy, hz;
    std::uint32_t rgba;
    std::int16_t bone = -1;
};

constexpr std::uint32_t kBlade = 0x80204080u, kChain = 0x80404040u, kSpoke = 0x8020A0E0u;
constexpr SceneryPart kFanParts[] = {{0, -20, 0, 12, 20, 12, 0x80303030u},
                                     {90, -35, 0, 80, 3, 18, kBlade},
                                     {-90, -35, 0, 80, 3, 18, kBlade},
                                     {0, -35, 90, 18, 3, 80, kBlade},
                                     {0, -35, -90, 18, 3, 80, kBlade}};
constexpr SceneryPart kSignParts[] = {
    {-50, -30, 0, 2, 30, 2, kChain}, {50, -30, 0, 2, 30, 2, kChain}, {0, -90, 0, 80, 30, 4, 0x8000C0E0u}};
constexpr SceneryPart kFlagParts[] = {{0, 180, 0, 4, 180, 4, 0x80C0C0C0u}, {70, 310, 0, 66, 40, 2, 0x802020D0u, 1}};
constexpr SceneryPart kPumpParts[] = {
    {0, 60, 0, 40, 60, 40, 0x80306030u}, {0, 130, 0, 70, 6, 8, kSpoke, 1}, {0, 130, 0, 8, 6, 70, kSpoke, 1}};

std::vector<MeshVertex> PartMesh(const SceneryPart& p) {
    return BoxAt(p.cx, p.cy, p.cz, p.hx, p.hy, p.hz, p.rgba);
}

std::vector<PropBox> PartBoxes(std::span<const SceneryPart> parts) {
    std::vector<PropBox> out;
    for (const SceneryPart& p : parts)
        out.push_back(PropBox{{p.cx - p.hx, p.cy - p.hy, p.cz - p.hz}, {p.cx + p.hx, p.cy + p.hy, p.cz + p.hz}, p.bone});
    return out;
}

} // namespace

ZSkeleton SceneryRigs::FlagSkeleton() {
    ZSkeleton s;
    s.title = "Flag";
    s.boneNames = {"root", "flag"};
    s.usage = {1, 1};
    s.animations.emplace_back("idle", TurnClip({0, 25, -25, 0}, 2.0f));
    return s;
}

ZSkeleton SceneryRigs::PumpSkeleton() {
    ZSkeleton s;
    s.title = "Pump";
    s.boneNames = {"root", "wheel"};
    s.usage = {1, 1};
    s.animations.emplace_back("idle", TurnClip({0, 120, 240, 360}, 1.5f));
    return s;
}

void SceneryRigs::AddModels(QibWriter& w) {
    // The drop: a small pale blue sphere.
    w.AddModelRecord(kDropModel, ShapeModel(Sphere(4.0f, 3, 6, 0x80C0A080u), true));
    // The steam plume: a tall pale column standing on its origin.
    {
        std::vector<MeshVertex> m = BoxAt(0, 160, 0, 50, 160, 50, 0x80E0E0E0u);
        w.AddModelRecord(kSteamModel, ShapeModel(m, true));
    }
    // The ceiling fan: a hub hanging below its origin and four blades.
    {
        std::vector<MeshVertex> m;
        for (const SceneryPart& p : kFanParts) Append(m, PartMesh(p));
        w.AddModelRecord(kFanModel, ShapeModel(m, true));
    }
    // The hanging sign: two chains and a board below its origin.
    {
        std::vector<MeshVertex> m;
        for (const SceneryPart& p : kSignParts) Append(m, PartMesh(p));
        w.AddModelRecord(kSignModel, ShapeModel(m, true));
    }
    // The pillar: a square column from the floor to the ceiling.
    w.AddModelRecord(kPillarModel,
                     ShapeModel(BoxAt(0, kPillarHeight * 0.5f, 0, kPillarHalf, kPillarHeight * 0.5f, kPillarHalf,
                                      0x80707880u),
                                true));
    // The flag: a pole on the root and a red cloth on the bone "flag"; the
    // pump: a base on the root and a wheel with two spokes on "wheel".
    for (const auto& [model, skeleton, bone, parts] :
         {std::tuple{kFlagModel, kFlagSkeleton, "flag", std::span<const SceneryPart>(kFlagParts)},
          std::tuple{kPumpModel, kPumpSkeleton, "wheel", std::span<const SceneryPart>(kPumpParts)}}) {
        SkinnedModelContent c;
        c.skeleton = skeleton;
        c.bones = TwoBones(bone);
        for (const SceneryPart& p : parts) AddSkinned(c, PartMesh(p), p.bone < 0 ? 0 : p.bone);
        c.colour = 0x80808080u;
        AddSkinnedModel(w, model, c);
    }
    // The leaves: two greens.
    w.AddTexture(kLeafShaders[0], LeafImage(0x30, 0x90, 0x20));
    w.AddTexture(kLeafShaders[1], LeafImage(0x90, 0x80, 0x20));
}

bool SceneryRigs::ExtrasEntries(std::vector<WadEntry>& out, std::string& error) {
    out.push_back({kFlagSkeleton, WriteSkeleton(FlagSkeleton()), false});
    out.push_back({kPumpSkeleton, WriteSkeleton(PumpSkeleton()), false});
    return CollisionEntries(out, error);
}

bool SceneryRigs::CollisionEntries(std::vector<WadEntry>& out, std::string& error) {
    // The concrete pillar stops the players as the walls do, and bullets
    // and sight.
    const PropBox pillar{{-kPillarHalf, 0.0f, -kPillarHalf}, {kPillarHalf, kPillarHeight, kPillarHalf}};
    if (!AddPropCollision(kPillarModel, {pillar}, 1, PropCollisionKind::Triangles, kPropConcrete, out, error))
        return false;
    // The fan and the sign turn with their dummy objects' matrices, which
    // carry the triangle tree; the flag's cloth and the pump's spokes ride
    // their bones as animated boxes beside the tree of the pole and base.
    const std::pair<const char*, std::span<const SceneryPart>> props[] = {
        {kFanModel, kFanParts}, {kSignModel, kSignParts}, {kFlagModel, kFlagParts}, {kPumpModel, kPumpParts}};
    for (const auto& [model, parts] : props)
        if (!AddPropCollision(model, PartBoxes(parts), 1, PropCollisionKind::Triangles,
                              model == kFlagModel ? kPropCloth : kPropMetal, out, error))
            return false;
    return true;
}

} // namespace tools
