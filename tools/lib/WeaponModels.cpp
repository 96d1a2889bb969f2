#include "tools/lib/WeaponModels.h"

#include "GameEntities/HEADERS/Bullet.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Shell.h"

namespace tools {
namespace {

constexpr std::uint32_t Rgba(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16 | 0x80u << 24; }

std::vector<MeshVertex> MovedBy(std::vector<MeshVertex> mesh, float dx, float dy, float dz) {
    for (MeshVertex& v : mesh) {
        v.x += dx;
        v.y += dy;
        v.z += dz;
    }
    return mesh;
}

void AppendTo(std::vector<MeshVertex>& to, const std::vector<MeshVertex>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// A grenade: a six-sided can of the kind's radius, height and colour, a
// cap on top in the kind's second colour (grey where it has none), the
// lever down its side.
std::vector<MeshVertex> Grenade(float radius, float height, std::uint32_t body, std::uint32_t cap) {
    std::vector<MeshVertex> mesh = CylinderMesh(radius, height / 2, 6, body);
    AppendTo(mesh, MovedBy(BoxMesh(radius * 0.5f, 1.5f, radius * 0.5f, cap ? cap : Rgba(90, 90, 90)), 0,
                           height / 2 + 1.5f, 0));
    AppendTo(mesh, MovedBy(BoxMesh(0.8f, height / 3, 0.8f, Rgba(120, 120, 120)), radius + 0.8f, height / 6, 0));
    return mesh;
}

// A casing lying along z: a five-sided tube of brass (or red plastic).
std::vector<MeshVertex> Casing(float radius, float length, std::uint32_t body) {
    std::vector<MeshVertex> tube = CylinderMesh(radius, length / 2, 5, body);
    // Lay it on its side: y up becomes z along.
    for (MeshVertex& v : tube) {
        const float y = v.y, ny = v.ny;
        v.y = -v.z;
        v.z = y;
        v.ny = -v.nz;
        v.nz = ny;
    }
    return tube;
}

} // namespace

std::vector<WeaponModel> WeaponModels() {
    std::vector<WeaponModel> out;
    // Concussion: a squat olive can; EMP: dark blue with a copper cap;
    // smoke: tall grey; CS gas: grey with a yellow cap; flash-bang: long and
    // black with a pale cap; the fragmentation grenade: a fat olive can.
    out.push_back({BulletGrenade::ModelForType(BulletGrenade::CONCUSSION), Grenade(4.5f, 11, Rgba(70, 80, 40), 0)});
    out.push_back({BulletGrenade::ModelForType(BulletGrenade::EMP), Grenade(4.0f, 13, Rgba(30, 40, 90), Rgba(180, 100, 40))});
    out.push_back({BulletGrenade::ModelForType(BulletGrenade::SMOKE), Grenade(3.5f, 15, Rgba(120, 120, 125), 0)});
    out.push_back({BulletGrenade::ModelForType(BulletGrenade::CS_GAS), Grenade(3.8f, 14, Rgba(110, 110, 100), Rgba(200, 180, 40))});
    out.push_back({BulletGrenade::ModelForType(BulletGrenade::FLASHBANG), Grenade(3.0f, 16, Rgba(25, 25, 25), Rgba(190, 190, 180))});
    out.push_back({BulletGrenade::ModelForType(-1), Grenade(5.5f, 10, Rgba(60, 75, 40), 0)});
    // Pistol, assault rifle and shotgun casings.
    out.push_back({Shell::ModelFor(0), Casing(0.5f, 2.0f, Rgba(190, 150, 60))});
    out.push_back({Shell::ModelFor(1), Casing(0.6f, 4.5f, Rgba(200, 160, 60))});
    out.push_back({Shell::ModelFor(2), Casing(1.1f, 6.0f, Rgba(170, 30, 30))});
    // The bean bag: a small square pouch of tan cloth.
    out.push_back({BULLET::kBeanbagModel, BoxMesh(2.0f, 0.8f, 2.0f, Rgba(150, 130, 90))});
    return out;
}

void AddWeaponModels(QibWriter& w) {
    for (const WeaponModel& m : WeaponModels()) w.AddModelRecord(m.name, ShapeModel(m.mesh, true));
}

} // namespace tools
