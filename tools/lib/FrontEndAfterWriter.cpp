// The loading, medal and upgrade pictures and the after-mission texts.
#include "tools/lib/FrontEndAfterWriter.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "FrontEnd/WeaponUpgradeScreenXp.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/FrontEndWriter.h"
#include "tools/lib/QibWriter.h"

namespace tools {
namespace {



// Builds one small text entry per name, with the shader's own name both as the entry name and in
// its first line. The archive functions below pass the same names their pictures are stored under,
// so a renamed or added picture needs no second list. Order and duplicates pass through as given,
// and an empty list gives no entries.
std::vector<WadEntry> ShaderEntries(const std::vector<std::string>& names) {
    std::vector<WadEntry> entries;
    for (const std::string& name : names)
        entries.push_back({name, BytesOf("shader " + name + "\nblend alpha\n")});
    return entries;
}

// The index selects the mark drawn in WriteFrontEndLoadPackage: 0 bars, 1 ring, 2 cross, 3
// diagonal. Reordering the names moves the marks to other hints, and the 4 is repeated in the
// drawing loop and in the archive list.
const char* const kHints[4] = {"help_compliance.shader", "help_order.shader", "help_restrain.shader",
                               "help_unauthorised.shader"};
// A medal's index sets its ribbon colours in AddMedalPictures. The count 7 is written out there
// and in MedalArchiveEntries too, so all three change together.
const char* const kMedals[7] = {"medal_country.shader", "medal_valor.shader",      "medal_humane.shader",
                                "medal_vanguard.shader", "medal_cqb.shader",        "medal_headhunter.shader",
                                "medal_executioner.shader"};
// The order is data: AddUpgradePictures works out kind, step and shot variant from the position
// alone. Two kinds of six come first (three plain steps, then three shot steps), then two kinds of
// three. A name inserted in the middle would shift the look of every icon after it.
const char* const kIcons[] = {"upgrade_mag1.shader",       "upgrade_mag2.shader",       "upgrade_mag3.shader",
                              "upgrade_mag_shot1.shader",  "upgrade_mag_shot2.shader",  "upgrade_mag_shot3.shader",
                              "upgrade_ammo1.shader",      "upgrade_ammo2.shader",      "upgrade_ammo3.shader",
                              "upgrade_ammo_shot1.shader", "upgrade_ammo_shot2.shader", "upgrade_ammo_shot3.shader",
                              "upgrade_recoil1.shader",    "upgrade_recoil2.shader",    "upgrade_recoil3.shader",
                              "upgrade_zoom1.shader",      "upgrade_zoom2.shader",      "upgrade_zoom3.shader"};

} // namespace

// Returns a complete package of its own: the shared front end pictures first, then the four hints.
// The matching shader entries for the hints come from FrontEndLoadArchiveEntries.
Bytes WriteFrontEndLoadPackage() {
    QibWriter w;
    // The stage replaces "FrontEnd.LST" while the loading screen shows.
    AddFrontEndPictures(w);
    // Each hint: a dark tinted field with a lighter band where the text
    // stands and a mark of its own (bars, a ring, a cross, a diagonal).
    for (unsigned h = 0; h < 4; ++h) {
        w.AddTexture(kHints[h], FrontEndPicture(128, 128, [h](unsigned x, unsigned y) {
                         // A slow diagonal gradient: integer division gives 20 at (0, 0) and 20 +
                         // 254 / 16 = 35 at (127, 127).
                         const unsigned base = 20 + (x + y) / 16;
                         // The ring, cross and diagonal are centred on (36, 40). No mark reaches
                         // past y = 65, so none runs into the band that starts at y = 82.
                         const float dx = float(x) - 36.0f, dy = float(y) - 40.0f;
                         bool mark = false;
                         // Columns of 6 texels repeat every 18, so below x = 70 there are four
                         // bars, starting at x = 0, 18, 36 and 54.
                         if (h == 0) mark = (x / 6) % 3 == 0 && x < 70 && y > 20 && y < 60;
                         // True within 4 texels of radius 18, a ring from 14 to 22.
                         if (h == 1) mark = std::fabs(std::sqrt(dx * dx + dy * dy) - 18.0f) < 4.0f;
                         // Either arm may match, but both distances must stay below 22, which cuts
                         // the arms to equal length.
                         if (h == 2) mark = (std::fabs(dx) < 4.0f || std::fabs(dy) < 4.0f) && std::fabs(dx) < 22 && std::fabs(dy) < 22;
                         // Only dx is limited directly; dy stays within 4 of dx, so that bounds
                         // the stroke's height as well.
                         if (h == 3) mark = std::fabs(dx - dy) < 4.0f && std::fabs(dx) < 22.0f;
                         if (mark) return FrontEndRgba(230, 150, 40, 255);
                         const bool band = y >= 82 && y <= 110;
                         // With base 30 the band is (15, 15, 30) and the field (15 + 10 * h, 30,
                         // 60). The hint's index changes only the field's red, at most to 17 + 30
                         // = 47, so the band is coloured alike in all four.
                         return band ? FrontEndRgba(base / 2, base / 2, base, 255)
                                     : FrontEndRgba(base / 2 + 10 * h, base, base + 30, 255);
                     }));
    }
    return w.Finish();
}

std::vector<WadEntry> FrontEndLoadArchiveEntries() { return ShaderEntries({kHints[0], kHints[1], kHints[2], kHints[3]}); }

// Adds to a package the caller owns and leaves unfinished, so other pictures can go into the same
// one. MedalArchiveEntries gives the shader entries for these names.
void AddMedalPictures(QibWriter& w) {
    // A medal: a disc on a ribbon, each in its own colours.
    for (unsigned m = 0; m < 7; ++m) {
        // The multipliers scatter the seven colours, and each modulus keeps its channel within a
        // byte: r 120-255, g 100-255, b 60-255. Medal 3 gets r = 120 + 183 % 136 = 167, g = 100 +
        // 111 = 211 and b = 60 + 249 % 196 = 113.
        const unsigned r = 120 + (m * 61) % 136, g = 100 + (m * 37) % 156, b = 60 + (m * 83) % 196;
        w.AddTexture(kMedals[m], FrontEndPicture(64, 64, [=](unsigned x, unsigned y) {
                         const float dx = float(x) - 31.5f, dy = float(y) - 40.0f;
                         const float d = std::sqrt(dx * dx + dy * dy);
                         // The disc is tested before the ribbon, so its rim (radius 14 to 18)
                         // covers the ribbon's end where they overlap, at y = 23 to 25.
                         if (d < 18.0f) return d < 14.0f ? FrontEndRgba(230, 200, 90, 255) : FrontEndRgba(160, 120, 40, 255);
                         // Stripes 4 texels wide alternate between the medal's colour and the same
                         // three values moved round one channel, so a single colour gives both.
                         if (y < 26 && x > 22 && x < 42) return (x / 4) % 2 ? FrontEndRgba(r, g, b, 255) : FrontEndRgba(b, r, g, 255);
                         // Alpha 0 leaves the rest of the square clear under the alpha blend that
                         // the shader entry names.
                         return FrontEndRgba(0, 0, 0, 0);
                     }));
    }
}

std::vector<WadEntry> MedalArchiveEntries() {
    return ShaderEntries(std::vector<std::string>(kMedals, kMedals + 7));
}

// Adds the 18 icons and the mission cross to the caller's package without finishing it.
// UpgradeArchiveEntries must list the same names.
void AddUpgradePictures(QibWriter& w) {
    // An icon: a framed field with 1 to 3 bars for its step, tinted by kind.
    unsigned n = 0;
    for (const char* name : kIcons) {
        // Entries 0-11 go six to a kind (0 and 1), and the rest three to a kind (2 and 3). Entry
        // 10, "upgrade_ammo_shot2", gives kind 1, step 10 % 3 + 1 = 2 and shot, as 10 % 6 = 4.
        // Entry 16, "upgrade_zoom2", gives kind 2 + 4 / 3 = 3 and step 2.
        const unsigned kind = n / 6 < 2 ? n / 6 : 2 + (n - 12) / 3;
        const unsigned step = n < 12 ? n % 3 + 1 : (n - 12) % 3 + 1;
        const bool shot = n < 12 && n % 6 >= 3;
        // Safe to advance here because the picture function captures copies of kind, step and
        // shot, not n.
        ++n;
        w.AddTexture(name, FrontEndPicture(32, 32, [=](unsigned x, unsigned y) {
                         if (x == 0 || y == 0 || x == 31 || y == 31) return FrontEndRgba(200, 200, 200, 255);
                         // Each bar takes an 8-texel slot from x = 4 and fills its first 5 texels,
                         // so step 2 fills x = 4-8 and 12-16. Left of 4 the unsigned subtraction
                         // wraps round, which the x >= 4 test below keeps out.
                         const unsigned bar = (x - 4) / 8;
                         if (x >= 4 && bar < step && (x - 4) % 8 < 5 && y >= 8 && y < 24)
                             return shot ? FrontEndRgba(250, 120, 40, 255) : FrontEndRgba(90 + 40 * kind, 200, 250 - 40 * kind, 255);
                         return FrontEndRgba(20, 30, 50, 200);
                     }));
    }
    w.AddTexture("mission_cross.shader", FrontEndPicture(32, 32, [](unsigned x, unsigned y) {
                     // d1 is zero on one diagonal and d2 on the other, since x + y is 31 along it
                     // in a 32-texel square. Each stroke covers the differences -2 to 2.
                     const int d1 = int(x) - int(y), d2 = int(x) + int(y) - 31;
                     return std::abs(d1) < 3 || std::abs(d2) < 3 ? FrontEndRgba(230, 40, 40, 220) : FrontEndRgba(0, 0, 0, 0);
                 }));
}

std::vector<WadEntry> UpgradeArchiveEntries() {
    std::vector<std::string> names(std::begin(kIcons), std::end(kIcons));
    // The cross is not in kIcons, whose positions decide the icons' looks, so its name is added
    // separately here.
    names.push_back("mission_cross.shader");
    return ShaderEntries(names);
}

namespace {

// Gives 5 x 4 x 4 = 80 texts, one for each id in UpgradeDescriptions, indexed by weapon, kind and
// step. The rows of kinds (magazine, ammunition, recoil, zoom) and the order of loads must follow
// that table's order, or a description lands under another upgrade's id. Step 0 is the state
// without an upgrade.
std::vector<TextEntry> UpgradeDescriptionTexts() {
    // What a weapon's magazine holds.
    const std::u16string loads[5] = {u"darts", u"rounds", u"shells", u"rounds", u"rounds"};
    std::vector<TextEntry> texts;
    for (int w = 0; w < 5; ++w) {
        // Only the magazine texts and the best ammunition text use this word: weapon 2 at kind 0,
        // step 1 reads "Extended magazine: more shells before each reload."
        const std::u16string& l = loads[w];
        const std::u16string kinds[4][4] = {
            {u"Standard magazine.", u"Extended magazine: more " + l + u" before each reload.",
             u"Large magazine: more " + l + u" again.", u"Drum magazine: the most " + l + u" this weapon holds."},
            {u"Standard ammunition.", u"Improved ammunition: each hit counts for more.",
             u"Heavy ammunition: each hit counts for more again.", u"Best ammunition: the hardest-hitting " + l + u"."},
            {u"Standard recoil.", u"Less recoil: the aim stays steadier between shots.",
             u"Less recoil again.", u"Least recoil: the aim barely moves between shots."},
            {u"No zoom.", u"Partial zoom: a closer view when aiming.", u"Full zoom: a closer view still.",
             u"Telescopic sight: the closest view."}};
        for (int k = 0; k < 4; ++k)
            for (int s = 0; s < 4; ++s) texts.push_back({UpgradeDescriptions[w][k][s], kinds[k][s]});
    }
    return texts;
}

} // namespace

const std::vector<TextEntry>& DemoAfterMissionTexts() {
    // Built once, on the first call, and then shared, so the returned reference stays good until
    // the program ends. In the texts, the space after \x0001 also ends the escape: without it the
    // C of CONTINUE or the B of BUY would be read as another hex digit.
    static const std::vector<TextEntry> texts = [] {
    std::vector<TextEntry> texts = {
        // Loading.
        {1891766363u, u"LOADING"},
        {2596503832u, u"Shout at suspects to make them comply before you restrain them."},
        {1773821268u, u"Give your team orders: they cover, breach and arrest on your word."},
        {1354671327u, u"Restrain every suspect who surrenders and report the arrest."},
        {2995561213u, u"Unauthorised force costs points: fire only when fired upon."},
        // Debriefing. Each count label names what the end of a mission
        // stores under it from the NPC statistics (friendly NPCs first,
        // then enemies): 3009977355 the friendly NPCs alive (count less
        // the dead), 1970045725 the friendly dead, 3661755504 the enemies
        // restrained, 3548491612 the enemies neither restrained, wounded
        // nor dead, 750851499 the enemies dead, 3813061155 the
        // unauthorised force used. The co-op table shows four of them
        // under the same ids.
        {2775117572u, u"DEBRIEFING"}, {822573798u, u"MISSION DEBRIEFING"}, {1459288064u, u"\x0001 CONTINUE"},
        {1203792901u, u"Time"}, {2637242392u, u"Accuracy"}, {3009977355u, u"Hostages rescued"},
        {1970045725u, u"Hostages lost"}, {3661755504u, u"Suspects arrested"}, {3548491612u, u"Suspects at large"},
        {750851499u, u"Suspects neutralised"}, {3813061155u, u"Unauthorised force"}, {2724869304u, u"Grade"},
        {3774210929u, u"MISSION 2: THE VAULT"}, {3774210930u, u"MISSION 1: THE DOCKS"},
        // Medals. The medal pages (titled 0x5AECFF55, the cabinet's title,
        // but without a title bar) head each page with 3424405785, in the
        // same words.
        {3424405785u, u"MEDALS AND AWARDS"}, {2488761076u, u"You have been awarded"},
        {1052854843u, u"\x0001 CONTINUE"}, {73645338u, u"Every gang leader arrested!"},
        {2638886791u, u"One gang leader arrested"}, {3265676419u, u"Gang leaders arrested"},
        {3476585451u, u"Best on this mission: #1"}, {3930521290u, u"Upgrade points gained: #1"},
        {3696407066u, u"No upgrade points gained"}, {768244452u, u"Upgrade points available: #2"},
        {691219133u, u"Spend them on the weapon upgrade screen."},
        {4219203151u, u"Harder settings hold more gang leaders."}, {1205360193u, u"TRIANGLE: BACK"},
        {1265265872u, u"Service to the Country"}, {3897410918u, u"Medal of Valour"}, {992896391u, u"Humane Conduct"},
        {2376310860u, u"Vanguard Medal"}, {3592480444u, u"Close Quarters Medal"}, {844300980u, u"Headhunter"},
        {844300983u, u"Executioner"},
        {2510541861u, u"SERVICE TO THE COUNTRY"}, {970327650u, u"MEDAL OF VALOUR"}, {939451429u, u"HUMANE CONDUCT"},
        {3442750671u, u"VANGUARD MEDAL"}, {921484856u, u"CLOSE QUARTERS MEDAL"}, {1281264761u, u"HEADHUNTER"},
        {1281264762u, u"EXECUTIONER"},
        {2709284407u, u"Complete a mission without a continue."}, {714136899u, u"Keep the leader at full health."},
        {1619279776u, u"Complete a mission without a death."}, {3681626517u, u"Lead every entry."},
        {1113540798u, u"Arrest at close quarters."}, {2836920000u, u"Arrest every gang leader."},
        {1327398733u, u"Neutralise every armed suspect."},
        // Upgrades.
        {1734547595u, u"WEAPON UPGRADES"}, {807394426u, u"MAGAZINE"}, {904924477u, u"AMMUNITION"},
        {784042191u, u"RECOIL"}, {229110479u, u"ZOOM"}, {538445069u, u"Points"}, {1201856055u, u"DESCRIPTION"},
        {1127450190u, u"\x0001 EQUIP   TRIANGLE: BACK"}, {1013260808u, u"\x0001 BUY   TRIANGLE: BACK"},
        {1319541290u, u"TRANQUILISER"}, {1319541289u, u"ASSAULT RIFLE"}, {1319541288u, u"SHOTGUN"},
        {1319541295u, u"SNIPER RIFLE"}, {1319541294u, u"SUBMACHINE GUN"},
        // The co-op loadout.
        {4236030320u, u"Primary Weapon"}, {1144321059u, u"Secondary Weapon"}, {2785443992u, u"CIRCLE: UPGRADES"},
        {3453340466u, u"EQUIPMENT"}, {1380534001u, u"Primary"}, {439077541u, u"Secondary"}, {910818710u, u"Grenade"},
        {2537509015u, u"Character"}, {2402038468u, u"VEXA"}, {2402038471u, u"RYKER"}, {2402038469u, u"HOLT"},
        {2402038466u, u"MARSH"}, {3151488911u, u"SQUARE: CONTROLLER"}, {2161709854u, u"CONTROLLER"},
        {78033993u, u"READY"}, {3706226608u, u"\x0001 READY   TRIANGLE: BACK"},
        {206554261u, u"CONCUSSION"}, {206554262u, u"EMP"}, {206554263u, u"SMOKE"}, {206554256u, u"TEAR GAS"},
        {206554257u, u"FLASH-BANG"}, {206554258u, u"BREACHING CHARGE"},
        // The loadout's descriptions: each weapon's magazine as it comes
        // without upgrades.
        {2777744339u, u"Silenced tranquiliser pistol: puts a suspect to sleep. 8 darts."},
        {2777744336u, u"Compact assault rifle, automatic fire. 30 rounds."},
        {2777744337u, u"Pump-action shotgun, loaded a shell at a time. 6 shells."},
        {2777744342u, u"Sniper rifle with a telescopic sight. 6 rounds."},
        {2777744343u, u"Submachine gun, fast automatic fire. 30 rounds."},
        {2801692080u, u"Stuns everyone near the blast for a few seconds."},
        {2801692083u, u"Knocks out cameras, alarms and lights nearby."},
        {2801692082u, u"A screen of smoke to move behind."},
        {2801692085u, u"Chokes suspects into giving up."},
        {2801692084u, u"Blinds and deafens everyone who sees it go off."},
        {2801692087u, u"Blows a locked door open."},
    };
    // The generated descriptions follow the fixed texts. Nothing here checks for repeated ids, so
    // an id used in both lists would appear twice.
    for (const TextEntry& t : UpgradeDescriptionTexts()) texts.push_back(t);
    return texts;
    }();
    return texts;
}

} // namespace tools
