// The briefing's pictures, emblem and speeches, the equipment models and the
// briefings' texts, all our own.
#include "tools/lib/FrontEndBriefingWriter.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "tools/lib/FrontEndWriter.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/SoundSynth.h"
#include "tools/lib/SoundWriter.h"

namespace tools {

// Builds briefing and equipment content procedurally. Pictures are functions giving one colour per
// texel, models are boxes and cylinders moved into place and joined into one vertex list, and
// speeches are tones named from a mission table. The package calls write textures, models and
// sounds into the caller's QibWriter, while the archive entries and texts are returned separately
// and tie up with them by name or id alone. Tables and loops therefore share index orders that
// must change together. No random source or clock is used, so the same stage range asks for the
// same content again.
const char* const kEquipmentWeaponModels[5] = {
    "WEAPONS\\FrontEnd\\VEXA-tranquiliser.AMF", "WEAPONS\\FrontEnd\\VEXA-HKG36C.AMF",
    "WEAPONS\\FrontEnd\\VEXA-Spas12.AMF",       "WEAPONS\\FrontEnd\\VEXA-WA2000.AMF",
    "WEAPONS\\FrontEnd\\VEXA-HKPDW.AMF",
};
// The order matters: AddEquipmentModels picks colour and shape by index, with index 5 made as a
// flat box and the others as cans.
const char* const kEquipmentGrenadeModels[6] = {
    "WEAPONS\\FrontEnd\\VEXA-Grenade-Concussion.AMF", "WEAPONS\\FrontEnd\\VEXA-Grenade-Emp.AMF",
    "WEAPONS\\FrontEnd\\VEXA-Grenade-Smoke.AMF",      "WEAPONS\\FrontEnd\\VEXA-Grenade-Teargas.AMF",
    "WEAPONS\\FrontEnd\\VEXA-Grenade-Flashbang.AMF",  "WEAPONS\\FrontEnd\\VEXA-Grenade-Breaching-charge-lo.AMF",
};

namespace {

// The level each mission's briefing folder is named after: the 22 campaign
// missions, then the 10 co-op missions.
constexpr const char* kBriefingLevels[32] = {
    "01-01", "02-01", "03-01", "04-01", "05-01", "06-01", "07-01", "07-02", "07-03", "08-01", "09-01",
    "10-01", "11-01", "12-01", "13-01", "13-02", "14-01", "16-01", "16-02", "17-02", "18-01", "18-02",
    "30-01", "31-01", "36-01", "33-01", "34-01", "35-01", "32-01", "37-01", "38-01", "39-01",
};
// These names must match the texture names in AddBriefingData letter for letter, since
// BriefingArchiveEntries makes its shader descriptions from this list alone.
constexpr const char* kBriefingPictures[] = {"world01.shader",         "world02.shader",        "security_guarded.shader",
                                             "security_high.shader",   "security_severe.shader", "bank_briefing_bg1.shader",
                                             "street_bank.shader",     "bank_exterior.shader",  "bank_blueprint.shader"};



// Hashes a cell and a seed to a repeatable value from 0 to 255. Callers divide their coordinates
// first, so a whole block of texels shares one value; different seeds give unrelated patterns.
unsigned BriefGrain(unsigned x, unsigned y, unsigned seed) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, so overflow here is harmless and part
    // of the mixing.
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (h ^ (h >> 16)) & 0xFFu;
}

// Land or sea on the world map: a few round continents on a value-noise
// coast, in map texels of a 160 x 128 whole (world01 the left 128 columns,
// world02 the right 32).
bool BriefLand(unsigned x, unsigned y) {
    const float cx[5] = {30, 70, 96, 120, 146}, cy[5] = {40, 90, 36, 80, 50}, r[5] = {26, 30, 22, 24, 14};
    // The grain is taken per 6 x 6 block, giving a ragged coast rather than speckle. It spans 0 to
    // 8, and the 4 taken off below centres it: the first continent, radius 26, ends somewhere
    // between 22 and 30 texels from its centre.
    const float wobble = float(BriefGrain(x / 6, y / 6, 9)) / 255.0f * 8.0f;
    for (int k = 0; k < 5; ++k) {
        // The coordinates become floats before the subtraction; in unsigned arithmetic a texel
        // left of or above a centre would wrap to a huge distance.
        const float dx = float(x) - cx[k], dy = float(y) - cy[k];
        if (std::sqrt(dx * dx + dy * dy) < r[k] + wobble - 4.0f) return true;
    }
    return false;
}

// Takes coordinates of the whole map, not of one picture, so that coast and grid run on across the
// seam between the two textures.
std::uint32_t BriefMapTexel(unsigned x, unsigned y) {
    // Grid lines fall on multiples of 16, over land and sea alike, in a lighter shade of whatever
    // lies beneath.
    const bool grid = x % 16 == 0 || y % 16 == 0;
    if (BriefLand(x, y)) return grid ? FrontEndRgba(90, 160, 120, 255) : FrontEndRgba(40, 110, 70, 255);
    return grid ? FrontEndRgba(60, 100, 170, 255) : FrontEndRgba(10, 30, 80, 255);
}

// A tinted band with a level of bars (the security pictures).
QibImage SecurityPicture(unsigned level, std::uint32_t rgba) {
    return FrontEndPicture(64, 16, [=](unsigned x, unsigned y) {
        // Bars are 8 texels wide with gaps of 4, starting at x = 4, and level counts from zero:
        // level 0 fills x 4 to 11, level 2 adds 16 to 23 and 28 to 35. The test x >= 4 must come
        // first, because x - 4 is unsigned and would wrap.
        const bool bar = x >= 4 && (x - 4) % 12 < 8 && (x - 4) / 12 <= level && y >= 4 && y < 12;
        return bar ? rgba : FrontEndRgba(20, 20, 30, 160);
    });
}

// A building front: floors of windows over a door (the bank's pictures).
QibImage FrontPicture(unsigned w, unsigned h, unsigned seed, std::uint32_t wall) {
    return FrontEndPicture(w, h, [=](unsigned x, unsigned y) {
        // The top fifth is sky: at a height of 64 that is rows 0 to 11.
        if (y < h / 5) return FrontEndRgba(40, 60, 110, 255);
        const bool window = (x % 12) > 3 && (x % 12) < 9 && (y % 10) > 3 && (y % 10) < 8;
        // For a 128 x 64 picture the door covers x 59 to 69 and y 51 to 63. It is tested before
        // the windows so that no window shows through it.
        const bool door = x > w / 2 - 6 && x < w / 2 + 6 && y > h - 14;
        if (door) return FrontEndRgba(30, 20, 10, 255);
        // Dividing by the window pitch gives every texel of one window the same grain, so a window
        // is wholly lit or wholly dark. The seed changes which ones are lit from building to
        // building.
        if (window) return BriefGrain(x / 12, y / 10, seed) > 100 ? FrontEndRgba(230, 210, 120, 255) : FrontEndRgba(30, 40, 60, 255);
        return wall;
    });
}

// The mesh is taken by value, so the caller's copy stays where it was. A pure shift leaves
// directions alone, which is why only the positions change.
std::vector<MeshVertex> Moved(std::vector<MeshVertex> mesh, float dx, float dy, float dz) {
    for (MeshVertex& v : mesh) v.x += dx, v.y += dy, v.z += dz;
    return mesh;
}

void Append(std::vector<MeshVertex>& to, const std::vector<MeshVertex>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// A long gun along x: body, barrel, stock, grip and magazine, in its own
// proportions and colour (about 80 units long).
std::vector<MeshVertex> GunMesh(float body, float barrel, float stock, float magazine, std::uint32_t rgba) {
    // The offsets treat box sizes as half extents, with the body centred on the origin. With body
    // 36 and barrel 24, the barrel is centred at 18 + 12 = 30 and so starts at the body's front
    // face, x = 18.
    std::vector<MeshVertex> mesh;
    Append(mesh, BoxMesh(body / 2, 5, 3, rgba));
    Append(mesh, Moved(BoxMesh(barrel / 2, 1.5f, 1.5f, FrontEndRgba(60, 60, 66, 128)), body / 2 + barrel / 2, 2, 0));
    // A length of zero means the part is left out, as for the pistol, instead of adding a box
    // without thickness.
    if (stock > 0) Append(mesh, Moved(BoxMesh(stock / 2, 4, 2.5f, rgba), -body / 2 - stock / 2, -1, 0));
    Append(mesh, Moved(BoxMesh(2.5f, 6, 2, FrontEndRgba(40, 40, 40, 128)), -body / 4, -10, 0));
    // The body's underside is at y = -5, so a magazine of 14 is centred at -12 and hangs from -5
    // to -19.
    if (magazine > 0) Append(mesh, Moved(BoxMesh(2.5f, magazine / 2, 2, FrontEndRgba(50, 50, 56, 128)), body / 6, -5 - magazine / 2, 0));
    return mesh;
}

// A grenade: a can with a cap and a lever.
std::vector<MeshVertex> GrenadeMesh(float radius, float height, std::uint32_t rgba) {
    // The can stands along y about the origin. At height 14 it reaches from -7 to 7, the cap sits
    // on it from 7 to 11, and the lever, centred at 14 / 6 with half height 14 / 3, ends level
    // with the can's top.
    std::vector<MeshVertex> mesh = CylinderMesh(radius, height / 2, 12, rgba);
    Append(mesh, Moved(CylinderMesh(radius * 0.5f, 2, 8, FrontEndRgba(90, 90, 90, 128)), 0, height / 2 + 2, 0));
    Append(mesh, Moved(BoxMesh(1, height / 3, 1, FrontEndRgba(110, 110, 110, 128)), radius + 1, height / 6, 0));
    return mesh;
}

// The squad's emblem: a ring of twelve blocks round a star of two bars.
std::vector<MeshVertex> EmblemMesh() {
    std::vector<MeshVertex> mesh;
    const float pi = 3.14159265f;
    for (int k = 0; k < 12; ++k) {
        // Steps of 30 degrees: k = 0 lies at (18, 0) and k = 3 at (0, 18). The blocks are moved
        // but not turned, so they stay square to the axes.
        const float a = 2.0f * pi * float(k) / 12.0f;
        Append(mesh, Moved(BoxMesh(3, 3, 3, FrontEndRgba(200, 170, 60, 128)), 18 * std::cos(a), 18 * std::sin(a), 0));
    }
    // The two bars cross at the centre and reach 12 units out, short of the ring, whose blocks
    // begin at 15 along the axes.
    Append(mesh, BoxMesh(12, 2.5f, 2.5f, FrontEndRgba(40, 80, 160, 128)));
    Append(mesh, BoxMesh(2.5f, 12, 2.5f, FrontEndRgba(40, 80, 160, 128)));
    return mesh;
}

// The speeches of one mission's briefing (mission 2 has five, the other
// campaign missions three, the co-op missions three).
std::vector<std::string> MissionSpeeches(int mission, bool coop) {
    std::vector<std::string> names;
    // Mission numbers start at zero within their own kind: campaign 0 to 21, co-op 0 to 9. Co-op
    // mission 0 is therefore entry 22, "30-01".
    const std::string level = kBriefingLevels[coop ? 22 + mission : mission];
    // Co-op is tested before the special case, so co-op mission 2 gets the usual three names.
    // Co-op speeches share one folder, while campaign speeches have a folder per level.
    if (coop) {
        for (const char* part : {"Tactical", "Mission", "Method"})
            names.push_back("Localised\\English\\Briefings\\Co-op\\" + level + "_" + part + ".wav");
    } else if (mission == 2) {
        for (const char* part : {"Strategic", "Emergency", "Tactical", "Mission", "Method"})
            names.push_back("Localised\\English\\Briefings\\03-01\\03-01_" + std::string(part) + ".wav");
    } else {
        for (const char* part : {"Strategic", "Tactical", "Mission"})
            names.push_back("Localised\\English\\Briefings\\" + level + "\\" + level + "_" + part + ".wav");
    }
    return names;
}

} // namespace

std::vector<std::string> BriefingSpeechNames(int firstStage, int lastStage) {
    std::vector<std::string> names;
    // Both ends of the range count: stages 9 to 9 give campaign mission 2 alone, with its five
    // names. A range that meets no stage gives an empty list.
    for (int m = 0; m < 22; ++m)
        if (7 + m >= firstStage && 7 + m <= lastStage)
            for (std::string& n : MissionSpeeches(m, false)) names.push_back(std::move(n));
    // Co-op missions alternate between two stages by their lowest bit, so 32 to 32 gives missions
    // 0, 2, 4, 6 and 8. Names of one mission stay next to each other, which the tone numbering in
    // AddBriefingData needs.
    for (int m = 0; m < 10; ++m)
        if (32 + (m & 1) >= firstStage && 32 + (m & 1) <= lastStage)
            for (std::string& n : MissionSpeeches(m, true)) names.push_back(std::move(n));
    return names;
}

// The stage range affects the speeches alone; the nine pictures and the emblem are added on every
// call.
void AddBriefingData(QibWriter& w, int firstStage, int lastStage) {
    w.AddTexture("world01.shader", FrontEndPicture(128, 128, [](unsigned x, unsigned y) { return BriefMapTexel(x, y); }));
    // The offset of 128 continues the map where world01 stops, so the continent centred at x = 120
    // crosses the seam unbroken.
    w.AddTexture("world02.shader", FrontEndPicture(32, 128, [](unsigned x, unsigned y) { return BriefMapTexel(128 + x, y); }));
    w.AddTexture("security_guarded.shader", SecurityPicture(0, FrontEndRgba(80, 220, 80, 255)));
    w.AddTexture("security_high.shader", SecurityPicture(1, FrontEndRgba(240, 200, 40, 255)));
    w.AddTexture("security_severe.shader", SecurityPicture(2, FrontEndRgba(240, 60, 40, 255)));
    w.AddTexture("bank_briefing_bg1.shader", FrontEndPicture(128, 128, [](unsigned x, unsigned y) {
                     // Two sets of diagonals make a lattice. Adding 128 before taking y off keeps
                     // the unsigned value from wrapping, as y is at most 127.
                     const bool line = (x + y) % 24 == 0 || (x + 128 - y) % 24 == 0;
                     return line ? FrontEndRgba(90, 130, 200, 200) : FrontEndRgba(15, 25, 50, 220);
                 }));
    w.AddTexture("street_bank.shader", FrontPicture(128, 64, 1, FrontEndRgba(120, 110, 100, 255)));
    w.AddTexture("bank_exterior.shader", FrontPicture(128, 64, 2, FrontEndRgba(170, 160, 140, 255)));
    w.AddTexture("bank_blueprint.shader", FrontEndPicture(128, 128, [](unsigned x, unsigned y) {
                     // Rooms drawn as white walls on blue paper: the lobby,
                     // the office and the vault.
                     const bool wall = ((x == 8 || x == 120 || x == 64) && y >= 8 && y <= 120) ||
                                       ((y == 8 || y == 120 || y == 72) && x >= 8 && x <= 120);
                     const bool door = (x == 64 && y > 30 && y < 42) || (y == 72 && x > 90 && x < 102);
                     // An outline, not a filled room: its sides are columns 81 and 111 and rows 85
                     // and 111, inside the lower right room.
                     const bool vault = x > 80 && x < 112 && y > 84 && y < 112 && (x == 81 || x == 111 || y == 85 || y == 111);
                     // The doors cut gaps in the walls but not in the vault's outline, because &&
                     // binds tighter than ||.
                     return (wall && !door) || vault ? FrontEndRgba(230, 240, 255, 255) : FrontEndRgba(20, 50, 130, 255);
                 }));
    w.AddModelRecord(kBriefingEmblemModel, ShapeModel(EmblemMesh(), true));
    // The speeches: tones whose lengths differ (1 s, then a quarter more
    // for each speech of the mission), through the sound maker's rules.
    int k = 0;
    std::string mission;
    for (const std::string& name : BriefingSpeechNames(firstStage, lastStage)) {
        // Everything before the last underscore identifies the mission, since the part name
        // follows it. Despite the variable's name this includes the level prefix, which is what
        // tells co-op missions in their shared folder apart.
        const std::string folder = name.substr(0, name.rfind('_'));
        // Counts speeches within a mission and restarts when the prefix changes. Campaign mission
        // 2 gets k = 0 to 4, so lengths of 1.0, 1.25, 1.5, 1.75 and 2.0 seconds, with the last
        // argument rising from 330 to 550.
        k = folder == mission ? k + 1 : 0;
        mission = folder;
        w.AddSound(name, WriteWave(SynthWave(name, 1.0 + 0.25 * k, 11025, 330.0 + 55.0 * k)));
    }
}

std::vector<WadEntry> BriefingArchiveEntries() {
    std::vector<WadEntry> entries;
    for (const char* name : kBriefingPictures)
        entries.push_back({name, BytesOf(std::string("shader ") + name + "\nblend alpha\n")});
    return entries;
}

void AddEquipmentModels(QibWriter& w) {
    // In the order of kEquipmentWeaponModels, as the loop below pairs mesh and name by index.
    const std::vector<MeshVertex> weapons[5] = {
        GunMesh(30, 30, 0, 0, FrontEndRgba(60, 90, 60, 128)),    // the tranquilliser: a long pistol
        GunMesh(36, 24, 22, 14, FrontEndRgba(50, 50, 56, 128)),  // the assault rifle
        GunMesh(34, 34, 20, 0, FrontEndRgba(90, 60, 40, 128)),   // the shotgun
        GunMesh(44, 36, 26, 10, FrontEndRgba(70, 70, 50, 128)),  // the sniper rifle
        GunMesh(28, 12, 12, 18, FrontEndRgba(40, 40, 48, 128)),  // the personal defence weapon
    };
    for (int k = 0; k < 5; ++k) w.AddModelRecord(kEquipmentWeaponModels[k], ShapeModel(weapons[k], true));
    const std::uint32_t colours[6] = {FrontEndRgba(60, 80, 60, 128),  FrontEndRgba(40, 60, 120, 128), FrontEndRgba(110, 110, 110, 128),
                                      FrontEndRgba(120, 120, 40, 128), FrontEndRgba(120, 120, 120, 128), FrontEndRgba(120, 50, 30, 128)};
    for (int k = 0; k < 6; ++k) {
        // The breaching charge, index 5, is a box; the concussion and flashbang cans, 0 and 4, are
        // slimmer than the other three.
        const std::vector<MeshVertex> mesh =
            k == 5 ? BoxMesh(14, 4, 8, colours[k]) : GrenadeMesh(k == 0 || k == 4 ? 5.0f : 6.0f, 14.0f, colours[k]);
        w.AddModelRecord(kEquipmentGrenadeModels[k], ShapeModel(mesh, true));
    }
}

const std::vector<TextEntry>& DemoBriefingTexts() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid and later calls cost nothing.
    static const std::vector<TextEntry> texts = [] {
        std::vector<TextEntry> t;
        // Copies byte by byte without decoding, which is right for plain ASCII; an accented letter
        // in these strings would come out as wrong characters.
        auto widen = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
        const char* paragraphs[9] = {
            "Command has confirmed the target. Study the approach before you move.",
            "Civilians are inside. Every life counts towards the result.",
            "Suspects are to be warned first and restrained where they comply.",
            "Lethal force is for a direct threat only.",
            "Your squad follows your orders: use them.",
            "Secure the objectives in any order; some are hidden until found.",
            "A restart point is stored as you pass it.",
            "Report when the area is clear.",
            "Good luck.",
        };
        // Each mission owns a block of 16 ids and uses ten: mission 2's paragraphs run from
        // 0x4A200020 to 0x4A200029. With nine sentences to share, k % 9 gives the tenth paragraph
        // the first sentence again.
        for (int m = 0; m < 22; ++m) {
            t.push_back({0x4A100000u + std::uint32_t(m), widen(std::string("TARGET ") + kBriefingLevels[m])});
            for (int k = 0; k < 10; ++k)
                t.push_back({0x4A200000u + std::uint32_t(m * 16 + k), widen(paragraphs[k % 9])});
        }
        // The same layout in separate id ranges, with levels read from entry 22 of the table
        // onwards.
        for (int m = 0; m < 10; ++m) {
            t.push_back({0x4A300000u + std::uint32_t(m), widen(std::string("TARGET ") + kBriefingLevels[22 + m])});
            for (int k = 0; k < 10; ++k)
                t.push_back({0x4A400000u + std::uint32_t(m * 16 + k), widen(paragraphs[k % 9])});
        }
        // The bank's own paragraphs, its label and the emblem's caption.
        const char* bank[9] = {
            "An armed gang has taken the First Civic Bank on Harbour Street.",
            "Staff and customers are held in the lobby and the back office.",
            "The gang's leader is in the lobby. Arrest him: the others will falter.",
            "Their aim is the vault at the back of the building.",
            "Move through the lobby, secure the hostages, then the vault.",
            "A guard is still inside. Do not mistake him for a gang member.",
            "The street is sealed; nobody leaves without our say.",
            "Watch your fire near the hostages.",
            "Move out.",
        };
        // Campaign mission 2 is the bank. Its texts are replaced in place by id, because appending
        // them would leave two entries under one id. Ids ending in 20 to 28 change, so this must
        // run after the loops that create them.
        for (int k = 0; k < 9; ++k) {
            for (TextEntry& e : t)
                if (e.id == 0x4A200020u + std::uint32_t(k)) e.text = widen(bank[k]);
        }
        t.push_back({4232893126u, u"FIRST CIVIC BANK"});
        t.push_back({1233187864u, u"SPECIAL UNIT"});
        return t;
    }();
    return texts;
}

} // namespace tools
