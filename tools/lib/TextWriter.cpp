// Text tables and their archives.
#include "tools/lib/TextWriter.h"

#include "GameEntities/HEADERS/MultiplayerProps.h"
#include "tools/lib/FrontEndAfterWriter.h"
#include "tools/lib/FrontEndPeripheryWriter.h"
#include "tools/lib/FrontEndBriefingWriter.h"
#include "tools/lib/FrontEndSetupTexts.h"
#include "tools/lib/FrontEndWriter.h"
#include "tools/lib/DemoLevels.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "tools/lib/ByteWriter.h"
#include "tools/lib/SpeechWriter.h"
#include "tools/lib/WadWriter.h"

namespace tools {

const char* const kLanguageFolders[5] = {"ENGLISH\\", "GERMAN\\", "FRENCH\\", "ITALIAN\\", "SPANISH\\"};
const char* const kLanguageTags[5] = {"", "[DE] ", "[FR] ", "[IT] ", "[ES] "};

Bytes WriteTextTable(const std::vector<TextEntry>& strings, const std::vector<SoundEntry>& sounds) {
    std::uint32_t payload = 0;
    for (const TextEntry& s : strings) payload += std::uint32_t(s.text.size() + 1) * 2;
    for (const SoundEntry& s : sounds) payload += std::uint32_t(s.name.size() + 1);
    Bytes out;
    PutLe32(out, 0);
    PutLe32(out, payload);
    PutLe32(out, std::uint32_t(strings.size()));
    for (const TextEntry& s : strings) {
        PutLe32(out, std::uint32_t(s.text.size() + 1) * 2);
        PutLe32(out, s.id);
        for (char16_t c : s.text) PutLe16(out, c);
        PutLe16(out, 0);
    }
    PutLe32(out, std::uint32_t(sounds.size()));
    for (const SoundEntry& s : sounds) {
        PutLe32(out, s.id);
        PutLe32(out, std::uint32_t(s.name.size() + 1));
        out.insert(out.end(), s.name.begin(), s.name.end());
        out.push_back(0);
    }
    return out;
}

std::u16string Widen(const std::string& text) {
    std::u16string out;
    for (char c : text) out += char16_t(static_cast<unsigned char>(c));
    return out;
}

std::vector<TextEntry> Tagged(const std::vector<TextEntry>& english, int language) {
    std::vector<TextEntry> out = english;
    const std::u16string tag = Widen(kLanguageTags[language >= 0 && language < 5 ? language : 0]);
    for (TextEntry& e : out) e.text = tag + e.text;
    return out;
}

std::string LevelTextEntry(int language, const std::string& level) {
    std::string folder = kLanguageFolders[language >= 0 && language < 5 ? language : 0];
    return folder + (level.size() > 1 && level[1] == '-' ? "0" : "") + level + ".txt";
}

const std::vector<TextEntry>& DemoGlobalTexts() {
    // Button glyph 1 is the cross button's image.
    static const std::vector<TextEntry> texts = {
        {0x9737b12bu, u"Controller in port #1 is disconnected. Reconnect it and press the \x0001 button to continue."},
        {0x7b2c3ee6u, u"Too many multitaps are connected. Please connect at most one multitap."},
        {0xa60a6dc4u, u"The disc tray is open. Please close the disc tray."},
        {0x4159a2f7u, u"This door is locked."},
    };
    // The in-game menus' words: the pause and continue menus, their
    // confirmations, the end screens, the objectives page, the equipment
    // page and the option pages' own labels (the rest are the front end's).
    static const std::vector<TextEntry> gameMenus = {
        {0x13f808b4u, u"Continue From Restart Point"},
        {0x20262609u, u"Restart Mission"},
        {0x064f33d8u, u"Save And Quit"},
        {0x19027abbu, u"Quit Without Saving"},
        {0x39d7547au, u"You will lose a continue."},
        {0x459915e1u, u"You will lose two continues."},
        {0x9eb0c00bu, u"You will lose your progress."},
        {0x62c2ed32u, u"Save your progress and quit?"},
        {0x6a6c875au, u"Quit without saving?"},
        {0x61b975a2u, u"Primary objectives achieved"},
        {0x396b2420u, u"Mission Failed"},
        {0x26f0d9fbu, u"Primary objectives failed"},
        {0xbd494262u, u"You ran out of time"},
        {0x75b7964eu, u"A member of your team died"},
        {0x8d20e8d7u, u"Continue?"},
        {0xf97dec0du, u"Continues left:"},
        {0x8f72051cu, u"Grenades"},
        {0x57518917u, u"Results"},
        {0xc411e97au, u"Primary Objectives"},
        {0x870d4528u, u"Secondary Objectives"},
        {0x85ece7aau, u"No primary objectives"},
        {0x8288ec96u, u"No secondary objectives"},
        {0x56faf800u, u"\x0001 CONTINUE"},
        {0x73207f63u, u"Audio/Video"},
        {0xe853dc1eu, u"Vibration"},
        {0x6392ef35u, u"Subtitles"},
        {0x78449c16u, u"Music Volume"},
        {0x66018f43u, u"Speaker Volume"},
        {0xefbb1bc5u, u"Game Sound Volume"},
        {0xaf9e60d1u, u"Blood"},
        // Shown in a split-screen player's view once its equipment is
        // chosen, until every player has chosen.
        {0xafa17b87u, u"Please wait"},
        // The equipment a player picks with the direction buttons while
        // holding the equipment button, each label on its side of the
        // screen's centre: up, down, left and right.
        {0x35ae9630u, u"Binoculars"},
        {0xdb4c4e80u, u"Glow stick"},
        {0x0413fe5fu, u"Gas mask"},
        {0x8b6f22f0u, u"Night vision"},
        // Shown in the squad's order menu while something in the level
        // offers the leader a choice of commands.
        {0xe3c8361fu, u"Choose an action"},
        // What every level tells of its objectives and restart points.
        {0xe0aa884fu, u"Objective completed."},
        {0xe332ec45u, u"Optional objective completed."},
        {0x7dc10433u, u"Optional objective failed."},
        {0xc0b7708fu, u"New objective."},
        {0x0a288e0fu, u"Objectives updated."},
        {0x02d7b08du, u"Check your objectives."},
        {0xfc37f096u, u"Restart point reached."},
        // The yes/no question's answers, the pages' button lines (as the
        // front end's own words: the global table answers for every level,
        // the front end's included) and the results table's usual headings
        // (as the match levels' words).
        {0xc639579du, u"YES"},
        {0x67136c07u, u"NO"},
        {0x3ec14a3bu, u"\x0001 SELECT"},
        {0xdce887b0u, u"\x0001 SELECT   TRIANGLE: BACK"},
        {0x47d85641u, u"TRIANGLE: BACK"},
        {0xa8028a75u, u"SQUARE: UNDO CHANGES"},
        {0xbdc41a9eu, u"Rank"},
        {0xd8f63f4cu, u"Player"},
        {0x0b2b430bu, u"Kills"},
        {0xe0e754fcu, u"Deaths"},
    };
    // The in-game controller page's labels and values, in the front end's
    // words for its controller setup (the same texts under the same ids).
    static const std::uint32_t kControllerPage[] = {0xfd921861u, 0xacd09f1eu, 0xa382b6bau, 0x63c3b709u, 0x3fd79efbu,
                                                    0x4d264a92u, 0xbec06c2cu, 0x1f4baf73u, 0x3a8876aau, 0xfc85be4fu,
                                                    0xc635eee6u, 0x67136c61u, 0xc635e614u, 0xc635e104u};
    // The voice commands' phrases follow.
    static const std::vector<TextEntry> withPhrases = [] {
        std::vector<TextEntry> all = texts;
        all.insert(all.end(), gameMenus.begin(), gameMenus.end());
        for (std::uint32_t id : kControllerPage)
            for (const TextEntry& e : DemoFrontEndTexts())
                if (e.id == id) all.push_back(e);
        for (const TextEntry& e : SpeechPhraseTexts()) all.push_back(e);
        return all;
    }();
    return withPhrases;
}

const std::vector<TextEntry>& DemoInGameTexts() {
    static const std::vector<TextEntry> texts = {
        // The title bar of every in-game page: the pause and continue
        // menus, the option pages and the equipment pages (a match opens on
        // its equipment page before anything is paused).
        {0xeb91c228u, u"Game Menu"},
        {0x417c6717u, u"Resume Game"},
        {0xaafc9c54u, u"Debug"},
        // The end page's title; the front end's debriefing is titled under
        // the same id in its own words.
        {0x31077ae6u, u"Mission Complete"},
        {0xcdd5cb32u, u"Equipment"},
        {0xfc7cb170u, u"Primary Weapon"},
        // The weapons by the restart lists' order (assault rifle, machine
        // gun, shotgun, sniper rifle: weapon profiles 1, 4, 2, 3).
        {0x4ea69a29u, u"Assault Rifle"},
        {0x4ea69a2eu, u"Submachine Gun"},
        {0x4ea69a28u, u"Shotgun"},
        {0x4ea69a2fu, u"Sniper Rifle"},
        {0x0c4fc495u, u"Concussion"},
        {0x0c4fc496u, u"EMP"},
        {0x0c4fc490u, u"Tear Gas"},
        {0x0c4fc491u, u"Flash-Bang"},
        {0x47c06c05u, u"Play Time"},
        {0xe346b223u, u"Unauthorised use of force!"},
    };
    return texts;
}

namespace {

// The split-screen matches' words, held by the competitive maps ("4x-01").
const std::vector<TextEntry>& DemoMatchTexts() {
    static const std::vector<TextEntry> texts = {
        // Kill, streak, time and elimination messages.
        {0x0a456107u, u"Serial killing!"}, {0x8be52883u, u"Serious threat!"}, {0x5905f7f6u, u"Mass slaying!"},
        {0x2b880d2bu, u"30 seconds left"}, {0x6e47facfu, u"20 seconds left"}, {0x410dac6cu, u"10 seconds left"},
        {0x10575dceu, u"One player down"}, {0x5e24af55u, u"Two players down"},
        {0x66d0ad09u, u" choked on the gas"}, {0x1775fc5eu, u" was knocked out by "},
        {0xf6ed25edu, u" was shot by "}, {0xf6ed25eeu, u" was gunned down by "}, {0xf6ed25efu, u" was dropped by "},
        {0xf6ed25e8u, u" was taken out by "}, {0xf6ed25e9u, u" was hit hard by "}, {0xf6ed25eau, u" fell to "},
        {0xf6ed25ebu, u" was put down by "}, {0xf6ed25e4u, u" was outgunned by "}, {0xf6ed25e5u, u" was stopped by "},
        {0xb7f6a259u, u" was picked off by "}, {0xb7f6a25au, u" was sniped by "}, {0xb7f6a25bu, u" never saw "},
        {0xb7f6a25cu, u" was spotted by "}, {0xb7f6a25du, u" was marked by "}, {0xb7f6a25eu, u" was tagged by "},
        {0x70101e80u, u" was blown up by "}, {0x70101e83u, u" caught a grenade from "},
        {0x70101e82u, u" was blasted by "}, {0x70101e85u, u" was thrown clear by "},
        {0x70101e84u, u" stood too close to "},
        // The match menus and tables.
        {0x417c6717u, u"Resume"}, {0x2ae9c5bau, u"Restart"}, {0xb98c6dacu, u"Options"}, {0xbdb23e9eu, u"Quit"},
        {0xaafc9c54u, u"Developer menu"}, {0xeb91c228u, u"Game menu"}, {0xc30930c8u, u"Play again"},
        {0x9ef4d4ddu, u"Match over"}, {0xfa13f0b6u, u"SQUARE: SESSION SCORES"},
        {0xa438f154u, u"Match results"}, {0x018da878u, u"Are you sure?"},
        {0x77df6872u, u"Return to the title page?"}, {0xbdc41a9eu, u"Rank"}, {0xd8f63f4cu, u"Player"},
        {0x0b2b430bu, u"Kills"}, {0xe0e754fcu, u"Deaths"}, {0x0c86db0bu, u"Award"}, {0xbdb3d266u, u"Time"},
        {0x1560fe37u, u"Flags"}, {0x61763445u, u"Wins"}, {0x201c316du, u"Played"}, {0xbdb06a37u, u"Team"},
        {0x0cda0e2fu, u"Lives"}, {0x156c68b8u, u"1st"}, {0x8326fbf7u, u"2nd"}, {0x5c505ae3u, u"3rd"},
        {0xe2e5982eu, u"4th"}, {0xce5f4aefu, u"Red team"}, {0x8ac456c2u, u"Blue team"},
        {0xe8e0db68u, u"Green team"}, {0xf6bea979u, u"Yellow team"}, {0xc7debaefu, u" wins!"},
        {0xc7debaecu, u" takes the match!"}, {0xc7debaedu, u" is the winner!"}, {0x1659a739u, u" survives!"},
        {0x1659a73au, u" is the last one standing!"}, {0x1659a73bu, u" outlasted them all!"},
        // The awards.
        {0x8e68a246u, u"Gung-ho trooper"}, {0xa6de4c9bu, u"Officer in charge"},
        {0xe3443cf1u, u"Frantic specialist"}, {0xbbe96229u, u"Concussion king"}, {0xb791c1b7u, u"First blood"},
        {0x2faf7391u, u"Body bag"}, {0x5afd59e3u, u"Purple heart"}, {0x9c6aef38u, u"Less than lethal"},
        {0x1833a949u, u"High speed, low drag"}, {0x2594e98cu, u"Defeatist mindset"},
        {0x7251b0d8u, u"Self inflictor"}, {0x50e2ca90u, u"Average Joe"},
        // The equipment page and the respawn wait.
        {0xcdd5cb32u, u"Equipment"}, {0xfc7cb170u, u"Primary weapon"}, {0x524946f1u, u"Weapon"},
        {0x4ea69a29u, u"Assault rifle"}, {0x4ea69a2eu, u"Submachine gun"}, {0x4ea69a28u, u"Shotgun"},
        {0x4ea69a2fu, u"Sniper rifle"}, {0x497c17dfu, u"Respawning soon"},
        {0x2df933deu, u"Suicide: respawning later"},
        // The objective modes' message lines: a player's or a team's name
        // goes before the words that begin with a space.
        {0x548087cdu, u" holds the hill"}, {0xf9f09ba7u, u"The hill is contested!"},
        {0xf9f09ba4u, u"The hill is under attack!"}, {0x348fc2e4u, u" has the bag"},
        {0x23812ebdu, u" dropped the bag"}, {STF_Flag::FlagSecureMessage, u" secured "},
    };
    // The flags' names after the capture line's words: the spelling
    // alphabet, then again with a 2.
    static const std::vector<TextEntry> withFlags = [] {
        static const char* const kWords[26] = {"Alpha",  "Bravo",   "Charlie", "Delta",  "Echo",    "Foxtrot", "Golf",
                                               "Hotel",  "India",   "Juliet",  "Kilo",   "Lima",    "Mike",    "November",
                                               "Oscar",  "Papa",    "Quebec",  "Romeo",  "Sierra",  "Tango",   "Uniform",
                                               "Victor", "Whiskey", "X-ray",   "Yankee", "Zulu"};
        std::vector<TextEntry> all = texts;
        for (int f = 0; f < STF_Flag::kNumFlagNames; ++f)
            all.push_back({STF_Flag::FlagNames[f], Widen(std::string("flag ") + kWords[f % 26] + (f < 26 ? "" : " 2"))});
        return all;
    }();
    return withFlags;
}

} // namespace

std::vector<TextEntry> DemoLevelTexts(const std::string& level) {
    std::vector<TextEntry> texts = {{kLevelTitleText, Widen("Level " + level)}};
    // The options entry and the controller setup's are the front end's (a
    // main-menu entry, an options entry and screen titles, in capitals like
    // their neighbours) and the in-game menus' (in their mixed case): each
    // level's file holds them, since a global text would hide the front
    // end's own.
    if (level != "frontend") {
        texts.push_back({0xb98c6dacu, u"Options"});
        texts.push_back({0x255da233u, u"Controller Setup"});
        // So are the in-game pages' words whose ids the front end's screens
        // (or a match's own words, which follow) use for words of their own.
        texts.insert(texts.end(), DemoInGameTexts().begin(), DemoInGameTexts().end());
    }
    // A match's own words replace the in-game pages' under the same id:
    // one record per id.
    if (level.size() == 5 && level[0] == '4' && level.substr(2) == "-01")
        for (const TextEntry& e : DemoMatchTexts()) {
            bool replaced = false;
            for (TextEntry& t : texts)
                if (t.id == e.id) {
                    t.text = e.text;
                    replaced = true;
                }
            if (!replaced) texts.push_back(e);
        }
    // The front end's file holds the screens' texts.
    if (level == "frontend") {
        texts.insert(texts.end(), DemoFrontEndTexts().begin(), DemoFrontEndTexts().end());
        // The after-mission screens', the profile page's, the statistics',
        // the credits', the map's and the set-up screens' texts, where no
        // text has their id yet.
        for (const std::vector<TextEntry>* group :
             {&DemoBriefingTexts(), &DemoAfterMissionTexts(), &DemoPeripheryTexts(), &DemoSetupTexts()})
            for (const TextEntry& e : *group) {
                bool known = false;
                for (const TextEntry& t : texts) known = known || t.id == e.id;
                if (!known) texts.push_back(e);
            }
    }
    // 1-03's objective texts (numbers 10 to 19), which the in-game pages
    // show over that level.
    if (level == "1-03") {
        static const char* const kLines[10] = {"Reach the stairwell.",    "Find the security office.",
                                               "Disable the cameras.",   "Rescue the clerk.",
                                               "Arrest the lookout.",    "Recover the ledger.",
                                               "Keep the squad together.", "Open the loading bay.",
                                               "Photograph the van.",   "Leave by the roof."};
        for (int n = 10; n < 20; ++n)
            texts.push_back({DemoObjectiveTextId(n), Widen(kLines[n - 10])});
    }
    // 7-02's objectives.
    if (level == "7-02")
        for (const auto& [id, text] : DemoLevel702Texts()) texts.push_back({id, Widen(text)});
    // 3-01's objectives.
    if (level == "3-01")
        for (const auto& [id, text] : DemoLevel301Texts()) texts.push_back({id, Widen(text)});
    // 30-01's objective.
    if (level == "30-01")
        for (const auto& [id, text] : DemoLevel3001Texts()) texts.push_back({id, Widen(text)});
    return texts;
}

const std::vector<std::string>& DemoTextLevels() {
    static const std::vector<std::string> levels = {"1-01", "1-02", "1-03", "1-04", "1-05",  "1-06",  "1-07",  "2-01", "3-01",
                                                    "7-02", "8-01", "9-01", "30-01", "40-01", "41-01", "0-30", "frontend"};
    return levels;
}

const std::vector<TextEntry>& DemoGenericDialogues() {
    static const std::vector<TextEntry> texts = {
        {0x47454E01u, u"Move out."},
        {0x47454E02u, u"Area secure."},
        {0x47454E03u, u"Contact!"},
    };
    return texts;
}

const std::vector<SoundEntry>& DemoGenericSounds() {
    static const std::vector<SoundEntry> sounds = {
        {0x47454E01u, "Speech\\Radio\\Demo01.wav"},
    };
    return sounds;
}

namespace {

Bytes Pack(const std::vector<WadEntry>& entries, const char* what) {
    Bytes wad;
    std::string error;
    if (!PackWad(entries, wad, error)) {
        std::fprintf(stderr, "text archive %s: %s\n", what, error.c_str());
        std::exit(1);
    }
    return wad;
}

} // namespace

Bytes WriteGlobalLanguageArchive() {
    std::vector<WadEntry> entries;
    for (int l = 0; l < 5; ++l)
        entries.push_back({std::string(kLanguageFolders[l]) + "Global.txt", WriteTextTable(Tagged(DemoGlobalTexts(), l))});
    return Pack(entries, "GlobalLanguage.LST");
}

Bytes WriteLevelLanguageArchive(const std::string& level) {
    std::vector<WadEntry> entries;
    for (int l = 0; l < 5; ++l) {
        entries.push_back({LevelTextEntry(l, level), WriteTextTable(Tagged(DemoLevelTexts(level), l))});
        entries.push_back({std::string(kLanguageFolders[l]) + "00-00_GENERIC_DIALOGUES.txt",
                           WriteTextTable(Tagged(DemoGenericDialogues(), l), DemoGenericSounds())});
    }
    return Pack(entries, level.c_str());
}

} // namespace tools
