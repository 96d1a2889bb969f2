// Stand-in for the speech-recognition kit over PocketSphinx: a grammar search
// over the game's phrases, and an all-phone search on the same samples whose
// acoustic score gives the confidence.
#include "platform/ee/gsapi.h"

#include <pocketsphinx.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <sstream>

#include "platform/host/CallLog.h"
#include "platform/host/Console.h"
#include "platform/host/Microphone.h"
#include "platform/host/Settings.h"

namespace platform {
namespace {

// Recognises spoken phrases with two decoders fed the same microphone samples: one bound to the
// game's grammar, one free to hear any phones. The expected order is gsapi_Init, language load,
// engine open, context and grammar, then start. After that gsapi_ExecServer drives everything: a
// call takes one tick of samples, may end the utterance, and delivers queued events to the
// callbacks. GsapiEndUtterance compares the two decoders to turn a match into a confidence. All
// state sits in the single record behind Kit(), with no locking.
constexpr int kGsapiEngineHandle = 1;
constexpr unsigned kGsapiTicksPerSecond = 60;
constexpr unsigned kGsapiNoSpeechSeconds = 5;
constexpr std::size_t kGsapiMaxLine = 400;
// Speech outside the grammar is still forced onto its nearest phrase; what
// gives it away is its length: the free phone loop hears many more phones
// than the phrase has. Every phrasing espeak-ng speaks is heard with at most
// 1.7 times its dictionary phones, everyday sentences mostly with 2.2 and
// more: an utterance with more than twice the phrase's phones is refused
// (confidence 0).
constexpr int kGsapiMostPhonesPerPhrasePhone = 2;

// One callback the kit owes the game, delivered in gsapi_ExecServer.
struct GsapiEvent {
    // Chooses which fields count: true sends action and record to the result callback, false sends
    // notify to the notification callback.
    bool result = false;
    int notify = 0;
    unsigned action = 0;
    // Bytes 0-3 hold the action, 4-5 the frames of speech and 6-7 the confidence, low byte first;
    // the rest stay zero.
    unsigned char record[kGsapiResultSize] = {};
};

struct GsapiState {
    bool initialised = false;
    gsapi_ResultCallback result = nullptr;
    void* resultUser = nullptr;
    bool languageLoaded = false;
    SpeechLanguage language;
    bool engineOpen = false;
    gsapi_NotifyCallback notify = nullptr;
    void* notifyUser = nullptr;
    // 1 listens for one utterance per start; 2 begins the next utterance as soon as one ends.
    int mode = 1;
    // Indexed by parameter number; gsapi_EngineSetParam accepts 0, 1 and 8. Parameter 0 at 1 ends
    // the utterance when speech stops, and parameter 1 at 0 ends it after five seconds without
    // speech.
    int params[9] = {0, 0, 0, 0, 0, 0, 0, 0, 7};
    bool hasContext = false;
    SpeechContext context;
    SpeechGrammar grammar;
    // The decoders, built at the first start with a microphone.
    ps_decoder_t* grammarDecoder = nullptr;
    ps_decoder_t* phoneDecoder = nullptr;
    // Stays set after a failed build so that later starts fail at once without repeating the
    // message; loading a language clears it.
    bool decodersFailed = false;
    // True while the grammar decoder holds a usable search. Utterances are started, fed and ended
    // on the decoders only under this flag, so it must not change during an utterance.
    bool searchReady = false;
    // Keyed by the phrase's words joined with single spaces, the form in which the decoder reports
    // what it heard.
    std::map<std::string, int> phraseIds;
    // The utterance.
    bool listening = false;
    bool inSpeech = false;
    bool heardSpeech = false;
    unsigned long long samplesHeard = 0;
    // Runs on across utterances, so the rounding in GsapiListenTick evens out over time.
    unsigned long long tick = 0;
    std::deque<GsapiEvent> events;
    std::set<std::string> failing;
    // Runs in step with testEnds: entry n of one belongs to entry n of the other, so both are
    // pushed and popped together.
    std::deque<GsapiEvent> testResults;
    std::deque<bool> testEnds;
};

GsapiState& Kit() {
    static GsapiState state;
    return state;
}

bool GsapiTrace() { return TraceOn("voice"); }

// Logs the call, and answers whether a test made it fail.
bool GsapiFails(const char* call, const std::string& args) {
    // Logged before the test's failure list is consulted, so a forced failure still shows in the
    // call log.
    LogCall(call, args);
    return Kit().failing.count(call) != 0;
}

int GsapiAnswer(const char* call, int result) {
    if (GsapiTrace()) ConsolePrintf(0, "voice: kit %s -> %d\n", call, result);
    return result;
}

// ---- the speech files ----

// Splits a zero-terminated text into lines; false when a line is too long,
// the text holds a byte outside printable ASCII or it is too large.
bool GsapiLines(const char* text, std::vector<std::string>& lines, std::string& error) {
    lines.clear();
    if (!text) {
        error = "no data";
        return false;
    }
    std::string line;
    std::size_t total = 0;
    for (const char* p = text; *p; ++p) {
        // Counts line ends too, and stops the scan at 200,000 characters, which bounds the work on
        // a text without a terminator nearby.
        if (++total > 200000) {
            error = "the file is too large";
            return false;
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            // Accepts both LF and CRLF line ends.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
            continue;
        }
        if ((c < 32 && c != '\r' && c != '\t') || c > 126) {
            error = "a byte that is not text";
            return false;
        }
        line += static_cast<char>(c);
        if (line.size() > kGsapiMaxLine) {
            error = "a line longer than 400 characters";
            return false;
        }
    }
    // The last line may lack its line end; a text that ends in one adds no empty line.
    if (!line.empty()) lines.push_back(line);
    return true;
}

std::vector<std::string> GsapiFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string f;
    while (in >> f) fields.push_back(f);
    return fields;
}

bool GsapiHeader(const std::vector<std::string>& lines, const char* header, std::string& error) {
    if (lines.empty() || lines[0] != header) {
        error = std::string("the first line is not \"") + header + "\"";
        return false;
    }
    return true;
}

// A path under the model root: letters, digits, '.', '_', '-' and '/', no
// empty, "." or ".." component, not absolute.
bool GsapiRelativePath(const std::string& path) {
    if (path.empty() || path.size() > 200 || path[0] == '/') return false;
    std::string component;
    // Runs one step past the end with a made-up '/', so the last component gets the same check as
    // the others. A trailing slash therefore leaves an empty component and is refused.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        const char c = i < path.size() ? path[i] : '/';
        if (c == '/') {
            if (component.empty() || component == "." || component == "..") return false;
            component.clear();
            continue;
        }
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
        component += c;
    }
    return true;
}

// Words go into the JSGF grammar text as they are. Limiting them to a-z and the apostrophe keeps
// out characters with a meaning there, such as '|', '(' or ';'.
bool GsapiWord(const std::string& w) {
    if (w.empty() || w.size() > 32) return false;
    for (char c : w)
        if (!((c >= 'a' && c <= 'z') || c == '\'')) return false;
    return true;
}

bool GsapiPhone(const std::string& p) {
    if (p.empty() || p.size() > 3) return false;
    for (char c : p)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

bool GsapiNumber(const std::string& s, int lo, int hi, int& out) {
    // Six digits at most keep v at or below 999999, so the sum cannot overflow. Signs and blanks
    // are refused, and out is left alone on failure.
    if (s.empty() || s.size() > 6) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// ---- decoding ----

bool GsapiFolderExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool GsapiFileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void GsapiFreeDecoders(GsapiState& k) {
    if (k.grammarDecoder) ps_free(k.grammarDecoder);
    if (k.phoneDecoder) ps_free(k.phoneDecoder);
    k.grammarDecoder = nullptr;
    k.phoneDecoder = nullptr;
    // The search lives inside the grammar decoder, so the flag has to fall with it.
    k.searchReady = false;
}

// Builds the grammar search from the context's grammar: phrases with a word
// missing from the dictionary are left out, with one message.
bool GsapiBuildSearch(GsapiState& k) {
    k.searchReady = false;
    k.phraseIds.clear();
    if (!k.grammarDecoder || !k.hasContext) return false;
    std::set<std::string> known;
    for (const auto& [word, phones] : k.language.words) known.insert(word);
    // The phrases become alternatives of one public rule: "go left" and "stop" give "( go left ) |
    // ( stop )".
    std::string jsgf = "#JSGF V1.0;\ngrammar brondels;\npublic <phrase> = ";
    std::string missing;
    int kept = 0;
    for (const auto& [id, text] : k.grammar.phrases) {
        bool ok = true;
        for (const std::string& w : GsapiFields(text))
            if (!known.count(w)) {
                ok = false;
                // Words are stored with a blank on both sides so that the lookup matches whole
                // words: " go " is not found in " gone ".
                if (missing.find(" " + w + " ") == std::string::npos) missing += " " + w + " ";
            }
        // When two phrases have the same words, the first one's id is kept, since the decoder
        // could not tell them apart.
        if (!ok || k.phraseIds.count(text)) continue;
        jsgf += (kept ? " | ( " : "( ") + text + " )";
        k.phraseIds[text] = id;
        ++kept;
    }
    jsgf += ";\n";
    if (!missing.empty())
        ConsoleError("speech kit: words missing from the dictionary:%s(their phrases are left out)\n", missing.c_str());
    if (kept == 0) {
        ConsoleError("speech kit: the grammar has no phrase the dictionary can say\n");
        return false;
    }
    if (ps_set_jsgf_string(k.grammarDecoder, "brondels", jsgf.c_str()) != 0 ||
        ps_set_search(k.grammarDecoder, "brondels") != 0) {
        ConsoleError("speech kit: the grammar could not be built\n");
        return false;
    }
    k.searchReady = true;
    return true;
}

bool GsapiBuildDecoders(GsapiState& k) {
    // Both decoders are built or freed together, so testing one is enough.
    if (k.grammarDecoder) return true;
    if (k.decodersFailed) return false;
    const std::string root = GetSettings().speechModels;
    const std::string model = root + "/" + k.language.model;
    const std::string phones = root + "/" + k.language.phones;
    if (!GsapiFolderExists(model) || !GsapiFileExists(phones)) {
        ConsoleError("speech kit: no speech model at %s (BRONDELS_SPEECH_MODELS); speech is not recognised\n",
                     (GsapiFolderExists(model) ? phones : model).c_str());
        k.decodersFailed = true;
        return false;
    }
    // The context's silence length is fixed when the decoder is created, which is why
    // gsapi_EngineSetImmediateContext frees the decoders when it changes. Without a context 50
    // frames are used.
    const std::string silence = std::to_string(k.hasContext ? k.context.silenceFrames : 50);
    cmd_ln_t* grammarConfig = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.c_str(), "-logfn", "/dev/null",
                                          "-samprate", "16000", "-vad_postspeech", silence.c_str(), nullptr);
    cmd_ln_t* phoneConfig = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.c_str(), "-logfn", "/dev/null",
                                        "-samprate", "16000", "-allphone", phones.c_str(), "-allphone_ci", "yes",
                                        "-backtrace", "no", "-beam", "1e-20", "-lw", "2.0", nullptr);
    k.grammarDecoder = grammarConfig ? ps_init(grammarConfig) : nullptr;
    k.phoneDecoder = phoneConfig ? ps_init(phoneConfig) : nullptr;
    // A decoder keeps its own reference to its configuration; this drops the one held here, also
    // when ps_init failed.
    if (grammarConfig) cmd_ln_free_r(grammarConfig);
    if (phoneConfig) cmd_ln_free_r(phoneConfig);
    if (!k.grammarDecoder || !k.phoneDecoder) {
        ConsoleError("speech kit: the speech model at %s did not load; speech is not recognised\n", model.c_str());
        // One decoder may have loaded while the other did not, so whatever exists is released.
        GsapiFreeDecoders(k);
        k.decodersFailed = true;
        return false;
    }
    // The words must be in the decoder's dictionary before the grammar that uses them is built.
    // FALSE skips updating the search after each word, as GsapiBuildSearch sets one up afterwards.
    for (const auto& [word, phones] : k.language.words)
        ps_add_word(k.grammarDecoder, word.c_str(), phones.c_str(), FALSE);
    // The result is not passed on: with an unusable grammar the engine still starts, but nothing
    // is decoded and utterances end with phrase 0.
    GsapiBuildSearch(k);
    return true;
}

// Entries such as <sil>, [NOISE] or ++UH++ stand for silence and noise, not for words; a null word
// counts as one too.
bool GsapiFiller(const char* word) { return !word || word[0] == '<' || word[0] == '[' || word[0] == '+'; }

// The acoustic score of a decoder's best path, and the frames of its words.
long GsapiAcoustic(ps_decoder_t* decoder, int* speechFrames) {
    long total = 0;
    if (speechFrames) *speechFrames = 0;
    // The loop has to run to the end: ps_seg_next frees the iterator when it returns null, so
    // leaving early would need ps_seg_free.
    for (ps_seg_t* seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
        int32 ascr = 0, lscr = 0, lback = 0;
        ps_seg_prob(seg, &ascr, &lscr, &lback);
        total += ascr;
        int sf = 0, ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        // Both frame numbers are inclusive: a word from frame 10 to 14 counts 5 frames.
        if (speechFrames && !GsapiFiller(ps_seg_word(seg))) *speechFrames += ef - sf + 1;
    }
    return total;
}

// The phones the free phone loop heard: every segment but silence and
// fillers.
int GsapiPhonesHeard(ps_decoder_t* decoder) {
    int phones = 0;
    for (ps_seg_t* seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
        const char* phone = ps_seg_word(seg);
        // The phone loop reports silence as the phone SIL, which GsapiFiller does not catch, so it
        // is tested by name.
        if (!GsapiFiller(phone) && std::strcmp(phone, "SIL") != 0) ++phones;
    }
    return phones;
}

// The phones of a phrase as the dictionary says it.
int GsapiPhrasePhones(const GsapiState& k, const std::string& text) {
    int phones = 0;
    for (const std::string& w : GsapiFields(text))
        for (const auto& [word, said] : k.language.words)
            if (word == w) {
                // Adds the length of the word's phone list: "go" as G OW and "left" as L EH F T
                // make 6 for "go left".
                phones += static_cast<int>(GsapiFields(said).size());
                break;
            }
    return phones;
}

void GsapiQueueNotify(GsapiState& k, int type) {
    GsapiEvent e;
    e.notify = type;
    k.events.push_back(e);
}

void GsapiQueueResult(GsapiState& k, unsigned action, unsigned speechFrames, unsigned confidence) {
    GsapiEvent e;
    e.result = true;
    e.action = action;
    // Low byte first whatever the host's byte order: action 0x0102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i) e.record[i] = static_cast<unsigned char>(action >> (8 * i));
    // The frame count keeps its low 16 bits; the confidence was clamped to 65535 by
    // GsapiEndUtterance.
    e.record[4] = static_cast<unsigned char>(speechFrames);
    e.record[5] = static_cast<unsigned char>(speechFrames >> 8);
    e.record[6] = static_cast<unsigned char>(confidence);
    e.record[7] = static_cast<unsigned char>(confidence >> 8);
    k.events.push_back(e);
}

void GsapiBeginUtterance(GsapiState& k) {
    k.listening = true;
    k.inSpeech = false;
    k.heardSpeech = false;
    k.samplesHeard = 0;
    // Both decoders start on the same sample, otherwise their scores in GsapiEndUtterance would
    // cover different sound. Without a ready search the utterance still runs, so the game gets its
    // notifications.
    if (k.grammarDecoder && k.searchReady) {
        ps_start_utt(k.grammarDecoder);
        ps_start_utt(k.phoneDecoder);
    }
    MicrophoneListen(true);
    GsapiQueueNotify(k, GSAPI_NOTIFY_STARTED);
}

// Ends the utterance: its result (phrase 0 when none matched), then
// notification 3; in continuous mode the next utterance begins.
void GsapiEndUtterance(GsapiState& k) {
    // Makes a stop without a running utterance harmless: no result and no notification are queued.
    if (!k.listening) return;
    unsigned action = 0, confidence = 0;
    int speechFrames = 0;
    long gap100 = 0;
    int phonesHeard = 0, phrasePhones = 0;
    if (k.grammarDecoder && k.searchReady) {
        // The utterance has to be closed on both decoders before the final hypothesis and segments
        // are read.
        ps_end_utt(k.grammarDecoder);
        ps_end_utt(k.phoneDecoder);
        int32 score = 0;
        const char* hyp = ps_get_hyp(k.grammarDecoder, &score);
        // The hypothesis must equal a whole phrase. Null, empty or partial text finds nothing and
        // leaves action 0 with confidence 0.
        auto found = hyp ? k.phraseIds.find(hyp) : k.phraseIds.end();
        if (found != k.phraseIds.end()) {
            const long grammarScore = GsapiAcoustic(k.grammarDecoder, &speechFrames);
            const long phoneScore = GsapiAcoustic(k.phoneDecoder, nullptr);
            phonesHeard = GsapiPhonesHeard(k.phoneDecoder);
            phrasePhones = GsapiPhrasePhones(k, found->first);
            // Guards the division below; a match made of fillers alone stays phrase 0.
            if (speechFrames > 0) {
                action = static_cast<unsigned>(found->second);
                // The per-frame gap between the free phone loop and the
                // grammar's best path: 0 when the phrase explains the sound
                // as well as any phones could.
                long gap = phoneScore - grammarScore;
                if (gap < 0) gap = 0;
                // The gap per frame in hundredths, which keeps two decimals in whole numbers: a
                // gap of 150 over 50 frames gives 300, that is 3.00.
                gap100 = gap * 100 / speechFrames;
                // Starts at confidenceAtZero and loses confidencePerGap for each whole unit of
                // gap. With 8000 and 1000, a gap100 of 300 gives 8000 - 1000 * 300 / 100 = 5000.
                long c = static_cast<long>(k.context.confidenceAtZero) -
                         static_cast<long>(k.context.confidencePerGap) * gap100 / 100;
                // For a phrase of 6 phones, 12 heard phones still pass and 13 set the confidence
                // to 0. The action keeps the phrase id, so the receiver has to look at the
                // confidence as well.
                if (phrasePhones > 0 && phonesHeard > kGsapiMostPhonesPerPhrasePhone * phrasePhones) c = 0;
                confidence = static_cast<unsigned>(c < 0 ? 0 : c > 65535 ? 65535 : c);
            }
        }
        if (GsapiTrace())
            ConsolePrintf(0,
                          "voice: kit heard \"%s\": phrase %u, %d frames of speech, gap %ld.%02ld, %d phones for %d, "
                          "confidence %u\n",
                          hyp ? hyp : "", action, speechFrames, gap100 / 100, gap100 % 100, phonesHeard, phrasePhones,
                          confidence);
    }
    // Cleared before the events are queued and before continuous mode begins again, because
    // GsapiBeginUtterance sets it anew.
    k.listening = false;
    MicrophoneListen(false);
    // The order is part of the contract: the result comes before the stop notification, and in
    // mode 2 the next start notification follows both.
    GsapiQueueResult(k, action, static_cast<unsigned>(speechFrames), confidence);
    GsapiQueueNotify(k, GSAPI_NOTIFY_STOPPED);
    if (k.mode == 2) GsapiBeginUtterance(k);
}

// The next 1/60 s of samples for a listening engine.
void GsapiListenTick(GsapiState& k) {
    const unsigned long long t = k.tick++;
    // Taking the difference of two running totals spreads the remainder. At 16000 samples a second
    // the ticks ask for 266, 267 and 267 samples, so 60 ticks add up to exactly 16000.
    const unsigned want = static_cast<unsigned>((t + 1) * kMicRate / kGsapiTicksPerSecond - t * kMicRate / kGsapiTicksPerSecond);
    std::vector<std::int16_t> samples;
    MicrophoneRead(samples, want);
    // Counts samples received, not ticks, so the no-speech limit does not advance while the
    // microphone delivers nothing.
    k.samplesHeard += samples.size();
    bool inSpeech = false;
    if (k.grammarDecoder && k.searchReady && !samples.empty()) {
        // The two FALSE arguments mean that the samples are searched now and that more of the
        // utterance will follow.
        ps_process_raw(k.grammarDecoder, samples.data(), samples.size(), FALSE, FALSE);
        ps_process_raw(k.phoneDecoder, samples.data(), samples.size(), FALSE, FALSE);
        inSpeech = ps_get_in_speech(k.grammarDecoder) != 0;
    } else if (k.grammarDecoder && k.searchReady) {
        // A tick without samples keeps the former state; otherwise a short gap in delivery would
        // look like the end of speech.
        inSpeech = k.inSpeech;
    }
    // True just on the tick where speech turns to silence, as the grammar decoder's voice
    // detection sees it.
    const bool fell = k.inSpeech && !inSpeech;
    k.inSpeech = inSpeech;
    k.heardSpeech = k.heardSpeech || inSpeech;
    // The two automatic ends exclude each other: the first needs speech that has stopped, the
    // second that no speech was heard in this utterance. With both switched off by the parameters,
    // the utterance lasts until gsapi_EngineStop or gsapi_EngineClose.
    if (fell && k.params[0] == 1)
        GsapiEndUtterance(k);
    else if (!k.heardSpeech && k.params[1] == 0 && k.samplesHeard >= kGsapiNoSpeechSeconds * kMicRate)
        GsapiEndUtterance(k);
}

bool GsapiEngineValid(int engine) { return engine == kGsapiEngineHandle && Kit().engineOpen; }

} // namespace

bool ParseSpeechLanguage(const char* text, SpeechLanguage& out, std::string& error) {
    // The output is reset first and filled as lines are read, so after a failure it holds a
    // partial result. The loading calls parse into a local for that reason.
    out = SpeechLanguage();
    std::vector<std::string> lines;
    if (!GsapiLines(text, lines, error) || !GsapiHeader(lines, "brondels-speech-language 1", error)) return false;
    std::set<std::string> seen;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = GsapiFields(lines[i]);
        if (f.empty()) continue;
        // Index 0 is the header, so i + 1 is the line number an editor shows.
        const std::string where = "line " + std::to_string(i + 1);
        if ((f[0] == "model" || f[0] == "phones") && f.size() == 2) {
            if (!GsapiRelativePath(f[1])) {
                error = where + ": not a path inside the model folder";
                return false;
            }
            (f[0] == "model" ? out.model : out.phones) = f[1];
        } else if (f[0] == "word" && f.size() >= 3 && f.size() <= 34) {
            // At most 34 fields reach this point: the keyword, the word and up to 32 phones. A
            // second pronunciation of the same word is an error, not an alternative.
            if (!GsapiWord(f[1]) || seen.count(f[1])) {
                error = where + ": a word that is not lower-case letters or is given twice";
                return false;
            }
            std::string phones;
            for (std::size_t j = 2; j < f.size(); ++j) {
                if (!GsapiPhone(f[j])) {
                    error = where + ": not a phone";
                    return false;
                }
                // Joined with single blanks, the form ps_add_word expects, whatever spacing the
                // file used.
                phones += (j > 2 ? " " : "") + f[j];
            }
            if (static_cast<int>(out.words.size()) >= kSpeechMaxWords) {
                error = where + ": more than 1000 words";
                return false;
            }
            seen.insert(f[1]);
            out.words.emplace_back(f[1], phones);
        } else {
            error = where + ": not a model, phones or word line";
            return false;
        }
    }
    // The order of the lines is free, so completeness can be judged only after the last one. A
    // repeated model or phones line replaces the earlier one.
    if (out.model.empty() || out.phones.empty()) {
        error = "no model or no phones line";
        return false;
    }
    return true;
}

bool ParseSpeechGrammar(const char* text, SpeechGrammar& out, std::string& error) {
    out = SpeechGrammar();
    std::vector<std::string> lines;
    if (!GsapiLines(text, lines, error) || !GsapiHeader(lines, "brondels-speech-grammar 1", error)) return false;
    std::set<int> ids;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = GsapiFields(lines[i]);
        if (f.empty()) continue;
        const std::string where = "line " + std::to_string(i + 1);
        int id = 0;
        // The tests run from left to right: the size check protects f[1], and GsapiNumber fills id
        // before ids.count looks it up. Ten fields are the keyword, the id and eight words.
        if (f[0] != "phrase" || f.size() < 3 || f.size() > 10 || !GsapiNumber(f[1], 1, 85, id) || ids.count(id)) {
            error = where + ": not \"phrase ID WORD...\" with a new id from 1 to 85 and one to eight words";
            return false;
        }
        std::string words;
        for (std::size_t j = 2; j < f.size(); ++j) {
            if (!GsapiWord(f[j])) {
                error = where + ": a word that is not lower-case letters";
                return false;
            }
            // Single blanks between the words make this text comparable with the decoder's
            // hypothesis, for which it is the key in phraseIds.
            words += (j > 2 ? " " : "") + f[j];
        }
        ids.insert(id);
        out.phrases.emplace_back(id, words);
    }
    if (out.phrases.empty()) {
        error = "no phrase";
        return false;
    }
    return true;
}

bool ParseSpeechContext(const char* text, SpeechContext& out, std::string& error) {
    out = SpeechContext();
    std::vector<std::string> lines;
    if (!GsapiLines(text, lines, error) || !GsapiHeader(lines, "brondels-speech-context 1", error)) return false;
    bool rate = false, silence = false, confidence = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = GsapiFields(lines[i]);
        if (f.empty()) continue;
        const std::string where = "line " + std::to_string(i + 1);
        // Stays false for an unknown keyword or a wrong field count, so such a line is refused
        // together with values out of range.
        bool ok = false;
        if (f[0] == "rate" && f.size() == 2) {
            // Equal bounds allow the one rate the decoders are configured with.
            ok = rate = GsapiNumber(f[1], 16000, 16000, out.rate);
        } else if (f[0] == "silence" && f.size() == 2) {
            ok = silence = GsapiNumber(f[1], 1, 500, out.silenceFrames);
        } else if (f[0] == "confidence" && f.size() == 3) {
            ok = confidence = GsapiNumber(f[1], 0, 65535, out.confidenceAtZero) &&
                              GsapiNumber(f[2], 0, 65535, out.confidencePerGap);
        }
        if (!ok) {
            error = where + ": not \"rate 16000\", \"silence 1-500\" or \"confidence 0-65535 0-65535\"";
            return false;
        }
    }
    if (!rate || !silence || !confidence) {
        error = "a rate, silence or confidence line is missing";
        return false;
    }
    return true;
}

void GsapiTestFail(const std::string& call) {
    // An empty name lifts all forced failures; another name is added to those already set and must
    // be the full call name, such as gsapi_EngineStart.
    if (call.empty())
        Kit().failing.clear();
    else
        Kit().failing.insert(call);
}

void GsapiTestResult(unsigned action, unsigned confidence, bool end) {
    GsapiEvent e;
    e.result = true;
    e.action = action;
    for (int i = 0; i < 4; ++i) e.record[i] = static_cast<unsigned char>(action >> (8 * i));
    // Bytes 4 and 5 stay zero: a test result carries no frames of speech. gsapi_ExecServer
    // delivers one such result per call while the engine listens, and end closes the utterance
    // after it.
    e.record[6] = static_cast<unsigned char>(confidence);
    e.record[7] = static_cast<unsigned char>(confidence >> 8);
    Kit().testResults.push_back(e);
    Kit().testEnds.push_back(end);
}

void GsapiReset() {
    GsapiState& k = Kit();
    // The decoders are raw pointers, so they must be freed before the state is overwritten. Unlike
    // gsapi_Close, this also forgets the forced failures.
    GsapiFreeDecoders(k);
    if (k.listening) MicrophoneListen(false);
    k = GsapiState();
}

bool GsapiListening() { return Kit().listening; }

} // namespace platform

using platform::Kit;

int gsapi_Init(gsapi_ResultCallback result, void* user) {
    if (platform::GsapiFails("gsapi_Init", "")) return platform::GsapiAnswer("Init", -1);
    auto& k = Kit();
    k.initialised = true;
    k.result = result;
    k.resultUser = user;
    return platform::GsapiAnswer("Init", 0);
}

int gsapi_GetVersion(char* buffer, int size) {
    if (platform::GsapiFails("gsapi_GetVersion", "")) return -1;
    if (!buffer || size < 1) return -1;
    const char* version = "Brondels speech kit 1.0 over PocketSphinx";
    // Room for at most 99 characters and the terminator, however large the buffer is; a size of 10
    // gives the first 9 characters.
    const int room = (size < 100 ? size : 100) - 1;
    int n = 0;
    for (; n < room && version[n]; ++n) buffer[n] = version[n];
    buffer[n] = '\0';
    return 0;
}

int gsapi_LanguageLoadBuffer(const void* language, int flags) {
    if (platform::GsapiFails("gsapi_LanguageLoadBuffer", std::to_string(flags))) return platform::GsapiAnswer("LanguageLoadBuffer", -1);
    auto& k = Kit();
    // A language cannot be replaced under an open engine, because the decoders and the grammar
    // search depend on its dictionary.
    if (!k.initialised || !language || k.engineOpen) return platform::GsapiAnswer("LanguageLoadBuffer", -1);
    // Parsed into a local, so an invalid text leaves the loaded language and its decoders in use.
    platform::SpeechLanguage parsed;
    std::string error;
    if (!platform::ParseSpeechLanguage(static_cast<const char*>(language), parsed, error)) {
        platform::ConsoleError("speech kit: the language model is not valid: %s\n", error.c_str());
        return platform::GsapiAnswer("LanguageLoadBuffer", -1);
    }
    // Decoders built with the old model and words are useless now; the next gsapi_EngineStart with
    // a microphone builds new ones.
    platform::GsapiFreeDecoders(k);
    k.decodersFailed = false;
    k.language = parsed;
    k.languageLoaded = true;
    return platform::GsapiAnswer("LanguageLoadBuffer", 0);
}

int gsapi_LanguageUnLoad() {
    if (platform::GsapiFails("gsapi_LanguageUnLoad", "")) return platform::GsapiAnswer("LanguageUnLoad", -1);
    auto& k = Kit();
    if (!k.languageLoaded || k.engineOpen) return platform::GsapiAnswer("LanguageUnLoad", -1);
    k.languageLoaded = false;
    k.language = platform::SpeechLanguage();
    platform::GsapiFreeDecoders(k);
    return platform::GsapiAnswer("LanguageUnLoad", 0);
}

int gsapi_EngineOpen(int device, int* engine) {
    if (platform::GsapiFails("gsapi_EngineOpen", std::to_string(device))) return platform::GsapiAnswer("EngineOpen", -1);
    auto& k = Kit();
    // There is one device, 0, and one engine, so a second open fails until gsapi_EngineClose.
    if (!engine || device != 0 || !k.languageLoaded || k.engineOpen) return platform::GsapiAnswer("EngineOpen", -1);
    k.engineOpen = true;
    // Opening forgets the notification callback, the mode, the context flag and pending events, so
    // these must be set after it. The parameters and any built decoders carry over.
    k.notify = nullptr;
    k.notifyUser = nullptr;
    k.mode = 1;
    k.hasContext = false;
    k.listening = false;
    k.events.clear();
    *engine = platform::kGsapiEngineHandle;
    return platform::GsapiAnswer("EngineOpen", 0);
}

int gsapi_EngineClose(int engine) {
    if (platform::GsapiFails("gsapi_EngineClose", std::to_string(engine))) return platform::GsapiAnswer("EngineClose", -1);
    auto& k = Kit();
    if (!platform::GsapiEngineValid(engine)) return platform::GsapiAnswer("EngineClose", -1);
    if (k.listening) {
        // Closes the decoders' utterance without reading it, so they can start a new one later. No
        // result or stop notification reaches the game.
        if (k.grammarDecoder && k.searchReady) {
            ps_end_utt(k.grammarDecoder);
            ps_end_utt(k.phoneDecoder);
        }
        k.listening = false;
        platform::MicrophoneListen(false);
    }
    k.engineOpen = false;
    k.events.clear();
    return platform::GsapiAnswer("EngineClose", 0);
}

int gsapi_NotifySetCallback(int engine, gsapi_NotifyCallback notify, void* user) {
    if (platform::GsapiFails("gsapi_NotifySetCallback", std::to_string(engine))) return platform::GsapiAnswer("NotifySetCallback", -1);
    if (!platform::GsapiEngineValid(engine)) return platform::GsapiAnswer("NotifySetCallback", -1);
    Kit().notify = notify;
    Kit().notifyUser = user;
    return platform::GsapiAnswer("NotifySetCallback", 0);
}

int gsapi_EngineSetMode(int engine, int mode) {
    if (platform::GsapiFails("gsapi_EngineSetMode", std::to_string(engine) + "," + std::to_string(mode))) return platform::GsapiAnswer("EngineSetMode", -1);
    if (!platform::GsapiEngineValid(engine) || (mode != 1 && mode != 2)) return platform::GsapiAnswer("EngineSetMode", -1);
    Kit().mode = mode;
    return platform::GsapiAnswer("EngineSetMode", 0);
}

int gsapi_EngineSetImmediateContext(int engine, const void* context, const void* grammar, int flags) {
    if (platform::GsapiFails("gsapi_EngineSetImmediateContext", std::to_string(engine) + "," + std::to_string(flags))) return platform::GsapiAnswer("EngineSetImmediateContext", -1);
    auto& k = Kit();
    // Refused while listening, since building a new search would pull the old one away from a
    // running utterance.
    if (!platform::GsapiEngineValid(engine) || !context || !grammar || k.listening) return platform::GsapiAnswer("EngineSetImmediateContext", -1);
    platform::SpeechContext ctx;
    platform::SpeechGrammar gcd;
    std::string error;
    if (!platform::ParseSpeechContext(static_cast<const char*>(context), ctx, error)) {
        platform::ConsoleError("speech kit: the recognition context is not valid: %s\n", error.c_str());
        return platform::GsapiAnswer("EngineSetImmediateContext", -1);
    }
    if (!platform::ParseSpeechGrammar(static_cast<const char*>(grammar), gcd, error)) {
        platform::ConsoleError("speech kit: the grammar is not valid: %s\n", error.c_str());
        return platform::GsapiAnswer("EngineSetImmediateContext", -1);
    }
    // Compared before k.context is overwritten, or the change would go unseen.
    const bool silenceChanged = k.hasContext && ctx.silenceFrames != k.context.silenceFrames;
    k.context = ctx;
    k.grammar = gcd;
    k.hasContext = true;
    // The end-of-speech silence is a decoder setting: a new one rebuilds.
    if (silenceChanged) platform::GsapiFreeDecoders(k);
    // Decoders that survived get the new grammar at once; when they were freed or not yet built,
    // the next start does it in GsapiBuildDecoders.
    if (k.grammarDecoder) platform::GsapiBuildSearch(k);
    return platform::GsapiAnswer("EngineSetImmediateContext", 0);
}

int gsapi_EngineSetParam(int engine, int param, int value) {
    if (platform::GsapiFails("gsapi_EngineSetParam", std::to_string(engine) + "," + std::to_string(param) + "," + std::to_string(value))) return platform::GsapiAnswer("EngineSetParam", -1);
    if (!platform::GsapiEngineValid(engine)) return platform::GsapiAnswer("EngineSetParam", -1);
    // These ranges also keep the index inside the nine entries of params. Parameter 8 is stored
    // without effect on the decoding here.
    const bool ok = ((param == 0 || param == 1) && (value == 0 || value == 1)) || (param == 8 && value >= 1 && value <= 7);
    if (!ok) return platform::GsapiAnswer("EngineSetParam", -1);
    Kit().params[param] = value;
    return platform::GsapiAnswer("EngineSetParam", 0);
}

int gsapi_EngineStart(int engine) {
    if (platform::GsapiFails("gsapi_EngineStart", std::to_string(engine))) return platform::GsapiAnswer("EngineStart", -1);
    auto& k = Kit();
    if (!platform::GsapiEngineValid(engine)) return platform::GsapiAnswer("EngineStart", -1);
    // Starting twice succeeds without a second start notification and without disturbing the
    // current utterance.
    if (k.listening) return platform::GsapiAnswer("EngineStart", 0);
    // Without a microphone no decoders are needed, and the start succeeds so that queued test
    // results can still be delivered. With one attached, a model that does not load fails the
    // start.
    if (platform::MicrophoneAttached() && !platform::GsapiBuildDecoders(k)) return platform::GsapiAnswer("EngineStart", -1);
    platform::GsapiBeginUtterance(k);
    return platform::GsapiAnswer("EngineStart", 0);
}

int gsapi_EngineStop(int engine) {
    if (platform::GsapiFails("gsapi_EngineStop", std::to_string(engine))) return platform::GsapiAnswer("EngineStop", -1);
    auto& k = Kit();
    if (!platform::GsapiEngineValid(engine)) return platform::GsapiAnswer("EngineStop", -1);
    const int mode = k.mode;
    // GsapiEndUtterance would begin the next utterance in mode 2, so the mode is 1 during the call
    // and restored after it. The result and the stop notification wait for the next
    // gsapi_ExecServer.
    k.mode = 1; // a stop ends continuous listening too
    platform::GsapiEndUtterance(k);
    k.mode = mode;
    return platform::GsapiAnswer("EngineStop", 0);
}

int gsapi_ExecServer(int) {
    auto& k = Kit();
    if (k.engineOpen && k.listening) {
        // A waiting test result takes the place of this call's samples; one is used per call.
        if (!k.testResults.empty()) {
            platform::GsapiEvent e = k.testResults.front();
            const bool end = k.testEnds.front();
            k.testResults.pop_front();
            k.testEnds.pop_front();
            k.events.push_back(e);
            if (end) {
                k.listening = false;
                platform::MicrophoneListen(false);
                platform::GsapiQueueNotify(k, GSAPI_NOTIFY_STOPPED);
            }
        } else {
            platform::GsapiListenTick(k);
        }
    } else {
        platform::MicrophoneIdle();
    }
    // Callbacks may start or stop the engine: deliver what is owed now.
    std::deque<platform::GsapiEvent> events;
    // Swapping empties the shared queue before the first callback runs. Events queued by a
    // callback, such as a start notification, wait for the next call, and the loop is not
    // disturbed when the engine is closed meanwhile.
    events.swap(k.events);
    for (const platform::GsapiEvent& e : events) {
        if (e.result) {
            if (k.result) k.result(k.resultUser, e.action, e.record, kGsapiResultSize);
        } else {
            if (platform::GsapiTrace()) platform::ConsolePrintf(0, "voice: kit notifies %d\n", e.notify);
            if (k.notify) k.notify(k.notifyUser, e.notify, 0, 0);
        }
    }
    return 0;
}

int gsapi_Close() {
    if (platform::GsapiFails("gsapi_Close", "")) return platform::GsapiAnswer("Close", -1);
    auto& k = Kit();
    if (!k.initialised) return platform::GsapiAnswer("Close", -1);
    if (k.listening) platform::MicrophoneListen(false);
    platform::GsapiFreeDecoders(k);
    // The forced failures survive the reset of the state, so a test can set them before the kit is
    // closed and opened again.
    std::set<std::string> failing = k.failing;
    k = platform::GsapiState();
    k.failing = failing;
    return platform::GsapiAnswer("Close", 0);
}
