#include "tools/lib/BlastModels.h"

#include "tools/lib/CollisionWriter.h"
#include "tools/lib/MeshWriter.h"

namespace tools {

void AddBlastModels(QibWriter& w) {
    // The debris' rock: grey speckled stone, opaque.
    {
        QibImage rock;
        rock.width = rock.height = 16;
        rock.texels.resize(16 * 16 * 4);
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 16; ++x) {
                std::uint8_t* t = &rock.texels[(y * 16 + x) * 4];
                const std::uint8_t v = static_cast<std::uint8_t>(0x48 + ((x * 7 + y * 13) % 5) * 0x0C);
                t[0] = v;
                t[1] = static_cast<std::uint8_t>(v - 6);
                t[2] = static_cast<std::uint8_t>(v - 12);
                t[3] = 0x80;
            }
        w.AddTexture(kDebrisShader, rock);
    }
    // A pale blue sphere of radius 1: the pulse scales it to 0.8 of its radius.
    w.AddModelRecord(kEmpSphereModel, ShapeModel(SphereMesh(1.0f, 8, 12, 0x806080C0u), false));
    {
        std::vector<MeshVertex> box = BoxMesh(kCollisionBoxHalf, kCollisionBoxHalf, kCollisionBoxHalf, 0x80404040u);
        for (MeshVertex& v : box) v.y += kCollisionBoxHalf;
        w.AddModelRecord(kCollisionBoxModel, ShapeModel(box, true));
    }
    // The looks hang from the ceiling: a lit lamp is a bright panel, a
    // broken one dark with a jagged edge, an off one grey.
    auto look = [&](const std::string& name, std::uint32_t colour, float halfY) {
        std::vector<MeshVertex> mesh = BoxMesh(40, halfY, 40, colour);
        for (MeshVertex& v : mesh) v.y -= halfY;
        return w.AddModelRecord(name, ShapeModel(mesh, false));
    };
    const std::uint32_t lit = look("LampLit", 0x80F0F0C0u, 6), broken = look("LampBroken", 0x80181818u, 10),
                        off = look("LampOff", 0x80606060u, 6);
    w.AddModelRecord(kFittingModels[0], ShapeModel(BoxMesh(40, 6, 40, 0x80F0F0C0u), false));
    w.AddMultiModel(kFittingModels[1], {lit, broken});
    w.AddMultiModel(kFittingModels[2], {lit, broken, off});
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
