#include "tools/lib/FurnitureModels.h"

#include <string_view>

#include "GameEntities/HEADERS/GlassPane.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/PropCollision.h"
#include "tools/lib/PropRigs.h"

namespace tools {

// Panes without a shader of their own draw with the one the game names.
static_assert(std::string_view(kFurnitureDefaultGlassShader) == GlassPane::kDefaultShader);
static_assert(std::string_view(kFurnitureShardShader) == GlassPane::kShardShader);

namespace {

// A box of half sizes (hx, hy, hz) standing with its centre at (x, y, z).
std::vector<MeshVertex> BoxAt(float x, float y, float z, float hx, float hy, float hz, std::uint32_t rgba) {
    std::vector<MeshVertex> mesh = BoxMesh(hx, hy, hz, rgba);
    for (MeshVertex& v : mesh) {
        v.x += x;
        v.y += y;
        v.z += z;
    }
    return mesh;
}

std::uint32_t Shape(QibWriter& w, const std::string& name, const std::vector<MeshVertex>& mesh) {
    return w.AddModelRecord(name, ShapeModel(mesh, false));
}

// A model of several looks, each a box at the same place in its colour.
void Looks(QibWriter& w, const std::string& name, float x, float y, float z, float hx, float hy, float hz,
           std::initializer_list<std::uint32_t> colours) {
    std::vector<std::uint32_t> looks;
    int i = 0;
    for (std::uint32_t c : colours)
        looks.push_back(Shape(w, name + "#" + std::to_string(i++), BoxAt(x, y, z, hx, hy, hz, c)));
    w.AddMultiModel(name, looks);
}

struct CarShape {
    const char* word;
    const char* body; // the placed colour's body model
    float halfLength, halfWidth, height;
    bool rearWindow, sideRearWindows, rearLights;
};

const CarShape kFurnitureCars[3] = {
    {"Saloon", "SceneItems\\Cars\\Saloon\\Red.mtxt", 220, 90, 140, true, true, true},
    {"Van", "SceneItems\\Cars\\Van\\White.mtxt", 250, 100, 220, false, false, true},
    {"Truck", "SceneItems\\Cars\\Truck\\Silver.mtxt", 400, 120, 300, false, true, false}};

} // namespace

namespace {

// A square of glass: its pane colour inside a rim two texels wide (alpha on
// the GS's scale, 0x80 opaque).
QibImage FramedGlassTexture(unsigned size, const unsigned char (&rim)[4], const unsigned char (&pane)[4]) {
    QibImage img;
    img.format = 0;
    img.width = img.height = size;
    img.texels.reserve(std::size_t(size) * size * 4);
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            const bool edge = x < 2 || y < 2 || x >= size - 2 || y >= size - 2;
            const unsigned char* rgba = edge ? rim : pane;
            img.texels.insert(img.texels.end(), rgba, rgba + 4);
        }
    return img;
}

// The window's pane texture: grey glass, a little see-through, inside an
// opaque grey frame. The glass renderer draws it at a full white vertex
// colour, which doubles the texture's, and the office's exposure lifts it
// again: a frame lighter than this came out white, glowing like a light
// panel.
QibImage FurnitureWindowTexture() { return FramedGlassTexture(32, {46, 44, 42, 0x80}, {60, 62, 70, 0x50}); }

// The default pane: clear glass, a faint blue-grey and mostly see-through,
// inside a darker rim two texels wide that outlines it. The glass renderer
// draws it at a full white vertex colour, which doubles the texture's.
QibImage FurnitureDefaultGlassTexture() { return FramedGlassTexture(32, {52, 58, 66, 0x70}, {40, 46, 54, 0x30}); }

// A shard: the default pane's glass, a little thicker so a falling piece is
// seen, its rim darker (a shard is seen, it does not shine): on the floor
// it is a dull, faint fleck, not a white one.
QibImage FurnitureShardTexture() { return FramedGlassTexture(16, {60, 66, 76, 0x68}, {50, 56, 66, 0x50}); }

} // namespace

void AddFurnitureModels(QibWriter& w) {
    w.AddTexture(kFurnitureWindowShader, FurnitureWindowTexture());
    w.AddTexture(kFurnitureShardShader, FurnitureShardTexture());
    w.AddTexture(kFurnitureDefaultGlassShader, FurnitureDefaultGlassTexture());
    const std::uint32_t glass = 0x80C09060u, smashed = 0x80303030u, tyre = 0x80202020u, flat = 0x80101010u;
    const std::uint32_t unlit = 0x80404040u, lit = 0x80C0FFFFu, brokenLight = 0x80101040u;
    const CarShape* cars = kFurnitureCars;
    const std::uint32_t bodies[] = {0x802020C0u, 0x80E0E0E0u, 0x80B0B0B0u};
    for (int c = 0; c < 3; ++c) {
        const CarShape& s = cars[c];
        const std::string parts = std::string("SceneItems\\Cars\\") + s.word + "\\Generic\\";
        // The body along x, its wheels at the corners, windows above it.
        // A ".mtxt" name is found among the multi-models: the body is one of a
        // single look.
        Looks(w, s.body, 0, s.height * 0.45f, 0, s.halfLength, s.height * 0.3f, s.halfWidth, {bodies[c]});
        const float wx = s.halfLength * 0.7f, wz = s.halfWidth;
        const char* wheels[4] = {"wheel-f-l", "wheel-f-r", "wheel-b-l", "wheel-b-r"};
        for (int i = 0; i < 4; ++i)
            Looks(w, parts + wheels[i] + ".mtxt", i < 2 ? wx : -wx, 30, i % 2 == 0 ? -wz : wz, 30, 30, 12,
                  {tyre, flat});
        const float top = s.height * 0.85f;
        Looks(w, parts + "window-f.mtxt", s.halfLength * 0.35f, top, 0, 4, s.height * 0.12f, s.halfWidth * 0.8f,
              {glass, smashed});
        Looks(w, parts + "window-f-l.mtxt", s.halfLength * 0.1f, top, -s.halfWidth, 40, s.height * 0.1f, 3,
              {glass, smashed});
        Looks(w, parts + "window-f-r.mtxt", s.halfLength * 0.1f, top, s.halfWidth, 40, s.height * 0.1f, 3,
              {glass, smashed});
        if (s.rearWindow)
            Looks(w, parts + "window-b.mtxt", -s.halfLength * 0.6f, top, 0, 4, s.height * 0.1f, s.halfWidth * 0.8f,
                  {glass, smashed});
        if (s.sideRearWindows) {
            Looks(w, parts + "window-b-l.mtxt", -s.halfLength * 0.3f, top, -s.halfWidth, 40, s.height * 0.1f, 3,
                  {glass, smashed});
            Looks(w, parts + "window-b-r.mtxt", -s.halfLength * 0.3f, top, s.halfWidth, 40, s.height * 0.1f, 3,
                  {glass, smashed});
        }
        const char* lights[4] = {"headlight-f-l", "headlight-f-r", "headlight-b-l", "headlight-b-r"};
        for (int i = 0; i < (s.rearLights ? 4 : 2); ++i)
            Looks(w, parts + lights[i] + ".mtxt", i < 2 ? s.halfLength + 3 : -s.halfLength - 3, s.height * 0.45f,
                  i % 2 == 0 ? -s.halfWidth * 0.7f : s.halfWidth * 0.7f, 4, 12, 18, {unlit, lit, brokenLight});
    }
    // The plants: a pot and a green crown; the telephone on its desk.
    const float plantHeights[3] = {200, 120, 40};
    const char* plants[3] = {"SCENERY\\PLANTS\\PLANT01.AMF", "SCENERY\\PLANTS\\PLANT02.AMF",
                             "SCENERY\\PLANTS\\PLANT03.AMF"};
    for (int i = 0; i < 3; ++i) {
        std::vector<MeshVertex> m = BoxAt(0, plantHeights[i] * 0.15f, 0, 20, plantHeights[i] * 0.15f, 20, 0x80204080u);
        const std::vector<MeshVertex> crown =
            BoxAt(0, plantHeights[i] * 0.65f, 0, 45, plantHeights[i] * 0.35f, 45, 0x80209030u);
        m.insert(m.end(), crown.begin(), crown.end());
        Shape(w, plants[i], m);
    }
    Shape(w, "Scenery\\Desktop_items\\Telephone01.amf", BoxAt(0, 6, 0, 12, 6, 9, 0x80202020u));
    // The breakable props: their looks from whole to broken.
    Looks(w, "SCENERY\\CRATES\\CRATEWOOD.MTXT", 0, 40, 0, 40, 40, 40,
          {0x804080A0u, 0x80407090u, 0x80306080u, 0x80205070u, 0x80103050u});
    Looks(w, "SCENERY\\COMPUTERS\\COMPUTER_4.MTXT", 0, 25, 0, 25, 25, 20, {0x80D0D0D0u, 0x80202020u});
    Looks(w, "SceneItems\\Cups\\bank-mug.mtxt", 0, 5, 0, 4, 5, 4, {0x80E0E0E0u, 0x80404040u});
    Looks(w, "SceneItems\\Cups\\bank-beaker.mtxt", 0, 5, 0, 4, 5, 4, {0x80F0F0F0u, 0x80404040u});
    Looks(w, "SCENERY\\VENDING_MACHINES\\COKE.MTXT", 0, 100, 0, 45, 100, 40, {0x802020D0u, 0x80101060u});
    Looks(w, "SCENERY\\FURNITURE\\WATER_COOLER.MTXT", 0, 70, 0, 20, 70, 20, {0x80F0C0A0u, 0x80605040u});
    // The picture's four looks are a multi-model, found under a ".MTXT"
    // name (its class's default ".AMF" names a single model): the placed
    // pictures name it in their records. It, the speaker and the
    // extinguisher play clips: skinned over their skeleton templates.
    AddFurniturePropRigs(w);
}

namespace {

// A prop's collision: one box of the prop's material, the same for each of
// its looks (a look without a collision set would leave the prop unhittable
// once it changed). The consoles, vending machine and cooler ask for a
// registry that turns on none of the four shapes (tree, triangles, fourth,
// capsules); registering always takes a model's animated boxes, so theirs is
// an animated box on no bone (fixed to the model), which the rounds meet.
struct FurnitureBox {
    const char* model;
    PropBox box;
    int looks;
    std::uint16_t material;
    PropCollisionKind kind = PropCollisionKind::Triangles;
};

constexpr PropCollisionKind kBoxOnly = PropCollisionKind::AnimatedBoxes;

const FurnitureBox kFurnitureBoxes[] = {
    // Potted plants: stems and leaves, the table's wood.
    {"SCENERY\\PLANTS\\PLANT01.AMF", {{-45, 0, -45}, {45, 200, 45}}, 1, kPropWood},
    {"SCENERY\\PLANTS\\PLANT02.AMF", {{-45, 0, -45}, {45, 120, 45}}, 1, kPropWood},
    {"SCENERY\\PLANTS\\PLANT03.AMF", {{-45, 0, -45}, {45, 40, 45}}, 1, kPropWood},
    // Plastic: the table's default row.
    {"Scenery\\Desktop_items\\Telephone01.amf", {{-12, 0, -9}, {12, 12, 9}}, 1, kPropPlain},
    {"SCENERY\\CRATES\\CRATEWOOD.MTXT", {{-40, 0, -40}, {40, 80, 40}}, 5, kPropWood},
    // Glazed china, as tiles are.
    {"SceneItems\\Cups\\bank-mug.mtxt", {{-4, 0, -4}, {4, 10, 4}}, 2, kPropTile},
    {"SceneItems\\Cups\\bank-beaker.mtxt", {{-4, 0, -4}, {4, 10, 4}}, 2, kPropTile},
    // A print on its board.
    {kFurniturePictureModel, {{-60, -40, -2}, {60, 40, 2}}, 4, kPropPaper},
    // The speaker's cloth front.
    {"ANIMSKINS\\SCENEITEMS\\PROPS_INTERIOR\\SPEAKER.AMF", {{-20, -20, -8}, {20, 20, 8}}, 1, kPropCloth},
    {"AnimSkins\\SceneItems\\fire-extinguisher.amf", {{-10, 0, -10}, {10, 80, 10}}, 1, kPropMetal},
    {"SCENERY\\COMPUTERS\\COMPUTER_4.MTXT", {{-25, 0, -20}, {25, 50, 20}}, 2, kPropPlain, kBoxOnly},
    {"SCENERY\\VENDING_MACHINES\\COKE.MTXT", {{-45, 0, -40}, {45, 200, 40}}, 2, kPropMetal, kBoxOnly},
    {"SCENERY\\FURNITURE\\WATER_COOLER.MTXT", {{-20, 0, -20}, {20, 140, 20}}, 2, kPropPlain, kBoxOnly},
};

PropBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return PropBox{{x0, y0, z0}, {x1, y1, z1}};
}

} // namespace

bool FurnitureCollisionEntries(std::vector<WadEntry>& out, std::string& error) {
    constexpr PropCollisionKind kTris = PropCollisionKind::Triangles;
    for (const CarShape& s : kFurnitureCars) {
        // The body up to its top and the cabin just inside the windows: a
        // round through a window meets the window first.
        const float top = s.height * 0.85f, cabinTop = s.height * 0.97f;
        const PropBox body = Box(-s.halfLength, 0.0f, -s.halfWidth, s.halfLength, s.height * 0.75f, s.halfWidth);
        const PropBox cabin = Box(-s.halfLength * 0.6f + 4.0f, s.height * 0.75f, -s.halfWidth + 3.0f,
                                  s.halfLength * 0.35f - 4.0f, cabinTop, s.halfWidth - 3.0f);
        if (!AddPropCollision(s.body, {body, cabin}, 1, kTris, kPropMetal, out, error)) return false;
        // The windows (whole and smashed), wheels (whole and flat: rubber,
        // the table's leather) and headlights (unlit, lit, broken) at their
        // places on the body, as their models draw them.
        const std::string parts = std::string("SceneItems\\Cars\\") + s.word + "\\Generic\\";
        struct Part {
            const char* name;
            float x, z, hx, hy, hz;
            bool present;
        };
        const float wz = s.halfWidth;
        const Part windows[] = {
            {"window-f", s.halfLength * 0.35f, 0, 4, s.height * 0.12f, s.halfWidth * 0.8f, true},
            {"window-f-l", s.halfLength * 0.1f, -wz, 40, s.height * 0.1f, 3, true},
            {"window-f-r", s.halfLength * 0.1f, wz, 40, s.height * 0.1f, 3, true},
            {"window-b", -s.halfLength * 0.6f, 0, 4, s.height * 0.1f, s.halfWidth * 0.8f, s.rearWindow},
            {"window-b-l", -s.halfLength * 0.3f, -wz, 40, s.height * 0.1f, 3, s.sideRearWindows},
            {"window-b-r", -s.halfLength * 0.3f, wz, 40, s.height * 0.1f, 3, s.sideRearWindows}};
        for (const Part& w : windows) {
            if (!w.present) continue;
            const PropBox pane = Box(w.x - w.hx, top - w.hy, w.z - w.hz, w.x + w.hx, top + w.hy, w.z + w.hz);
            if (!AddPropCollision(parts + w.name + ".mtxt", {pane}, 2, kTris, kPropGlass, out, error)) return false;
        }
        // The wheels (whole and flat) at the body's corners.
        const char* wheels[4] = {"wheel-f-l", "wheel-f-r", "wheel-b-l", "wheel-b-r"};
        for (int i = 0; i < 4; ++i) {
            const float x = i < 2 ? s.halfLength * 0.7f : -s.halfLength * 0.7f, z = i % 2 == 0 ? -wz : wz;
            if (!AddPropCollision(parts + wheels[i] + ".mtxt", {Box(x - 30, 0, z - 12, x + 30, 60, z + 12)}, 2, kTris,
                                  kPropLeather, out, error))
                return false;
        }
        const char* lights[4] = {"headlight-f-l", "headlight-f-r", "headlight-b-l", "headlight-b-r"};
        for (int i = 0; i < (s.rearLights ? 4 : 2); ++i) {
            const float x = i < 2 ? s.halfLength + 3 : -s.halfLength - 3, y = s.height * 0.45f;
            const float z = i % 2 == 0 ? -s.halfWidth * 0.7f : s.halfWidth * 0.7f;
            if (!AddPropCollision(parts + lights[i] + ".mtxt", {Box(x - 4, y - 12, z - 18, x + 4, y + 12, z + 18)}, 3,
                                  kTris, kPropGlass, out, error))
                return false;
        }
    }
    for (const FurnitureBox& b : kFurnitureBoxes)
        if (!AddPropCollision(b.model, {b.box}, b.looks, b.kind, b.material, out, error)) return false;
    return true;
}

std::vector<std::string> DemoFurnitureSounds() {
    std::vector<std::string> names = {
        "Sfx\\Strat-specific\\Cars\\caralarm01.wav",
        "Sfx\\Strat-specific\\Cars\\caralarm02.wav",
        "Sfx\\Strat-specific\\Cars\\windscreen-smash.wav",
        "Sfx\\Strat-specific\\Cars\\windscreen-smash02.wav",
        "Sfx\\Strat-specific\\AlarmSpeaker\\alarm.wav",
        "Sfx\\Strat-specific\\DestructableComputerConsole\\pc-explode01.wav",
        "Sfx\\Strat-specific\\DestructableComputerConsole\\pc-explode02.wav",
        "Sfx\\Strat-specific\\DestructableVendingMachine\\soda-machinehum.wav",
        "Sfx\\Strat-specific\\DestructableVendingMachine\\vendingmachine-crackle.wav",
        "Sfx\\Strat-specific\\DestructableVendingMachine\\vendingmachine-explode.wav",
        "Sfx\\Strat-specific\\DestructableWaterCooler\\watercooler-explode.wav",
        // The speaker's break clip (PropRigs) and the picture's smash (its
        // destroyed event's script on 8-01).
        kFurnitureSpeakerBreakSound,
        kFurniturePictureSmashSound,
    };
    for (int i = 1; i <= 6; ++i) names.push_back("Sfx\\Strat-specific\\Crate\\impact0" + std::to_string(i) + ".wav");
    for (int i = 1; i <= 3; ++i) {
        names.push_back("Sfx\\Strat-specific\\GlassPane\\window-smash0" + std::to_string(i) + ".wav");
        names.push_back("Sfx\\Strat-specific\\GlassPane\\glass-debris0" + std::to_string(i) + ".wav");
    }
    return names;
}

} // namespace tools
