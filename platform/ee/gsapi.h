// Stand-in for the speech-recognition kit (the Game Speech API), recognising
// the game's own phrases offline with PocketSphinx from the USB microphone.
//
// Calls answer 0 (or a handle) on success and a negative value on failure.
// The kit's buffers are speech files as the game's loader keeps them: the
// file's bytes followed by one zero byte. Their content is ours:
//   language: "brondels-speech-language 1", then "model FOLDER" (the acoustic
//     model under BRONDELS_SPEECH_MODELS), "phones FILE" (the phone language
//     model under it), and one "word WORD PHONE..." line per dictionary word;
//   context: "brondels-speech-context 1", then "rate 16000", "silence FRAMES"
//     (10 ms frames of silence that end speech) and "confidence AT-ZERO
//     PER-GAP" (the confidence of a perfect match and what each unit of the
//     per-frame gap to the free phone loop takes off it);
//   grammar: "brondels-speech-grammar 1", then "phrase ID WORD..." lines,
//     the phrases that can be heard (ids 1 to 85).
// Engine modes: 1 one utterance per start, 2 continuous. Parameters: 0 stops
// the utterance at the end of speech (1) or only at gsapi_EngineStop (0); 1
// waits for speech (1) or ends an utterance without speech after five
// seconds (0); 8, the speaker kind (1 to 7), is kept without effect.
// Notifications: 2 an utterance started, 3 it ended (after its result).
// The result record (kGsapiResultSize bytes, little-endian): 0-3 the phrase
// id (0 when none matched), 4-5 the frames of speech, 6-7 the confidence
// (0-65535).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using gsapi_ResultCallback = void (*)(void* user, unsigned action, const unsigned char* result, unsigned size);
using gsapi_NotifyCallback = void (*)(void* user, int type, unsigned a, unsigned b);

constexpr int GSAPI_NOTIFY_STARTED = 2;
constexpr int GSAPI_NOTIFY_STOPPED = 3;
constexpr unsigned kGsapiResultSize = 8;

int gsapi_Init(gsapi_ResultCallback result, void* user);
// Writes the kit's version text (at most 99 characters and a terminator,
// fewer when size is smaller).
int gsapi_GetVersion(char* buffer, int size);
int gsapi_LanguageLoadBuffer(const void* language, int flags);
int gsapi_LanguageUnLoad();
int gsapi_EngineOpen(int device, int* engine);
int gsapi_EngineClose(int engine);
int gsapi_NotifySetCallback(int engine, gsapi_NotifyCallback notify, void* user);
int gsapi_EngineSetMode(int engine, int mode);
int gsapi_EngineSetImmediateContext(int engine, const void* context, const void* grammar, int flags);
int gsapi_EngineSetParam(int engine, int param, int value);
int gsapi_EngineStart(int engine);
int gsapi_EngineStop(int engine);
// Runs the kit's work: feeds the next 1/60 s of samples to a listening
// engine and calls the callbacks.
int gsapi_ExecServer(int flags);
int gsapi_Close();

namespace platform {

// The speech files' readers (the kit's checks, also fuzzed): false with a
// message naming what is wrong.
struct SpeechLanguage {
    std::string model;  // acoustic model folder under the model root
    std::string phones; // phone language model under the model root
    std::vector<std::pair<std::string, std::string>> words; // word, its phones
};
struct SpeechGrammar {
    std::vector<std::pair<int, std::string>> phrases; // id 1-85, words
};
struct SpeechContext {
    int rate = 16000;
    int silenceFrames = 50;
    int confidenceAtZero = 0;
    int confidencePerGap = 0;
};
// At most these many dictionary words and phrases.
constexpr int kSpeechMaxWords = 1000;
constexpr int kSpeechMaxPhrases = 85;
bool ParseSpeechLanguage(const char* text, SpeechLanguage& out, std::string& error);
bool ParseSpeechGrammar(const char* text, SpeechGrammar& out, std::string& error);
bool ParseSpeechContext(const char* text, SpeechContext& out, std::string& error);

// Tests: the named kit call ("gsapi_EngineOpen") fails from now on; an empty
// name clears every failure.
void GsapiTestFail(const std::string& call);
// Tests: the next gsapi_ExecServer delivers this result to a listening
// engine, ending the utterance (notification 3) only when `end` is set.
void GsapiTestResult(unsigned action, unsigned confidence, bool end);
// Tests: closes everything and forgets the failures and results.
void GsapiReset();
// Whether an engine listens now.
bool GsapiListening();

} // namespace platform
