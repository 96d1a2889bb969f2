// The speech kit's stand-in: its files' checks, its calls' answers, the
// microphone, and recognition of the game's phrases spoken by espeak-ng.
#include <gtest/gtest.h>

#include <algorithm>

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ee/gsapi.h"
#include "platform/host/CallLog.h"
#include "platform/host/Console.h"
#include "platform/host/Microphone.h"
#include "platform/host/Settings.h"
#include "tools/lib/SpeechWriter.h"
#include "tools/lib/SoundWriter.h"

namespace {

// Drives the speech engine with generated language, context and grammar texts, and feeds it sound
// from WAV files or SDL capture. The fixture resets engine and microphone around each test, and
// its callbacks gather phrase numbers, confidences and notifications while gsapi_ExecServer is
// polled. OpenEngine brings the engine up in the order the calls depend on; Hear then plays one
// file and polls until a result comes. Tests that recognise speech are skipped when the recordings
// or the model are not installed.
const char* const kSpeechDict = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";

// A failure is recorded against the running test but the text is still returned, because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::string SpeechLanguageText() {
    std::string text, error;
    EXPECT_TRUE(tools::WriteSpeechLanguage(kSpeechDict, text, error)) << error;
    return text;
}

// Probes a single file of the model, under the same en-us/en-us path that the language text names.
// It shows that a model is there, not that it is complete.
bool SpeechModelsInstalled() {
    std::ifstream f(platform::GetSettings().speechModels + "/en-us/en-us/mdef");
    return f.good();
}

class SpeechKit : public testing::Test {
protected:
    void SetUp() override {
        platform::GsapiReset();
        platform::MicrophoneReset();
        platform::SetConsoleHook([this](int, const std::string& text) { printed += text; });
    }
    void TearDown() override {
        platform::GsapiReset();
        platform::MicrophoneReset();
        platform::SetCallLog(nullptr);
    }

    // The kit takes a plain function and a user pointer, so the fixture comes back through user.
    // Both vectors grow together, which lets Hear pair their last elements.
    static void OnResult(void* user, unsigned action, const unsigned char* record, unsigned size) {
        auto* self = static_cast<SpeechKit*>(user);
        self->actions.push_back(static_cast<int>(action));
        // The confidence is a 16-bit number, low byte first, in bytes 6 and 7: 0x88 and 0x13 give
        // 0x1388, which is 5000. A record too short to hold it gives -1.
        self->confidences.push_back(size >= 8 ? record[6] | record[7] << 8 : -1);
    }
    // Keeps the type alone. The silence test expects 2 when an utterance starts and 3 when it is
    // over.
    static void OnNotify(void* user, int type, unsigned, unsigned) {
        static_cast<SpeechKit*>(user)->notifies.push_back(type);
    }

    // The game's sequence with mode 1 ("Automatic Stop"): answers the handle.
    int OpenEngine(const std::string& language, const std::string& context, const std::string& grammar) {
        // The order matters: loading a language fails before gsapi_Init, and opening an engine
        // fails before a language is loaded. The texts are often temporaries of the caller's
        // statement, so their pointers hold good only during this call.
        EXPECT_EQ(0, gsapi_Init(OnResult, this));
        EXPECT_EQ(0, gsapi_LanguageLoadBuffer(language.c_str(), 0));
        int engine = 0;
        EXPECT_EQ(0, gsapi_EngineOpen(0, &engine));
        EXPECT_EQ(0, gsapi_NotifySetCallback(engine, OnNotify, this));
        EXPECT_EQ(0, gsapi_EngineSetMode(engine, 1));
        EXPECT_EQ(0, gsapi_EngineSetImmediateContext(engine, context.c_str(), grammar.c_str(), 0));
        EXPECT_EQ(0, gsapi_EngineSetParam(engine, 1, 0));
        EXPECT_EQ(0, gsapi_EngineSetParam(engine, 0, 1));
        // 7 is accepted for parameter 8, while the test of the calls' answers expects 8 to be
        // refused.
        EXPECT_EQ(0, gsapi_EngineSetParam(engine, 8, 7));
        return engine;
    }

    // Listens to a WAV file until the utterance ends (at most 8 s of polls):
    // the phrase heard and its confidence, {-1, -1} when it never ended.
    std::pair<int, int> Hear(int engine, const std::string& wav) {
        // The reset forgets the place reached in an earlier file, so this one is heard from its
        // start. The engine stays open, which lets one engine hear many files in turn.
        platform::MicrophoneReset();
        platform::GetSettings().mic = wav;
        platform::MicrophoneStart();
        // Emptied before the start, so that the last result found below belongs to this utterance.
        actions.clear();
        confidences.clear();
        notifies.clear();
        EXPECT_EQ(0, gsapi_EngineStart(engine));
        // Sixty polls count as one second of sound, so the limit is 480 polls. There is no waiting
        // here; a file is heard as fast as it can be decoded.
        for (int poll = 0; poll < 8 * 60 && actions.empty(); ++poll) gsapi_ExecServer(0);
        // Phrase 0 is a real answer, meaning nothing was recognised, so an utterance without an
        // end needs the separate value -1.
        if (actions.empty()) return {-1, -1};
        return {actions.back(), confidences.back()};
    }

    // Console text of the whole test. Hear does not clear it, so counts of a message cover each
    // start made so far.
    std::string printed;
    std::vector<int> actions, confidences, notifies;
};

// Reads back what the writers produce, then feeds the parsers texts they must refuse. The word and
// phrase counts are tied to the writers' vocabulary and change with it.
TEST_F(SpeechKit, OurFilesReadBackAndBadFilesAreRefusedWithAReason) {
    platform::SpeechLanguage language;
    platform::SpeechGrammar grammar;
    platform::SpeechContext context;
    std::string error;
    ASSERT_TRUE(platform::ParseSpeechLanguage(SpeechLanguageText().c_str(), language, error)) << error;
    EXPECT_EQ(42u, language.words.size());
    EXPECT_EQ("en-us/en-us", language.model);
    ASSERT_TRUE(platform::ParseSpeechGrammar(tools::WriteSpeechGrammar().c_str(), grammar, error)) << error;
    EXPECT_EQ(39u, grammar.phrases.size());
    ASSERT_TRUE(platform::ParseSpeechContext(tools::WriteSpeechContext().c_str(), context, error)) << error;
    EXPECT_EQ(16000, context.rate);

    struct Case {
        int file; // 0 language, 1 grammar, 2 context
        const char* text;
    };
    // Most entries break one rule of a text that is otherwise complete, such as a model path that
    // climbs or is absolute, an upper-case word, an unknown phone or a repeated entry. Numbers sit
    // just outside their range: phrase 86 is refused while a later test uses 85, and 65536 is one
    // more than the two confidence bytes can hold.
    const Case bad[] = {
        {0, ""},
        {0, "brondels-speech-language 2\nmodel a\nphones b\n"},
        {0, "brondels-speech-language 1\nmodel ../etc\nphones b\n"},
        {0, "brondels-speech-language 1\nmodel /etc\nphones b\n"},
        {0, "brondels-speech-language 1\nmodel a//b\nphones b\n"},
        {0, "brondels-speech-language 1\nmodel a\n"},
        {0, "brondels-speech-language 1\nmodel a\nphones b\nword Freeze F R IY Z\n"},
        {0, "brondels-speech-language 1\nmodel a\nphones b\nword freeze F R IY ZZZZ\n"},
        {0, "brondels-speech-language 1\nmodel a\nphones b\nword freeze F\nword freeze F\n"},
        {0, "brondels-speech-language 1\nmodel a\nphones b\nword freeze\n"},
        {0, "brondels-speech-language 1\nmodel a\xff\nphones b\n"},
        {1, "brondels-speech-grammar 1\n"},
        {1, "brondels-speech-grammar 1\nphrase 0 freeze\n"},
        {1, "brondels-speech-grammar 1\nphrase 86 freeze\n"},
        {1, "brondels-speech-grammar 1\nphrase 1 freeze\nphrase 1 police\n"},
        {1, "brondels-speech-grammar 1\nphrase 1\n"},
        {1, "brondels-speech-grammar 1\nphrase -1 freeze\n"},
        {1, "brondels-speech-grammar 1\nphrase 1 a b c d e f g h i\n"},
        {2, "brondels-speech-context 1\nrate 8000\nsilence 40\nconfidence 1 1\n"},
        {2, "brondels-speech-context 1\nrate 16000\nsilence 0\nconfidence 1 1\n"},
        {2, "brondels-speech-context 1\nrate 16000\nsilence 40\nconfidence 65536 1\n"},
        {2, "brondels-speech-context 1\nrate 16000\nsilence 40\n"},
        {2, "brondels-speech-context 1\nrate 16000\nsilence 40\nconfidence 1 1\nextra\n"},
    };
    for (const Case& c : bad) {
        // Without this a message left by an earlier case would satisfy the check that this one
        // gave a reason.
        error.clear();
        const bool ok = c.file == 0   ? platform::ParseSpeechLanguage(c.text, language, error)
                        : c.file == 1 ? platform::ParseSpeechGrammar(c.text, grammar, error)
                                      : platform::ParseSpeechContext(c.text, context, error);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_FALSE(error.empty()) << c.text;
    }
    std::string longLine = "brondels-speech-grammar 1\nphrase 1 " + std::string(500, 'a') + "\n";
    EXPECT_FALSE(platform::ParseSpeechGrammar(longLine.c_str(), grammar, error));
    EXPECT_FALSE(platform::ParseSpeechGrammar(nullptr, grammar, error));
}

// Walks the calls through their failures first, then through a full session that hears only
// silence. The notifications add up over both utterances, so each expected list contains the
// earlier ones.
TEST_F(SpeechKit, CallsAnswerAsTheKitWouldWithoutAMicrophone) {
    const std::string language = SpeechLanguageText();
    // Before gsapi_Init, and with a null buffer or handle 0, calls fail.
    EXPECT_LT(gsapi_LanguageLoadBuffer(language.c_str(), 0), 0);
    ASSERT_EQ(0, gsapi_Init(OnResult, this));
    EXPECT_LT(gsapi_LanguageLoadBuffer(nullptr, 0), 0);
    int engine = 0;
    EXPECT_LT(gsapi_EngineOpen(0, &engine), 0); // no language yet
    EXPECT_LT(gsapi_EngineStart(0), 0);
    EXPECT_LT(gsapi_EngineSetParam(0, 0, 1), 0);
    EXPECT_LT(gsapi_EngineSetImmediateContext(0, "", "", 0), 0);
    // Ends the half-built session, since OpenEngine calls gsapi_Init itself and expects it to
    // succeed.
    gsapi_Close();

    engine = OpenEngine(language, tools::WriteSpeechContext(), tools::WriteSpeechGrammar());
    EXPECT_EQ(1, engine);
    EXPECT_LT(gsapi_EngineSetParam(engine, 2, 1), 0);
    EXPECT_LT(gsapi_EngineSetParam(engine, 8, 8), 0);
    EXPECT_LT(gsapi_EngineSetMode(engine, 3), 0);
    EXPECT_LT(gsapi_EngineSetImmediateContext(engine, nullptr, "", 0), 0);
    int second = 0;
    EXPECT_LT(gsapi_EngineOpen(0, &second), 0); // one engine only
    // Without a microphone the kit hears silence: the utterance lasts until
    // it is stopped, then gives phrase 0.
    ASSERT_EQ(0, gsapi_EngineStart(engine));
    // Thirty polls are half a second, well short of the five-second limit, so only the start has
    // been notified and no result is due.
    for (int i = 0; i < 30; ++i) gsapi_ExecServer(0);
    EXPECT_EQ(std::vector<int>{2}, notifies);
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(0, gsapi_EngineStop(engine));
    // The results are looked at after one more poll, the same call that moves an utterance on
    // elsewhere.
    gsapi_ExecServer(0);
    EXPECT_EQ((std::vector<int>{2, 3}), notifies);
    EXPECT_EQ(std::vector<int>{0}, actions);
    // With parameter 1 at 0 an utterance without speech ends after five
    // seconds.
    ASSERT_EQ(0, gsapi_EngineStart(engine));
    // 301 polls, one more than five seconds hold.
    for (int i = 0; i < 5 * 60 + 1; ++i) gsapi_ExecServer(0);
    EXPECT_EQ((std::vector<int>{2, 3, 2, 3}), notifies);

    // The version text: at most 99 characters, fewer for a small buffer.
    char version[200];
    // The buffer then has no zero byte of its own, so the length measured below depends on the
    // terminator that the call writes.
    std::fill(std::begin(version), std::end(version), 'x');
    EXPECT_EQ(0, gsapi_GetVersion(version, sizeof version));
    EXPECT_LT(std::string(version).size(), 100u);
    EXPECT_NE(std::string::npos, std::string(version).find("PocketSphinx"));
    char small[5];
    EXPECT_EQ(0, gsapi_GetVersion(small, sizeof small));
    // Five bytes hold four characters and the terminator; a text too long for the buffer is cut
    // and the call still succeeds.
    EXPECT_EQ(4u, std::string(small).size());
    EXPECT_LT(gsapi_GetVersion(nullptr, 10), 0);
    // Closed in the reverse of the order in which OpenEngine set things up.
    EXPECT_EQ(0, gsapi_EngineClose(engine));
    EXPECT_EQ(0, gsapi_LanguageUnLoad());
    EXPECT_EQ(0, gsapi_Close());
}

// Checks the decoder on good and refused files, then the piecewise reader, then the microphone
// that uses a file as its source. The stereo tone made first serves all three parts.
TEST_F(SpeechKit, WavFilesOfEveryTakenRateAndChannelsBecome16kHzMono) {
    tools::WaveDesc desc = tools::ToneWave(0.5, 44100);
    // Stereo: each frame twice.
    std::vector<std::int16_t> stereo;
    // Both channels carry the same sample, so mixing them down should give the tone back.
    for (std::int16_t s : desc.samples) {
        stereo.push_back(s);
        stereo.push_back(s);
    }
    desc.samples = stereo;
    desc.channels = 2;
    const tools::Bytes wav = tools::WriteWave(desc);
    std::vector<std::int16_t> out;
    std::string error;
    ASSERT_TRUE(platform::MicrophoneDecodeWav(wav.data(), wav.size(), out, error)) << error;
    // Half a second is 22050 frames at 44100 Hz and 8000 samples at 16000 Hz; one percent is
    // allowed for the ends.
    EXPECT_NEAR(8000.0, static_cast<double>(out.size()), 80.0);
    // Copied now because the refused decodes below are given the same output vector.
    const std::vector<std::int16_t> whole = out;
    const tools::Bytes junk = {'R', 'I', 'F', 'F', 1, 2, 3};
    EXPECT_FALSE(platform::MicrophoneDecodeWav(junk.data(), junk.size(), out, error));
    EXPECT_FALSE(error.empty());
    // Headers the reader refuses before any buffer is sized from them: a
    // data chunk claiming more than the file holds (it asked for 4 GB), and
    // a compressed format (tag 2) whose output its own header would size.
    {
        tools::Bytes longData = wav;
        // Walks the chunks from offset 12, just after the RIFF header. Each has a four-byte name
        // and a four-byte size, low byte first, so the next one begins 8 bytes plus that size
        // further on.
        for (std::size_t at = 12; at + 8 <= longData.size(); at += 8 + (longData[at + 4] | longData[at + 5] << 8 |
                                                                          longData[at + 6] << 16 | longData[at + 7] << 24))
            if (std::equal(longData.begin() + at, longData.begin() + at + 4, "data")) {
                // With the byte set below, the size reads 0xFFF0F0F0, just under 4 GiB, in a file
                // that is far smaller.
                longData[at + 4] = longData[at + 5] = longData[at + 6] = 0xF0;
                longData[at + 7] = 0xFF;
                break;
            }
        EXPECT_FALSE(platform::MicrophoneDecodeWav(longData.data(), longData.size(), out, error));
        EXPECT_NE(std::string::npos, error.find("runs past its end")) << error;
        tools::Bytes adpcm = wav;
        adpcm[20] = 2; // the fmt chunk's format tag, right after its header at 12
        EXPECT_FALSE(platform::MicrophoneDecodeWav(adpcm.data(), adpcm.size(), out, error));
        EXPECT_NE(std::string::npos, error.find("not PCM")) << error;
    }

    // Rates from 8,000 to 48,000 Hz are taken; a file of 16 KB whose rate
    // word said 1 Hz once asked for 1.9 GB of samples.
    const struct {
        std::uint32_t rate;
        bool taken;
    } rates[] = {{1, false}, {7999, false}, {8000, true}, {22050, true}, {48000, true}, {48001, false}, {384000, false}};
    for (const auto& c : rates) {
        tools::WaveDesc d = tools::ToneWave(0.25, 16000);
        // Only the rate in the header changes; the 4000 samples stay as they were. Labelled 8000
        // Hz they last half a second and become 8000 samples, labelled 48000 Hz they become about
        // 1333.
        d.rate = c.rate;
        const tools::Bytes bytes = tools::WriteWave(d);
        std::vector<std::int16_t> decoded;
        EXPECT_EQ(c.taken, platform::MicrophoneDecodeWav(bytes.data(), bytes.size(), decoded, error)) << c.rate;
        if (c.taken)
            EXPECT_NEAR(4000.0 * 16000 / c.rate, static_cast<double>(decoded.size()), 40.0) << c.rate;
        else
            EXPECT_NE(std::string::npos, error.find("8000-48000 Hz")) << c.rate << ": " << error;
    }
    // Read a little at a time, as the recogniser takes it, the samples are
    // the whole file's.
    {
        platform::MicWavReader reader;
        ASSERT_TRUE(reader.Open(wav.data(), wav.size(), error)) << error;
        EXPECT_EQ(whole.size(), reader.Length());
        std::vector<std::int16_t> pieces;
        // Read appends to pieces, and the loop ends when it has nothing more to give. The steps
        // run 1, 4, 13, 40, 121, 364, 96 and so on, staying between 1 and 997, so a request for
        // zero samples cannot end it early. The uneven cuts show that resampling carries on
        // correctly from one call to the next.
        for (std::size_t step = 1; reader.Read(pieces, step) > 0; step = step * 3 % 997 + 1) {
        }
        EXPECT_EQ(whole, pieces);
        // The position counts samples at 16 kHz, not frames of the file, of which there are more.
        EXPECT_EQ(whole.size(), reader.Position());
    }

    // A WAV file reaches the kit only while it listens, from where the last
    // listening stopped.
    const std::string path = std::string(BRONDELS_TEST_TMP) + "/mic_tone.wav";
    ASSERT_TRUE(tools::WriteFileBytes(path, wav));
    platform::GetSettings().mic = path;
    platform::MicrophoneStart();
    EXPECT_EQ(platform::MicSource::Wav, platform::MicrophoneSource());
    std::vector<std::int16_t> heard;
    platform::MicrophoneListen(true);
    platform::MicrophoneRead(heard, 100);
    platform::MicrophoneListen(false);
    // An idle call between two listenings must not use up any of the file: 100 samples before it
    // and 100 after it have to leave the position at 200.
    platform::MicrophoneIdle();
    platform::MicrophoneListen(true);
    platform::MicrophoneRead(heard, 100);
    EXPECT_EQ(200u, platform::MicrophoneWavPosition());
    ASSERT_EQ(200u, heard.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), whole.begin()));
    // Past its end: silence.
    heard.clear();
    // About 7800 samples are left, so a request for 9000 runs past the end and its tail has to be
    // zeros.
    platform::MicrophoneRead(heard, 9000);
    EXPECT_EQ(0, heard.back());
}

TEST_F(SpeechKit, UnreadableMicrophoneFileStopsTheProgram) {
    platform::GetSettings().mic = std::string(BRONDELS_TEST_TMP) + "/no_such_microphone.wav";
    // gtest runs the statement in a child process, so the exit ends that child and not the test
    // program. The pattern is matched against what the child wrote to stderr.
    EXPECT_EXIT(platform::MicrophoneStart(), testing::ExitedWithCode(1), "BRONDELS_MIC=.*cannot be read");
}

// The game's phrases spoken by espeak-ng (build/voice, written by mkvoice).
struct SpokenPhrases {
    // The number of the phrase that was spoken and the path of its recording.
    std::vector<std::pair<int, std::string>> phrases;
    std::vector<std::string> outside;
    std::string squad;
    std::string orders;
};

// Reads voice.txt word by word: a kind, then a number and a file name for a phrase, or a file name
// alone for the others. Names therefore cannot contain spaces. If the list cannot be opened the
// result is empty, which the tests take as the sign to skip.
SpokenPhrases ReadSpokenPhrases() {
    SpokenPhrases out;
    const std::string dir = std::string(BRONDELS_DEMO_DIR) + "/../voice/";
    std::ifstream f(dir + "voice.txt");
    std::string kind, file;
    int id = 0;
    while (f >> kind) {
        // The kind is compared first, so only the matching line takes words from the stream. A
        // number that cannot be read puts the stream in a failed state and ends the loop.
        if (kind == "phrase" && f >> id >> file) out.phrases.emplace_back(id, dir + file);
        if (kind == "outside" && f >> file) out.outside.push_back(dir + file);
        if (kind == "squad" && f >> file) out.squad = dir + file;
        if (kind == "orders" && f >> file) out.orders = dir + file;
    }
    return out;
}

// The rejection of speech outside the grammar: measured over the committed
// sentences (tools/lib/SpeechWriter), spoken by espeak-ng.
TEST_F(SpeechKit, SpokenPhrasesAreRecognisedAndOtherSpeechMostlyRefused) {
    const SpokenPhrases spoken = ReadSpokenPhrases();
    if (spoken.phrases.empty() || !SpeechModelsInstalled())
        GTEST_SKIP() << "no spoken phrases (espeak-ng) or no speech model (pocketsphinx-en-us)";
    platform::GetSettings().mic = spoken.phrases[0].second; // a microphone, so the decoders are built
    const int engine = OpenEngine(SpeechLanguageText(), tools::WriteSpeechContext(), tools::WriteSpeechGrammar());
    // Compared below in whole numbers: of 40 recordings 38 must be right, as 38 * 20 equals 40 *
    // 19, and 37 are too few.
    int commandsRight = 0;
    std::string wrong;
    for (const auto& [id, file] : spoken.phrases) {
        const auto [phrase, confidence] = Hear(engine, file);
        // Phrase numbers run in groups of five, one group to a command. Spoken 16 and heard 18
        // both give 3 and count as right, while 21 gives 4. The test for more than 0 is needed
        // because division rounds towards zero: phrase 0 would give -1 / 5 = 0 and pass as a match
        // for phrases 1 to 5.
        if (phrase > 0 && (phrase - 1) / 5 == (id - 1) / 5) {
            ++commandsRight;
            // Checked for each file, so one right command with a low confidence fails the test
            // whatever the share of right ones.
            EXPECT_GT(confidence, 5000) << file;
        } else {
            wrong += " " + std::to_string(id) + "->" + std::to_string(phrase);
        }
    }
    // At least 95 % of the phrasings give their command above the game's
    // threshold of 5000.
    EXPECT_GE(commandsRight * 20, static_cast<int>(spoken.phrases.size()) * 19) << "wrong:" << wrong;
    // Everyday sentences (at least 30): at most one in ten gets through.
    ASSERT_GE(spoken.outside.size(), 30u);
    int accepted = 0;
    std::string through;
    for (const std::string& file : spoken.outside) {
        const auto [phrase, confidence] = Hear(engine, file);
        // A phrase at or under the threshold counts as refused, so both conditions are needed.
        if (phrase > 0 && confidence > 5000) {
            ++accepted;
            through += " " + file.substr(file.rfind('/') + 1) + "->" + std::to_string(phrase);
        }
    }
    // With 30 sentences three may get through; a fourth gives 40 against 30.
    EXPECT_LE(accepted * 10, static_cast<int>(spoken.outside.size())) << "accepted:" << through;

    // Silence gives no phrase.
    tools::WaveDesc quiet;
    quiet.rate = 16000;
    quiet.samples.assign(16000, 0);
    const std::string silent = std::string(BRONDELS_TEST_TMP) + "/mic_silence.wav";
    ASSERT_TRUE(tools::WriteFileBytes(silent, tools::WriteWave(quiet)));
    // The answer has to be phrase 0, not -1: the utterance must end by itself within the 480 polls
    // that Hear allows.
    EXPECT_EQ(0, Hear(engine, silent).first);
}

TEST_F(SpeechKit, TheSquadRecordingGivesItsSixOrdersInTurn) {
    const SpokenPhrases spoken = ReadSpokenPhrases();
    if (spoken.squad.empty() || !SpeechModelsInstalled())
        GTEST_SKIP() << "no spoken phrases (espeak-ng) or no speech model (pocketsphinx-en-us)";
    platform::GetSettings().mic = spoken.squad;
    const int engine = OpenEngine(SpeechLanguageText(), tools::WriteSpeechContext(), tools::WriteSpeechGrammar());
    // Started once for the whole recording. Hear is not used here because its reset would take
    // each utterance back to the beginning of the file.
    platform::MicrophoneStart();
    // Each utterance starts where the last stopped in the file.
    std::vector<int> heard;
    // Two rounds more than the six orders, so that a false extra phrase would show up in the list.
    for (int utterance = 0; utterance < 8; ++utterance) {
        actions.clear();
        ASSERT_EQ(0, gsapi_EngineStart(engine));
        for (int poll = 0; poll < 8 * 60 && actions.empty(); ++poll) gsapi_ExecServer(0);
        // Silence after the last order gives phrase 0, or no result at all within the polls;
        // either one ends the list.
        if (actions.empty() || actions.back() == 0) break;
        heard.push_back(actions.back());
    }
    // "sniper", "move up", "team", "fall in", "breach", "freeze".
    EXPECT_EQ((std::vector<int>{16, 42, 6, 21, 61, 1}), heard);
}

// SDL capture through SDL's disk audio driver, reading the samples of the
// short orders recording: the same phrases as the file path. The driver
// delivers in real time, so the kit is polled until the recording is through.
TEST_F(SpeechKit, SdlCaptureHearsWhatTheWavPathHears) {
    const SpokenPhrases spoken = ReadSpokenPhrases();
    if (spoken.orders.empty() || !SpeechModelsInstalled())
        GTEST_SKIP() << "no spoken phrases (espeak-ng) or no speech model (pocketsphinx-en-us)";
    platform::GetSettings().mic = spoken.orders;
    const int engine = OpenEngine(SpeechLanguageText(), tools::WriteSpeechContext(), tools::WriteSpeechGrammar());
    // Gathers up to three phrases from whichever source is active, starting a new utterance after
    // each result. Both sources go through this one routine, so their lists can be compared
    // directly.
    auto listen = [&](bool realTime) {
        std::vector<int> heard;
        actions.clear();
        EXPECT_EQ(0, gsapi_EngineStart(engine));
        for (int poll = 0; poll < 12 * 60 && heard.size() < 3; ++poll) {
            // Whole milliseconds, so 16 for each poll; 720 polls then wait at least 11.5 seconds
            // in all.
            if (realTime) SDL_Delay(1000 / 60);
            gsapi_ExecServer(0);
            if (!actions.empty()) {
                // An utterance in which nothing was recognised is dropped, but the engine is
                // started again just the same, so a pause between orders does not end the
                // listening.
                if (actions.back() != 0) heard.push_back(actions.back());
                actions.clear();
                EXPECT_EQ(0, gsapi_EngineStart(engine));
            }
        }
        // The engine was started again after the last result, so this utterance is still open. It
        // is closed here so that the next round can start, and the clearing at the top discards
        // its result.
        gsapi_EngineStop(engine);
        gsapi_ExecServer(0);
        return heard;
    };
    std::vector<int> fromFile;
    platform::MicrophoneStart();
    fromFile = listen(false);
    EXPECT_EQ((std::vector<int>{16, 6, 21}), fromFile);

    // The recording's samples, as the disk driver's raw input.
    std::ifstream wav(spoken.orders, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples;
    std::string error;
    ASSERT_TRUE(platform::MicrophoneDecodeWav(bytes.data(), bytes.size(), samples, error)) << error;
    // One second of silence lets the last order come to its end. The WAV source supplies silence
    // past its end by itself, but here it has to be in the data.
    samples.resize(samples.size() + 16000, 0);
    const std::string raw = std::string(BRONDELS_TEST_TMP) + "/mic_disk_in.raw";
    {
        std::ofstream out(raw, std::ios::binary);
        // Written without a header, two bytes to a sample.
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    }
    const char* oldDriver = std::getenv("SDL_AUDIODRIVER");
    // Copied because the pointer from getenv may no longer be valid after the setenv below.
    const std::string savedDriver = oldDriver ? oldDriver : "";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", raw.c_str(), 1);
    // The file source is dropped and the variables are set before the start, since SDL picks its
    // driver from the environment when audio is initialised.
    platform::MicrophoneReset();
    platform::GetSettings().mic = "sdl";
    platform::MicrophoneStart();
    const std::vector<int> fromCapture = listen(true);
    platform::MicrophoneReset();
    if (oldDriver)
        setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILEIN");
    EXPECT_EQ(fromFile, fromCapture) << printed;
}

// Adds two phrases with a word the dictionary lacks and checks that the rest of the grammar still
// works.
TEST_F(SpeechKit, GrammarWordsMissingFromTheDictionaryAreLeftOutWithOneMessage) {
    const SpokenPhrases spoken = ReadSpokenPhrases();
    if (spoken.phrases.empty() || !SpeechModelsInstalled())
        GTEST_SKIP() << "no spoken phrases (espeak-ng) or no speech model (pocketsphinx-en-us)";
    platform::GetSettings().mic = spoken.phrases[0].second;
    // xylophone occurs in both added phrases, so the single message expected below also covers a
    // repeated word.
    const std::string grammar = tools::WriteSpeechGrammar() + "phrase 85 xylophone quartet\nphrase 84 xylophone\n";
    const int engine = OpenEngine(SpeechLanguageText(), tools::WriteSpeechContext(), grammar);
    const auto [phrase, confidence] = Hear(engine, spoken.phrases[0].second);
    // The exact phrase is required here, not just one from its group of five.
    EXPECT_EQ(spoken.phrases[0].first, phrase);
    std::size_t messages = 0;
    // Each search begins one character after the last match, so repeated messages are counted
    // separately.
    for (std::size_t at = printed.find("missing from the dictionary"); at != std::string::npos;
         at = printed.find("missing from the dictionary", at + 1))
        ++messages;
    EXPECT_EQ(1u, messages) << printed;
    EXPECT_NE(std::string::npos, printed.find("xylophone"));
}

TEST_F(SpeechKit, MissingModelGivesOneMessageAndTheStartFails) {
    tools::WaveDesc quiet;
    quiet.samples.assign(100, 0);
    const std::string silent = std::string(BRONDELS_TEST_TMP) + "/mic_short_silence.wav";
    // The sound itself does not matter, but a microphone must be set for the decoders to be built,
    // and building them needs the model.
    ASSERT_TRUE(tools::WriteFileBytes(silent, tools::WriteWave(quiet)));
    platform::GetSettings().mic = silent;
    platform::GetSettings().speechModels = std::string(BRONDELS_TEST_TMP) + "/no_models";
    // Opening still succeeds throughout; the absent model shows only when the engine is started.
    const int engine = OpenEngine(SpeechLanguageText(), tools::WriteSpeechContext(), tools::WriteSpeechGrammar());
    EXPECT_LT(gsapi_EngineStart(engine), 0);
    // The second start must fail like the first but print nothing more, so the count below stays
    // at one.
    EXPECT_LT(gsapi_EngineStart(engine), 0);
    std::size_t messages = 0;
    for (std::size_t at = printed.find("no speech model"); at != std::string::npos;
         at = printed.find("no speech model", at + 1))
        ++messages;
    EXPECT_EQ(1u, messages) << printed;
}

} // namespace
