// The speech kit's files and the phrase texts.
#include "tools/lib/SpeechWriter.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "game/player/PS2VoiceRec.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "tools/lib/ByteWriter.h"
#include "tools/lib/WadWriter.h"

namespace tools {

const char* const kSpeechWords[42] = {
    "freeze", "police", "get", "down", "drop", "it",                 // Compliance
    "team", "squad", "everybody",                                   // Team
    "tech", "engineer",                                             // Tech
    "sniper", "marksman",                                           // Sniper
    "fall", "in", "formation",                                      // FallIn
    "clear", "room",                                                // EnterAndClear
    "cover", "me",                                                  // Cover
    "target", "engage",                                             // Target
    "move", "up", "advance",                                        // Move
    "cancel", "negative",                                           // Cancel
    "open",                                                         // Open
    "pick", "lock",                                                 // PickLock
    "breach", "charge",                                             // Breach
    "operate", "activate",                                          // Operate
    "hack", "bypass",                                               // Hack
    "restrain", "cuff", "him",                                      // Restrain
    "take", "out", "eliminate",                                     // TakeDown
};

const std::vector<SpeechPhrase>& SpeechPhrases() {
    static const std::vector<SpeechPhrase> phrases = {
        {1, "freeze"}, {2, "police"}, {3, "get down"}, {4, "drop it"},
        {6, "team"}, {7, "squad"}, {8, "everybody"},
        {11, "tech"}, {12, "engineer"},
        {16, "sniper"}, {17, "marksman"},
        {21, "fall in"}, {22, "formation"}, {23, "fall in formation"},
        {26, "clear room"}, {27, "clear"},
        {31, "cover"}, {32, "cover me"},
        {36, "target"}, {37, "engage"},
        {41, "move"}, {42, "move up"}, {43, "advance"},
        {46, "cancel"}, {47, "negative"},
        {51, "open"},
        {56, "pick lock"}, {57, "pick"},
        {61, "breach"},
        {66, "operate"}, {67, "activate"},
        {71, "hack"}, {72, "bypass"},
        {76, "restrain"}, {77, "cuff him"}, {78, "restrain him"},
        {81, "take out"}, {82, "eliminate"}, {83, "take him out"},
    };
    return phrases;
}

const std::vector<const char*>& SpeechOutsideSentences() {
    // Everyday speech a player might say near the microphone: none of it
    // may give an order (at most one in ten is allowed through).
    static const std::vector<const char*> sentences = {
        "what time is it",           "the weather is nice today",    "please pass the salt",
        "i like green apples",       "where is the library",         "turn on the radio",
        "hold position",             "good morning everyone",        "can you hear me now",
        "i will be right back",      "that was a close one",         "let me think about it",
        "we need more coffee",       "how was your weekend",         "the game looks great",
        "close the window please",   "my phone is ringing",          "this level is hard",
        "i am so hungry right now",  "see you later",                "thank you very much",
        "what is for dinner",        "the car is outside",           "nice shot",
        "where did he go",           "i forgot my keys again",       "it is getting late",
        "put the kettle on",         "have you seen my glasses",     "the dog wants to go out",
        "that sounds like a plan",   "i have no idea",               "wait a second",
        "look over there",           "the music is too loud",        "are we there yet",
    };
    return sentences;
}

bool WriteSpeechLanguage(const std::string& cmudict, std::string& out, std::string& error) {
    std::set<std::string> wanted(std::begin(kSpeechWords), std::end(kSpeechWords));
    std::map<std::string, std::string> found;
    std::FILE* f = std::fopen(cmudict.c_str(), "r");
    if (!f) {
        error = "cannot read the dictionary " + cmudict;
        return false;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        std::istringstream in(line);
        std::string word, phone, phones;
        if (!(in >> word) || !wanted.count(word) || found.count(word)) continue;
        while (in >> phone) {
            if (phone[0] == '#') break;
            phones += (phones.empty() ? "" : " ") + phone;
        }
        found[word] = phones;
    }
    std::fclose(f);
    out = "brondels-speech-language 1\nmodel en-us/en-us\nphones en-us/en-us-phone.lm.bin\n";
    for (const char* w : kSpeechWords) {
        auto it = found.find(w);
        if (it == found.end()) {
            error = std::string("the word \"") + w + "\" is not in " + cmudict;
            return false;
        }
        out += "word " + it->first + " " + it->second + "\n";
    }
    return true;
}

std::string WriteSpeechContext() {
    // The confidence falls by 1 for each 0.01 of the per-frame gap between
    // the free phone loop and the grammar's path: 5000, the game's
    // acceptance threshold, at a gap of 39. Measured on the phrasings spoken
    // by espeak-ng: every one is heard right with a gap of at most 31 (with 0.25 s of
    // silence ending speech: longer splits the squad recording wrongly).
    // Sentences outside the grammar are mostly refused by the kit's phone
    // count (more phones heard than twice the phrase's), not by the gap.
    return "brondels-speech-context 1\nrate 16000\nsilence 25\nconfidence 8900 100\n";
}

std::string WriteSpeechGrammar() {
    std::string out = "brondels-speech-grammar 1\n";
    for (const SpeechPhrase& p : SpeechPhrases()) out += "phrase " + std::to_string(p.id) + " " + p.text + "\n";
    return out;
}

Bytes SpeechFile(const std::string& content) {
    Bytes out;
    PutLe32(out, static_cast<std::uint32_t>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

bool WriteSpeechArchive(const std::string& cmudict, Bytes& out, std::string& error) {
    std::string language;
    if (!WriteSpeechLanguage(cmudict, language, error)) return false;
    std::vector<WadEntry> entries;
    for (const VoiceRecLanguage& l : g_VoiceRecLanguages) entries.push_back({l.modelFile, SpeechFile(language)});
    for (const VoiceRecLanguage& l : g_VoiceRecLanguages) {
        entries.push_back({std::string("ps2vr\\VEXA") + l.suffix + ".ctx.bin", SpeechFile(WriteSpeechContext())});
        entries.push_back({std::string("ps2vr\\VEXA") + l.suffix + ".gcd.bin", SpeechFile(WriteSpeechGrammar())});
    }
    return PackWad(entries, out, error);
}

std::vector<TextEntry> SpeechPhraseTexts() {
    std::vector<TextEntry> texts;
    for (const SpeechPhrase& p : SpeechPhrases()) {
        std::string text = p.text;
        if (!text.empty()) text[0] = static_cast<char>(text[0] - 'a' + 'A');
        texts.push_back({EnglishText[p.id], Widen(text)});
    }
    return texts;
}

} // namespace tools
