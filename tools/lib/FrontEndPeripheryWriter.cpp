// The map pictures and the periphery screens' texts.
#include "tools/lib/FrontEndPeripheryWriter.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "FrontEnd/CreditsScreenXp.h"
#include "FrontEnd/PlayerStatisticsScreenXp.h"
#include "FrontEnd/ProfileScreensXp.h"
#include "FrontEnd/SelectMapScreenXp.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/FrontEndWriter.h"

namespace tools {
namespace {

// An opaque texel (0x80: the GS's full alpha).
std::uint32_t MapPictureRgba(unsigned r, unsigned g, unsigned b) {
    return (std::uint32_t(FrontEndTexelAlpha(255)) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(g) << 8) |
           std::uint32_t(r);
}

// A map's picture, 128 x 64: a top-down plan of two rooms on a ground in
// the map's own colour, the rooms' walls light, a doorway between them and
// a crate in each. The screens show a picture's upper two thirds (the map
// box and the thumbnails' frames are 0.68 and 0.666 of its height), so the
// rows below are clear.
QibImage MapPicture(unsigned map) {
    QibImage img;
    img.format = 0;
    img.width = 128;
    img.height = 64;
    img.texels.resize(128u * 64u * 4u);
    const unsigned r = 40 + (map * 53) % 90, g = 50 + (map * 29) % 80, b = 40 + (map * 71) % 90;
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 128; ++x) {
            const bool inA = x >= 12 && x < 62 && y >= 6 && y < 37;
            const bool inB = x >= 62 && x < 116 && y >= 6 && y < 37;
            const bool wall = (inA || inB) && (x == 12 || x == 115 || y == 6 || y == 36 || (x == 62 && (y < 16 || y > 26)));
            const bool crate = (x >= 20 && x < 28 && y >= 26 && y < 32) || (x >= 100 && x < 108 && y >= 10 && y < 16);
            std::uint32_t c;
            if (y >= 42) c = 0;
            else if (wall) c = MapPictureRgba(220, 220, 200);
            else if (crate) c = MapPictureRgba(160, 110, 50);
            else if (inA || inB) c = MapPictureRgba(r + 60, g + 60, b + 60);
            else c = ((x / 8 + y / 8) % 2) ? MapPictureRgba(r, g, b) : MapPictureRgba(r * 3 / 4, g * 3 / 4, b * 3 / 4);
            for (int k = 0; k < 4; ++k) img.texels[(std::size_t(y) * 128 + x) * 4 + std::size_t(k)] = std::uint8_t(c >> (8 * k));
        }
    return img;
}

// A credit line's text, by the style it is printed in: the title (255), the
// heading (254), the roles (253) and the names under them (252). The first
// block credits the team by role, the second thanks the players and
// testers and closes on the producer (line 77) and the director (line 84),
// both named again from the first block.
std::vector<TextEntry> CreditLineTexts() {
    // One role for each run of names of the first block, in script order.
    static const char16_t* const kRoles[] = {
        u"Technical director",   u"Lead engineer",       u"Engine core",        u"Renderer",
        u"Graphics back end",    u"Collision",           u"Animation",          u"NPC behaviour",
        u"Squad orders",         u"Player controls",     u"Weapons",            u"Doors and devices",
        u"Mission logic",        u"Game flow",           u"Front end",          u"Profiles and memory cards",
        u"Text and HUD",         u"Particle effects",    u"Props and scenery",  u"Audio engine",
        u"Music",                u"Speech recognition",  u"Movie player",       u"Producers",
        u"Platform layer",       u"Direction",           u"Level design",       u"Models and rigs",
        u"Textures",             u"Fonts",               u"Sound design",       u"Cutscenes",
        u"Matches",              u"Co-op",               u"Data tools",         u"Build and release",
        u"Testing",              u"Fuzzing",             u"Performance",        u"Documentation",
        u"Quality assurance",    u"Localisation",        u"Office",
    };
    // The second block's roles, then its closing lines' titles.
    static const char16_t* const kThanks[] = {u"Playtesting", u"Voices", u"Produced by", u"Directed by"};
    // The people: every pairing of a first name and a surname taken once
    // (23 and 29 share no factor, so the k-th person's pair is unique).
    static const char16_t* const kFirst[] = {
        u"Ada",  u"Bram",  u"Carys", u"Dario", u"Elin",  u"Felix", u"Greta",  u"Hamish", u"Ines",  u"Jonas", u"Kira", u"Lorcan",
        u"Mira", u"Niall", u"Orla",  u"Pavel", u"Quinn", u"Rosa",  u"Soren",  u"Tamsin", u"Ulla",  u"Viktor", u"Wren",
    };
    static const char16_t* const kLast[] = {
        u"Ashdown",   u"Brennick",  u"Calloway", u"Dunmore",  u"Ellery",    u"Fairholm", u"Garrow",  u"Halloran",
        u"Iveson",    u"Jessop",    u"Kettering", u"Lindqvist", u"Marchetti", u"Novak",   u"Oakes",   u"Penhallow",
        u"Quarrie",   u"Rendell",   u"Strand",    u"Tolliver",  u"Underhill", u"Varga",   u"Whitcombe", u"Yardley",
        u"Zeller",    u"Abernethy", u"Brockway",  u"Castellan", u"Drummond",
    };
    constexpr int kFirstCount = sizeof kFirst / sizeof kFirst[0], kLastCount = sizeof kLast / sizeof kLast[0];
    auto person = [&](int k) {
        return std::u16string(kFirst[k % kFirstCount]) + u" " + kLast[(k * 7) % kLastCount];
    };
    std::vector<TextEntry> texts(CreditsScreen::kEntries);
    for (int i = 0; i < CreditsScreen::kEntries; ++i) texts[i].id = CreditTextEntries[i];
    std::uint8_t style = 255;
    int role = 0, thanks = 0, people = 0, block = 0;
    for (int i = 0; i < CreditsScreen::kTableBytes && CreditTable[i] != CreditsScreen::kEnd; ++i) {
        const std::uint8_t code = CreditTable[i];
        if (code > CreditsScreen::kEnd) {
            style = code;
            if (code == 255) ++block;
            continue;
        }
        if (code == 0 || code > CreditsScreen::kEntries || !texts[code - 1].text.empty()) continue;
        std::u16string& text = texts[code - 1].text;
        if (style == 255) text = block == 1 ? u"CREDITS" : u"THANKS";
        else if (style == 254) text = block == 1 ? u"The BRONDELS team" : u"With thanks to";
        else if (style == 253 && block == 1) text = kRoles[role++ % (sizeof kRoles / sizeof kRoles[0])];
        else if (style == 253) text = kThanks[thanks++ % (sizeof kThanks / sizeof kThanks[0])];
        else text = person(people++);
    }
    // Lines the script does not reach keep a text all the same.
    for (TextEntry& t : texts)
        if (t.text.empty()) t.text = u"The BRONDELS team";
    return texts;
}

} // namespace

void AddFrontEndDMPictures(QibWriter& w) {
    for (unsigned m = 0; m < SelectMapScreen::kMaps; ++m) w.AddTexture(DM_Map_Shaders[m], MapPicture(m));
}

std::vector<WadEntry> FrontEndDMArchiveEntries() {
    std::vector<WadEntry> entries = FrontEndArchiveEntries();
    for (const char* name : DM_Map_Shaders) entries.push_back({name, BytesOf("shader " + std::string(name) + "\nblend alpha\n")});
    return entries;
}

const std::vector<TextEntry>& DemoPeripheryTexts() {
    static const std::vector<TextEntry> texts = [] {
        std::vector<TextEntry> t = {
            // The profile page.
            {PlayerProfileTable[0], u"Name"}, {PlayerProfileTable[1], u"Saves"}, {PlayerProfileTable[2], u"Last saved"},
            {PlayerProfileTable[3], u"Play time"}, {PlayerProfileTable[4], u"Missions"},
            {PlayerProfileTable[5], u"Co-op missions"}, {0x335eef88u, u"PROFILE"}, {0xf5b9408du, u"GRADES"},
            {0x47edda19u, u"EASY"}, {0x531f6219u, u"NORMAL"}, {0x1d4053b0u, u"HARD"}, {0x878dc7fdu, u"SET 2 NORMAL"},
            {0x70b73e48u, u"SQUARE: MEDALS"},
            // The statistics.
            {StatsTable[0], u"STATISTICS"}, {StatsTable[1], u"Missions played"}, {StatsTable[2], u"Time played"},
            {StatsTable[3], u"Shots fired"}, {StatsTable[4], u"Hits"}, {StatsTable[5], u"Damage taken"},
            {StatsTable[6], u"Favourite weapon"}, {StatsTable[7], u"Arrests"}, {StatsTable[8], u"Kills"},
            {StatsTable[9], u"Civilians hurt"}, {StatsTable[10], u"Team mates hurt"}, {StatsTable[11], u"RATIOS"},
            {StatsTable[12], u"Accuracy"}, {StatsTable[13], u"Arrests per mission"}, {StatsTable[14], u"Kills per mission"},
            {1470168124u, u"TOTAL"}, {1203871368u, u"LAST"},
            // The sixth line, the favourite weapon, prints the text 39466 +
            // the block's byte: none yet (0, what a profile reset leaves),
            // or the primary weapon 0 to 4 (the loadout's order) plus one.
            {PlayerStatisticsScreen::kFavouriteWeaponTexts + 0, u"None"},
            {PlayerStatisticsScreen::kFavouriteWeaponTexts + 1, u"Tranquiliser"},
            {PlayerStatisticsScreen::kFavouriteWeaponTexts + 2, u"Assault rifle"},
            {PlayerStatisticsScreen::kFavouriteWeaponTexts + 3, u"Shotgun"},
            {PlayerStatisticsScreen::kFavouriteWeaponTexts + 4, u"Sniper rifle"},
            {PlayerStatisticsScreen::kFavouriteWeaponTexts + 5, u"Submachine gun"},
            // The credits at the campaign's end.
            {0x56faf800u, u"\x0001 CONTINUE"},
            // The online placeholder's title.
            {0x0dbc4871u, u"ONLINE"},
        };
        // The maps: this build's one map has its own name.
        static const char16_t* const kMapNames[SelectMapScreen::kMaps] = {
            u"GHETTO BLASTER", u"POLICE STATION", u"DRUG BOAT",  u"THE SILO",   u"BUNKER FIGHT",
            u"TURKISH DELIGHT", u"WAREHOUSE",     u"SNIPER DUEL", u"MALL RATS", u"MILITANTS"};
        for (int m = 0; m < SelectMapScreen::kMaps; ++m) {
            t.push_back({DMMaps[m], kMapNames[m]});
            t.push_back({DMMapDescriptions[m], u"Two rooms joined by a doorway, a crate in each."});
        }
        for (TextEntry& e : CreditLineTexts()) t.push_back(std::move(e));
        return t;
    }();
    return texts;
}

} // namespace tools
