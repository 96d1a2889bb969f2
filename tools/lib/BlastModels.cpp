#include "tools/lib/BlastModels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/lib/CollisionWriter.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/PropCollision.h"

namespace tools {

void AddBlastModels(QibWriter& w) {
    w.AddModelRecord(kEmpSphereModel, EmpSphereModel());
    {
        std::vector<MeshVertex> box = BoxMesh(kCollisionBoxHalf, kCollisionBoxHalf, kCollisionBoxHalf, 0x80404040u);
        for (MeshVertex& v : box) v.y += kCollisionBoxHalf;
        w.AddModelRecord(kCollisionBoxModel, ShapeModel(box, true));
    }
    // Each fitting is a multi-model of skinned looks (the game loads a
    // ".mtxt" name from the multi-models, so the one-look fitting too), each
    // look carrying its model's spark points.
    for (int n = 1; n <= 3; ++n) {
        std::vector<std::uint32_t> looks;
        for (const SkinnedModelContent& look : FittingLooks(n))
            looks.push_back(AddSkinnedModel(w, "LampLook" + std::to_string(n) + std::to_string(looks.size()), look));
        w.AddMultiModel(kFittingModels[n - 1], looks);
    }
}

QibWriter::ModelContent EmpSphereModel() {
    // The pulse is a shell of light, not a solid: its mesh goes on the
    // deferred list with the additive blend (the depth tested, not written),
    // so what lies behind and inside it shows through, only tinted. The
    // batch's alpha (a sixth of full) sets how much of its pale blue it
    // adds, twice where the near and far faces overlap. The pulse scales
    // the model by 0.8 of its radius: a radius of 1.25 puts the shell where
    // the pulse's reach is.
    const std::vector<MeshVertex> sphere = SphereMesh(kEmpSphereRadius, 8, 12, kEmpSphereColour);
    QibWriter::ModelContent c = ShapeModel(sphere, false);
    QibWriter::MeshContent mesh = c.immediate.front();
    c.immediate.clear();
    mesh.packet = MeshPacket(sphere, false, 0x4B, kEmpSphereAlpha);
    mesh.materialFlags = 0;
    mesh.blend = 0;
    c.deferred.push_back(mesh);
    return c;
}

int FittingSparkPoints(int looks) {
    return looks <= 1 ? 2 : looks == 2 ? 4 : 6;
}

float FittingLookDepth(int look) {
    return look == 1 ? kFittingDepth + 8.0f : kFittingDepth;
}

bool FittingCollisionEntries(std::vector<WadEntry>& out, std::string& error) {
    for (int n = 1; n <= 3; ++n) {
        std::vector<std::vector<PropBox>> looks;
        for (int i = 0; i < n; ++i)
            looks.push_back({PropBox{{-kFittingHalfWidth, -FittingLookDepth(i), -kFittingHalfWidth},
                                     {kFittingHalfWidth, 0.0f, kFittingHalfWidth}}});
        if (!AddPropCollision(kFittingModels[n - 1], looks, PropCollisionKind::Triangles, kPropMetal, out, error))
            return false;
    }
    return true;
}

std::vector<SkinnedModelContent> FittingLooks(int n) {
    const Matrix16 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The points lie on a ring under the lamp's shade, the first at +x.
    std::vector<SkinnedBone> bones = {{"root", -1, identity}};
    static const char* const kPointNames[6] = {"sparkpoint",   "sparkpoint01", "sparkpoint02",
                                               "sparkpoint03", "sparkpoint04", "sparkpoint05"};
    const int points = FittingSparkPoints(n);
    for (int i = 0; i < points; ++i) {
        Matrix16 m = identity;
        const double a = 2.0 * 3.14159265358979 * i / points;
        m[12] = static_cast<float>(kFittingSparkRing * std::cos(a));
        m[13] = -kFittingDepth;
        m[14] = static_cast<float>(kFittingSparkRing * std::sin(a));
        bones.push_back({kPointNames[i], 0, m});
    }
    // The looks hang from the ceiling: a lit lamp is a pale panel, a broken
    // one dark and deeper (its shade hangs loose), an off one grey.
    const std::uint32_t kLookColours[3] = {0x80F0F0C0u, 0x80181818u, 0x80606060u};
    std::vector<SkinnedModelContent> out;
    for (int i = 0; i < std::clamp(n, 1, 3); ++i) {
        SkinnedModelContent c;
        c.bones = bones; // no skeleton: the looks are never animated
        c.colour = kLookColours[i];
        const float depth = FittingLookDepth(i);
        for (MeshVertex& v : BoxMesh(kFittingHalfWidth, depth * 0.5f, kFittingHalfWidth, 0x80808080u)) {
            v.y -= depth * 0.5f;
            SkinnedVertex sv;
            sv.v = v;
            c.triangles.push_back(sv);
        }
        out.push_back(std::move(c));
    }
    return out;
}

bool CollisionBoxFile(Bytes& out, std::string& error) {
    const float mn[3] = {-kCollisionBoxHalf, 0.0f, -kCollisionBoxHalf},
                mx[3] = {kCollisionBoxHalf, 2.0f * kCollisionBoxHalf, kCollisionBoxHalf};
    std::vector<ColTri> tris;
    AddBoxTris(tris, mn, mx, 1, static_cast<std::uint16_t>(8 | 0x200 | 0x4000));
    ColEntryDesc box;
    box.tris = tris;
    return WriteCollisionFile({{box}}, out, error);
}

std::vector<std::string> DemoBlastSounds() {
    std::vector<std::string> names = {
        "Sfx\\Strat-specific\\grenades\\explosion.wav",
        "Sfx\\Strat-specific\\grenades\\explosion2.wav",
        "Sfx\\Strat-specific\\MotionDetectorMine\\bomb-explode01.wav",
        "Sfx\\Strat-specific\\MotionDetectorMine\\bomb-explode02.wav",
        "Sfx\\Level-specific\\Refinery\\Other\\explosion.wav",
        "Sfx\\Strat-specific\\grenades\\emp-grenade.wav",
    };
    for (int i = 1; i <= 3; ++i)
        names.push_back("Sfx\\Strat-specific\\LightFitting\\light-fitting-break" + std::to_string(i) + ".wav");
    for (int i = 1; i <= 5; ++i)
        names.push_back("Sfx\\Strat-specific\\LightFitting\\lightflicker0" + std::to_string(i) + ".wav");
    return names;
}

} // namespace tools
