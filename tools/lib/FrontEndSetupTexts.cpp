// The set-up screens' texts.
#include "tools/lib/FrontEndSetupTexts.h"

#include "FrontEnd/GameTypeScreenXp.h"
#include "FrontEnd/LanguageSelectScreenXp.h"
#include "FrontEnd/Player2EquipmentSelectScreenXp.h"
#include "FrontEnd/PlayerOptionsScreenXp.h"
#include "FrontEnd/SelectMissionScreenXp.h"
#include "FrontEnd/TvSoundScreenXp.h"
#include "game/player/VEXAVoiceRecognition.h"

namespace tools {

const std::vector<TextEntry>& DemoSetupTexts() {
    static const std::vector<TextEntry> texts = [] {
        std::vector<TextEntry> t = {
            // The game type screen: the carousel's instruction (square
            // opens the match options), the team question (its header is
            // the "yes" answer), the choice of sides.
            {1664232370u, u"SQUARE: MATCH OPTIONS"}, {ModeNames[0], u"FREE FOR ALL"}, {ModeNames[1], u"TEAM GAME"},
            {1193787082u, u"CHOOSE SIDES"}, {3211668823u, u"RED TEAM"}, {829561068u, u"BLUE TEAM"},
            // The match options: the title, the players' rows and their
            // values (a wait of 0, the seconds' unit; the on/off and yes/no
            // words and the minutes' unit are other screens'), and the undo
            // line (square restores the options as they were).
            {1383228260u, u"MATCH OPTIONS"}, {PlayerOptionsScreen::PlayerOptionTable[0], u"Health"},
            {PlayerOptionsScreen::PlayerOptionTable[1], u"Respawn wait"},
            {PlayerOptionsScreen::PlayerOptionTable[2], u"Suicide wait"},
            {PlayerOptionsScreen::PlayerOptionTable[3], u"Friendly fire"}, {3944132902u, u"Instant"},
            {1205230953u, u"None"}, {2888085394u, u"sec"},
            {2818738805u, u"SQUARE: UNDO CHANGES"},
            // The game types' rows: the markers over the other players,
            // the kill limit, the time limit (the target hold time in hold
            // the baby and king of the hill), the lives, the bag carrier's
            // handicaps and marker, the hill's moves and markers.
            {PlayerOptionsScreen::GameOptionTable[0], u"Enemy markers"},
            {PlayerOptionsScreen::GameOptionTable[1], u"Kill limit"}, {PlayerOptionsScreen::GameOptionTable[2], u"Time"},
            {PlayerOptionsScreen::GameOptionTable[5], u"Lives"},
            {PlayerOptionsScreen::GameOptionTable[7], u"Carrier handicap"},
            {PlayerOptionsScreen::GameOptionTable[8], u"Carrier speed"},
            {PlayerOptionsScreen::GameOptionTable[9], u"Bag marker"},
            {PlayerOptionsScreen::GameOptionTable[19], u"Hill moves"},
            {PlayerOptionsScreen::GameOptionTable[21], u"Hill markers"},
            // The carrier's handicaps: none, half the damage taken, twice
            // the knocks, twice the damage taken, half the damage dealt;
            // his speed: as usual, half as fast again, half as fast.
            {TraitTable[0], u"Normal"}, {TraitTable[1], u"Tough"}, {TraitTable[2], u"Heavy"},
            {TraitTable[3], u"Fragile"}, {TraitTable[4], u"Weak"}, {SpeedTable[1], u"Fast"}, {SpeedTable[2], u"Slow"},
            // The co-op loadout's controller options its own table names
            // (the others are the controller options screen's words).
            {ControllerOptionNames[0], u"Swap sticks"}, {ControllerOptionNames[1], u"Invert look"},
            {ControllerOptionNames[6], u"Controller mode"},
            // The TV and sound screen: what the row under the cursor does.
            {SoundDescriptions[1], u"Shows or hides blood in the missions."},
            {SoundDescriptions[2], u"The volume of the music."},
            {SoundDescriptions[3], u"The volume of the voices heard through the speaker."},
            {SoundDescriptions[4], u"The volume of the game's sound effects."},
            {SoundDescriptions[5], u"Mono, stereo or surround: choose what your sound system plays."},
            // The language carousel: each language in its own words.
            {LanguageTable[0], u"ENGLISH"}, {LanguageTable[1], u"DEUTSCH"}, {LanguageTable[2], u"FRAN\u00C7AIS"},
            {LanguageTable[3], u"ITALIANO"}, {LanguageTable[4], u"ESPA\u00D1OL"},
            // The voice recognition screen: the headset's on/off row and
            // the command table's headers, its help lines (select tests a
            // command, select again chooses the phrase heard best), the
            // test's blinking prompt and what the test and the choice do.
            {0x6d551bedu, u"HEADSET"}, {0x09283eb8u, u"COMMAND"}, {0xcbbb512du, u"PHRASE"},
            {0xfbec7499u, u"\x0001 TEST   TRIANGLE: BACK"}, {0x28c52101u, u"SPEAK NOW"},
            {0xe97f99c6u, u"Say each phrase: the meter shows how well it was heard."},
            {0x5d264264u, u"\x0001 CHOOSE A PHRASE   TRIANGLE: BACK"},
            {0x384af144u, u"Choose the phrase this command answers to."},
            {0x366e0a8du, u"\x0001 SELECT   TRIANGLE: BACK"},
        };
        // The voice commands by their order in the recogniser's table.
        static const char16_t* const kCommands[NUM_VOICE_COMMANDS] = {
            u"Compliance", u"Team",  u"Tech",      u"Sniper", u"Fall in", u"Enter and clear",
            u"Cover",      u"Target", u"Move",     u"Cancel", u"Open",    u"Pick lock",
            u"Breach",     u"Operate", u"Hack",    u"Restrain", u"Take down"};
        for (int c = 0; c < NUM_VOICE_COMMANDS; ++c) t.push_back({VoiceCommandNames[c], kCommands[c]});
        // The co-op missions, by the strip's pictures (the debriefing's
        // header names them too).
        static const char16_t* const kCoopMissions[SelectMissionScreen::kCoopMissions] = {
            u"CO-OP 1: THE HOSPITAL", u"CO-OP 2: THE BANK",     u"CO-OP 3: THE OFFICE",
            u"CO-OP 4: THE PRECINCT", u"CO-OP 5: THE CAR PARK", u"CO-OP 6: THE WAREHOUSE",
            u"CO-OP 7: THE GHETTO",   u"CO-OP 8: THE BASE",     u"CO-OP 9: PRISON ISLAND I",
            u"CO-OP 10: PRISON ISLAND II"};
        for (int m = 0; m < SelectMissionScreen::kCoopMissions; ++m) t.push_back({CoopMissionName[m], kCoopMissions[m]});
        // The game types the carousel offers (2 to 7): name, description
        // and the match options' header.
        struct GameType {
            const char16_t* name;
            const char16_t* description;
            const char16_t* options;
        };
        static const GameType kTypes[6] = {
            {u"HOMICIDE", u"Every player for himself: the first to the kill limit wins.", u"HOMICIDE OPTIONS"},
            {u"COUNTDOWN", u"Every player for himself: the most kills in the time wins.", u"COUNTDOWN OPTIONS"},
            {u"SURVIVOR", u"Every player has a few lives: the last one standing wins.", u"SURVIVOR OPTIONS"},
            {u"BAGMAN", u"Take the bag and keep it: the first to the target time wins.", u"BAGMAN OPTIONS"},
            {u"CONTAINMENT", u"Stand on the hill: the first to the target time wins.", u"CONTAINMENT OPTIONS"},
            {u"SECURE AND HOLD", u"Two teams: secure every flag, or hold the most at the end.",
             u"SECURE AND HOLD OPTIONS"},
        };
        for (int type = 2; type < 8; ++type) {
            const GameType& g = kTypes[type - 2];
            t.push_back({DMGameNames[type], g.name});
            t.push_back({DMGameDescs[type], g.description});
            t.push_back({DMGameNamesOptions[type], g.options});
        }
        return t;
    }();
    return texts;
}

} // namespace tools
