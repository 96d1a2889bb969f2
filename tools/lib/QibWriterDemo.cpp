// The demo data's packages.
#include "tools/lib/QibWriterDemo.h"

#include "tools/lib/DoorRig.h"
#include "tools/lib/DeviceRigs.h"
#include "tools/lib/LiftRig.h"
#include "tools/lib/MachineRig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "Components/EntityLibs/ModelInstance.h"

#include "tools/lib/DemoCollision.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/DemoRooms.h"
#include "tools/lib/FlashModels.h"
#include "tools/lib/ArmsRig.h"
#include "tools/lib/HudImages.h"
#include "tools/lib/HumanoidRig.h"
#include "tools/lib/Materials.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/MissionProps.h"
#include "tools/lib/PropCollision.h"
#include "tools/lib/QibWriterSkin.h"
#include "tools/lib/SoundSynth.h"
#include "tools/lib/SoundWriter.h"
#include "tools/lib/WeaponModels.h"
#include "tools/lib/WorldManagerShaders.h"

namespace tools {

QibImage QibPattern(unsigned format, unsigned width, unsigned height, unsigned seed, unsigned paletteFormat) {
    QibImage img;
    img.format = format;
    img.width = width;
    img.height = height;
    unsigned bits = format == 0 ? 32 : format == 2 ? 16 : format == 19 ? 8 : 4;
    img.texels.resize(std::size_t(width) * height * bits / 8);
    std::uint32_t s = seed * 2654435761u + 12345u;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            // Smooth bands with some noise, so that the codec has work of both kinds.
            unsigned v = ((x / 4) * 37 + (y / 4) * 11 + seed * 5) & 0xFF;
            unsigned noise = (s >> 24) & 7;
            std::size_t i = std::size_t(y) * width + x;
            if (format == 0) {
                img.texels[i * 4 + 0] = static_cast<std::uint8_t>(v);
                img.texels[i * 4 + 1] = static_cast<std::uint8_t>(255 - v + noise);
                img.texels[i * 4 + 2] = static_cast<std::uint8_t>((x * 8) & 0xFF);
                img.texels[i * 4 + 3] = 0x80;
            } else if (format == 2) {
                std::uint16_t p = static_cast<std::uint16_t>((v >> 3) | ((((x * 8) & 0xFF) >> 3) << 5) |
                                                             (((y * 8 + noise) & 0xFF) >> 3) << 10 | 0x8000);
                std::memcpy(&img.texels[i * 2], &p, 2);
            } else if (format == 19) {
                img.texels[i] = static_cast<std::uint8_t>(v ^ noise);
            } else {
                if (x & 1) img.texels[i / 2] |= static_cast<std::uint8_t>((v & 15) << 4);
                else img.texels[i / 2] |= static_cast<std::uint8_t>(v & 15);
            }
        }
    if (format == 19) {
        img.paletteFormat = paletteFormat;
        for (unsigned i = 0; i < 256; ++i)
            img.palette.push_back(i | ((255 - i) << 8) | (((i * 7) & 0xFF) << 16) | (0x80u << 24));
    }
    return img;
}

namespace {

// A paletted image of grey and alpha levels: index = alpha level x 16 +
// grey level (16 each), which keeps white glyphs, their black outlines and
// the soft edges between them at a quarter of the 32-bit size.
QibImage GreyAlphaT8(unsigned width, unsigned height, const std::vector<std::uint32_t>& texels) {
    QibImage img;
    img.format = 19;
    img.width = width;
    img.height = height;
    img.texels.assign(std::size_t(width) * height, 0);
    for (std::size_t i = 0; i < std::size_t(width) * height && i < texels.size(); ++i) {
        const unsigned grey = texels[i] & 0xFFu, alpha = std::min(texels[i] >> 24, 0x80u);
        img.texels[i] = std::uint8_t((alpha * 15 + 64) / 0x80 * 16 + (grey * 15 + 127) / 255);
    }
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned a = (i >> 4) * 0x80 / 15, g = (i & 15) * 17;
        img.palette.push_back(a << 24 | g << 16 | g << 8 | g);
    }
    return img;
}

QibImage Ct32(unsigned width, unsigned height, const std::vector<std::uint32_t>& texels) {
    QibImage img;
    img.format = 0;
    img.width = width;
    img.height = height;
    img.texels.resize(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < std::size_t(width) * height && i < texels.size(); ++i)
        for (int k = 0; k < 4; ++k) img.texels[i * 4 + std::size_t(k)] = std::uint8_t(texels[i] >> (8 * k));
    return img;
}

} // namespace

Bytes WriteFontPackage(const FontFiles& font, const DialogueFonts* dialogue) {
    // The printers address the sheet with T = 1 - top, so the image is
    // stored bottom row first; the glyph alpha becomes the texel index of a
    // white palette whose alpha ramps with the index.
    QibImage img;
    img.format = 19;
    img.width = font.width;
    img.height = font.height;
    img.texels.assign(std::size_t(font.width) * font.height, 0);
    for (std::uint32_t y = 0; y < font.height; ++y)
        for (std::uint32_t x = 0; x < font.width; ++x) {
            std::size_t from = std::size_t(y) * font.width + x;
            std::uint32_t texel = from < font.texels.size() ? font.texels[from] : 0;
            img.texels[std::size_t(font.height - 1 - y) * font.width + x] = static_cast<std::uint8_t>(texel >> 24);
        }
    for (unsigned i = 0; i < 256; ++i) img.palette.push_back(0x00FFFFFFu | (i << 24));
    QibWriter w;
    std::uint32_t t = w.AddTexture("font", img);
    if (t == ~0u) return {};
    w.SetPackageObject(t);
    if (dialogue) {
        for (const DialogueFont& f : dialogue->fonts)
            if (w.AddTexture(f.name + ".shader", GreyAlphaT8(f.width, f.height, f.texels)) == ~0u) return {};
        w.AddTexture("buttons_all.shader", GreyAlphaT8(32, 512, ButtonStrip()));
        const std::vector<std::uint32_t> white(64, 0x80FFFFFFu);
        w.AddTexture("untextured_alpha.shader", Ct32(8, 8, white));
        w.AddTexture("ScreenFade.shader", Ct32(8, 8, white));
        // The player HUD's pictures: loaded once with the fonts, for every level.
        AddHudTextures(w);
        // The in-game pages' pictures, for every level too.
        AddGamePageTextures(w);
        // The tracers' and the debris' shaders: any level may fire or blow
        // something up.
        AddWorldManagerShaders(w);
    }
    return w.Finish();
}

Bytes ToneWav(unsigned hz, unsigned ms, unsigned seed) {
    const unsigned rate = 22050;
    std::vector<std::int16_t> samples(std::size_t(rate) * ms / 1000);
    // A square wave with a little seeded noise, fading out.
    std::uint32_t x = seed * 2654435761u + 1u;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        int level = ((i * hz * 2 / rate) & 1) ? 6000 : -6000;
        level = level * int(samples.size() - i) / int(samples.size()) + int((x >> 24) & 0x3F) - 32;
        samples[i] = static_cast<std::int16_t>(level);
    }
    return WavPcm16(samples, rate, 1);
}

Bytes WriteSoundPackage(const std::vector<std::pair<std::string, Bytes>>& sounds, bool stream) {
    QibWriter w;
    for (const auto& [name, wav] : sounds) w.AddSound(name, wav, stream);
    return w.Finish();
}

Bytes DemoMeshPacket(const std::vector<DemoMeshVertex>& tris, unsigned prim, std::uint32_t alpha) {
    std::vector<std::uint32_t> w;
    auto bits = [](float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        return v;
    };
    const std::size_t perBatch = 75;
    for (std::size_t first = 0; first < tris.size(); first += perBatch) {
        const std::size_t n = std::min(perBatch, tris.size() - first);
        const std::uint64_t tag = n | (1ull << 15) | (1ull << 46) | (std::uint64_t(prim & 0x7FF) << 47) | (3ull << 60);
        w.push_back(0x01000404u);
        w.push_back(0x6C018000u); // the GIF tag at TOP
        w.push_back(std::uint32_t(tag));
        w.push_back(std::uint32_t(tag >> 32));
        w.push_back(0x412u); // ST, RGBAQ, XYZF2
        w.push_back(alpha);
        w.push_back(0x01000103u);
        w.push_back(0x68008001u | std::uint32_t(n << 16)); // positions, V3-32
        for (std::size_t i = 0; i < n; ++i)
            for (float f : {tris[first + i].x, tris[first + i].y, tris[first + i].z}) w.push_back(bits(f));
        w.push_back(0x69008002u | std::uint32_t(n << 16)); // S, T, kick flag, V3-16
        std::vector<std::uint16_t> h;
        for (std::size_t i = 0; i < n; ++i) {
            auto fixed = [](float v) {
                const float f = std::max(-32768.0f, std::min(32767.0f, v * 4096.0f));
                return static_cast<std::uint16_t>(static_cast<std::int16_t>(f));
            };
            h.push_back(fixed(tris[first + i].s));
            h.push_back(fixed(tris[first + i].t));
            h.push_back(i % 3 == 2 ? 0 : 0x8000);
        }
        if (h.size() % 2) h.push_back(0);
        for (std::size_t i = 0; i < h.size(); i += 2) w.push_back(std::uint32_t(h[i]) | (std::uint32_t(h[i + 1]) << 16));
        w.push_back(0x6E00C003u | std::uint32_t(n << 16)); // colours, V4-8
        for (std::size_t i = 0; i < n; ++i) {
            const DemoMeshVertex& v = tris[first + i];
            w.push_back(std::uint32_t(v.r) | std::uint32_t(v.g) << 8 | std::uint32_t(v.b) << 16 | 0x80u << 24);
        }
        w.push_back(0x17000000u); // MSCNT
    }
    while (w.size() % 4) w.push_back(0);
    Bytes out(16 + 4 * w.size(), 0);
    const std::uint64_t ret = (w.size() / 4) | (std::uint64_t(6) << 28);
    std::memcpy(out.data(), &ret, 8);
    if (!w.empty()) std::memcpy(out.data() + 16, w.data(), 4 * w.size()); // an empty mesh has no words
    return out;
}

namespace {

// A quad p0 p1 p2 p3 (in order round it) as two triangles, cut into
// cols x rows cells; texture coordinates repeat every `tile` units along the
// quad's two edges; the colour of each vertex from `shade`.
template <class Shade>
void AddQuad(std::vector<DemoMeshVertex>& out, const float p0[3], const float p1[3], const float p3[3], int cols,
             int rows, float tile, Shade shade) {
    auto at = [&](float u, float v, float r[3]) {
        for (int c = 0; c < 3; ++c) r[c] = p0[c] + (p1[c] - p0[c]) * u + (p3[c] - p0[c]) * v;
    };
    const float lu = std::sqrt((p1[0] - p0[0]) * (p1[0] - p0[0]) + (p1[1] - p0[1]) * (p1[1] - p0[1]) +
                               (p1[2] - p0[2]) * (p1[2] - p0[2]));
    const float lv = std::sqrt((p3[0] - p0[0]) * (p3[0] - p0[0]) + (p3[1] - p0[1]) * (p3[1] - p0[1]) +
                               (p3[2] - p0[2]) * (p3[2] - p0[2]));
    auto vertex = [&](int i, int j) {
        const float u = float(i) / float(cols), v = float(j) / float(rows);
        float q[3];
        at(u, v, q);
        std::uint8_t c[3];
        shade(q, c);
        return DemoMeshVertex{q[0], q[1], q[2], u * lu / tile, v * lv / tile, c[0], c[1], c[2]};
    };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const DemoMeshVertex a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
            for (const DemoMeshVertex& v : {a, b, c, a, c, d}) out.push_back(v);
        }
}

// The level's default floor ("ground") and wall ("panel") textures are
// these materials' images.
constexpr Material kGroundMaterial = Material::Concrete;
constexpr Material kPanelMaterial = Material::PaintedMetal;

MaterialTextures LevelMaterials(QibWriter& w, std::uint32_t ground, std::uint32_t panel) {
    MaterialTextures m(w);
    m.Seed(kGroundMaterial, ground);
    m.Seed(kPanelMaterial, panel);
    return m;
}

// A monitor's picture, frame k of its flicker (CT32 32 x 32): a dark
// blue-green glow, brighter toward the middle, with faint scan lines and a
// soft bright band rolling down a quarter of the screen each frame.
QibImage ScreenImage(unsigned k) {
    QibImage img;
    img.format = 0;
    img.width = img.height = 32;
    img.texels.resize(32 * 32 * 4);
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 32; ++x) {
            const float dx = (float(x) - 15.5f) / 16.0f, dy = (float(y) - 15.5f) / 16.0f;
            const float glow = 1.0f - 0.45f * (dx * dx + dy * dy);
            const float band = std::max(0.0f, 1.0f - std::fabs(float((y + 32 - 8 * k) % 32) - 4.0f) / 4.0f);
            const float scan = (y & 1) ? 0.9f : 1.0f;
            const float level = (0.55f + 0.08f * float(k % 2) + 0.3f * band) * glow * scan;
            std::uint8_t* t = &img.texels[(std::size_t(y) * 32 + x) * 4];
            t[0] = std::uint8_t(std::min(255.0f, 40.0f * level));
            t[1] = std::uint8_t(std::min(255.0f, 150.0f * level));
            t[2] = std::uint8_t(std::min(255.0f, 130.0f * level));
            t[3] = 0x80;
        }
    return img;
}

// A ceiling over a room's floor at height y, facing down, unlit by the
// room's light map but a little dimmer than the walls.
void AddCeilingQuad(std::vector<DemoMeshVertex>& out, float x0, float z0, float x1, float z1, float y) {
    const float p0[3] = {x0, y, z0}, p1[3] = {x0, y, z1}, p3[3] = {x1, y, z0};
    AddQuad(out, p0, p1, p3, 4, 4, 250.0f, [](const float*, std::uint8_t c[3]) { c[0] = c[1] = c[2] = 104; });
}

struct Placed {
    std::vector<DemoMeshVertex> tris;
    std::vector<DemoMeshVertex> lightMap; // the same surface's light-map intensities
    std::uint32_t texture = ~0u;
    bool deferred = false; // a blended mesh (blend 2)
    std::uint32_t alpha = 0x80;
    std::uint32_t lightIndex = 0;
};

// A box standing on the floor: its top and its sides, wound as the step's
// always were; the side at its low x is left out when `backSide` is false
// (the step stands against room A's west wall).
template <class Shade>
void AddStandingBox(std::vector<DemoMeshVertex>& out, const DemoStepShape& box, bool backSide, Shade shade) {
    const float* mn = box.mn;
    const float* mx = box.mx;
    const float t0[3] = {mn[0], mx[1], mn[2]}, t1[3] = {mx[0], mx[1], mn[2]}, t3[3] = {mn[0], mx[1], mx[2]};
    AddQuad(out, t0, t1, t3, 1, 1, 100.0f, shade);
    const float sides[4][2][2] = {{{mn[0], mn[2]}, {mx[0], mn[2]}},
                                  {{mx[0], mn[2]}, {mx[0], mx[2]}},
                                  {{mx[0], mx[2]}, {mn[0], mx[2]}},
                                  {{mn[0], mx[2]}, {mn[0], mn[2]}}};
    for (int i = 0; i < (backSide ? 4 : 3); ++i) {
        const auto& e = sides[i];
        const float p0[3] = {e[0][0], mn[1], e[0][1]}, p1[3] = {e[1][0], mn[1], e[1][1]}, p3[3] = {e[0][0], mx[1], e[0][1]};
        AddQuad(out, p0, p1, p3, 1, 1, 100.0f, shade);
    }
}

std::uint32_t AddPlaced(QibWriter& w, const std::string& name, const Placed& p, QibWriter::MapPlaced& where,
                        float* sphere = nullptr) {
    float mn[3] = {1e30f, 1e30f, 1e30f}, mx[3] = {-1e30f, -1e30f, -1e30f};
    for (const DemoMeshVertex& v : p.tris) {
        const float q[3] = {v.x, v.y, v.z};
        for (int c = 0; c < 3; ++c) {
            mn[c] = std::min(mn[c], q[c]);
            mx[c] = std::max(mx[c], q[c]);
        }
    }
    QibWriter::ModelContent m;
    float r2 = 0;
    for (int c = 0; c < 3; ++c) {
        m.sphere[c] = 0.5f * (mn[c] + mx[c]);
        r2 += 0.25f * (mx[c] - mn[c]) * (mx[c] - mn[c]);
    }
    m.sphere[3] = std::sqrt(r2) + 1.0f;
    QibWriter::MeshContent mesh;
    mesh.colour = 0xFFFFFFFFu;
    mesh.texture = p.texture;
    mesh.entry = 16;
    // Textured Gouraud triangles; untextured without a texture. A blended
    // mesh's primitives carry the alpha-blend bit: the blend mode's ALPHA_1
    // acts only on primitives that ask for blending.
    const unsigned prim = (p.texture == ~0u ? 0x0Bu : 0x1Bu) | (p.deferred ? 0x40u : 0u);
    mesh.packet = DemoMeshPacket(p.tris, prim, p.alpha);
    if (p.deferred) {
        mesh.blend = 2;
        m.deferred.push_back(mesh);
    } else {
        m.immediate.push_back(mesh);
    }
    if (!p.lightMap.empty()) {
        QibWriter::MeshContent lm;
        lm.entry = 50;
        lm.lightIndex = p.lightIndex;
        lm.packet = DemoMeshPacket(p.lightMap, 0x0B, 0x80);
        m.deferred.push_back(lm);
    }
    where.x = m.sphere[0];
    where.y = m.sphere[1];
    where.z = m.sphere[2];
    if (sphere)
        for (int c = 0; c < 4; ++c) sphere[c] = m.sphere[c];
    where.model = w.AddModelRecord(name, m);
    return where.model;
}

} // namespace

std::vector<MapLightRecord> DemoMapLights(const DemoRoomLevel& desc) {
    std::vector<MapLightRecord> lights;
    // A dim sun from above, on colour entry 8 (no mesh of the map uses it).
    MapLightRecord sun;
    sun.kind = 0;
    sun.name = "Sun";
    sun.colourIndex = 8;
    sun.intensity = 0.25f;
    const float down[4] = {0.0f, -1.0f, 0.0f, 0.0f}, pale[4] = {0.25f, 0.25f, 0.3f, 1.0f};
    std::memcpy(sun.vector, down, sizeof down);
    std::memcpy(sun.colour, pale, sizeof pale);
    lights.push_back(sun);
    // Each room's lamps, 250 above the floor where their light entities
    // stand, reaching 900; a room's lamp lights its floor's light map (the
    // room's colour entry, its number plus one).
    for (std::size_t i = 0; i < desc.rooms.size(); ++i)
        for (const DemoLight& l : desc.rooms[i].lights) {
            MapLightRecord p;
            p.kind = 1;
            p.name = l.name;
            p.colourIndex = int(i + 1);
            p.intensity = 1.0f;
            p.range = 900.0f;
            const float at[4] = {l.x, 250.0f, l.z, 0.0f};                        // peak at the lamp
            const float colour[4] = {l.r, l.g, l.b, 1.0f / (900.0f * 900.0f)}; // dark at its range
            std::memcpy(p.vector, at, sizeof at);
            std::memcpy(p.colour, colour, sizeof colour);
            lights.push_back(p);
        }
    // Room B's spot over the point its light entity stands at, shining down,
    // on colour entry 9.
    MapLightRecord spot;
    spot.kind = 2;
    spot.name = "SpotB";
    spot.colourIndex = 9;
    const float at[4] = {1700.0f, 380.0f, 300.0f, 1.0f}, up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(spot.vector, at, sizeof at);
    std::memcpy(spot.direction, up, sizeof up);
    spot.innerRange = 300.0f;
    spot.outerRange = 600.0f;
    spot.cosInner = 0.9f;
    spot.cosOuter = 0.7f;
    lights.push_back(spot);
    return lights;
}

std::uint32_t AddDemoRoomMap(QibWriter& w, std::uint32_t ground, std::uint32_t panel, unsigned seed) {
    const DemoRoomLevel desc = DemoLevel101Rooms();
    const DemoRoomLayout cells = DemoLevelRooms("1-01");
    QibWriter::MapContent map;
    const float H = desc.wallHeight, W = desc.doorWidth * 0.5f, D = desc.doorHeight;
    // The flickering screen's four frames and the composition's layers.
    std::vector<std::uint32_t> frames;
    (void)seed;
    for (unsigned i = 0; i < 4; ++i) frames.push_back(w.AddTexture("screen" + std::to_string(i), ScreenImage(i)));
    const std::uint32_t screen = w.AddTextureAnimation("screen", frames);
    const std::uint32_t poster =
        w.AddComposition("poster", 128, 128, {{ground, 0.25f, 0.0f, 0.0f, 0x80808080u, 3}, {panel, 0.0f, -0.5f, 0.0f, 0x80808080u, 2}});
    // A grey card: every texel grey 100, whatever the filtering.
    QibImage grey;
    grey.width = grey.height = 8;
    grey.texels.assign(8 * 8 * 4, 100);
    for (std::size_t t = 3; t < grey.texels.size(); t += 4) grey.texels[t] = 0x80;
    const std::uint32_t card = w.AddTexture("greycard", grey);
    auto white = [](const float*, std::uint8_t c[3]) { c[0] = c[1] = c[2] = 128; };
    MaterialTextures mats = LevelMaterials(w, ground, panel);
    // A wooden crate where its collision stands, drawn on every side.
    auto CratePlaced = [&](const DemoStepShape& box) {
        Placed crate;
        crate.texture = mats.Get(Material::WoodPanels, panel);
        AddStandingBox(crate.tris, box, true, white);
        return crate;
    };
    for (std::size_t i = 0; i < desc.rooms.size(); ++i) {
        const DemoRoom& room = desc.rooms[i];
        QibWriter::MapRegion region;
        const PortalRoom& cell = cells.rooms[i];
        const float planes[4][4] = {{1, 0, 0, -cell.min[0]}, {-1, 0, 0, cell.max[0]}, {0, 0, 1, -cell.min[2]},
                                    {0, 0, -1, cell.max[2]}};
        std::memcpy(region.planes, planes, sizeof planes);
        for (std::size_t k = 0; k < desc.rooms.size(); ++k) region.visible.push_back(int(k));
        std::vector<std::pair<std::string, Placed>> models;
        std::vector<std::pair<std::string, Placed>> sharedModels;
        // The floor, and its light map: the room's light falling off with
        // the distance from it.
        Placed floor;
        floor.texture = mats.Get(room.materials.floor, ground);
        const float f0[3] = {room.x0, 0, room.z0}, f1[3] = {room.x1, 0, room.z0}, f3[3] = {room.x0, 0, room.z1};
        AddQuad(floor.tris, f0, f1, f3, 4, 4, 250.0f, white);
        const DemoLight light = room.lights.empty() ? DemoLight{} : room.lights[0];
        AddQuad(floor.lightMap, f0, f1, f3, 4, 4, 250.0f, [&](const float* q, std::uint8_t c[3]) {
            const float d = std::sqrt((q[0] - light.x) * (q[0] - light.x) + (q[2] - light.z) * (q[2] - light.z));
            const float k = std::max(0.25f, 1.0f - d / 900.0f);
            const float rgb[3] = {light.r, light.g, light.b};
            for (int c2 = 0; c2 < 3; ++c2) c[c2] = static_cast<std::uint8_t>(std::min(255.0f, 255.0f * k * rgb[c2]));
        });
        floor.lightIndex = std::uint32_t(i + 1);
        models.push_back({room.name + "Floor", floor});
        // The walls: north and south whole, west and east whole unless a
        // door of the description opens them. The shared wall is drawn by
        // the room west of it, in a model no cell's portal flag hides: it
        // is the wall of both rooms, seen from either however far the
        // doorway has turned out of view.
        Placed walls, shared;
        walls.texture = shared.texture = mats.Get(room.materials.walls, panel);
        auto wall = [&](Placed& into, float ax, float az, float bx, float bz) {
            const float p0[3] = {ax, 0, az}, p1[3] = {bx, 0, bz}, p3[3] = {ax, H, az};
            AddQuad(into.tris, p0, p1, p3, 2, 1, 200.0f, white);
        };
        wall(walls, room.x0, room.z1, room.x1, room.z1);
        wall(walls, room.x1, room.z0, room.x0, room.z0);
        if (i == 0) wall(walls, room.x0, room.z0, room.x0, room.z1);
        if (i + 1 == desc.rooms.size()) wall(walls, room.x1, room.z1, room.x1, room.z0);
        for (const DemoDoor& door : desc.doors) {
            if (std::size_t(door.from) != i) continue;
            // On the rooms' first navigation row, where the collision's
            // doorway, the portal and the door stand.
            const float X = room.x1, c = room.navRows <= 1 ? (room.z0 + room.z1) * 0.5f : room.z0 + room.navMarginZ;
            const float door0 = c - W, door1 = c + W;
            wall(shared, X, room.z0, X, door0);
            wall(shared, X, door1, X, room.z1);
            const float l0[3] = {X, D, door0}, l1[3] = {X, D, door1}, l3[3] = {X, H, door0};
            AddQuad(shared.tris, l0, l1, l3, 1, 1, 200.0f, white);
        }
        models.push_back({room.name + "Walls", walls});
        if (!shared.tris.empty()) sharedModels.push_back({room.name + "SharedWalls", shared});
        if (room.materials.ceiling != Material::None) {
            Placed ceiling;
            ceiling.texture = mats.Get(room.materials.ceiling);
            AddCeilingQuad(ceiling.tris, room.x0, room.z0, room.x1, room.z1, H);
            models.push_back({room.name + "Ceiling", ceiling});
        }
        if (i == 0) {
            // The screen and the poster on the back wall (z1), facing in.
            Placed tv;
            tv.texture = screen;
            const float s0[3] = {300, 150, room.z1 - 2}, s1[3] = {500, 150, room.z1 - 2}, s3[3] = {300, 300, room.z1 - 2};
            AddQuad(tv.tris, s0, s1, s3, 1, 1, 200.0f, white);
            models.push_back({"Screen", tv});
            Placed art;
            art.texture = poster;
            const float a0[3] = {600, 150, room.z1 - 2}, a1[3] = {850, 150, room.z1 - 2}, a3[3] = {600, 400, room.z1 - 2};
            AddQuad(art.tris, a0, a1, a3, 1, 1, 250.0f, white);
            models.push_back({"Poster", art});
            // The grey card on the doorway wall, between the door and the
            // room's z0 corner, facing in.
            Placed greyCard;
            greyCard.texture = card;
            const float X = room.x1 - 2;
            const float k0[3] = {X, 60, 190}, k1[3] = {X, 60, 10}, k3[3] = {X, 260, 190};
            AddQuad(greyCard.tris, k0, k1, k3, 1, 1, 200.0f, white);
            models.push_back({"GreyCard", greyCard});
            // The metal step against the west wall, where its collision
            // stands: its top and its three open sides.
            Placed step;
            step.texture = mats.Get(Material::PaintedMetal, panel);
            AddStandingBox(step.tris, kDemoRoomStep, false, white);
            models.push_back({"MetalStep", step});
            models.push_back({"CrateA", CratePlaced(kDemoRoomCrates[0])});
        } else {
            // The wooden ramp where its collision stands, the part inside
            // the room (its collision runs on behind the room's z0 wall):
            // its slope, and its open side at z1 down to the floor (a
            // triangle).
            Placed ramp;
            ramp.texture = mats.Get(Material::WoodPanels, panel);
            const float z0 = std::max(kDemoRamp.z0, room.z0), z1 = std::min(kDemoRamp.z1, room.z1);
            const float r0[3] = {kDemoRamp.x0, 0, z0}, r1[3] = {kDemoRamp.x1, kDemoRamp.rise, z0},
                        r3[3] = {kDemoRamp.x0, 0, z1};
            AddQuad(ramp.tris, r0, r1, r3, 4, 2, 250.0f, white);
            const float run = kDemoRamp.x1 - kDemoRamp.x0;
            const DemoMeshVertex side[3] = {
                {kDemoRamp.x1, 0, z1, 0, 0, 128, 128, 128},
                {kDemoRamp.x0, 0, z1, run / 250.0f, 0, 128, 128, 128},
                {kDemoRamp.x1, kDemoRamp.rise, z1, 0, kDemoRamp.rise / 250.0f, 128, 128, 128}};
            for (const DemoMeshVertex& v : side) ramp.tris.push_back(v);
            models.push_back({"Ramp", ramp});
            models.push_back({"CrateB", CratePlaced(kDemoRoomCrates[1])});
            // A glass pane across the room, blended over what lies behind.
            Placed glass;
            glass.deferred = true;
            glass.alpha = 0x40;
            glass.texture = mats.Get(Material::Glass);
            const float g0[3] = {1500, 0, 200}, g1[3] = {1500, 0, 800}, g3[3] = {1500, 400, 200};
            AddQuad(glass.tris, g0, g1, g3, 1, 1, 600.0f, white); // the pane's tint is its texture's
            models.push_back({"Glass", glass});
        }
        for (const auto& [name, placed] : models) {
            QibWriter::MapPlaced where;
            AddPlaced(w, name, placed, where);
            where.portal = static_cast<std::int16_t>(i);
            region.placed.push_back(where);
        }
        for (const auto& [name, placed] : sharedModels) {
            QibWriter::MapPlaced where;
            AddPlaced(w, name, placed, where);
            where.portal = -1;
            region.placed.push_back(where);
        }
        map.regions.push_back(region);
    }
    const std::uint32_t record = w.AddMapRegions(map);
    w.AddMapLights(record, DemoMapLights(desc));
    return record;
}

std::uint32_t AddRoomLevelMap(QibWriter& w, const DemoRoomLevel& desc, std::uint32_t ground, std::uint32_t panel) {
    QibWriter::MapContent map;
    const float H = desc.wallHeight, W = desc.doorWidth * 0.5f, D = desc.doorHeight;
    auto white = [](const float*, std::uint8_t c[3]) { c[0] = c[1] = c[2] = 128; };
    // Rooms in a grid share their walls: a room's row and column come from
    // its floor's corner, in room sizes.
    auto same = [](float a, float b) { return std::fabs(a - b) < 0.5f; };
    // A room's doorway centre along the wall it opens (east-west doors on
    // the first navigation row, north-south ones on the first column).
    auto doorCentre = [](const DemoRoom& from, bool eastWest) {
        if (eastWest)
            return from.navRows <= 1 ? (from.z0 + from.z1) * 0.5f : from.z0 + from.navMarginZ;
        return from.navCols <= 1 ? (from.x0 + from.x1) * 0.5f : from.x0 + from.navMarginX;
    };
    const std::size_t n = desc.rooms.size();
    MaterialTextures mats = LevelMaterials(w, ground, panel);
    for (std::size_t i = 0; i < n; ++i) {
        const DemoRoom& room = desc.rooms[i];
        QibWriter::MapRegion region;
        const float planes[4][4] = {{1, 0, 0, -room.x0}, {-1, 0, 0, room.x1}, {0, 0, 1, -room.z0}, {0, 0, -1, room.z1}};
        std::memcpy(region.planes, planes, sizeof planes);
        // Seen from a room: itself, the rooms round it, and every room of
        // its row and of its column (the doorways of a row, and of a column,
        // line up, so the eye looks down them).
        region.visible.push_back(int(i));
        for (std::size_t k = 0; k < n; ++k) {
            if (k == i) continue;
            const DemoRoom& o = desc.rooms[k];
            const bool row = same(o.z0, room.z0), column = same(o.x0, room.x0);
            const bool near = o.x0 <= room.x1 + 0.5f && o.x1 >= room.x0 - 0.5f && o.z0 <= room.z1 + 0.5f &&
                              o.z1 >= room.z0 - 0.5f;
            if (row || column || near) region.visible.push_back(int(k));
        }
        std::vector<std::pair<std::string, Placed>> models;
        std::vector<std::pair<std::string, Placed>> sharedModels;
        // The floor and its light map: the room's lamp falling off with the
        // distance from it.
        Placed floor;
        floor.texture = mats.Get(room.materials.floor, ground);
        const float f0[3] = {room.x0, 0, room.z0}, f1[3] = {room.x1, 0, room.z0}, f3[3] = {room.x0, 0, room.z1};
        AddQuad(floor.tris, f0, f1, f3, 4, 4, 250.0f, white);
        const DemoLight light = room.lights.empty() ? DemoLight{"", (room.x0 + room.x1) * 0.5f, (room.z0 + room.z1) * 0.5f}
                                                    : room.lights[0];
        AddQuad(floor.lightMap, f0, f1, f3, 4, 4, 250.0f, [&](const float* q, std::uint8_t c[3]) {
            const float d = std::sqrt((q[0] - light.x) * (q[0] - light.x) + (q[2] - light.z) * (q[2] - light.z));
            const float k = std::max(0.25f, 1.0f - d / 900.0f);
            const float rgb[3] = {light.r, light.g, light.b};
            for (int c2 = 0; c2 < 3; ++c2) c[c2] = static_cast<std::uint8_t>(std::min(255.0f, 255.0f * k * rgb[c2]));
        });
        floor.lightIndex = std::uint32_t(i % 254 + 1);
        models.push_back({room.name + "Floor", floor});
        // The walls, each part drawn once. A part that only this room
        // borders belongs to its cell. A part two rooms share (whatever
        // their sizes) is drawn by the room east or south of it, in a model
        // no cell's portal flag hides: it is the wall of both rooms, seen
        // from either however far their doorway has turned out of view. A
        // doorway leaves its gap with the lintel above it.
        Placed walls, shared;
        walls.texture = shared.texture = mats.Get(room.materials.walls, panel);
        auto piece = [&](Placed& into, bool alongZ, float at, float a, float b, float y0, float y1) {
            if (b - a <= 0.0f || y1 - y0 <= 0.0f) return;
            const float p0[3] = {alongZ ? at : a, y0, alongZ ? a : at};
            const float p1[3] = {alongZ ? at : b, y0, alongZ ? b : at};
            const float p3[3] = {alongZ ? at : a, y1, alongZ ? a : at};
            AddQuad(into.tris, p0, p1, p3, 1, 1, 200.0f, white);
        };
        auto wall = [&](Placed& into, bool alongZ, float at, float lo, float hi) {
            std::vector<float> gaps;
            for (const DemoDoor& d : desc.doors) {
                const DemoRoom& from = desc.rooms[std::size_t(d.from)];
                const DemoRoom& to = desc.rooms[std::size_t(d.to)];
                const bool eastWest = same(from.x1, to.x0);
                if (eastWest != alongZ || !same(eastWest ? from.x1 : from.z1, at)) continue;
                const float c = doorCentre(from, eastWest);
                if (c > lo && c < hi) gaps.push_back(c);
            }
            std::sort(gaps.begin(), gaps.end());
            float a = lo;
            for (float c : gaps) {
                piece(into, alongZ, at, a, c - W, 0, H);
                piece(into, alongZ, at, c - W, c + W, D, H);
                a = c + W;
            }
            piece(into, alongZ, at, a, hi, 0, H);
        };
        // Each side: west (x0), east (x1), north (z0), south (z1); the
        // rooms across it are those whose opposite side lies on it.
        struct Side {
            bool alongZ;
            float at, lo, hi;
            int opposite;      // the side of a neighbour that faces this one
            bool drawsShared;  // the parts it shares are drawn from here
        };
        const Side sides[4] = {{true, room.x0, room.z0, room.z1, 1, true},
                               {true, room.x1, room.z0, room.z1, 0, false},
                               {false, room.z0, room.x0, room.x1, 3, true},
                               {false, room.z1, room.x0, room.x1, 2, false}};
        auto sideAt = [](const DemoRoom& r, int side) {
            return side == 0 ? r.x0 : side == 1 ? r.x1 : side == 2 ? r.z0 : r.z1;
        };
        for (const Side& side : sides) {
            // The parts shared with other rooms, along the side.
            struct Part {
                float lo, hi;
            };
            std::vector<Part> parts;
            for (std::size_t k = 0; k < n; ++k) {
                if (k == i) continue;
                const DemoRoom& o = desc.rooms[k];
                if (!same(sideAt(o, side.opposite), side.at)) continue;
                const float olo = side.alongZ ? o.z0 : o.x0, ohi = side.alongZ ? o.z1 : o.x1;
                const float lo = std::max(side.lo, olo), hi = std::min(side.hi, ohi);
                if (hi - lo > 0.5f) parts.push_back({lo, hi});
            }
            std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.lo < b.lo; });
            float a = side.lo;
            for (const Part& part : parts) {
                wall(walls, side.alongZ, side.at, a, part.lo);
                if (side.drawsShared) wall(shared, side.alongZ, side.at, part.lo, part.hi);
                a = std::max(a, part.hi);
            }
            wall(walls, side.alongZ, side.at, a, side.hi);
        }
        models.push_back({room.name + "Walls", walls});
        if (!shared.tris.empty()) sharedModels.push_back({room.name + "SharedWalls", shared});
        if (room.materials.ceiling != Material::None) {
            Placed ceiling;
            ceiling.texture = mats.Get(room.materials.ceiling);
            AddCeilingQuad(ceiling.tris, room.x0, room.z0, room.x1, room.z1, H);
            models.push_back({room.name + "Ceiling", ceiling});
        }
        // The room's boxes in their materials, without their bottoms.
        for (std::size_t b = 0; b < room.boxes.size(); ++b) {
            const DemoBox& box = room.boxes[b];
            Placed crate;
            crate.texture = mats.Get(DemoBoxMaterial(box), panel);
            const float* mn = box.mn;
            const float* mx = box.mx;
            const float top0[3] = {mn[0], mx[1], mn[2]}, top1[3] = {mx[0], mx[1], mn[2]}, top3[3] = {mn[0], mx[1], mx[2]};
            AddQuad(crate.tris, top0, top1, top3, 1, 1, 100.0f, white);
            const float sides[4][2][2] = {{{mn[0], mn[2]}, {mx[0], mn[2]}},
                                          {{mx[0], mn[2]}, {mx[0], mx[2]}},
                                          {{mx[0], mx[2]}, {mn[0], mx[2]}},
                                          {{mn[0], mx[2]}, {mn[0], mn[2]}}};
            for (const auto& s : sides) {
                const float p0[3] = {s[0][0], mn[1], s[0][1]}, p1[3] = {s[1][0], mn[1], s[1][1]},
                            p3[3] = {s[0][0], mx[1], s[0][1]};
                AddQuad(crate.tris, p0, p1, p3, 1, 1, 100.0f, white);
            }
            models.push_back({room.name + "Box" + std::to_string(b), crate});
        }
        // The wall panels, one unit in front of their walls, tinted by
        // their material.
        for (std::size_t k = 0; k < room.panels.size(); ++k) {
            const DemoPanel& p = room.panels[k];
            Placed panelModel;
            panelModel.texture = panel;
            float q[4][3];
            DemoPanelCorners(room, p, 1.0f, q);
            std::uint8_t rgb[3] = {128, 128, 128};
            switch (p.material) {
            case 1: rgb[0] = 150, rgb[1] = 150, rgb[2] = 145; break; // concrete
            case 2: rgb[0] = 110, rgb[1] = 130, rgb[2] = 165; break; // metal
            case 3: rgb[0] = 170, rgb[1] = 115, rgb[2] = 60; break;  // wood
            case 5: rgb[0] = 175, rgb[1] = 80, rgb[2] = 60; break;   // brick
            case 6: rgb[0] = 215, rgb[1] = 215, rgb[2] = 225; break; // tile
            case 7: rgb[0] = 90, rgb[1] = 120, rgb[2] = 90; break;   // pipe
            case 19: rgb[0] = 245, rgb[1] = 245, rgb[2] = 255; break; // snow
            default: break;
            }
            AddQuad(panelModel.tris, q[0], q[1], q[3], 1, 1, 150.0f, [rgb](const float*, std::uint8_t c[3]) {
                c[0] = rgb[0];
                c[1] = rgb[1];
                c[2] = rgb[2];
            });
            models.push_back({room.name + "Panel" + std::to_string(k), panelModel});
        }
        for (const auto& [name, placed] : models) {
            QibWriter::MapPlaced where;
            AddPlaced(w, name, placed, where);
            where.portal = static_cast<std::int16_t>(std::min<std::size_t>(i, 0x7FFF));
            region.placed.push_back(where);
        }
        for (const auto& [name, placed] : sharedModels) {
            QibWriter::MapPlaced where;
            AddPlaced(w, name, placed, where);
            where.portal = -1;
            region.placed.push_back(where);
        }
        map.regions.push_back(std::move(region));
    }
    const std::uint32_t record = w.AddMapRegions(map);
    // Each room's lamp on its floor's colour entry, 250 above the floor,
    // reaching 900.
    std::vector<MapLightRecord> lights;
    for (std::size_t i = 0; i < n; ++i)
        for (const DemoLight& l : desc.rooms[i].lights) {
            MapLightRecord p;
            p.kind = 1;
            p.name = l.name;
            p.colourIndex = int(i % 254 + 1);
            p.intensity = 1.0f;
            p.range = 900.0f;
            const float at[4] = {l.x, 250.0f, l.z, 0.0f};
            const float colour[4] = {l.r, l.g, l.b, 1.0f / (900.0f * 900.0f)};
            std::memcpy(p.vector, at, sizeof at);
            std::memcpy(p.colour, colour, sizeof colour);
            lights.push_back(p);
        }
    w.AddMapLights(record, lights);
    return record;
}

// What every level package holds besides its map: the ground, panel and sky
// textures, the effects' textures, the props (a lit crate and an unlit
// barrel), the sky dome as the background, the walker skinned over
// "Walker.skt", the NPCs' bodies and guns, the player's arms and gas
// mask, and the muzzle flashes. Gives the ground and panel
// textures the map is drawn with.
namespace {

struct LevelTextures {
    std::uint32_t ground, panel;
};
LevelTextures AddLevelResources(QibWriter& w, unsigned seed) {
    LevelTextures t;
    t.ground = w.AddTexture("ground", MaterialImage(kGroundMaterial));
    t.panel = w.AddTexture("panel", MaterialImage(kPanelMaterial));
    w.AddTexture("sky", SkyImage(), kSkyMips);
    AddEffectTextures(w, seed);
    std::uint32_t a = w.AddModelRecord("crate.mdl", ShapeModel(BoxMesh(20, 20, 20, 0x80305880u), true));
    std::uint32_t b = w.AddModelRecord("barrel.mdl", ShapeModel(CylinderMesh(15, 25, 12, 0x80204070u), false));
    w.AddMultiModel("props", {a, b});
    std::uint32_t sky = w.AddModelRecord("sky.mdl", ShapeModel(DomeMesh(500, 3, 12, 0x80C0A080u, 0x80A05020u), false));
    AddSkydome(w, sky);
    AddSkinnedModel(w, "Walker.amf", WalkerSkinnedModel());
    AddNPCModels(w);
    AddPlayerModels(w);
    AddFlashModels(w);
    // Every level's guns eject shells and may throw grenades or fire bean bags.
    AddWeaponModels(w);
    return t;
}

} // namespace

Bytes WriteRoomLevelPackage(const DemoRoomLevel& desc, unsigned seed, const std::function<void(QibWriter&)>& more) {
    QibWriter w;
    const LevelTextures t = AddLevelResources(w, seed);
    if (more) more(w);
    AddRoomLevelMap(w, desc, t.ground, t.panel);
    w.AddHeap(32768);
    return w.Finish();
}

Bytes WriteMultiplayerLevelPackage(const DemoRoomLevel& desc, unsigned seed, const std::vector<std::string>& bodies,
                                   bool props, const std::function<void(QibWriter&)>& more) {
    QibWriter w;
    const LevelTextures t = AddLevelResources(w, seed);
    if (!bodies.empty()) {
        // The players' bodies wear the squad's agent blue (the leader's look is the
        // third-person body's, already in the package).
        const std::uint32_t body = HumanoidRig::AddBody(w, bodies.front(), HumanoidRig::Wearer::Agent);
        for (std::size_t i = 1; i < bodies.size(); ++i) w.NameModel(bodies[i], body);
    }
    if (props) AddDemoMultiplayerPropModels(w);
    if (more) more(w);
    AddRoomLevelMap(w, desc, t.ground, t.panel);
    w.AddHeap(32768);
    return w.Finish();
}

namespace {
// A mark's image: w x w CT32 texels of one colour whose alpha (0x80 opaque)
// is given by the distance r from the middle (0 there, 1 at the edge's
// middle).
QibImage MarkImage(unsigned w, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                   const std::function<std::uint8_t(float)>& alpha) {
    QibImage img;
    img.format = 0;
    img.width = img.height = w;
    img.texels.resize(std::size_t(w) * w * 4);
    for (unsigned y = 0; y < w; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const float dx = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / float(w) * 2.0f - 1.0f;
            std::uint8_t* t = &img.texels[(std::size_t(y) * w + x) * 4];
            t[0] = red;
            t[1] = green;
            t[2] = blue;
            t[3] = alpha(std::sqrt(dx * dx + dy * dy));
        }
    return img;
}
} // namespace

const std::vector<std::string>& DemoMarkTextureNames() {
    static const std::vector<std::string> names = {
        "fx\\Blood-Splats\\Blood_Wounded_01.shader",       "fx\\Blood-Splats\\Blood_Wounded_02.shader",
        "fx\\Blood-Splats\\Blood_Wounded_03.shader",       "fx\\Blood-Splats\\Blood_Wounded_04.shader",
        "fx\\Blood-Splats\\Blood_expand.shader",           "fx\\Blood-Splats\\Blood_Splatter_wall-01.shader",
        "fx\\Blood-Splats\\Blood_Splatter_wall-02.shader", "fx\\Blood-Splats\\Blood_Splatter_wall-03.shader",
        "fx\\Blood-Splats\\Blood_Splatter_wall-04.shader", "fx\\Chalk-marks\\Chalk-mark01.shader",
        "fx\\Chalk-marks\\Chalk-mark02.shader",            "fx\\Chalk-marks\\Chalk-mark03.shader",
        "fx\\Chalk-marks\\Chalk-mark04.shader"};
    return names;
}

QibImage BlobShadowImage() {
    // A shadow, not a hole: half dark at the middle (alpha 0x40 of the
    // opaque 0x80, the floor showing through), lightening smoothly all the
    // way out to nothing at the rim, with no edge to see; the square's
    // corners are clear.
    return MarkImage(32, 0, 0, 0, [](float r) {
        if (r >= 1.0f) return std::uint8_t(0);
        const float s = 1.0f - r * r;
        return std::uint8_t(std::lround(float(kBlobShadowCentreAlpha) * s * s));
    });
}

void AddEffectTextures(QibWriter& w, unsigned seed) {
    for (const std::string& name : DemoMarkTextureNames()) {
        const bool chalk = name.find("Chalk") != std::string::npos;
        // Blood: a dark red blot; chalk: a white ring. The seed varies the
        // blot's size a little from mark to mark.
        const float edge = 0.7f + 0.05f * float((seed + name.size()) % 5);
        if (chalk)
            w.AddTexture(name, MarkImage(16, 0xF0, 0xF0, 0xF0, [](float r) {
                             return std::uint8_t(r > 0.7f && r < 0.9f ? 0x80 : 0);
                         }));
        else
            w.AddTexture(name, MarkImage(16, 0x70, 0x08, 0x08, [edge](float r) {
                             return std::uint8_t(r < edge ? 0x80 : 0);
                         }));
    }
    w.AddTexture(kBlobShadowTexture, BlobShadowImage());
}

Bytes WritePreviewPackage(const std::string& iconTexture, const std::string& barTexture) {
    QibWriter w;
    // The icon: an amber disc with an upright bar and a dot; the bar: flat
    // translucent green.
    QibImage icon = MarkImage(32, 255, 200, 0, [](float r) { return std::uint8_t(r < 1.0f ? 0x80 : 0); });
    for (unsigned y = 6; y < 26; ++y)
        for (unsigned x = 14; x < 18; ++x)
            if (y < 19 || y > 21) std::memset(&icon.texels[(std::size_t(y) * 32 + x) * 4], 0, 3);
    w.AddTexture(iconTexture, icon);
    w.AddTexture(barTexture, MarkImage(8, 0, 255, 0, [](float) { return std::uint8_t(0x50); }));
    return w.Finish();
}

namespace {

// The mission props drawn as boxes standing on their origin, by half sizes:
// the airlock door 200 high (its rise), the gate 300 high (its sink), the
// wheel, panel and charge; and whether their entity registers the model's
// collision (both doors do).
struct MissionBox {
    const char* name;
    float x, y, z;
    std::uint32_t colour;
    bool solid;
};
constexpr MissionBox kMissionBoxes[] = {
    {"SCENEITEMS\\PROPS_INTERIOR\\REFINARY_DOOR.AMF", 100, 100, 10, 0x80404060u, true},
    {"ANIMSKINS\\SCENEITEMS\\PROPS_INTERIOR\\REFINARY-HATCH-DOOR.AMF", 15, 15, 5, 0x80206020u, false},
    {"SceneItems\\Doors\\Refinery-big-door.amf", 150, 150, 15, 0x80505050u, true},
    {"SCENEITEMS\\BREACHCHARGE\\BREACHING-CHARGE-LO.AMF", 10, 10, 3, 0x80102030u, false}};

} // namespace

bool MissionPropCollisionEntries(std::vector<WadEntry>& out, std::string& error) {
    for (const MissionBox& b : kMissionBoxes)
        if (b.solid && !AddPropCollision(b.name, {StandingPropBox(b.x, b.y, b.z)}, 1,
                                         PropCollisionKind::Triangles, kPropMetal, out, error))
            return false;
    Bytes lift;
    if (!LiftRig::CollisionFile(lift, error)) return false;
    out.push_back({ModelInstance::CollisionFileName(LiftRig::kModelName), std::move(lift), false});
    return true;
}

Bytes WriteGeoPackage(unsigned seed, bool sounds, bool ambient, bool rooms, bool doorRig, bool missionProps,
                      bool deviceProps) {
    QibWriter w;
    if (sounds) {
        // The level's radio line streams from the package file; the chime
        // sits in the sound block. Both carry the names the level's script
        // plays them by.
        w.AddSound("Speech\\Radio\\Demo01.wav", WriteWave(SynthWave("Speech\\Radio\\Demo01.wav", 2.0, 22050, 300.0)), true);
        w.AddSound("Sfx\\Demo\\Chime.wav", WriteWave(SynthWave("Sfx\\Demo\\Chime.wav", 0.5, 22050, 1200.0)));
    }
    const LevelTextures t = AddLevelResources(w, seed);
    if (doorRig) DoorRig::AddModels(w);
    if (missionProps) {
        AddSkinnedModel(w, LiftRig::kModelName, LiftRig::Model());
        for (const MissionBox& b : kMissionBoxes) {
            std::vector<MeshVertex> mesh = BoxMesh(b.x, b.y, b.z, b.colour);
            for (MeshVertex& v : mesh) v.y += b.y; // standing on the origin
            w.AddModelRecord(b.name, ShapeModel(mesh, true));
        }
    }
    // The surveillance console's model (also the courtyard panel's) comes
    // with the device models.
    if (deviceProps || missionProps) DeviceRigs::AddModels(w, true, deviceProps);
    if (rooms) {
        AddDemoRoomMap(w, t.ground, t.panel, seed);
        w.AddHeap(32768);
        return w.Finish();
    }
    // The map record without regions; its ambient colour (RGBA floats at
    // byte 16) grey when asked for.
    Bytes map(32, 0);
    if (ambient) {
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        std::memcpy(map.data() + 16, grey, sizeof grey);
    }
    w.AddMap(map);
    w.AddHeap(32768);
    return w.Finish();
}

Bytes WriteScaledMapPackage(int side, int models, unsigned seed, ScaledMap& scene) {
    scene = ScaledMap{};
    side = std::max(1, side);
    const int regions = side * side;
    const float size = 1000.0f;
    scene.side = side;
    scene.size = size;
    QibWriter w;
    // Two CT32 textures: the floors' and the boxes'.
    scene.textures = {QibPattern(0, 64, 64, seed), QibPattern(0, 64, 64, seed + 7)};
    const std::uint32_t textures[2] = {w.AddTexture("ground", scene.textures[0]),
                                       w.AddTexture("crate", scene.textures[1])};
    std::uint32_t rng = seed * 2654435761u + 1u;
    auto uniform = [&rng](float lo, float hi) {
        rng = rng * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(rng >> 8) / 16777216.0f;
    };
    auto white = [](const float*, std::uint8_t c[3]) { c[0] = c[1] = c[2] = 128; };
    // Every region holds its floor (with a light-map mesh); every second
    // region a glass pane; the boxes make up the count, spread evenly.
    const int panes = (regions + 1) / 2;
    const int boxes = std::max(0, models - regions - panes);
    QibWriter::MapContent map;
    for (int r = 0; r < regions; ++r) {
        const int gx = r % side, gz = r / side;
        const float x0 = float(gx) * size, z0 = float(gz) * size, x1 = x0 + size, z1 = z0 + size;
        QibWriter::MapRegion region;
        const float planes[4][4] = {{1, 0, 0, -x0}, {-1, 0, 0, x1}, {0, 0, 1, -z0}, {0, 0, -1, z1}};
        std::memcpy(region.planes, planes, sizeof planes);
        // Seen from a region: itself and the regions round it.
        std::vector<int> visible = {r};
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = gx + dx, nz = gz + dz;
                if ((dx || dz) && nx >= 0 && nx < side && nz >= 0 && nz < side) visible.push_back(nz * side + nx);
            }
        region.visible = visible;
        scene.visible.push_back(visible);
        std::vector<std::pair<std::string, Placed>> placed;
        Placed floor;
        floor.texture = textures[0];
        const float f0[3] = {x0, 0, z0}, f1[3] = {x1, 0, z0}, f3[3] = {x0, 0, z1};
        AddQuad(floor.tris, f0, f1, f3, 4, 4, 250.0f, white);
        const float lx = x0 + size * 0.5f, lz = z0 + size * 0.5f;
        AddQuad(floor.lightMap, f0, f1, f3, 4, 4, 250.0f, [&](const float* q, std::uint8_t c[3]) {
            const float d = std::sqrt((q[0] - lx) * (q[0] - lx) + (q[2] - lz) * (q[2] - lz));
            const auto v = static_cast<std::uint8_t>(255.0f * std::max(0.25f, 1.0f - d / 900.0f));
            c[0] = c[1] = c[2] = v;
        });
        floor.lightIndex = 1;
        placed.push_back({"Floor" + std::to_string(r), floor});
        if (r % 2 == 0) {
            Placed glass;
            glass.deferred = true;
            glass.alpha = 0x40;
            const float g0[3] = {x0 + 500, 0, z0 + 200}, g1[3] = {x0 + 500, 0, z0 + 800}, g3[3] = {x0 + 500, 400, z0 + 200};
            AddQuad(glass.tris, g0, g1, g3, 1, 1, 600.0f, [](const float*, std::uint8_t c[3]) {
                c[0] = 96;
                c[1] = 160;
                c[2] = 200;
            });
            placed.push_back({"Glass" + std::to_string(r), glass});
        }
        const int mine = boxes / regions + (r < boxes % regions ? 1 : 0);
        for (int b = 0; b < mine; ++b) {
            Placed box;
            box.texture = textures[1];
            const float h = uniform(40.0f, 120.0f), e = uniform(30.0f, 80.0f);
            const float cx = uniform(x0 + 100, x1 - 100), cz = uniform(z0 + 100, z1 - 100);
            const float a = cx - e, bx = cx + e, c0 = cz - e, c1 = cz + e;
            // Four sides and the top, each a quad of two triangles, and the
            // bottom: 12 triangles.
            const float faces[6][3][3] = {
                {{a, 0, c0}, {bx, 0, c0}, {a, h, c0}},   {{bx, 0, c1}, {a, 0, c1}, {bx, h, c1}},
                {{a, 0, c1}, {a, 0, c0}, {a, h, c1}},    {{bx, 0, c0}, {bx, 0, c1}, {bx, h, c0}},
                {{a, h, c0}, {bx, h, c0}, {a, h, c1}},   {{a, 0, c1}, {bx, 0, c1}, {a, 0, c0}},
            };
            for (const auto& f : faces) AddQuad(box.tris, f[0], f[1], f[2], 1, 1, 2.0f * e, white);
            placed.push_back({"Box" + std::to_string(r) + "_" + std::to_string(b), box});
        }
        for (const auto& [name, p] : placed) {
            QibWriter::MapPlaced where;
            ScaledMapModel model;
            model.region = r;
            AddPlaced(w, name, p, where, model.sphere);
            model.triangles = p.tris;
            model.texture = p.texture == textures[0] ? 0 : p.texture == textures[1] ? 1 : -1;
            model.blended = p.deferred;
            model.alpha = p.alpha;
            model.lightMap = p.lightMap;
            scene.models.push_back(std::move(model));
            region.placed.push_back(where);
        }
        map.regions.push_back(region);
    }
    w.AddMapRegions(map);
    w.AddHeap(32768);
    return w.Finish();
}

} // namespace tools

namespace tools {

Bytes WriteMachineryLevelPackage(unsigned seed) {
    QibWriter w;
    const LevelTextures t = AddLevelResources(w, seed);
    const MachineRig fuseBox = MachineRig::FuseBox();
    for (const MachineRig& r : MachineRig::All())
        if (r.modelName != fuseBox.modelName) AddSkinnedModel(w, r.modelName, r.Model());
    // The fuse box is a multi-model of its two looks, whole and shot.
    std::vector<std::uint32_t> fuseBoxLooks;
    for (const SkinnedModelContent& look : MachineRig::FuseBoxLooks())
        fuseBoxLooks.push_back(AddSkinnedModel(w, "FuseBoxLook" + std::to_string(fuseBoxLooks.size()), look));
    w.AddMultiModel(fuseBox.modelName, fuseBoxLooks);
    AddDemoRoomMap(w, t.ground, t.panel, seed);
    w.AddHeap(32768);
    return w.Finish();
}

} // namespace tools
