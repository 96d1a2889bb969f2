// Writer of the speech kit's files ("ps2voicerec.lst.wad": six language
// models and a context and grammar per language suffix) from one table of
// the game's spoken phrases, and of the phrase texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/TextWriter.h"

namespace tools {

struct SpeechPhrase {
    int id;           // 1-85: command (id - 1) / 5
    const char* text; // its words
};
// The 39 phrasings the grammar holds, in id order.
const std::vector<SpeechPhrase>& SpeechPhrases();
// The 42 grammar words, by index (the word lists of the voice commands).
extern const char* const kSpeechWords[42];
// Sentences outside the grammar, for the recogniser's checks.
const std::vector<const char*>& SpeechOutsideSentences();

// The file contents (the kit's text records, without the byte count).
// The dictionary is cut from a CMU-format dictionary file: false with a
// message when a grammar word is missing from it or it cannot be read.
bool WriteSpeechLanguage(const std::string& cmudict, std::string& out, std::string& error);
std::string WriteSpeechContext();
std::string WriteSpeechGrammar();
// A speech file: the 32-bit little-endian byte count, then the bytes.
Bytes SpeechFile(const std::string& content);
// "ps2voicerec.lst.wad" with its 18 entries; false with a message.
bool WriteSpeechArchive(const std::string& cmudict, Bytes& out, std::string& error);
// The phrase texts under the phrase tables' text ids.
std::vector<TextEntry> SpeechPhraseTexts();

} // namespace tools
