// Text tables and their archives.
#include "tools/lib/TextWriter.h"

#include "tools/lib/FrontEndAfterWriter.h"
#include "tools/lib/FrontEndWriter.h"

#include <cstdio>
#include <cstdlib>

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
        {0xe346b223u, u"Unauthorised use of force!"},
        {0x4159a2f7u, u"This door is locked."},
    };
    // The voice commands' phrases follow.
    static const std::vector<TextEntry> withPhrases = [] {
        std::vector<TextEntry> all = texts;
        for (const TextEntry& e : SpeechPhraseTexts()) all.push_back(e);
        return all;
    }();
    return withPhrases;
}

std::vector<TextEntry> DemoLevelTexts(const std::string& level) {
    std::vector<TextEntry> texts = {{kLevelTitleText, Widen("Level " + level)}};
    // The front end's file holds the screens' texts.
    if (level == "frontend") {
        texts.insert(texts.end(), DemoFrontEndTexts().begin(), DemoFrontEndTexts().end());
        // The after-mission screens' texts, where no text has their id yet.
        for (const TextEntry& e : DemoAfterMissionTexts()) {
            bool known = false;
            for (const TextEntry& t : texts) known = known || t.id == e.id;
            if (!known) texts.push_back(e);
        }
    }
    return texts;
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
