#include "tools/lib/FlashModels.h"

#include <cstdint>

#include "GameEntities/HEADERS/GunFlare.h"
#include "tools/lib/MeshWriter.h"

namespace tools {

namespace {

// The weapon types whose flashes differ: the assault rifle (every type
// without one of its own), the shotgun and the machine gun.
constexpr int kFlashWeaponTypes[3] = {23, 24, 27};

// Both faces of the quad p0 p1 p2 p3, one colour, unlit.
void FlashQuad(std::vector<MeshVertex>& out, const float (&p)[4][3], std::uint32_t rgba) {
    static const int kFront[6] = {0, 1, 2, 0, 2, 3}, kBack[6] = {0, 2, 1, 0, 3, 2};
    for (const int* order : {kFront, kBack})
        for (int k = 0; k < 6; ++k) {
            MeshVertex v;
            v.x = p[order[k]][0];
            v.y = p[order[k]][1];
            v.z = p[order[k]][2];
            v.s = (order[k] == 1 || order[k] == 2) ? 1.0f : 0.0f;
            v.t = (order[k] >= 2) ? 1.0f : 0.0f;
            v.r = std::uint8_t(rgba);
            v.g = std::uint8_t(rgba >> 8);
            v.b = std::uint8_t(rgba >> 16);
            v.a = std::uint8_t(rgba >> 24);
            out.push_back(v);
        }
}

} // namespace

QibWriter::ModelContent FlashModel(bool thirdPerson) {
    // A flash is light, not a solid: its one mesh goes on the deferred
    // list with the additive blend (source added to the frame, the depth
    // left unwritten), so the scene shows through and only brightens.
    QibWriter::ModelContent c = ShapeModel(FlashMesh(thirdPerson), false);
    QibWriter::MeshContent mesh = c.immediate.front();
    c.immediate.clear();
    mesh.materialFlags = 0;
    mesh.blend = 0;
    c.deferred.push_back(mesh);
    return c;
}

std::vector<std::string> FlashModelNames() {
    std::vector<std::string> names;
    for (bool thirdPerson : {false, true})
        for (int type : kFlashWeaponTypes) names.emplace_back(GunFlare::FlashModelName(type, thirdPerson));
    return names;
}

std::vector<MeshVertex> FlashMesh(bool thirdPerson) {
    const float k = thirdPerson ? 1.5f : 1.0f;
    const float h = 8.0f * k, w = 6.0f * k, len = 30.0f * k;
    std::vector<MeshVertex> tris;
    // Across the muzzle: a pale yellow square.
    const float across[4][3] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    FlashQuad(tris, across, 0x8060E0FFu);
    // Along the shot: orange flames in the two planes through the axis.
    const float flat[4][3] = {{-w, 0, 0}, {w, 0, 0}, {w * 0.3f, 0, len}, {-w * 0.3f, 0, len}};
    const float upright[4][3] = {{0, -w, 0}, {0, w, 0}, {0, w * 0.3f, len}, {0, -w * 0.3f, len}};
    FlashQuad(tris, flat, 0x8030A0FFu);
    FlashQuad(tris, upright, 0x8030A0FFu);
    return tris;
}

void AddFlashModels(QibWriter& w) {
    // The ".mtxt" names are multi-models: each of the six is one holding the
    // single record of its person's flash.
    for (bool thirdPerson : {false, true}) {
        const std::uint32_t record = w.AddModelRecord(thirdPerson ? "fx_flash_tp.mdl" : "fx_flash_fp.mdl",
                                                      FlashModel(thirdPerson));
        for (int type : kFlashWeaponTypes) w.AddMultiModel(GunFlare::FlashModelName(type, thirdPerson), {record});
    }
}

} // namespace tools
