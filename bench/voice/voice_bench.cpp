// The speech kit's cost on the game's thread, which the voice layer pays
// inside its poll: one listening frame (1/60 s of samples through both
// decoders), the frame that ends an utterance (the searches' ends, the
// confidence and the result), and the kit's start-up as the wrapper makes it
// (initialise, language, engine, context, parameters, first start) without a
// microphone and with one. The samples are the squad orders mkvoice speaks
// ("sniper", "move up", "team", "fall in", "breach", "freeze", 1.5 s
// apart). No peer: the decoding is the speech library's own; the figures
// are ours, µs per call, measured call by call in this thread's processor
// time (manual time), so that the restarts between utterances are not
// counted and other work on the machine does not move them; the start-up
// with a microphone reads the acoustic model's files, whose waits are not
// in its figure.
#include <benchmark/benchmark.h>

#include <time.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ee/gsapi.h"
#include "platform/host/Microphone.h"
#include "platform/host/Settings.h"
#include "tools/lib/SpeechWriter.h"

namespace {

const char* const kVoiceBenchDict = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";

struct VoiceBenchKit {
    std::string language, context, grammar, wav;
    std::size_t wavSamples = 0;
    int engine = 0;
    int results = 0;
    unsigned lastAction = 0;
    unsigned lastConfidence = 0;
    std::string error;

    static void OnResult(void* user, unsigned action, const unsigned char* record, unsigned) {
        auto* self = static_cast<VoiceBenchKit*>(user);
        ++self->results;
        self->lastAction = action;
        self->lastConfidence = record ? unsigned(record[6]) | unsigned(record[7]) << 8 : 0u;
    }
    static void OnNotify(void*, int, unsigned, unsigned) {}

    // The kit's files from our writers and the spoken orders; false with a
    // reason when something is missing.
    bool Prepare() {
        if (!tools::WriteSpeechLanguage(kVoiceBenchDict, language, error)) return false;
        context = tools::WriteSpeechContext();
        grammar = tools::WriteSpeechGrammar();
        wav = std::string(BRONDELS_BENCH_VOICE_DIR) + "/squad_voice.wav";
        std::ifstream f(wav, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> samples;
        if (bytes.empty() || !platform::MicrophoneDecodeWav(bytes.data(), bytes.size(), samples, error)) {
            error = "no spoken orders at " + wav + " (espeak-ng builds them with the tests) " + error;
            return false;
        }
        wavSamples = samples.size();
        return true;
    }

    // The wrapper's sequence up to the first start (mode 1, stop at the end
    // of speech, no wait for speech, speaker kind 7): 0 when every call
    // answered 0.
    int Open() {
        int failures = 0;
        failures += gsapi_Init(&OnResult, this) != 0;
        failures += gsapi_LanguageLoadBuffer(language.c_str(), 0) != 0;
        failures += gsapi_EngineOpen(0, &engine) != 0;
        failures += gsapi_NotifySetCallback(engine, &OnNotify, this) != 0;
        failures += gsapi_EngineSetMode(engine, 1) != 0;
        failures += gsapi_EngineSetImmediateContext(engine, context.c_str(), grammar.c_str(), 0) != 0;
        failures += gsapi_EngineSetParam(engine, 1, 0) != 0;
        failures += gsapi_EngineSetParam(engine, 0, 1) != 0;
        failures += gsapi_EngineSetParam(engine, 8, 7) != 0;
        failures += gsapi_EngineStart(engine) != 0;
        return failures;
    }

    void Microphone(const std::string& source) {
        platform::MicrophoneReset();
        platform::GetSettings().mic = source;
        platform::MicrophoneStart();
    }

    void Close() {
        platform::GsapiReset();
        platform::MicrophoneReset();
        platform::GetSettings().mic = "off";
    }
};

// This thread's processor time, in seconds.
double VoiceBenchSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One timed poll of a listening kit: the utterance that ends in it (true)
// or carries on (false). Starts the next utterance first when none is
// heard, from the orders' beginning once less than the break after the last
// order (1.5 s) is left, so that every utterance holds an order.
bool VoiceBenchPoll(VoiceBenchKit& kit, double& seconds) {
    if (!platform::GsapiListening()) {
        if (platform::MicrophoneWavPosition() + 3 * platform::kMicRate / 2 >= kit.wavSamples) kit.Microphone(kit.wav);
        gsapi_EngineStart(kit.engine);
    }
    const int before = kit.results;
    const double t0 = VoiceBenchSeconds();
    gsapi_ExecServer(0);
    seconds = VoiceBenchSeconds() - t0;
    return kit.results != before;
}

// Arg 0: a frame that carries the utterance on; arg 1: the frame that ends
// it.
void BM_SpeechKitPoll(benchmark::State& state) {
    const bool ending = state.range(0) == 1;
    VoiceBenchKit kit;
    if (!kit.Prepare()) {
        state.SkipWithError(kit.error.c_str());
        return;
    }
    kit.Microphone(kit.wav);
    if (kit.Open() != 0) {
        kit.Close();
        state.SkipWithError("the speech kit did not start (speech models missing?)");
        return;
    }
    int heard = 0, utterances = 0;
    for (auto _ : state) {
        double seconds = 0.0;
        for (;;) {
            const bool ended = VoiceBenchPoll(kit, seconds);
            if (ended) {
                ++utterances;
                heard += kit.lastAction != 0;
            }
            if (ended == ending) break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["utterances"] = double(utterances);
    state.counters["phrases_heard"] = double(heard);
    kit.Close();
}
BENCHMARK(BM_SpeechKitPoll)->ArgName("utterance_end")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The wrapper's start-up sequence through the first start: arg 0 without a
// microphone (BRONDELS_MIC=off: no model is loaded), arg 1 with the spoken
// orders as the microphone (the decoders are built at the first start).
void BM_SpeechKitStartUp(benchmark::State& state) {
    const bool microphone = state.range(0) == 1;
    VoiceBenchKit kit;
    if (!kit.Prepare()) {
        state.SkipWithError(kit.error.c_str());
        return;
    }
    int failures = 0;
    for (auto _ : state) {
        kit.Microphone(microphone ? kit.wav : std::string("off"));
        const double t0 = VoiceBenchSeconds();
        failures += kit.Open();
        state.SetIterationTime(VoiceBenchSeconds() - t0);
        kit.Close();
    }
    if (failures) state.SkipWithError("a call of the start-up sequence failed");
}
// The rejection figures, over mkvoice's recordings ("voice.txt"): every
// phrasing of the grammar, and every sentence outside it; a phrase counts as
// given when the kit names it with a confidence above the game's threshold
// (5000). Reported as counters (percent); the time is one recording's
// decoding.
void BM_SpeechKitRejection(benchmark::State& state) {
    VoiceBenchKit kit;
    if (!kit.Prepare()) {
        state.SkipWithError(kit.error.c_str());
        return;
    }
    const std::string dir = std::string(BRONDELS_BENCH_VOICE_DIR) + "/";
    std::vector<std::pair<int, std::string>> phrases;
    std::vector<std::string> outside;
    {
        std::ifstream list(dir + "voice.txt");
        std::string kind, file;
        int id = 0;
        while (list >> kind) {
            if (kind == "phrase" && list >> id >> file) phrases.emplace_back(id, dir + file);
            if (kind == "outside" && list >> file) outside.push_back(dir + file);
            if (kind == "squad" || kind == "orders") list >> file;
        }
    }
    if (phrases.empty() || outside.empty()) {
        state.SkipWithError("no recordings in voice.txt (espeak-ng builds them with the tests)");
        return;
    }
    kit.Microphone(phrases[0].second);
    if (kit.Open() != 0) {
        kit.Close();
        state.SkipWithError("the speech kit did not start (speech models missing?)");
        return;
    }
    // One utterance of a recording: the phrase and confidence it gave.
    unsigned confidence = 0;
    auto hear = [&](const std::string& file) {
        kit.Microphone(file);
        kit.results = 0;
        kit.lastAction = 0;
        gsapi_EngineStart(kit.engine);
        for (int poll = 0; poll < 8 * 60 && kit.results == 0; ++poll) gsapi_ExecServer(0);
        confidence = kit.lastConfidence;
        return kit.results ? kit.lastAction : 0u;
    };
    int recognised = 0, accepted = 0;
    for (auto _ : state) {
        recognised = accepted = 0;
        const double t0 = VoiceBenchSeconds();
        for (const auto& [id, file] : phrases) {
            const unsigned phrase = hear(file);
            recognised += phrase > 0 && (phrase - 1) / 5 == static_cast<unsigned>(id - 1) / 5 && confidence > 5000;
        }
        for (const std::string& file : outside) accepted += hear(file) > 0 && confidence > 5000;
        state.SetIterationTime((VoiceBenchSeconds() - t0) / double(phrases.size() + outside.size()));
    }
    state.counters["in_grammar_recognised_pct"] = 100.0 * recognised / double(phrases.size());
    state.counters["outside_accepted_pct"] = 100.0 * accepted / double(outside.size());
    state.counters["phrasings"] = double(phrases.size());
    state.counters["outside_sentences"] = double(outside.size());
    kit.Close();
}
BENCHMARK(BM_SpeechKitRejection)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SpeechKitStartUp)
    ->ArgName("microphone")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
