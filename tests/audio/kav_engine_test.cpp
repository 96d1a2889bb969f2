// The audio library's engine: players, voices timed by the game's clock,
// resources and their registration, and refused sound files.
#include <gtest/gtest.h>

#include "audio/KAVRiff.h"
#include "tests/audio/KavTestSupport.h"
#include "tools/lib/ByteWriter.h"

using namespace kavtest;

namespace {

struct Kav : ::testing::Test {
    ManualTimer timer;
    KAV::ISndSystem* engine = nullptr;
    void SetUp() override {
        platform::SoundLogClear();
        KAV::ISndSystem::_INTERFACE_DESC desc;
        desc.timer = &timer;
        engine = KAV::ISndSystem::GetInstance(&desc);
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override {
        if (KAV::ISndSystem::GetInstance(nullptr)) engine->Release();
    }
    void At(std::int64_t ms) {
        timer.ms = ms;
        engine->Render(nullptr);
    }
};

TEST(KavStart, NullOnlyQueriesAndATimerIsNeeded) {
    EXPECT_EQ(KAV::ISndSystem::GetInstance(nullptr), nullptr);
    KAV::ISndSystem::_INTERFACE_DESC none;
    EXPECT_EQ(KAV::ISndSystem::GetInstance(&none), nullptr);
    ManualTimer timer;
    KAV::ISndSystem::_INTERFACE_DESC desc;
    desc.timer = &timer;
    KAV::ISndSystem* engine = KAV::ISndSystem::GetInstance(&desc);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(KAV::ISndSystem::GetInstance(nullptr), engine);
    EXPECT_EQ(KAV::ISndSystem::GetInstance(&desc), engine);
    engine->Release();
    EXPECT_EQ(KAV::ISndSystem::GetInstance(nullptr), nullptr);
}

TEST_F(Kav, PlayersByNameInCreationOrderWithClampedAttributes) {
    KAV::ISndPlayer* a = Player(engine, "Game3D");
    KAV::ISndPlayer* b = Player(engine, "Speaker");
    EXPECT_EQ(engine->GetInterface(KAV::IID_ISndPlayer, const_cast<char*>("GAME3d")), a);
    EXPECT_EQ(engine->GetInterface(KAV::IID_ISndPlayer, const_cast<char*>("Music")), nullptr);
    unsigned cursor = 0;
    KAV::ISndInterface* out = nullptr;
    ASSERT_TRUE(engine->Enumerate(KAV::IID_ISndPlayer, &cursor, &out));
    EXPECT_EQ(out->GetInterface(KAV::IID_ISndPlayer), a);
    ASSERT_TRUE(engine->Enumerate(KAV::IID_ISndPlayer, &cursor, &out));
    EXPECT_EQ(out->GetInterface(KAV::IID_ISndPlayer), b);
    EXPECT_FALSE(engine->Enumerate(KAV::IID_ISndPlayer, &cursor, &out));
    EXPECT_EQ(cursor, 0u);

    struct Case {
        KAV::ISndPlayer::eAttributes attribute;
        float set, read;
    };
    const Case cases[] = {{KAV::ISndPlayer::ATTR_VOLUME, 1.5f, 1.0f}, {KAV::ISndPlayer::ATTR_VOLUME, -1.0f, 0.0f},
                          {KAV::ISndPlayer::ATTR_FADE, -2.0f, -1.0f},  {KAV::ISndPlayer::ATTR_FADE, 0.5f, 0.5f},
                          {KAV::ISndPlayer::ATTR_LEVEL, 3.0f, 1.0f},   {KAV::ISndPlayer::ATTR_LEVEL, -0.1f, 0.0f}};
    EXPECT_EQ(a->GetAttribute(KAV::ISndPlayer::ATTR_VOLUME), 1.0f);
    for (const Case& c : cases) {
        a->SetAttribute(c.attribute, c.set);
        EXPECT_EQ(a->GetAttribute(c.attribute), c.read) << c.attribute << " " << c.set;
    }
}

TEST_F(Kav, VoicesEndByDataLengthRatePitchAndLoops) {
    KAV::ISndResource* two = RegisterTone(engine, "two.wav", 2.0);
    tools::WaveDesc looped = tools::ToneWave(0.1, 8000);
    looped.loop = true;
    looped.loopLength = 100;
    KAV::ISndResource* loop = Register(engine, "loop.wav", tools::WriteWave(looped));
    ASSERT_TRUE(two && loop);
    KAV::ISndEmitter* e = Emitter(engine, "Game3D");
    KAV::ISndVoice* plain = e->Play(two);
    KAV::ISndVoice* fast = e->Play(two);
    const float pitch = 2.0f;
    fast->Set(KAV::VOICECMD_PITCH, &pitch);
    KAV::ISndVoice* forever = e->Play(loop);
    At(999);
    EXPECT_EQ(e->GetStatus(fast), KAV::SNDVOICE_PLAYING);
    At(1000);
    EXPECT_EQ(e->GetStatus(fast), KAV::SNDVOICE_FINISHED);
    At(1999);
    EXPECT_EQ(e->GetStatus(plain), KAV::SNDVOICE_PLAYING);
    At(2000);
    EXPECT_EQ(e->GetStatus(plain), KAV::SNDVOICE_FINISHED);
    At(100000);
    EXPECT_EQ(e->GetStatus(forever), KAV::SNDVOICE_PLAYING);
    EXPECT_NE(e->GetStatus(static_cast<KAV::ISndResource*>(nullptr)), 0);
    e->Stop(forever, 0);
    EXPECT_EQ(e->GetStatus(static_cast<KAV::ISndResource*>(nullptr)), 0);
    EXPECT_TRUE(LogHas("voice end 1 player Game3D sound two.wav"));
    EXPECT_TRUE(LogHas("voice stop 3 player Game3D sound loop.wav"));
}

TEST_F(Kav, PauseFreezesTheVoiceClockAndStatusOfForeignOrMissingVoices) {
    KAV::ISndResource* one = RegisterTone(engine, "one.wav", 1.0);
    KAV::ISndEmitter* e = Emitter(engine, "Speaker", 1);
    KAV::ISndEmitter* other = Emitter(engine, "Speaker", 1);
    KAV::ISndVoice* v = e->Play(one);
    At(400);
    Player(engine, "speaker")->Pause(true);
    At(5000);
    EXPECT_EQ(e->GetStatus(v), KAV::SNDVOICE_PLAYING);
    Player(engine, "Speaker")->Pause(false);
    At(5599);
    EXPECT_EQ(e->GetStatus(v), KAV::SNDVOICE_PLAYING);
    At(5600);
    EXPECT_EQ(e->GetStatus(v), KAV::SNDVOICE_FINISHED);
    KAV::ISndVoice* w = e->Play(one);
    EXPECT_EQ(other->GetStatus(w), KAV::SNDVOICE_FINISHED); // not its voice
    EXPECT_EQ(e->GetStatus(static_cast<KAV::ISndVoice*>(nullptr)), KAV::SNDVOICE_FINISHED);
    EXPECT_EQ(e->GetStatus(w), KAV::SNDVOICE_PLAYING);
    EXPECT_NE(w, v); // an ended voice is not handed out again
    EXPECT_TRUE(LogHas("pause Speaker on"));
}

TEST_F(Kav, FortyEightVoicesAtMostAndOnlyWavesPlay) {
    KAV::ISndResource* one = RegisterTone(engine, "one.wav", 1.0);
    KAV::ISndResource* reverb = Register(engine, "room.xbr", tools::WriteReverb());
    ASSERT_TRUE(one && reverb);
    EXPECT_EQ(reverb->GetResourceID(), KAV::IID_ISndPrivateReverb);
    KAV::ISndEmitter* e = Emitter(engine, "Game3D");
    EXPECT_EQ(e->Play(reverb), nullptr);
    EXPECT_EQ(e->Play(nullptr), nullptr);
    for (int i = 0; i < 48; ++i) ASSERT_NE(e->Play(one), nullptr) << i;
    EXPECT_EQ(e->Play(one), nullptr);
    At(1000);
    EXPECT_NE(e->Play(one), nullptr);
}

TEST_F(Kav, LoadFindsRegisteredNamesIgnoringCaseAfterTheCallback) {
    struct Upper : KAV::ISndRsrcCallback {
        int calls = 0;
        void OnPreRegister(KAV::_OBJECTDESC* d) override {
            ++calls;
            d->name[0] = 's';
        }
    } callback;
    ASSERT_NE(RegisterTone(engine, "sfx\\bang.wav", 0.1), nullptr);
    Resources(engine)->InstallCallback(&callback);
    KAV::_OBJECTDESC find;
    find.flags = KAV::OBJDESC_NAMED | KAV::OBJDESC_NOLOAD;
    std::snprintf(find.name, sizeof find.name, "XFX\\BANG.WAV");
    KAV::ISndResource* r = Resources(engine)->Load(&find);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(callback.calls, 1);
    KAV::_OBJECTDESC stored;
    ASSERT_TRUE(r->GetDescriptor(&stored));
    EXPECT_STREQ(stored.name, "sfx\\bang.wav");
    r->Release();
    std::snprintf(find.name, sizeof find.name, "sfx\\other.wav");
    EXPECT_EQ(Resources(engine)->Load(&find), nullptr); // 0x20: never from a file
    KAV::ISndResource* bank = Resources(engine)->CreateObject(KAV::kFormDataBank, 0);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->GetResourceID(), KAV::IID_ISndPrivateDataBank);
    static_cast<KAV::ISndDataBank*>(bank->GetInterface(KAV::IID_ISndPrivateDataBank))->Release();
}

TEST_F(Kav, ResetStopsAllButPersistentSounds) {
    KAV::ISndResource* level = RegisterTone(engine, "level.wav", 5.0);
    KAV::ISndResource* menu = RegisterTone(engine, "menu.wav", 5.0, KAV::OBJDESC_PERSISTENT);
    KAV::ISndEmitter* e = Emitter(engine, "Frontend");
    KAV::ISndVoice* a = e->Play(level);
    KAV::ISndVoice* b = e->Play(menu);
    engine->Reset(false);
    EXPECT_EQ(e->GetStatus(a), KAV::SNDVOICE_FINISHED);
    EXPECT_EQ(e->GetStatus(b), KAV::SNDVOICE_PLAYING);
}

TEST(KavRiff, MalformedFilesAreRefusedWithAMessage) {
    const tools::Bytes good = tools::WriteWave(tools::ToneWave(0.01, 8000));
    // Offsets in the writer's layout: "fmt " size at 16, rate at 24, block align at 32.
    auto with = [&](std::size_t at, std::uint32_t value, int width) {
        tools::Bytes b = good;
        for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return b;
    };
    tools::WaveDesc named = tools::ToneWave(0.01, 8000);
    named.name = std::string(256, 'n');
    tools::Bytes truncated = good;
    truncated.resize(truncated.size() - 3);
    tools::Bytes bigChunk = with(40, 0x7fffffff, 4); // the "data" size
    struct Case {
        const char* what;
        tools::Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"short fmt", with(16, 14, 4), "under 16"},
        {"rate 0", with(24, 0, 4), "rate 0"},
        {"block align 0", with(32, 0, 2), "block align 0"},
        {"long name", tools::WriteWave(named), "256"},
        {"truncated", truncated, "passes the end"},
        {"data past the end", bigChunk, "passes the end"},
        {"not RIFF", tools::BytesOf("RIFX...."), "shorter"},
    };
    for (const Case& c : cases) {
        KAV::RiffSound sound;
        std::string error;
        EXPECT_FALSE(KAV::ParseRiffSound(c.bytes.data(), c.bytes.size(), sound, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    tools::WaveDesc odd = tools::ToneWave(0.01, 8000);
    odd.name = "abc"; // an odd chunk, padded
    odd.loop = true;
    odd.loopLength = 7;
    tools::Bytes bytes = tools::WriteWave(odd);
    KAV::RiffSound sound;
    std::string error;
    ASSERT_TRUE(KAV::ParseRiffSound(bytes.data(), bytes.size(), sound, error)) << error;
    EXPECT_EQ(sound.name, "abc");
    EXPECT_EQ(sound.loopLength, 7u);
    EXPECT_EQ(sound.dataBytes, 160u);
    EXPECT_DOUBLE_EQ(sound.Seconds(), 0.01);
}

TEST_F(Kav, ARefusedFileRegistersNothing) {
    tools::Bytes bad = tools::WriteWave(tools::ToneWave(0.01, 8000));
    bad[24] = bad[25] = bad[26] = bad[27] = 0;
    EXPECT_EQ(Register(engine, "bad.wav", bad), nullptr);
    EXPECT_TRUE(LogHas("refused bad.wav: sample rate 0"));
}

} // namespace
