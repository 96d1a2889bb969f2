// Writer of the localised text tables ("Global.txt", a level's text file,
// the generic dialogues) and of the archives that hold them, with the demo's
// own words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DemoBuilder.h"

namespace tools {

struct TextEntry {
    std::uint32_t id = 0;
    std::u16string text;
};
struct SoundEntry {
    std::uint32_t id = 0;
    std::string name;
};

// One text file: header (unused word, payload bytes, string count), the
// string records (length, id, UTF-16 text with its zero), the sound count
// and the sound records (id, length, 8-bit name with its zero).
Bytes WriteTextTable(const std::vector<TextEntry>& strings, const std::vector<SoundEntry>& sounds = {});

// The five language folders ("ENGLISH\\" ...) and the tag each language's
// words carry in the demo ("" for English, "[DE] " ...).
extern const char* const kLanguageFolders[5];
extern const char* const kLanguageTags[5];
// Widens 8-bit text (Latin-1).
std::u16string Widen(const std::string& text);
// The entries with the language's tag in front of every text.
std::vector<TextEntry> Tagged(const std::vector<TextEntry>& english, int language);

// The entry name of a level's text file: "<FOLDER>0<L>.txt" when the second
// character of L is '-', else "<FOLDER><L>.txt".
std::string LevelTextEntry(int language, const std::string& level);

// The demo's words: every id the game prints from the global table, a level
// title, and the generic dialogues with their sound names.
const std::vector<TextEntry>& DemoGlobalTexts();
// The in-game pages' words that every level's own file holds rather than
// the global table: the front end's screens use their ids for words of
// their own (its debriefing's title, its loadout's capitals), and so do the
// matches' levels, and a global text would hide them.
const std::vector<TextEntry>& DemoInGameTexts();
std::vector<TextEntry> DemoLevelTexts(const std::string& level);
// The levels (and the front end) the demo writes a text archive for.
const std::vector<std::string>& DemoTextLevels();
const std::vector<TextEntry>& DemoGenericDialogues();
const std::vector<SoundEntry>& DemoGenericSounds();
// The level title's id.
constexpr std::uint32_t kLevelTitleText = 0x4C564C01u;

// "GlobalLanguage.LST.wad": "<FOLDER>Global.txt" for the five languages.
Bytes WriteGlobalLanguageArchive();
// "<L>Language.lst.wad": the level's file and the generic dialogues in the
// five languages ("frontend" too: its file and the generic dialogues).
Bytes WriteLevelLanguageArchive(const std::string& level);

} // namespace tools
