// The packages of the demo data: the font package and a level's geometry
// package, made by the package writer.
#pragma once

#include <functional>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/FontWriter.h"
#include "tools/lib/DemoRooms.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/WadWriter.h"

namespace tools {

// A test pattern image: w x h texels of a format (T8 gets a 256-entry
// palette of the given format), seeded.
QibImage QibPattern(unsigned format, unsigned width, unsigned height, unsigned seed, unsigned paletteFormat = 0);

// "shared/panel/font.dds.qib": the font image as T8 of the font's size,
// bottom row first (index = the texel's alpha), with an alpha-ramp palette,
// named "font" and marked as the package object. Empty when the image's
// sides are not powers of two up to 1024.
// With dialogue fonts it also holds their textures ("<name>.shader", CT32,
// top row first, so a glyph's v measured from the bottom edge addresses it
// as 1 - v), the button strip "buttons_all.shader", the white
// "untextured_alpha.shader" and "ScreenFade.shader", the HUD's and the
// in-game pages' pictures and the world managers' shaders (the tracers' and
// the debris', WorldManagerShaders.h).
Bytes WriteFontPackage(const FontFiles& font, const DialogueFonts* dialogue = nullptr);

// The textures of the marks the NPCs leave (blood pools, wall splatters
// and chalk outlines, CT32 16 x 16), named by the shaders the game asks
// for.
const std::vector<std::string>& DemoMarkTextureNames();
// The blob shadow's texture name and image: black, CT32 32 x 32, its alpha
// kBlobShadowCentreAlpha (half of opaque) at the middle, falling smoothly
// as (1 - r^2)^2 to 0 at the rim of the inscribed circle (r = 1) and clear
// beyond it.
constexpr const char* kBlobShadowTexture = "VornShadows\\Blob-shadow.shader";
constexpr unsigned kBlobShadowCentreAlpha = 0x40;
QibImage BlobShadowImage();
// The marks' and the blob shadow's textures.
void AddEffectTextures(QibWriter& w, unsigned seed);

// The preview overlay's package: the warning icon's texture (CT32 32 x 32)
// and the speed bar's (CT32 8 x 8) under the given names.
Bytes WritePreviewPackage(const std::string& iconTexture, const std::string& barTexture);

// A level's geometry package: three textures ("ground" CT32 64 x 64,
// "panel" T8 32 x 32 with a CT16 palette, "sky" CT16 64 x 32 with 3
// levels) and the effect textures above, two models, a multi-model, a map
// record and a heap record; with sounds also the first level's radio line "Speech\\Radio\\Demo01.wav"
// (streamed, 2 s) and chime "Sfx\\Demo\\Chime.wav" (in the sound block);
// with ambient the map record's ambient colour is (0.5, 0.5, 0.5, 1).
// With rooms, the map record holds level 1-01's two rooms as map regions
// (see AddDemoRoomMap).
// doorRig: the package also holds the demo door rig's model under the door
// kinds' default model names; missionProps: the lift rig's model and boxes
// under the default models of the airlock door and wheel, the courtyard gate
// and panel and the breaching charge.
Bytes WriteGeoPackage(unsigned seed = 1, bool sounds = false, bool ambient = false, bool rooms = false,
                      bool doorRig = false, bool missionProps = false, bool deviceProps = false);
// The collision files of the mission props whose entities register their
// models' collision: the airlock door and the courtyard gate (their boxes)
// and the lift (LiftRig::CollisionFile).
bool MissionPropCollisionEntries(std::vector<WadEntry>& out, std::string& error);

// One vertex of a demo mesh: world position, texture coordinates (in
// texture widths) and colour bytes.
struct DemoMeshVertex {
    float x, y, z;
    float s, t;
    std::uint8_t r, g, b;
};
// The VU1 packet of a mesh of triangles (three vertices each): batches of at
// most 25 triangles, each its GIF tag (the primitive, alpha in lane 3), the
// positions, texture coordinates with the kick flags and colours, then
// MSCNT; the whole a DMA chain that returns (RET) to its caller.
Bytes DemoMeshPacket(const std::vector<DemoMeshVertex>& triangles, unsigned prim, std::uint32_t alpha);

// Level 1-01's rooms as map regions (the portal file's cells: outer rooms
// grown to the floor's edges), each seeing both, with their placed models:
// a textured floor with a light-map mesh (light index = room + 1), the
// walls with the doorway between the rooms, a glass pane drawn deferred in
// room B, a flickering screen (a four-frame animation) and a two-layer
// scrolling composition on room A's back wall, and a grey card (every texel
// grey 100, "greycard") on room A's doorway wall between the door and the
// z0 corner (z 10-190, y 60-260). Each placed model carries
// its room's cell as its portal. Returns the map record's offset.
std::uint32_t AddDemoRoomMap(QibWriter& w, std::uint32_t ground, std::uint32_t panel, unsigned seed);
// A room-described level's rooms as map regions (one a room, its cell the
// room's floor), each seeing itself, the rooms round it and every room of
// its row and column; in each its textured floor with a light-map mesh (its
// lamp's colour entry, the room number + 1, from 1 to 254 and round again),
// its walls with their doorways and lintels, and its boxes; a point map light
// per lamp. Returns the map record's offset.
std::uint32_t AddRoomLevelMap(QibWriter& w, const DemoRoomLevel& desc, std::uint32_t ground, std::uint32_t panel);
// The geometry package of a room-described level: WriteGeoPackage's
// textures and models without sounds, and the rooms' map (AddRoomLevelMap).
Bytes WriteRoomLevelPackage(const DemoRoomLevel& desc, unsigned seed,
                             const std::function<void(QibWriter&)>& more = nullptr);
// A multiplayer level's package: WriteRoomLevelPackage's, with the humanoid
// body once more under each of `bodies` (the players' body models) and,
// with `props`, the competitive modes' prop models; `more`, when given, adds
// a level's own models and textures.
Bytes WriteMultiplayerLevelPackage(const DemoRoomLevel& desc, unsigned seed, const std::vector<std::string>& bodies,
                                   bool props = false,
                                   const std::function<void(QibWriter&)>& more = nullptr);
// Level 7-02's geometry package: 1-01's rooms, textures and models with the
// machinery's skinned models (MachineRig).
Bytes WriteMachineryLevelPackage(unsigned seed);

// 1-01's map lights: a directional "Sun", a point light per room lamp
// ("LampA", "LampB") on its room's floor colour entry (room number + 1),
// and the spot "SpotB".
std::vector<MapLightRecord> DemoMapLights(const DemoRoomLevel& desc);

// A seeded 22,050 Hz mono tone of ms milliseconds as a WAV file.
Bytes ToneWav(unsigned hz, unsigned ms, unsigned seed);
// A package of named sounds (in the sound block, or streamed).
Bytes WriteSoundPackage(const std::vector<std::pair<std::string, Bytes>>& sounds, bool stream = false);

// A map for drawing benchmarks, of the demo rooms' kind scaled up: side x
// side square regions of 1000 (region r at column r % side, row r / side),
// each seeing itself and the regions round it; in each a textured floor
// with a light-map mesh (light index 1, brightest at the region's middle),
// in every second one a glass pane drawn deferred (alpha 0x40), and boxes
// of 12 textured triangles making up `models` placed models in all. What
// was written is described in `scene`: placed models in region order.
struct ScaledMapModel {
    int region = 0;
    float sphere[4] = {};                   // the model's bounding sphere, its placed position
    std::vector<DemoMeshVertex> triangles;  // its one drawing mesh
    int texture = -1;                       // index into ScaledMap::textures; -1 untextured
    bool blended = false;                   // a deferred mesh blended with its alpha
    std::uint32_t alpha = 0x80;
    std::vector<DemoMeshVertex> lightMap;   // the light-map mesh's triangles (colours: intensities)
};
struct ScaledMap {
    int side = 0;
    float size = 0.0f;
    std::vector<std::vector<int>> visible;  // regions seen from each region
    std::vector<ScaledMapModel> models;
    std::vector<QibImage> textures;         // CT32
};
Bytes WriteScaledMapPackage(int side, int models, unsigned seed, ScaledMap& scene);

} // namespace tools
