// Text tables and their archives.
#include "tools/lib/TextWriter.h"
#include "tools/lib/FrontEndWriter.h"
#include "tools/lib/DemoLevels.h"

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
    // The in-game menus' words: the pause and continue menus, their
    // confirmations, the end screens, the objectives page, the equipment
    // page and the option pages' own labels (the rest are the front end's).
    static const std::vector<TextEntry> gameMenus = {
        {0xeb91c228u, u"Paused"},
        {0x417c6717u, u"Resume Game"},
        {0x13f808b4u, u"Continue From Restart Point"},
        {0x20262609u, u"Restart Mission"},
        {0x064f33d8u, u"Save And Quit"},
        {0x19027abbu, u"Quit Without Saving"},
        {0xaafc9c54u, u"Debug"},
        {0xb98c6dacu, u"Options"},
        {0x39d7547au, u"You will lose a continue."},
        {0x459915e1u, u"You will lose two continues."},
        {0x9eb0c00bu, u"You will lose your progress."},
        {0x62c2ed32u, u"Save your progress and quit?"},
        {0x6a6c875au, u"Quit without saving?"},
        {0x31077ae6u, u"Mission Complete"},
        {0x61b975a2u, u"Primary objectives achieved"},
        {0x396b2420u, u"Mission Failed"},
        {0x26f0d9fbu, u"Primary objectives failed"},
        {0xbd494262u, u"You ran out of time"},
        {0x75b7964eu, u"A member of your team died"},
        {0x8d20e8d7u, u"Continue?"},
        {0xf97dec0du, u"Continues left:"},
        {0xcdd5cb32u, u"Equipment"},
        {0xfc7cb170u, u"Primary Weapon"},
        {0x8f72051cu, u"Grenades"},
        {0x4ea69a29u, u"Assault Rifle"},
        {0x4ea69a2eu, u"Shotgun"},
        {0x4ea69a28u, u"Submachine Gun"},
        {0x4ea69a2fu, u"Sniper Rifle"},
        {0x0c4fc495u, u"Concussion"},
        {0x0c4fc496u, u"EMP"},
        {0x0c4fc490u, u"CS Gas"},
        {0x0c4fc491u, u"Flash-Bang"},
        {0x57518917u, u"Objectives"},
        {0xc411e97au, u"Primary Objectives"},
        {0x870d4528u, u"Secondary Objectives"},
        {0x85ece7aau, u"No primary objectives"},
        {0x8288ec96u, u"No secondary objectives"},
        {0x47c06c05u, u"Play Time"},
        {0x56faf800u, u"Continue"},
        {0x73207f63u, u"Audio/Video"},
        {0xe853dc1eu, u"Vibration"},
        {0x6392ef35u, u"Subtitles"},
        {0x78449c16u, u"Music Volume"},
        {0x66018f43u, u"Speaker Volume"},
        {0xefbb1bc5u, u"Game Sound Volume"},
        {0xaf9e60d1u, u"Blood"},
    };
    // The voice commands' phrases follow.
    static const std::vector<TextEntry> withPhrases = [] {
        std::vector<TextEntry> all = texts;
        all.insert(all.end(), gameMenus.begin(), gameMenus.end());
        for (const TextEntry& e : SpeechPhraseTexts()) all.push_back(e);
        return all;
    }();
    return withPhrases;
}

std::vector<TextEntry> DemoLevelTexts(const std::string& level) {
    std::vector<TextEntry> texts = {{kLevelTitleText, Widen("Level " + level)}};
    // The front end's file holds the screens' texts.
    if (level == "frontend") texts.insert(texts.end(), DemoFrontEndTexts().begin(), DemoFrontEndTexts().end());
    // 3-01's objectives and notices.
    if (level == "3-01")
        for (const auto& [id, text] : DemoLevel301Texts()) texts.push_back({id, Widen(text)});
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
