// The front end's package, archive entries, save icon and texts.
#include "tools/lib/FrontEndWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DemoLevel801.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/DemoRooms.h"
#include "tools/lib/FacePicture.h"
#include "tools/lib/FrontEndAfterWriter.h"
#include "tools/lib/FrontEndFigureWriter.h"
#include "tools/lib/Materials.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/MultiplayerLevels.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/QibWriterDemo.h"
#include "tools/lib/SoundSynth.h"
#include "tools/lib/SoundWriter.h"

namespace tools {
namespace {



// A hash of a texel's place, for the clouds' and skylines' grain.
unsigned Grain(unsigned x, unsigned y, unsigned seed) {
    unsigned v = x * 374761393u + y * 668265263u + seed * 2246822519u;
    v = (v ^ (v >> 13)) * 1274126177u;
    return (v ^ (v >> 16)) & 0xFF;
}

constexpr const char* kFrontEndPictures[] = {"clouds.shader",     "grid.shader",       "vexa_group1.shader",
                                             "cities.shader",     "controller.shader", "sound_bar.shader"};

// The language screen's five flags, in their order there: England's red
// cross on white, then Germany's, France's, Italy's and Spain's bands.
constexpr const char* kLanguageFlags[5] = {"FLAG_ENGLAND.SHADER", "FLAG_GERMANY.SHADER", "FLAG_FRANCE.SHADER",
                                           "FLAG_ITALY.SHADER", "FLAG_SPAIN.SHADER"};

void AddLanguageFlags(QibWriter& w) {
    const std::uint32_t red = FrontEndRgba(200, 30, 40, 255), white = FrontEndRgba(240, 240, 240, 255);
    const std::uint32_t gold = FrontEndRgba(250, 200, 20, 255), black = FrontEndRgba(20, 20, 20, 255);
    const std::uint32_t blue = FrontEndRgba(20, 50, 150, 255), green = FrontEndRgba(20, 140, 70, 255);
    // The screen draws each flag's picture over a square and frames its
    // upper 0.6: the flag fills the upper 19 of 32 rows, the rest is clear.
    constexpr unsigned kRows = 19;
    auto flag = [](auto texel) {
        return FrontEndPicture(32, 32, [=](unsigned x, unsigned y) {
            return y < kRows ? texel(x, y) : FrontEndRgba(0, 0, 0, 0);
        });
    };
    auto thirds = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, bool across) {
        return flag([=](unsigned x, unsigned y) {
            const unsigned t = across ? y * 3 / kRows : x * 3 / 32;
            return t == 0 ? a : t == 1 ? b : c;
        });
    };
    w.AddTexture(kLanguageFlags[0], flag([=](unsigned x, unsigned y) {
                     return (x >= 13 && x < 19) || (y >= 7 && y < 12) ? red : white;
                 }));
    w.AddTexture(kLanguageFlags[1], thirds(black, red, gold, true));
    w.AddTexture(kLanguageFlags[2], thirds(blue, white, red, false));
    w.AddTexture(kLanguageFlags[3], thirds(green, white, red, false));
    w.AddTexture(kLanguageFlags[4], flag([=](unsigned, unsigned y) { return y < 5 || y >= 14 ? red : gold; }));
}

// The logo: a flat "V" of two slanted bars inside a thin ring (the group
// emblem's ring), in the model's own units (about 56 across), facing the
// camera, with a back face for when it turns.
std::vector<MeshVertex> LogoMesh() {
    std::vector<MeshVertex> mesh;
    auto bar = [&](float x0, float y0, float x1, float y1, float half) {
        const float dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
        const float nx = -dy / len * half, ny = dx / len * half;
        MeshVertex a, b, c, d;
        a.x = x0 + nx, a.y = y0 + ny;
        b.x = x0 - nx, b.y = y0 - ny;
        c.x = x1 + nx, c.y = y1 + ny;
        d.x = x1 - nx, d.y = y1 - ny;
        for (MeshVertex* v : {&a, &b, &c, &d}) {
            v->r = 0xFF, v->g = 0x80, v->b = 0x10, v->a = 0x80;
            v->nz = -1;
        }
        mesh.insert(mesh.end(), {a, b, c, c, b, d});
        // The back face, wound the other way, facing away.
        for (MeshVertex* v : {&a, &b, &c, &d}) v->nz = 1;
        mesh.insert(mesh.end(), {a, c, b, c, d, b});
    };
    bar(-17, 16, 0, -18, 4.0f);
    bar(0, -18, 17, 16, 4.0f);
    constexpr int kSegments = 32;
    constexpr float kRadius = 27.0f, kTurn = 6.2831853f / kSegments;
    for (int k = 0; k < kSegments; ++k) {
        // Each segment a little longer than its arc, so the joints close.
        const float a0 = float(k) * kTurn - 0.02f, a1 = float(k + 1) * kTurn + 0.02f;
        bar(kRadius * std::cos(a0), kRadius * std::sin(a0), kRadius * std::cos(a1), kRadius * std::sin(a1), 1.3f);
    }
    return mesh;
}

// The skylines the background's strips scroll: 16 rows of 8 texels, each a
// small panorama of a city at dusk: dark blocks of their own widths (10 to
// 25 texels) and heights (2 to 6), a third of them with a mast, against a
// warm glow that rises from the horizon and is clear above it. The strips
// lie behind every screen's text: broad, soft shapes without lit windows,
// so nothing in them reads as a letter. The lowest texel row of each
// skyline stays clear, so a strip drawn from one row takes nothing from the
// row under the one above it.
QibImage CitiesPicture() {
    struct Building {
        unsigned first = 0, width = 0, height = 0, number = 0; // number 0: sky
    };
    std::vector<Building> columns(128 * 16);
    for (unsigned row = 0; row < 16; ++row) {
        unsigned x = 0, number = 0;
        while (x < 128) {
            const unsigned width = 10 + Grain(number, row, 42) % 16;
            const unsigned gap = Grain(number, row, 43) % 3 == 0 ? 3 + Grain(number, row, 47) % 6 : 0;
            const unsigned height = 2 + Grain(number, row, 44) % 5;
            for (unsigned k = x; k < std::min(128u, x + width); ++k) columns[row * 128 + k] = {x, width, height, number + 1};
            x += width + gap;
            ++number;
        }
    }
    return FrontEndPicture(128, 128, [&](unsigned x, unsigned y) {
        if (y % 8 == 7) return FrontEndRgba(0, 0, 0, 0);
        const unsigned row = y / 8, up = 6 - y % 8; // texels above the skyline's base row
        const Building& b = columns[row * 128 + x];
        const bool mast = b.number && Grain(b.number, row, 45) % 3 == 0 && x == b.first + b.width / 2 && up == b.height;
        if (b.number && (up < b.height || mast)) return FrontEndRgba(34, 30, 52, 170);
        // The glow: warm at the horizon, fading out three texels up.
        if (up >= 3) return FrontEndRgba(0, 0, 0, 0);
        return FrontEndRgba(230, 130, 60, 150 - up * 45);
    });
}

// ---- the pictures of the main menu, the options and the mission strip ----

// The missions' pictures and thumbnails, the single-player set then the co-op
// set, each followed by its thumbnail.
constexpr const char* kMissionPictures[][2] = {
    {"training_0101.shader", "01-01_thumb.shader"}, {"hospital_02.shader", "02-01_thumb.shader"},
    {"bank_03.shader", "03-01_thumb.shader"}, {"underground_04.shader", "04-01_thumb.shader"},
    {"underboss_05.shader", "05-01_thumb.shader"}, {"office_06.shader", "06-01_thumb.shader"},
    {"refinery_0701.shader", "07-01_thumb.shader"}, {"refinery_0702.shader", "07-02_thumb.shader"},
    {"refinery_0703.shader", "07-03_thumb.shader"}, {"carpark_0801.shader", "08-01_thumb.shader"},
    {"skyscraper_0901.shader", "09-01_thumb.shader"}, {"storm_drains_1001.shader", "10-01_thumb.shader"},
    {"drug_factory_1101.shader", "11-01_thumb.shader"}, {"docks_and_warehouses_1201.shader", "12-01_thumb.shader"},
    {"drug_boat_warehouse_1301.shader", "13-01_thumb.shader"}, {"drug_boat_1302.shader", "13-02_thumb.shader"},
    {"foundry_14.shader", "14-01_thumb.shader"}, {"druglord_house_1601.shader", "16-01_thumb.shader"},
    {"druglord_basement_1602.shader", "16-02_thumb.shader"}, {"abandoned_silo_1_1702.shader", "17-02_thumb.shader"},
    {"prison_island_1801.shader", "18-01_thumb.shader"}, {"prison_island_1802.shader", "18-02_thumb.shader"},
    {"coop_hospital_3001.shader", "30-01_thumb.shader"}, {"coop_bank_3101.shader", "31-01_thumb.shader"},
    {"coop_office_3601.shader", "36-01_thumb.shader"}, {"coop_precinct_3301.shader", "33-01_thumb.shader"},
    {"coop_carpark_3401.shader", "34-01_thumb.shader"}, {"coop_warehouse_3501.shader", "35-01_thumb.shader"},
    {"coop_ghetto_3201.shader", "32-01_thumb.shader"}, {"coop_vexa_base_3701.shader", "37-01_thumb.shader"},
    {"coop_prisonA_3801.shader", "38-01_thumb.shader"}, {"coop_prisonB_3901.shader", "39-01_thumb.shader"},
};
constexpr const char* kWayInPictures[] = {"magic3.shader", "options.shader", "objectives_face1.shader",
                                          "mission_tick.shader", "awards.shader"};

// A material's mean colour, from its image drawn small at 32 bits.
std::uint32_t MaterialMeanRgb(Material m) {
    const QibImage img = MaterialImage(m, 0, 8, 8);
    unsigned sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i + 3 < img.texels.size(); i += 4)
        for (int c = 0; c < 3; ++c) sum[c] += img.texels[i + std::size_t(c)];
    const unsigned n = unsigned(img.texels.size() / 4);
    return FrontEndRgba(sum[0] / n, sum[1] / n, sum[2] / n, 255);
}

// A plan of a demo level seen from above, drawn from its room description:
// each room's floor in its floor material's colour inside a border of its
// walls' material (the level's concrete ground and painted metal panels
// where a room names none), its crates as dark squares, on a dark ground.
// The plan fills the picture's upper `shown` rows; the rows below are clear.
QibImage LevelPlanPicture(const DemoRoomLevel& level, unsigned w, unsigned h, unsigned shown) {
    float x0 = level.rooms.front().x0, x1 = level.rooms.front().x1, z0 = level.rooms.front().z0,
          z1 = level.rooms.front().z1;
    for (const DemoRoom& r : level.rooms) {
        x0 = std::min(x0, r.x0), x1 = std::max(x1, r.x1);
        z0 = std::min(z0, r.z0), z1 = std::max(z1, r.z1);
    }
    const float scale = std::min(float(w - 2) / (x1 - x0), float(shown - 2) / (z1 - z0));
    const float ox = (float(w) - (x1 - x0) * scale) / 2.0f, oz = (float(shown) - (z1 - z0) * scale) / 2.0f;
    return FrontEndPicture(w, h, [&](unsigned px, unsigned py) {
        if (py >= shown) return FrontEndRgba(0, 0, 0, 0);
        // The texel's middle in the level's plane.
        const float x = x0 + (float(px) + 0.5f - ox) / scale, z = z0 + (float(py) + 0.5f - oz) / scale;
        const float texel = 1.0f / scale;
        for (const DemoRoom& r : level.rooms) {
            if (x < r.x0 || x >= r.x1 || z < r.z0 || z >= r.z1) continue;
            for (const DemoBox& b : r.boxes)
                if (x >= b.mn[0] && x < b.mx[0] && z >= b.mn[2] && z < b.mx[2]) return FrontEndRgba(40, 34, 28, 255);
            const bool wall = x < r.x0 + texel || x >= r.x1 - texel || z < r.z0 + texel || z >= r.z1 - texel;
            const Material m = wall ? (r.materials.walls == Material::None ? Material::PaintedMetal : r.materials.walls)
                                    : (r.materials.floor == Material::None ? Material::Concrete : r.materials.floor);
            return MaterialMeanRgb(m);
        }
        return FrontEndRgba(14, 20, 34, 255);
    });
}

// The demo disc's levels behind the missions' pictures, by mission index
// (the table's order): training 1-01, the hospital 2-01, the bank 3-01, the
// car park 8-01 and the co-op hospital 30-01.
bool MissionLevel(unsigned mission, DemoRoomLevel& level) {
    switch (mission) {
    case 0: level = DemoLevel101Rooms(); return true;
    case 1: level = DemoLevel201Rooms(); return true;
    case 2: level = DemoLevel301Rooms(); return true;
    case 9: level = DemoLevel801Rooms(); return true;
    case 22: level = DemoMultiplayerRooms(true); return true;
    default: return false;
    }
}

// The options' panel (drawn 512 x 256): the four settings its entries
// open, one in each quarter over a dark blue panel in a light frame: a
// television, a loudspeaker, a controller and a microphone, light shapes
// with darker detail.
QibImage OptionsPicture() {
    return FrontEndPicture(128, 64, [](unsigned x, unsigned y) {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        const std::uint32_t light = FrontEndRgba(200, 215, 240, 255), detail = FrontEndRgba(60, 90, 150, 255);
        const std::uint32_t panel = FrontEndRgba(14 + y / 2, 26 + y / 2, 60 + y, 200);
        if (x < 2 || y < 2 || x >= 126 || y >= 62) return FrontEndRgba(150, 190, 250, 230);
        auto inBox = [&](float x0, float y0, float x1, float y1) { return px >= x0 && px < x1 && py >= y0 && py < y1; };
        auto inDisc = [&](float cx, float cy, float r) { return (px - cx) * (px - cx) + (py - cy) * (py - cy) < r * r; };
        const unsigned quarter = x / 32;
        const float cx = float(quarter) * 32.0f + 16.0f;
        switch (quarter) {
        case 0: // a television on its stand, its screen lit
            if (inBox(cx - 9, 22, cx + 9, 35)) return FrontEndRgba(120, 170, 230, 255);
            if (inBox(cx - 12, 19, cx + 12, 38)) return light;
            if (inBox(cx - 2, 38, cx + 2, 42) || inBox(cx - 7, 42, cx + 7, 44)) return light;
            break;
        case 1: // a loudspeaker: a box with a large and a small cone
            if (inDisc(cx, 34, 5)) return detail;
            if (inDisc(cx, 23, 2.5f)) return detail;
            if (inBox(cx - 8, 17, cx + 8, 44)) return light;
            break;
        case 2: { // a controller: its body, two grips, two sticks and buttons
            if (inDisc(cx - 5, 33, 2) || inDisc(cx + 5, 33, 2)) return detail;
            if (inDisc(cx + 8, 27, 1.3f) || inDisc(cx - 8, 27, 1.3f)) return detail;
            const bool body = inBox(cx - 11, 24, cx + 11, 34);
            const bool grips = inDisc(cx - 9, 35, 4.5f) || inDisc(cx + 9, 35, 4.5f);
            if (body || grips) return light;
            break;
        }
        default: // a microphone on its stand
            if (inDisc(cx, 23, 5)) return inBox(0, 22, 128, 24) ? detail : light;
            if (inBox(cx - 1.5f, 27, cx + 1.5f, 41) || inBox(cx - 7, 41, cx + 7, 44)) return light;
            break;
        }
        return panel;
    });
}

// Our own pictures: each mission on the disc a plan of its level (picture
// and thumbnail), each other mission a skyline at dusk in a colour of its
// own with a lit band, its thumbnail the same smaller; the menu's panel,
// the options' panel, the tick box, the tick and a strip of eight medals.
// The mission strip draws a picture 256 high and frames its upper 174
// rows, over the results panel below them: a picture keeps its lower third
// clear (11 of 16 rows shown), so the panel's grade, ticks and medals show.
void AddWayInPictures(QibWriter& w) {
    const unsigned missions = sizeof kMissionPictures / sizeof kMissionPictures[0];
    for (unsigned m = 0; m < missions; ++m) {
        DemoRoomLevel level;
        if (MissionLevel(m, level) && !level.rooms.empty()) {
            w.AddTexture(kMissionPictures[m][0], LevelPlanPicture(level, 32, 16, 11));
            w.AddTexture(kMissionPictures[m][1], LevelPlanPicture(level, 16, 8, 8));
            continue;
        }
        const unsigned r = 60 + (m * 71) % 160, g = 60 + (m * 37) % 160, b = 90 + (m * 53) % 160;
        auto scene = [=](unsigned size, unsigned shown) {
            return FrontEndPicture(size, size / 2, [=](unsigned x, unsigned y) {
                const unsigned h = shown;
                if (y >= h) return FrontEndRgba(0, 0, 0, 0);
                const unsigned roof = h / 3 + Grain(x * 8 / size, m, 5) % (h / 3);
                if (y > roof) return FrontEndRgba(r / 4, g / 4, b / 4, 255);
                const unsigned sky = 255 - y * 200 / h;
                return FrontEndRgba(r * sky / 255, g * sky / 255, b * sky / 255, 255);
            });
        };
        w.AddTexture(kMissionPictures[m][0], scene(32, 11));
        w.AddTexture(kMissionPictures[m][1], scene(16, 8));
    }
    w.AddTexture("magic3.shader", FrontEndPicture(32, 64, [](unsigned x, unsigned y) {
                     return (x + y) % 16 < 2 ? FrontEndRgba(120, 170, 255, 160) : FrontEndRgba(20, 40, 90, 90);
                 }));
    w.AddTexture("options.shader", OptionsPicture());
    // The face of a gang leader (FacePicture.h), its ground a little
    // see-through.
    w.AddTexture("objectives_face1.shader", FrontEndPicture(64, 64, [](unsigned x, unsigned y) {
                     switch (FacePartAt(float(x) + 0.5f, float(y) + 0.5f)) {
                     case FacePart::Eye: return FrontEndRgba(30, 30, 40, 255);
                     case FacePart::Head: return FrontEndRgba(210, 170, 140, 255);
                     case FacePart::Shoulders: return FrontEndRgba(70, 80, 110, 255);
                     case FacePart::Ground: return FrontEndRgba(30, 40, 60, 200);
                     case FacePart::Clear: break;
                     }
                     return FrontEndRgba(0, 0, 0, 0);
                 }));
    // The tick: a short stroke down to its corner and a long one up from
    // it, in the part of the picture the tick boxes show (the screens draw
    // the tick over a box 0.77 of its width and 0.93 of its height, the
    // in-game pages that part of it alone).
    w.AddTexture("mission_tick.shader", FrontEndPicture(32, 32, [](unsigned x, unsigned y) {
                     const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                     auto near = [&](float ax, float ay, float bx, float by) {
                         const float dx = bx - ax, dy = by - ay;
                         float t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
                         t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
                         const float ex = ax + t * dx - px, ey = ay + t * dy - py;
                         return ex * ex + ey * ey <= 1.8f * 1.8f;
                     };
                     const bool mark = near(6.0f, 16.0f, 11.0f, 22.0f) || near(11.0f, 22.0f, 21.0f, 7.0f);
                     return mark ? FrontEndRgba(80, 255, 80, 255) : FrontEndRgba(0, 0, 0, 0);
                 }));
    // Eight medals in a row, dull on the upper half, shining on the lower.
    w.AddTexture("awards.shader", FrontEndPicture(128, 64, [](unsigned x, unsigned y) {
                     const float dx = float(x % 16) - 7.5f, dy = float(y % 16) - 7.5f;
                     if (dx * dx + dy * dy > 42.0f || y >= 32) return FrontEndRgba(0, 0, 0, 0);
                     const unsigned k = x / 16;
                     return y < 16 ? FrontEndRgba(70, 70, 80, 200) : FrontEndRgba(200 + k * 6, 160 + k * 10, 40 + k * 20, 255);
                 }));
}

} // namespace

void AddFrontEndPictures(QibWriter& w) {
    // Clouds: a soft blue-grey sky with grain.
    // Value noise on an 8 x 8 lattice, wrapping, blended smoothly.
    auto cloud = [](unsigned x, unsigned y) {
        const float fx = float(x) / 8.0f, fy = float(y) / 8.0f;
        const unsigned x0 = unsigned(fx) % 8, y0 = unsigned(fy) % 8, x1 = (x0 + 1) % 8, y1 = (y0 + 1) % 8;
        float tx = fx - float(unsigned(fx)), ty = fy - float(unsigned(fy));
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        const float a = float(Grain(x0, y0, 1)), b = float(Grain(x1, y0, 1)), c = float(Grain(x0, y1, 1)),
                    d = float(Grain(x1, y1, 1));
        return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
    };
    w.AddTexture("clouds.shader", FrontEndPicture(64, 64, [&](unsigned x, unsigned y) {
                     const unsigned g = unsigned(cloud(x, y)) / 3;
                     return FrontEndRgba(16 + g / 3, 24 + g / 2, 48 + g, 255);
                 }));
    // Grid: thin light lines every 16 texels on clear.
    w.AddTexture("grid.shader", FrontEndPicture(64, 64, [](unsigned x, unsigned y) {
                     return x % 8 == 0 || y % 8 == 0 ? FrontEndRgba(120, 170, 255, 90) : FrontEndRgba(0, 0, 0, 0);
                 }));
    // The group emblem: a thin ring behind the screens, faint, so the text
    // drawn across it stays legible.
    w.AddTexture("vexa_group1.shader", FrontEndPicture(64, 64, [](unsigned x, unsigned y) {
                     const float dx = float(x) - 31.5f, dy = float(y) - 31.5f, r = std::sqrt(dx * dx + dy * dy);
                     return r > 26 && r < 30 ? FrontEndRgba(255, 255, 255, 96) : FrontEndRgba(0, 0, 0, 0);
                 }));
    // Cities: 16 rows of skylines, each 8 texels high.
    w.AddTexture("cities.shader", CitiesPicture());
    // The controller: a rounded pad body with grips, light on clear. The
    // diagram draws it 512 x 256 from (48, 64) and prints its labels left
    // of x 132 and from x 470 (Operate / reload from (490, 272)): the body
    // (x 140 to 468) and the grips (to 483 at their widest, 470 where that
    // label stands) stay between them; the sticks' dots (258 and 370, 262)
    // lie on the grips.
    w.AddTexture("controller.shader", FrontEndPicture(128, 64, [](unsigned x, unsigned y) {
                     const float fx = float(x) / 128.0f, fy = float(y) / 64.0f;
                     const bool body = fy > 0.3f && fy < 0.7f && fx > 0.18f && fx < 0.82f;
                     const float gx = (fx < 0.5f ? fx - 0.3f : fx - 0.7f) / 0.15f, gy = (fy - 0.7f) / 0.2f;
                     const bool grip = gx * gx + gy * gy < 1.0f;
                     return body || grip ? FrontEndRgba(200, 210, 230, 255) : FrontEndRgba(0, 0, 0, 0);
                 }));
    // The sound bar's frame.
    w.AddTexture("sound_bar.shader", FrontEndPicture(64, 8, [](unsigned x, unsigned y) {
                     return y == 0 || y == 7 || x == 0 || x == 63 ? FrontEndRgba(255, 255, 255, 255) : FrontEndRgba(40, 40, 80, 128);
                 }));
    // The sixteen character pictures: a head and shoulders in a colour each.
    for (unsigned s = 0; s < 16; ++s) {
        const unsigned r = 80 + (s * 53) % 176, g = 80 + (s * 97) % 176, b = 80 + (s * 31) % 176;
        w.AddTexture("SKIN" + std::to_string(s + 1) + ".SHADER", FrontEndPicture(32, 32, [=](unsigned x, unsigned y) {
                         const float hx = float(x) - 15.5f, hy = float(y) - 11.0f;
                         const bool head = hx * hx + hy * hy < 36.0f;
                         const bool shoulders = y > 20 && (hx * hx) < float((y - 16) * (y - 16)) * 1.5f;
                         return head || shoulders ? FrontEndRgba(r, g, b, 255) : FrontEndRgba(0, 0, 0, 0);
                     }));
    }
    AddWayInPictures(w);
    AddMedalPictures(w);
    AddLanguageFlags(w);
}

Bytes WriteFrontEndPackage() {
    QibWriter w;
    AddFrontEndPictures(w);
    // Lit by the front end's lights in the logo's orange (the mesh colour
    // scales the light, as 0xAABBGGRR).
    QibWriter::ModelContent logo = ShapeModel(LogoMesh(), true);
    logo.immediate.front().colour = 0x802090FFu;
    w.AddModelRecord(kFrontEndLogoModel, logo);
    // The extras viewer's squad, which opens on this stage.
    AddExtrasSquadModels(w);
    // The music loops for as long as the front end plays it (four whole
    // bars, each note dying away before the next, so the seam is silent).
    WaveDesc music = SynthWave(kFrontEndMusic, 4.0, 22050, 220.0);
    music.loop = true;
    music.loopLength = static_cast<std::uint32_t>(music.samples.size());
    w.AddSound(kFrontEndMusic, WriteWave(music));
    return w.Finish();
}

std::vector<WadEntry> FrontEndArchiveEntries() {
    std::vector<WadEntry> entries;
    for (const char* name : kFrontEndPictures)
        entries.push_back({name, BytesOf(std::string("shader ") + name + "\nblend alpha\n")});
    for (const char* name : kWayInPictures)
        entries.push_back({name, BytesOf(std::string("shader ") + name + "\nblend alpha\n")});
    for (const auto& pair : kMissionPictures)
        for (const char* name : pair) entries.push_back({name, BytesOf(std::string("shader ") + name + "\nblend alpha\n")});
    for (WadEntry& e : MedalArchiveEntries()) entries.push_back(std::move(e));
    for (const char* name : kLanguageFlags)
        entries.push_back({name, BytesOf(std::string("shader ") + name + "\nblend alpha\n")});
    entries.push_back(FrontEndFigureSkeletonEntry());
    return entries;
}

Bytes FrontEndIconBin() {
    // The icon: 64 x 64 RGBA texels of an orange "V" on dark blue, with its
    // length first.
    Bytes icon;
    const std::uint32_t size = 64 * 64 * 4;
    for (int k = 0; k < 4; ++k) icon.push_back(std::uint8_t(size >> (8 * k)));
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 64; ++x) {
            const int d = int(x) - 32, v = int(y) / 2;
            const bool mark = (d >= -v - 4 && d <= -v + 4) || (d >= v - 4 && d <= v + 4);
            const std::uint32_t c = mark ? FrontEndRgba(255, 128, 16, 255) : FrontEndRgba(16, 24, 64, 255);
            for (int k = 0; k < 4; ++k) icon.push_back(std::uint8_t(c >> (8 * k)));
        }
    return icon;
}

const std::vector<TextEntry>& DemoFrontEndTexts() {
    static const std::vector<TextEntry> texts = {
        // Screen titles. 0x5AECFF55 names the medal cabinet, the medal pages
        // and the loading screen; only the cabinet shows a title.
        {0x723EBEF2u, u"MAIN MENU"}, {0x5371DAFCu, u"SINGLE PLAYER"}, {0x07080626u, u"CO-OPERATIVE"},
        {0x6DBB2F0Du, u"MULTIPLAYER"}, {0xB98C6DACu, u"OPTIONS"}, {0xE97DBEC7u, u"CREDITS"},
        {0x255DA233u, u"CONTROLLER SETUP"}, {0xFD921861u, u"CONTROLLER MODE"}, {0x3F339457u, u"TV AND SOUND"},
        {0x5AECFF55u, u"MEDALS AND AWARDS"}, {0x9AF39AD4u, u"CENTRE SCREEN"}, {0x67FF4FBEu, u"GAME OPTIONS"},
        {0x427137B8u, u"EXTRAS"}, {0x0017AD6Au, u"VOICE RECOGNITION"}, {0xD5261264u, u"PLAYER PROFILE"},
        {0x37D12EEFu, u"PLAYER STATISTICS"}, {0x433DD7F1u, u"MISSION BRIEFING"}, {0x46C359C8u, u"LANGUAGE"},
        {0xCE91BDEBu, u"GAME TYPE"}, {0x42B43977u, u"SELECT MAP"}, {0x46740974u, u"PLAYER OPTIONS"},
        // Title page and instructions.
        {1325432082u, u"PRESS START"}, {0x47D85641u, u"TRIANGLE: BACK"}, {0xA8028A75u, u"SQUARE: UNDO CHANGES"},
        {0xDCE887B0u, u"\x0001 SELECT   TRIANGLE: BACK"}, {0x3EC14A3Bu, u"\x0001 SELECT"},
        {0x70C2105Bu, u"LOADING"}, {0xD91A41C0u, u"Please connect a controller to controller port 1."},
        // The profile windows.
        {0xC800E1EBu, u"PROFILES"}, {0x278A3B9Cu, u"MULTIPLAYER PROFILES"}, {0x7DC1AB23u, u"PLAYER 1"},
        {0x7DC1AB20u, u"PLAYER 2"}, {0x7DC1AB21u, u"PLAYER 3"}, {0x7DC1AB26u, u"PLAYER 4"},
        {0x47C10118u, u"MEMORY CARD (PS2)"}, {0xAFB256A1u, u"CREATE NEW PROFILE"}, {0xB70C5CD9u, u"CHOOSE A PROFILE"},
        {0x1D4DF88Bu, u"Name"}, {0x3B9942DEu, u"Missions"}, {0x8AB4E6D6u, u"Play time"}, {0x1B208EECu, u"Saved"},
        {0x47B8DB1Au, u"Choose the memory card"}, {0xAA27D4FBu, u"to save your profile on."},
        {0x6EEC1DFDu, u"Free space needed: #1 KB"}, {0x8F03F9BAu, u"Checking memory cards..."},
        {0x03801B51u, u"No memory card (PS2) with free space. Continue without saving?"},
        {0x3B4C06FFu, u"Memory card full"}, {0x81408EB6u, u"Formatting memory card (PS2) in slot #1..."},
        {0xE0F02C19u, u"Create a new profile"}, {0xFE875DA2u, u"Save as a new profile"},
        {0x501CF44Eu, u"in place of this one?"}, {0xB1A9D80Bu, u"Loading from memory card (PS2) in slot #1..."},
        {0xC9990C2Du, u"Saving to memory card (PS2) in slot #1..."},
        {0x1DD7A846u, u"Do not remove the memory card (PS2) or reset the console."},
        {0x47D6EAE1u, u"Done."}, {0x365869A0u, u"The operation failed."},
        {0x231711ACu, u"ENTER YOUR NAME"}, {0xDF82536Du, u"SQUARE: CAPITALS"}, {0x7D78DE00u, u"That name is already in use."},
        {0xA86FC392u, u"SPACE"}, {0xC635035Cu, u"DEL"}, {0xC635007Au, u"END"},
        {0x1B910D59u, u"Your progress will not be saved."}, {0x1E743931u, u"Continue without saving?"},
        {0xC639579Du, u"YES"}, {0x67136C07u, u"NO"}, {0xDF36EE55u, u"Press \x0001 to join"},
        {0xB17166DAu, u"Ready"}, {0x5C84007Cu, u"Character"}, {0x80D9131Eu, u"Controller"},
        {0xE29B48FBu, u"Waiting for the other players"}, {0x04A6B449u, u"Waiting for the other player"},
        {0x2704E2A8u, u"No memory card (PS2) in slot #1."}, {0xC8787B08u, u"The memory card (PS2) is damaged."},
        {0xE1C2CA5Du, u"The memory card (PS2) in slot #1 is full."},
        {0x8B86C887u, u"The memory card (PS2) in slot #1 holds 8 profiles."},
        {0x3E68ACE2u, u"The memory card (PS2) in slot #1 is unformatted."}, {0xC2701FB4u, u"Format it?"},
        {0xE21998B6u, u"The card in slot #1 is not a memory card (PS2)."}, {0xBAA699B1u, u"Damaged"},
        {0xAAC4BF0Cu, u"Unformatted"}, {0x6AD86C17u, u"Wrong type"}, {0xBECB348Du, u"Profiles: #1"},
        {0x4D43F001u, u"SQUARE: FORMAT"},
        {0x4520A494u, u"Connect a controller"}, {0x6C2EED6Bu, u"Connect the controller to port #1"},
        {0xBA543578u, u"Reconnect the controller to port #1"}, {0xF3114BD2u, u"Controller in port #1 missing"},
        // The controller screens. The diagram's labels name what each button
        // does in play: its entries point at L1 and L2 (0 and 10), the left
        // stick (1), the direction pad (2), select (3), start (4), the right
        // stick (5), square (6), cross (7), circle (8), triangle (9), R2 (11)
        // and R1 (12).
        {0x9D1BF3DEu, u"Grenade"}, {0x342E93AEu, u"Move"}, {0x096754DFu, u"Move / strafe"},
        {0xB351BE92u, u"Squad orders"}, {0x40F60598u, u"Not used"}, {0x575DD4AEu, u"Pause"}, {0x8EC67FEAu, u"Look"},
        {0x907E96B5u, u"Look / turn"}, {0xE2C50C5Fu, u"Shout"}, {0xC04231F2u, u"Operate / reload"},
        {0xAF216AF6u, u"Melee"}, {0xCDD25C9Bu, u"Change weapon"}, {0x47DBCE89u, u"Equipment"}, {0x7F596462u, u"Fire"},
        {0xACD09F1Eu, u"Swap sticks"}, {0xA382B6BAu, u"Invert look"}, {0x63C3B709u, u"Look speed up/down"},
        {0x3FD79EFBu, u"Look speed left/right"}, {0xCFC59C16u, u"Vibration"}, {0x4D264A92u, u"Auto aim"},
        {0x1F4BAF73u, u"Aim assist"}, {0xBEC06C2Cu, u"Crosshair"}, {0x4442B098u, u"Strafe"},
        {0x3F03FA12u, u"Turn"}, {0x682B9674u, u"Look"}, {0x68225248u, u"Aim"}, {0x49DBE4C9u, u"Zoom"},
        {0xC635EEE6u, u"OFF"}, {0x67136C61u, u"ON"}, {0xC635E614u, u"MIN"}, {0xC635E104u, u"MAX"},
        {0x3A8876AAu, u"STANDARD"}, {0xFC85BE4Fu, u"CLASSIC"}, {0x9CF439D2u, u"Standard"}, {0x9890FAEDu, u"Classic"},
        {0xA2F008ECu, u"Use the directional buttons to centre the picture."},
        {0x66078918u, u"\x0001 CONFIRM   SQUARE: UNDO"},
        // The main menu, the TV and sound screen and the mission strip.
        {2274215933u, u"TIMED MISSIONS"}, {1158213089u, u"TIMED CO-OPERATIVE"}, {0xaf9e60d1u, u"Blood"}, {0xc635fa66u, u"Music"}, {0x3db5d617u, u"Speaker"}, {0x67136d1au, u"Game Sound"},
        {0x30f3a71au, u"Sound"}, {0x3f36a2deu, u"Picture"}, {0x1db91c85u, u"Mono"}, {0x3e3e908cu, u"Stereo"},
        {0x0abef2dfu, u"Surround"}, {0xad063fb6u, u"SQUARE: UNDO   CIRCLE: SCREEN POSITION"},
        {604740678u, u"MISSION SELECT"}, {3706283837u, u"\x0001 SELECT   TRIANGLE: BACK"}, {1203809917u, u"TRIANGLE: BACK"},
        {3208980943u, u"MISSION LOCKED"}, {4002221707u, u"SQUARE: PROFILE"}, {4087545203u, u"DIFFICULTY"},
        {1206770201u, u"Easy"}, {1394565657u, u"Normal"}, {490754992u, u"Hard"},
        {2311829065u, u"Continue from the last restart point?"},
        // The strip's panel for a mission whose level the disc lacks.
        {0x5E1D0C11u, u"This mission is not on this disc."},
        {0x5E1D0C12u, u"Its level #1 is missing. Choose another mission."}, {0x5E1D0C13u, u"\x0001 OK"},
        {3774210930u, u"Training"}, {3774210929u, u"The Hospital"}, {3774210928u, u"The Bank"},
        {3774210935u, u"The Underground"}, {3774210934u, u"The Underboss"}, {3774210933u, u"The Office"},
        {3774210932u, u"Refinery I"}, {3774210939u, u"Refinery II"}, {3774210938u, u"Refinery III"},
        {3774210836u, u"The Car Park"}, {3774210837u, u"The Skyscraper"}, {3774210838u, u"The Storm Drains"},
        {3774210839u, u"The Drug Factory"}, {3774210832u, u"The Docks"}, {3774210833u, u"The Boat Warehouse"},
        {3774210834u, u"The Drug Boat"}, {3774210835u, u"The Foundry"}, {3774210844u, u"The Druglord's House"},
        {3774210845u, u"The Basement"}, {3774210992u, u"The Silo"}, {3774210994u, u"Prison Island I"},
        {3774210995u, u"Prison Island II"},
        // The extras: the menu's viewer and movies, the viewer's title and
        // the squad members' biographies.
        {147943420u, u"THE SQUAD"}, {3933430335u, u"MOVIE: THE LEADER"}, {3933430332u, u"MOVIE: THE ASSASSIN"},
        {3933430333u, u"MOVIE: THE TECH"}, {2856868007u, u"SQUAD FILES"},
        {3512443661u, u"THE LEADER"}, {3734912497u, u"THE ASSASSIN"}, {1537245834u, u"THE TECH"},
        {2189590083u, u"Leads the squad into every building and gives its orders."},
        {2189590080u, u"Twelve years with the unit; trained as a negotiator."},
        {2189590081u, u"Carries the tranquilliser and the assault rifle."},
        {727928115u, u"Covers the squad from range and takes the first shot when told."},
        {727928112u, u"Former marksman of the coast guard."},
        {727928113u, u"Carries the sniper rifle and the flash-bangs."},
        {4007017041u, u"Opens locks, breaches doors and disarms devices."},
        {4007017042u, u"Joined the unit from its bomb squad."},
        {4007017043u, u"Carries the breaching charges and the lock picks."},
    };
    return texts;
}

} // namespace tools
