// Voice orders: the speech wrapper's calls into the kit (against the kit's
// call log and failures), its loader and confidence scale; the voice-command
// layer's acceptance, expiry and icons; the leader's voice update.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FrontEnd/GameInfo.h"
#include "game/flow/Game.h"
#include "game/player/OrderWords.h"
#include "game/player/PS2VoiceRec.h"
#include "game/player/Player.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "platform/ee/gsapi.h"
#include "platform/host/CallLog.h"
#include "platform/host/Console.h"
#include "platform/host/Microphone.h"
#include "tests/common/MemoryFiles.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/game/ai/AIScene.h"
#include "tools/lib/SpeechWriter.h"

namespace {

using aitest::AIScene;

testing_files::Bytes VoiceFileBytes(const tools::Bytes& b) { return testing_files::Bytes(b.begin(), b.end()); }

// The speech archive as mkdemo writes it, with a fixed dictionary (the
// package's is not needed when no microphone is attached).
std::map<std::string, testing_files::Bytes, testing_files::NoCase> VoiceArchive(bool withContext = true) {
    std::string language = "brondels-speech-language 1\nmodel en-us/en-us\nphones en-us/en-us-phone.lm.bin\n";
    for (const char* w : tools::kSpeechWords) language += std::string("word ") + w + " AH\n";
    std::map<std::string, testing_files::Bytes, testing_files::NoCase> files;
    for (const VoiceRecLanguage& l : g_VoiceRecLanguages) {
        files[l.modelFile] = VoiceFileBytes(tools::SpeechFile(language));
        if (withContext)
            files[std::string("ps2vr\\VEXA") + l.suffix + ".ctx.bin"] = VoiceFileBytes(tools::SpeechFile(tools::WriteSpeechContext()));
        files[std::string("ps2vr\\VEXA") + l.suffix + ".gcd.bin"] = VoiceFileBytes(tools::SpeechFile(tools::WriteSpeechGrammar()));
    }
    return files;
}

// The kit's stand-in with its call log, the speech archive in memory and a
// game-info store; the voice layer is made by each test.
class VoiceKit : public testing::Test {
protected:
    void SetUp() override {
        platform::GsapiReset();
        platform::MicrophoneReset();
        PS2VoiceRecResetState();
        files.archives["ps2voicerec.lst"] = VoiceArchive();
        PS2VoiceRecSetFiles(&files);
        platform::SetCallLog(&calls);
        platform::SetConsoleHook([this](int, const std::string& s) { printed += s; });
    }
    void TearDown() override {
        platform::SetCallLog(nullptr);
        PS2VoiceRecSetFiles(nullptr);
        platform::GsapiReset();
        PS2VoiceRecResetState();
        platform::MicrophoneReset();
    }
    // One poll of the recogniser, whatever the clock did.
    static void Poll(VEXAVoiceRecognition& v) {
        v.RunCountdown = -1.0f;
        v.Run();
    }
    std::vector<std::string> KitCalls() const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind("gsapi_", 0) == 0) out.push_back(c.substr(6));
        return out;
    }

    ScopedGameInfo info;
    testing_files::MemoryFileManager files;
    std::vector<std::string> calls;
    std::string printed;
};

TEST_F(VoiceKit, LoadingCallsTheKitInOrderAndSkipsWhatFollowsAFailedCall) {
    const std::vector<std::string> all = {"LanguageLoadBuffer(0)",      "EngineOpen(0)",       "NotifySetCallback(1)",
                                          "EngineSetMode(1,1)",         "EngineSetImmediateContext(1,0)",
                                          "EngineSetParam(1,1,0)",      "EngineSetParam(1,0,1)", "EngineSetParam(1,8,7)"};
    struct Case {
        const char* failing;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", all},
        {"gsapi_LanguageLoadBuffer", {"LanguageLoadBuffer(0)", "EngineSetImmediateContext(0,0)"}},
        {"gsapi_EngineOpen", {"LanguageLoadBuffer(0)", "EngineOpen(0)", "EngineSetImmediateContext(0,0)"}},
        {"gsapi_NotifySetCallback",
         {"LanguageLoadBuffer(0)", "EngineOpen(0)", "NotifySetCallback(1)", "EngineSetImmediateContext(1,0)",
          "EngineSetParam(1,1,0)", "EngineSetParam(1,0,1)", "EngineSetParam(1,8,7)"}},
        {"gsapi_EngineSetImmediateContext",
         {"LanguageLoadBuffer(0)", "EngineOpen(0)", "NotifySetCallback(1)", "EngineSetMode(1,1)",
          "EngineSetImmediateContext(1,0)"}},
        {"gsapi_EngineSetParam",
         {"LanguageLoadBuffer(0)", "EngineOpen(0)", "NotifySetCallback(1)", "EngineSetMode(1,1)",
          "EngineSetImmediateContext(1,0)", "EngineSetParam(1,1,0)"}},
    };
    for (const Case& c : cases) {
        platform::GsapiReset();
        PS2VoiceRecResetState();
        if (*c.failing) platform::GsapiTestFail(c.failing);
        calls.clear();
        {
            VEXAVoiceRecognition voice;
            voice.Initialize("VEXA", 0);
            std::vector<std::string> expected = {"Init()", "GetVersion()"};
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            std::vector<std::string> got = KitCalls();
            got.resize(std::min(got.size(), expected.size()));
            EXPECT_EQ(expected, got) << c.failing;
        }
        platform::GsapiTestFail("");
    }
    // A language change stops and closes the engine and unloads the
    // language first; the version went to tty0 at the start.
    VEXAVoiceRecognition voice;
    voice.Initialize("VEXA", 0);
    EXPECT_NE(std::string::npos, printed.find("speech kit 1.0"));
    calls.clear();
    voice.SetLanguage("VEXA", 3);
    std::vector<std::string> expected = {"EngineStop(1)", "EngineClose(1)", "LanguageUnLoad()"};
    expected.insert(expected.end(), all.begin(), all.end());
    EXPECT_EQ(expected, KitCalls());
    EXPECT_NE(nullptr, g_pCtxData);
    ASSERT_FALSE(files.opened.empty());
    EXPECT_EQ("ps2voicerec.lst", files.opened.back());
}

TEST_F(VoiceKit, MissingContextPrintsItsMessageAndTheEngineRunsWithout) {
    files.archives["ps2voicerec.lst"] = VoiceArchive(false);
    VEXAVoiceRecognition voice;
    voice.Initialize("VEXA", 1);
    EXPECT_NE(std::string::npos, printed.find("Failed to load the context file in voice rec.\n"));
    const std::vector<std::string> got = KitCalls();
    EXPECT_EQ(std::vector<std::string>({"Init()", "GetVersion()", "LanguageLoadBuffer(0)", "EngineOpen(0)",
                                        "NotifySetCallback(1)", "EngineSetMode(1,1)"}),
              got);
    EXPECT_EQ(1, g_hEngine);
}

TEST_F(VoiceKit, LoaderChecksTheCountAgainstTheFile) {
    auto& archive = files.archives["loader"];
    archive["good"] = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
    archive["zero"] = {0, 0, 0, 0};
    archive["short"] = {10, 0, 0, 0, 'a', 'b', 'c'};
    archive["oversized"] = {0xff, 0xff, 0xff, 0xff, 'a'};
    archive["nocount"] = {1, 0};
    files.OpenWAD("loader", Vorn::kResourceFile, Vorn::kOpenWadNoPackage);
    void* buffer = nullptr;
    EXPECT_EQ(-1, LoadFile("good", &buffer)); // no loader published
    FileLoader loader;
    g_FileLoader = &loader;
    struct Case {
        const char* name;
        int count;
    };
    const Case cases[] = {{"good", 5}, {"missing", -1}, {"zero", 0}, {"short", -1}, {"oversized", -1}, {"nocount", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.count, LoadFile(c.name, &buffer)) << c.name;
        EXPECT_EQ(c.count < 0, buffer == nullptr) << c.name;
        if (c.count >= 0) {
            EXPECT_EQ(0, static_cast<char*>(buffer)[c.count]) << c.name;
        }
    }
    EXPECT_NE(std::string::npos, printed.find("short gives 10 bytes but holds 3"));
    EXPECT_NE(std::string::npos, printed.find("oversized gives -1 bytes"));
    EXPECT_EQ(5, LoadFile("good", &buffer));
    EXPECT_EQ(0, std::memcmp(buffer, "hello", 6));
    std::free(buffer);
    g_FileLoader = nullptr;
}

TEST_F(VoiceKit, StartsOnceAStopFollowsSpeechAndConfidenceScales) {
    VEXAVoiceRecognition voice;
    voice.Initialize("VEXA", 0);
    // Two start requests before a poll start the engine once.
    EXPECT_EQ(1, voice.PushToTalk(0));
    EXPECT_EQ(1, voice.PushToTalk(0));
    calls.clear();
    Poll(voice);
    EXPECT_EQ(std::vector<std::string>{"EngineStart(1)"}, KitCalls());
    EXPECT_TRUE(voice.IsActive(0));
    // A result with action 0 only records speech: the engine stops at the
    // next poll.
    platform::GsapiTestResult(0, 0, false);
    Poll(voice);
    EXPECT_EQ(1, gs_bGotSpeech);
    EXPECT_EQ(0, gs_bGotAction);
    calls.clear();
    Poll(voice);
    EXPECT_EQ(std::vector<std::string>{"EngineStop(1)"}, KitCalls());
    EXPECT_FALSE(voice.IsActive(0));

    // Confidence: 5000 is dropped, above it (c - 5000) x 0.02, at least 20.
    voice.ActivateCommand(0, VOICE_SNIPER);
    struct Case {
        unsigned confidence;
        int command;
        float value;
    };
    const Case cases[] = {{5000, -1, 0.0f}, {5001, VOICE_SNIPER, 20.0f}, {9000, VOICE_SNIPER, 80.0f},
                          {65535, VOICE_SNIPER, 1210.7f}};
    for (const Case& c : cases) {
        voice.ClearLatest(0);
        voice.PushToTalk(0);
        Poll(voice); // starts listening
        platform::GsapiTestResult(16, c.confidence, true);
        Poll(voice); // the result arrives
        Poll(voice); // and is handed on
        EXPECT_EQ(c.command, voice.GetLatestCommand(0)) << c.confidence;
        if (c.command >= 0) {
            EXPECT_FLOAT_EQ(c.value, voice.GetLatestConfidence(0)) << c.confidence;
            EXPECT_EQ(16, voice.GetLatestPhrase(0));
        }
    }
}

// The voice layer with a world (its frame time) and player 0's voice on.
class VoiceLayer : public VoiceKit {
protected:
    void SetUp() override {
        VoiceKit::SetUp();
        saved = theWorld;
        world = std::make_unique<BrondelsWorld>();
        theWorld = world.get();
        world->frameStep = 0.05f;
        info->VoiceControlEnabled[0] = 1;
        voice = std::make_unique<VEXAVoiceRecognition>();
        voice->Initialize("VEXA", 0);
        platform::GetSettings().trace = {"voice"};
    }
    void TearDown() override {
        voice.reset();
        delete Game::Instance();
        theWorld = saved;
        world.reset();
        VoiceKit::TearDown();
    }
    // The recogniser hands on this phrase at the next poll.
    void Say(int phrase, unsigned confidence = 9000) {
        gs_bGotAction = 1;
        gs_nAction = phrase;
        gs_nConfidence = static_cast<std::uint16_t>(confidence);
    }

    std::unique_ptr<BrondelsWorld> world;
    BrondelsWorld* saved = nullptr;
    std::unique_ptr<VEXAVoiceRecognition> voice;
};

TEST_F(VoiceLayer, OnlyActiveCommandsAreAcceptedAndTheLatestLivesATenthOfASecond) {
    EXPECT_TRUE(voice->ActivateCommand(0, VOICE_TEAM));
    EXPECT_FALSE(voice->ActivateCommand(0, VOICE_TEAM)); // no change
    EXPECT_FALSE(voice->ActivateCommand(0, 17));
    EXPECT_FALSE(voice->ActivateCommand(0, -1));
    EXPECT_FALSE(voice->DeactivateCommand(0, 17));
    voice->ActivateCommand(0, VOICE_MOVE);
    struct Case {
        int phrase;
        int command; // latest after the poll
    };
    const Case cases[] = {
        {0, -1}, {86, -1}, {-3, -1},
        {11, -1},           // Tech: not active
        {6, VOICE_TEAM},    // Team, first phrasing
        {43, VOICE_MOVE},   // within 0.1 s: the second wins
    };
    for (const Case& c : cases) {
        if (c.command < 0) voice->ClearLatest(0);
        Say(c.phrase);
        Poll(*voice);
        EXPECT_EQ(c.command, voice->GetLatestCommand(0)) << c.phrase;
    }
    EXPECT_EQ(43, voice->GetLatestPhrase(0));
    EXPECT_TRUE(voice->IsLatestAgentOrder(0));
    // Devices outside 0-3 are ignored.
    voice->ReceiveVoiceCommand(4, 6, 50.0f);
    voice->ReceiveVoiceCommand(-1, 6, 50.0f);
    EXPECT_EQ(VOICE_MOVE, voice->GetLatestCommand(0));
    // 0.05 s a poll, counted from the poll that accepted it: kept at 0.05 s,
    // forgotten at 0.1 s.
    Poll(*voice);
    EXPECT_EQ(VOICE_MOVE, voice->GetLatestCommand(0));
    Poll(*voice);
    EXPECT_EQ(-1, voice->GetLatestCommand(0));
    EXPECT_NE(std::string::npos, printed.find("voice: command Tech (phrase 11) ignored: not active"));
    EXPECT_NE(std::string::npos, printed.find("voice: command Move (phrase 43) accepted"));
}

TEST_F(VoiceLayer, ListeningRestartsWithoutPushToTalkAndAlwaysInTheFrontEnd) {
    voice->ActivateCommand(0, VOICE_COMPLIANCE);
    voice->RefreshCommandList(0);
    struct Case {
        bool pushToTalk;
        bool game;
        bool listens;
    };
    const Case cases[] = {{false, false, true}, {true, false, true}, {false, true, true}, {true, true, false}};
    for (const Case& c : cases) {
        info->ActiveProfile[0]->SetU8(SaveOffset::VoiceOption, c.pushToTalk ? 1 : 0);
        if (c.game && !Game::Instance()) Game::CreateFromGameInfo();
        if (voice->IsActive(0)) gsapi_EngineStop(g_hEngine);
        Poll(*voice); // the stop arrives; a start is asked for
        ASSERT_FALSE(voice->IsActive(0));
        Poll(*voice); // starts
        EXPECT_EQ(c.listens, voice->IsActive(0)) << c.pushToTalk << c.game;
    }
    // Without voice control nothing listens.
    gsapi_EngineStop(g_hEngine);
    info->ActiveProfile[0]->SetU8(SaveOffset::VoiceOption, 0);
    info->VoiceControlEnabled[0] = 0;
    Poll(*voice);
    Poll(*voice);
    Poll(*voice);
    EXPECT_FALSE(voice->IsActive(0));
}

TEST_F(VoiceLayer, IconBlinksRedThreeTimesInASecondAndAHalf) {
    Game::CreateFromGameInfo();
    info->ActiveProfile[0]->SetU8(SaveOffset::VoiceOption, 1);
    unsigned colour = 1, colour2 = 1;
    EXPECT_TRUE(voice->GetIconColours(0, &colour2, &colour));
    voice->ActivateCommand(0, VOICE_SNIPER);
    world->frameStep = 0.1f;
    Say(16);
    std::string timeline;
    for (int i = 0; i < 17; ++i) {
        Poll(*voice);
        voice->GetIconColours(0, &colour2, &colour);
        EXPECT_EQ(VEXAVoiceRecognition::kIconColour & 0x00FFFFFFu, colour2 & 0x00FFFFFFu);
        timeline += (colour & 0x00FFFFFFu) == 0xFF0000u ? 'R' : 'b';
    }
    // Times 0.1 ... 1.7: red in [0, 0.3), [0.6, 0.9), [1.2, 1.5).
    EXPECT_EQ("RRbbbRRRbbbRRRbbb", timeline);
    EXPECT_FALSE(voice->GetIconFlash(0));
    // Brightness: up while flashing, then halved each poll (not listening):
    // the alpha byte carries it.
    Poll(*voice);
    const float b = voice->GetIconBrightness(0);
    voice->GetIconColours(0, &colour2, &colour);
    EXPECT_EQ(static_cast<unsigned>(b * 255.0f), colour >> 24);
    EXPECT_EQ(colour >> 24, colour2 >> 24);
    for (int i = 0; i < 12; ++i) Poll(*voice);
    voice->GetIconColours(0, &colour2, &colour);
    EXPECT_EQ(0.0f, voice->GetIconBrightness(0));
    EXPECT_EQ(0u, colour >> 24);
    EXPECT_EQ(0x93B5DAu, colour & 0x00FFFFFFu);
    // Listening with push-to-talk brightens it to 1.
    voice->RefreshCommandList(0);
    voice->PushToTalk(0);
    for (int i = 0; i < 14; ++i) Poll(*voice);
    EXPECT_EQ(1.0f, voice->GetIconBrightness(0));
    // Without a game there are no icons.
    delete Game::Instance();
    EXPECT_FALSE(voice->GetIconColours(0, &colour2, &colour));
}

// The leader's voice update on a scene's main player.
struct LeaderVoiceScene : AIScene {
    ScopedGameInfo gameInfo;
    testing_files::MemoryFileManager files;
    std::unique_ptr<VEXAVoiceRecognition> voice;
    ENTITYVEXAMainPlayer* p = nullptr;
    std::string printed;
    void SetUp() override {
        AIScene::SetUp();
        platform::GsapiReset();
        PS2VoiceRecResetState();
        files.archives["ps2voicerec.lst"] = VoiceArchive();
        PS2VoiceRecSetFiles(&files);
        gameInfo->PlayerPort[0] = 0;
        gameInfo->VoiceControlEnabled[0] = 1;
        const int i = AddPlayer({0, 0, 0});
        LoadMap();
        p = dynamic_cast<ENTITYVEXAMainPlayer*>(Make(i));
        ASSERT_NE(nullptr, p);
        world->frameStep = 0.05f;
        voice = std::make_unique<VEXAVoiceRecognition>();
        voice->Initialize("VEXA", 0);
        platform::GetSettings().trace = {"voice"};
        platform::SetConsoleHook([this](int, const std::string& s) { printed += s; });
    }
    void TearDown() override {
        voice.reset();
        PS2VoiceRecSetFiles(nullptr);
        platform::GsapiReset();
        PS2VoiceRecResetState();
        AIScene::TearDown();
    }
    std::string Active() const {
        std::string out;
        for (int c = 0; c < NUM_VOICE_COMMANDS; ++c)
            if (voice->IsCommandActive(0, c)) out += (out.empty() ? "" : ",") + std::to_string(c);
        return out;
    }
};

TEST_F(LeaderVoiceScene, EachAimContextOffersItsCommandsAndTheBasicOnesAlways) {
    p->AimContext = -1; // no context yet, so that context 0 below is a change
    p->OrdersVoiceRecognitionUpdate();
    EXPECT_EQ("0,1,2,3,4,6", Active()); // no selection: the agents' names
    EXPECT_TRUE(voice->GetHasActiveCommands(0));
    const char* const expected[9] = {
        "0,4,6,8,9", "0,4,6,9", "0,4,6,9", "0,4,6,7", "0,4,6,7,15,16",
        "0,4,5,6,10,12,13", "0,4,6,11,12,13,14", "0,4,5,6,11,12,13", "0,4,6,13,14",
    };
    p->AgentSelectActive = true;
    p->OrderAgents = 1;
    for (int context = 0; context < 9; ++context) {
        p->AimContext = context;
        p->OrdersVoiceRecognitionUpdate(); // clears and refills
        p->OrdersVoiceRecognitionUpdate(); // FallIn and Cover are back
        EXPECT_EQ(expected[context], Active()) << context;
    }
    // In context 4 Move is refused, Target accepted.
    p->AimContext = 4;
    p->OrdersVoiceRecognitionUpdate();
    voice->ReceiveVoiceCommand(0, 41, 50.0f);
    EXPECT_EQ(-1, voice->GetLatestCommand(0));
    voice->ReceiveVoiceCommand(0, 36, 50.0f);
    EXPECT_EQ(VOICE_TARGET, voice->GetLatestCommand(0));
    // The squelch plays once for a selection, not on every update.
    std::size_t squelches = 0;
    for (std::size_t at = printed.find("squelch"); at != std::string::npos; at = printed.find("squelch", at + 1))
        ++squelches;
    EXPECT_EQ(1u, squelches);
    // The selection ends: the list is cleared but for Compliance; the next
    // update offers the agents' names, FallIn and Cover again.
    p->AgentSelectActive = false;
    p->OrderAgents = 0;
    p->OrdersVoiceRecognitionUpdate();
    EXPECT_EQ("0", Active());
    p->OrdersVoiceRecognitionUpdate();
    EXPECT_EQ("0,1,2,3,4,6", Active());
}

TEST_F(LeaderVoiceScene, CoverWithoutASelectionOrdersBothAgents) {
    p->OrdersVoiceRecognitionUpdate();
    p->OrderStatus[2] = 1;
    voice->ReceiveVoiceCommand(0, 31, 50.0f); // "cover"
    ASSERT_EQ(VOICE_COVER, voice->GetLatestCommand(0));
    p->OrdersVoiceRecognitionUpdate();
    // The shortcut took the command (the order goes to both agents).
    EXPECT_EQ(-1, voice->GetLatestCommand(0));
    // Slot 2 not selectable: no shortcut, the command stays.
    p->OrderStatus[2] = 2;
    voice->ReceiveVoiceCommand(0, 32, 50.0f);
    const int latest = voice->GetLatestCommand(0);
    p->OrdersVoiceRecognitionUpdate();
    EXPECT_EQ(latest, voice->GetLatestCommand(0));
}

TEST_F(LeaderVoiceScene, ListeningCarriesOnWhileAnOrderIsComposed) {
    p->OrdersVoiceRecognitionUpdate();
    voice->PushToTalk(0);
    voice->RunCountdown = -1.0f;
    voice->Run();
    ASSERT_TRUE(voice->IsActive(0));
    p->AgentSelectActive = true;
    p->OrdersVoiceRecognitionUpdate(); // listening: pending
    gsapi_EngineStop(g_hEngine);
    voice->RunCountdown = -1.0f;
    voice->Run();
    ASSERT_FALSE(voice->IsActive(0));
    p->OrdersVoiceRecognitionUpdate(); // asks again
    voice->RunCountdown = -1.0f;
    voice->Run();
    EXPECT_TRUE(voice->IsActive(0));
}

} // namespace
