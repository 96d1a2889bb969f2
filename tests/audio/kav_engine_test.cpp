// The audio library's engine: players, voices timed by the game's clock or
// played on the sound module, resources and their registration, and refused
// sound files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/Ps2/SndBufferPS2.h"
#include "platform/host/Frame.h"
#include "platform/hw/spu2.h"
#include "tests/audio/KavTestSupport.h"
#include "tools/lib/ByteWriter.h"
#include "tools/lib/QibWriter.h"

using namespace kavtest;

namespace {

// Fixture for the tests that let the game's clock time the voices. The descriptor carries a timer
// and no buffer or stream counts, and each test moves the time by hand, so an end can be checked
// to the millisecond.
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
        // GetInstance(nullptr) only queries, so Release is skipped when no engine exists, for
        // instance after SetUp failed to make one.
        if (KAV::ISndSystem::GetInstance(nullptr)) engine->Release();
    }
    // Takes an absolute time in ms, not a step, and runs one engine tick there. Setting the timer
    // alone is not enough for a voice to be seen as finished; the tests read the status after the
    // Render.
    void At(std::int64_t ms) {
        timer.ms = ms;
        engine->Render(nullptr);
    }
};

// A plain TEST, because the Kav fixture would already have made the engine and the first query has
// to find none.
TEST(KavStart, NullOnlyQueriesAndASecondDescriptorIsIgnored) {
    EXPECT_EQ(KAV::ISndSystem::GetInstance(nullptr), nullptr);
    // Without a timer the engine's time stands at 0.
    KAV::ISndSystem::_INTERFACE_DESC none;
    KAV::ISndSystem* timeless = KAV::ISndSystem::GetInstance(&none);
    ASSERT_NE(timeless, nullptr);
    timeless->Release();
    EXPECT_EQ(KAV::ISndSystem::GetInstance(nullptr), nullptr);
    ManualTimer timer;
    KAV::ISndSystem::_INTERFACE_DESC desc;
    desc.timer = &timer;
    KAV::ISndSystem* engine = KAV::ISndSystem::GetInstance(&desc);
    ASSERT_NE(engine, nullptr);
    // Neither the query nor the second GetInstance(&desc) adds a reference: after three calls that
    // return this engine, the single Release below leaves no instance.
    EXPECT_EQ(KAV::ISndSystem::GetInstance(nullptr), engine);
    EXPECT_EQ(KAV::ISndSystem::GetInstance(&desc), engine);
    engine->Release();
    EXPECT_EQ(KAV::ISndSystem::GetInstance(nullptr), nullptr);
}

TEST_F(Kav, PlayersByNameInCreationOrderWithClampedAttributes) {
    KAV::ISndPlayer* a = Player(engine, "Game3D");
    KAV::ISndPlayer* b = Player(engine, "Speaker");
    const char* other = "GAME3d";
    const char* missing = "Music";
    // The name goes in as the address of a char pointer. "GAME3d" has to find "Game3D", so player
    // names compare without regard to case.
    EXPECT_EQ(engine->GetInterface(KAV::IID_ISndPlayer, &other), a);
    EXPECT_EQ(engine->GetInterface(KAV::IID_ISndPlayer, &missing), nullptr);
    EXPECT_EQ(engine->GetInterface(KAV::IID_ISndPlayer, nullptr), nullptr); // a caller error answered with null
    // The caller keeps the cursor, and it must start at 0. Enumerate moves it on at each hit and
    // puts it back to 0 when the players run out, so the same variable could start a second walk.
    unsigned cursor = 0;
    KAV::ISndInterface* out = nullptr;
    ASSERT_TRUE(engine->Enumerate(KAV::IID_ISndPlayer, &cursor, &out));
    // Enumerate hands out the base interface, so the player is asked for through GetInterface
    // before it is compared with the pointer from Player().
    EXPECT_EQ(out->GetInterface(KAV::IID_ISndPlayer), a);
    ASSERT_TRUE(engine->Enumerate(KAV::IID_ISndPlayer, &cursor, &out));
    EXPECT_EQ(out->GetInterface(KAV::IID_ISndPlayer), b);
    EXPECT_FALSE(engine->Enumerate(KAV::IID_ISndPlayer, &cursor, &out));
    EXPECT_EQ(cursor, 0u);

    struct Case {
        KAV::ISndPlayer::eAttributes attribute;
        float set, read;
    };
    // Volume and level are held to 0..1, so 1.5 reads back as 1 and -1 as 0. A fade of 0.5 is
    // expected to read back as 0, not as written. The rows share one player and run in order, the
    // fade rows before any level has been set.
    const Case cases[] = {{KAV::ISndPlayer::ATTR_VOLUME, 1.5f, 1.0f}, {KAV::ISndPlayer::ATTR_VOLUME, -1.0f, 0.0f},
                          {KAV::ISndPlayer::ATTR_FADE, -2.0f, 0.0f},   {KAV::ISndPlayer::ATTR_FADE, 0.5f, 0.0f},
                          {KAV::ISndPlayer::ATTR_LEVEL, 3.0f, 1.0f},   {KAV::ISndPlayer::ATTR_LEVEL, -0.1f, 0.0f}};
    // The default volume has to be read before the loop, whose first rows overwrite it.
    EXPECT_EQ(a->GetAttribute(KAV::ISndPlayer::ATTR_VOLUME), 1.0f);
    for (const Case& c : cases) {
        a->SetAttribute(c.attribute, c.set);
        EXPECT_EQ(a->GetAttribute(c.attribute), c.read) << c.attribute << " " << c.set;
    }
}

// The sound log names the sitting's frame (the one the sound output and the
// snapshots count, carried across a hand-off), not the program's own count
// of vertical blanks: after blanks the sitting's count does not hold (as a
// program that starts mid-sitting has), a line says the sitting's frame.
TEST_F(Kav, TheSoundLogNamesTheSittingsFrame) {
    // Drives the two counts apart: three blanks, a reset of the sitting's count, then one more
    // blank. FrameCount is 1 while VBlankCount has gone on past it, so a log line using the wrong
    // count could not say "frame 1".
    for (int i = 0; i < 3; ++i) platform::VBlank();
    platform::ResetFrameCount();
    platform::VBlank();
    ASSERT_EQ(1u, platform::FrameCount());
    ASSERT_GT(platform::VBlankCount(), platform::FrameCount());
    KAV::ISndEmitter* e = Emitter(engine, "Game3D");
    KAV::ISndResource* tone = RegisterTone(engine, "frame.wav", 0.5);
    ASSERT_TRUE(e && tone);
    // The start line is written by Play itself; no tick is needed before the log is searched.
    e->Play(tone);
    EXPECT_TRUE(LogHas("frame 1: voice start")) << "the sitting's frame 1";
}

TEST_F(Kav, VoicesEndByDataLengthRatePitchAndLoops) {
    KAV::ISndResource* two = RegisterTone(engine, "two.wav", 2.0);
    // 0.1 s at 8,000 Hz is 800 samples. Without the loop flag this voice would be over at 100 ms,
    // so still playing at 100,000 ms proves the loop.
    tools::WaveDesc looped = tools::ToneWave(0.1, 8000);
    looped.loop = true;
    looped.loopLength = 100;
    KAV::ISndResource* loop = Register(engine, "loop.wav", tools::WriteWave(looped));
    ASSERT_TRUE(two && loop);
    KAV::ISndEmitter* e = Emitter(engine, "Game3D");
    KAV::ISndVoice* plain = e->Play(two);
    // Both voices play the same resource, but the pitch belongs to the voice: at pitch 2 the 2 s
    // tone ends at 1,000 ms, while the plain one runs to 2,000 ms.
    KAV::ISndVoice* fast = e->Play(two);
    const float pitch = 2.0f;
    fast->Set(KAV::VOICECMD_PITCH, &pitch);
    KAV::ISndVoice* forever = e->Play(loop);
    // The ends are exact: still playing one millisecond before the length is used up, finished on
    // the tick that reaches it.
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
    // The cast picks the overload that takes a resource. With null it matches a voice of whatever
    // sound on this emitter: here it still finds the looped one, and after the stop has been
    // ticked through it returns null.
    EXPECT_NE(e->GetStatus(static_cast<KAV::ISndResource*>(nullptr)), nullptr);
    e->Stop(forever, 0);
    EXPECT_EQ(e->GetStatus(forever), KAV::ISndVoice::STATE_STOPPING); // until the next tick
    At(100001);
    EXPECT_EQ(e->GetStatus(static_cast<KAV::ISndResource*>(nullptr)), nullptr);
    // The log numbers voices in the order they were played, so the plain tone is 1 and the looped
    // one 3. Running out of data is logged as "voice end", a call to Stop as "voice stop".
    EXPECT_TRUE(LogHas("voice end 1 player Game3D sound two.wav"));
    EXPECT_TRUE(LogHas("voice stop 3 player Game3D sound loop.wav"));
}

TEST_F(Kav, PauseFreezesTheVoiceClockAndStatusOfForeignOrMissingVoices) {
    KAV::ISndResource* one = RegisterTone(engine, "one.wav", 1.0);
    KAV::ISndEmitter* e = Emitter(engine, "Speaker", 1);
    KAV::ISndEmitter* other = Emitter(engine, "Speaker", 1);
    KAV::ISndVoice* v = e->Play(one);
    // 400 ms of the 1,000 are used before the pause. The clock then runs on to 5,000 with the
    // voice frozen, so the remaining 600 ms end at 5,600. One Pause(false) undoes both Pause(true)
    // calls, since pauses are not counted.
    At(400);
    Player(engine, "speaker")->Pause(true);
    At(5000);
    EXPECT_EQ(e->GetStatus(v), KAV::ISndVoice::STATE_PAUSED);
    Player(engine, "speaker")->Pause(true); // twice: the voices were paused once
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

TEST_F(Kav, SoundsWithoutModuleVoicesKeepTimeAndOthersFinishAtOnce) {
    KAV::ISndResource* one = RegisterTone(engine, "one.wav", 1.0);
    KAV::ISndResource* reverb = Register(engine, "room.xbr", tools::WriteReverb(3, -600, -600));
    ASSERT_TRUE(one && reverb);
    EXPECT_EQ(reverb->GetResourceID(), KAV::IID_ISndPrivateReverb);
    KAV::ISndEmitter* e = Emitter(engine, "Game3D");
    // A null sound gives no voice at all, unlike the reverb below, which gives a voice that ends
    // on the next tick.
    EXPECT_EQ(e->Play(nullptr), nullptr);
    // Nothing to play: the voice is made and finishes on its first tick.
    KAV::ISndVoice* r = e->Play(reverb);
    ASSERT_NE(r, nullptr);
    std::vector<KAV::ISndVoice*> tones;
    // All sixty must get a voice and keep full time: playing at 1 ms, finished at 1,000 ms, with
    // no sound module bound to this engine.
    for (int i = 0; i < 60; ++i) tones.push_back(e->Play(one));
    At(1);
    EXPECT_EQ(e->GetStatus(r), KAV::SNDVOICE_FINISHED);
    for (KAV::ISndVoice* v : tones) EXPECT_EQ(e->GetStatus(v), KAV::SNDVOICE_PLAYING);
    At(1000);
    for (KAV::ISndVoice* v : tones) EXPECT_EQ(e->GetStatus(v), KAV::SNDVOICE_FINISHED);
}

TEST_F(Kav, LoadFindsRegisteredNamesIgnoringCaseAfterTheCallback) {
    struct Upper : KAV::ISndRsrcCallback {
        int calls = 0;
        // Runs before the name is looked up and may rewrite it in the descriptor; the search then
        // uses the changed name.
        void OnPreRegister(KAV::_OBJECTDESC* d) override {
            ++calls;
            d->name[0] = 's';
        }
    } callback;
    ASSERT_NE(RegisterTone(engine, "sfx\\bang.wav", 0.1), nullptr);
    // Installed after the tone was registered, so the call counted below comes from Load alone.
    Resources(engine)->InstallCallback(&callback);
    KAV::_OBJECTDESC find;
    find.flags = KAV::OBJDESC_NAME | KAV::OBJDESC_FIND_ONLY;
    // The callback turns "XFX\BANG.WAV" into "sFX\BANG.WAV", which matches the registered
    // "sfx\bang.wav" once case is ignored. Without the callback the first letter would differ and
    // the search would fail.
    std::snprintf(find.name, sizeof find.name, "XFX\\BANG.WAV");
    KAV::ISndResource* r = Resources(engine)->Load(&find);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(callback.calls, 1);
    KAV::_OBJECTDESC stored;
    stored.flags = KAV::OBJDESC_NAME;
    ASSERT_TRUE(r->GetDescriptor(&stored));
    EXPECT_STREQ(stored.name, "sfx\\bang.wav");
    r->Release();
    std::snprintf(find.name, sizeof find.name, "sfx\\other.wav");
    EXPECT_EQ(Resources(engine)->Load(&find), nullptr); // 0x20: never from a file
    KAV::ISndResource* bank = Resources(engine)->CreateObject(KAV::FourCC("data"));
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->GetResourceID(), KAV::IID_ISndPrivateDataBank);
    static_cast<KAV::ISndDataBank*>(bank->GetInterface(KAV::IID_ISndPrivateDataBank))->Release();
}

// Both voices share one emitter and player, so the persistent flag on the resource is what decides
// which one survives. Reset takes effect at once: the statuses are read with no tick in between.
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

TEST_F(Kav, ARefusedFileRegistersNothing) {
    // Starts from a well-formed file, so the cut on the next line is the one thing that can get it
    // refused.
    tools::Bytes bad = tools::WriteWave(tools::ToneWave(0.01, 8000));
    bad.resize(bad.size() - 3); // the "data" chunk passes the end
    EXPECT_EQ(Register(engine, "bad.wav", bad), nullptr);
    EXPECT_TRUE(LogHas("refused bad.wav: the form passes the end of the file"));
}

} // namespace

// ---- voices on the sound module -------------------------------------------------

namespace {

// A package wave's form (its samples placed elsewhere, "strm" {0, bytes}),
// as our package writer makes it.
std::vector<std::uint8_t> PlacedForm(const std::vector<std::int16_t>& samples, unsigned rate) {
    tools::QibWriter w;
    // AddSound returns the offset of the sound's form inside the package. The form starts with a
    // 4-byte tag and a 4-byte size that does not count those 8 bytes, so a size of 40 means 48
    // bytes are copied out.
    const std::uint32_t at = w.AddSound("s", tools::WavPcm16(samples, rate, 1));
    const tools::Bytes& d = w.Data();
    std::uint32_t size = 0;
    std::memcpy(&size, d.data() + at + 4, 4);
    return std::vector<std::uint8_t>(d.begin() + at, d.begin() + at + size + 8);
}

// Fixture for voices that sound on the module. The engine is released in TearDown, while the
// module and timer members it works with still exist; the members themselves are destroyed after
// that.
struct KavModule : ::testing::Test {
    SoundModule module;
    ManualTimer timer;
    KAV::ISndSystem* engine = nullptr;
    void SetUp() override {
        platform::SoundLogClear();
        KAV::ISndSystem::_INTERFACE_DESC desc;
        desc.timer = &timer;
        desc.buffers2 = 44;
        desc.buffers4 = 60;
        desc.streams = 4;
        engine = KAV::ISndSystem::GetInstance(&desc);
        ASSERT_TRUE(Bind(engine));
    }
    void TearDown() override {
        engine->Release();
        platform::SoundLogClear();
    }
    // One frame: the engine's tick, then the blank (the module takes the
    // batch and mixes). True when the blank was not silent.
    bool Frame() {
        // 17 ms is about one 60 Hz frame, and 800 sample pairs at 48,000 Hz last 16.7 ms, so clock
        // and mix advance nearly together. The render comes before the check for sound, so a
        // silent frame moves the module on as well.
        timer.ms += 17;
        engine->Render(nullptr);
        std::vector<std::int32_t> mix(1600, 0);
        platform::hw::Spu2Render(mix.data(), 800);
        for (std::int32_t v : mix)
            if (v) return true;
        return false;
    }
    // Puts constant samples of 10,000 into sound memory and registers a form that holds no samples
    // itself; SetDataStart then ties the two together. The address counts bytes: 22,050 samples
    // take 44,100 bytes, so a wave at 0x20000 ends below 0x30000. Returns null when the form is
    // refused.
    KAV::ISndResource* Wave(const char* name, std::uint32_t address, unsigned samples) {
        const std::vector<std::int16_t> s(samples, 10000);
        platform::hw::Spu2Write(address, reinterpret_cast<const std::uint8_t*>(s.data()), s.size() * 2);
        KAV::ISndResource* r = Register(engine, name, PlacedForm(s, 22050));
        if (!r) return nullptr;
        static_cast<KAV::ISndWave*>(r->GetInterface(KAV::IID_ISndPrivateWave))->SetDataStart(address);
        return r;
    }
    // Reads how many buffers are still free: the 44 asked for in SetUp, less one for a playing
    // voice.
    unsigned Budget() {
        unsigned v = 0;
        Driver(engine)->Get(0x80000000u, &v);
        return v;
    }
};

} // namespace

TEST_F(KavModule, AWaveInSoundMemoryIsHeardAndEndsWithTheModule) {
    KAV::ISndResource* r = Wave("beep", 0x20000, 2205); // 0.1 s at 22,050 Hz
    ASSERT_NE(nullptr, r);
    KAV::ISndEmitter* e = Emitter(engine, "fx");
    ASSERT_NE(nullptr, e->Play(r));
    // The buffer is taken by Play itself, before the first frame has run.
    EXPECT_EQ(43u, Budget());
    int heard = 0, frames = 0;
    // The frame limit keeps the loop from running forever if the module never reports the end.
    while (!LogHas("voice end") && frames < 30) {
        heard += Frame();
        ++frames;
    }
    // 4,801 samples at step 1,881: seven blanks with sound (the last holds
    // one sample), then the module's report ends the voice a few frames on
    // (the report, then a buffer's record at most every other frame).
    EXPECT_EQ(7, heard);
    EXPECT_GE(frames, 8);
    EXPECT_LE(frames, 12);
    EXPECT_EQ(44u, Budget());
}

TEST_F(KavModule, ARefusedRegionEndsTheVoiceAndAStopLetsTheBufferGo) {
    KAV::ISndResource* outside = Wave("outside", 0x20000, 100);
    // 3 MB lies past the end of the SPU2's 2 MB of sound memory. Play still goes through; the
    // voice ends some frames later, and each frame until then must be silent.
    static_cast<KAV::ISndWave*>(outside->GetInterface(KAV::IID_ISndPrivateWave))->SetDataStart(3u << 20);
    KAV::ISndEmitter* e = Emitter(engine, "fx");
    e->Play(outside);
    int frames = 0;
    while (!LogHas("voice end") && frames < 10) {
        EXPECT_FALSE(Frame());
        ++frames;
    }
    EXPECT_TRUE(LogHas("voice end"));
    // A long sound stopped: silent once the stop went out, the buffer back.
    KAV::ISndResource* r = Wave("long", 0x30000, 22050);
    KAV::ISndVoice* v = e->Play(r);
    EXPECT_TRUE(Frame());
    e->Stop(v, 0);
    EXPECT_TRUE(LogHas("voice stop"));
    // Stop is logged at once, but the module takes it with a later batch and the buffer comes back
    // after that. Four frames are allowed for this before silence and the full budget are checked.
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_FALSE(Frame());
    EXPECT_EQ(44u, Budget());
}

TEST_F(KavModule, APlayersFadeRisesToFullLevel) {
    KAV::ISndResource* r = Wave("hum", 0x20000, 22050);
    KAV::ISndPlayer* p = Player(engine, "fx");
    // The level has to be brought down before the fade is set, or there would be nothing to rise
    // from.
    p->SetAttribute(KAV::ISndPlayer::ATTR_LEVEL, 0.0f);
    p->SetAttribute(KAV::ISndPlayer::ATTR_FADE, 0.5f); // 602 mB a tick
    Emitter(engine, "fx")->Play(r);
    EXPECT_FALSE(Frame()); // silent at first
    // Halving or doubling an amplitude is 20*log10(2) = 6.02 dB, or 602 mB. With the frame above,
    // 21 ticks cover 12,642 mB. The wave lasts one second, about 60 frames, so it is still
    // sounding when the full level is checked.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_FLOAT_EQ(1.0f, p->GetAttribute(KAV::ISndPlayer::ATTR_LEVEL));
    EXPECT_TRUE(Frame());
    std::uint32_t flags = KAV::ISndBuffer::FLAG_MIXER;
    EXPECT_EQ(nullptr, engine->CreateInterface(KAV::IID_ISndBuffer, &flags)); // no budget for it
}

// A room preset chosen for the listener gives a world sound a tail: after the
// chime's last loud frame without reverb, the same chime with the mode-3
// preset stays above -50 dB for at least 200 ms.
TEST_F(KavModule, ARoomPresetGivesTheChimeATail) {
    std::vector<std::int16_t> chime(4410);
    for (std::size_t i = 0; i < chime.size(); ++i)
        chime[i] = static_cast<std::int16_t>(12000.0 * std::sin(2.0 * 3.14159265358979 * 660.0 * i / 22050.0));
    platform::hw::Spu2Write(0x20000, reinterpret_cast<const std::uint8_t*>(chime.data()), chime.size() * 2);
    KAV::ISndResource* r = Register(engine, "chime", PlacedForm(chime, 22050));
    ASSERT_NE(nullptr, r);
    static_cast<KAV::ISndWave*>(r->GetInterface(KAV::IID_ISndPrivateWave))->SetDataStart(0x20000);
    auto* listener = static_cast<KAV::ISndDriver3D*>(engine->GetInterface(KAV::IID_ISndDriver3D));
    ASSERT_NE(nullptr, listener);
    // Plays the chime once under the given reverb mode and returns the level of each of 90 frames,
    // 1.5 s in all. The 0.2 s chime fills about 12 of them; the rest leave room for a tail.
    auto levels = [&](std::uint32_t mode) {
        KAV::CSndReverbParam* preset = LoadForm<KAV::CSndReverbParam>(tools::WriteReverb(mode, -600, -600));
        EXPECT_EQ(1, listener->SetReverb(preset));
        KAV::ISndEmitter* e = Emitter(engine, "Game3D");
        e->Play(r);
        std::vector<double> db;
        for (int f = 0; f < 90; ++f) {
            timer.ms += 17;
            engine->Render(nullptr);
            std::vector<std::int32_t> mix(1600, 0);
            platform::hw::Spu2Render(mix.data(), 800);
            double sum = 0.0;
            for (std::int32_t v : mix) sum += static_cast<double>(v) * v;
            const double rms = std::sqrt(sum / mix.size()) / 32768.0;
            // The logarithm of 0 is minus infinity, so a fully silent frame is entered as -120 dB,
            // well under the -50 dB limit used below.
            db.push_back(rms > 0.0 ? 20.0 * std::log10(rms) : -120.0);
        }
        e->Release();
        preset->Release();
        return db;
    };
    // The run without reverb goes first, so that no tail from the mode-3 run can carry over into
    // it.
    const std::vector<double> dry = levels(0);
    const std::vector<double> wet = levels(3);
    // Keeps the last loud frame of the dry run, not the first quiet one, so a dip inside the chime
    // does not cut it short. It stays -1 if nothing was heard, which the assertion below catches.
    int last = -1;
    for (int f = 0; f < static_cast<int>(dry.size()); ++f)
        if (dry[f] > -50.0) last = f;
    ASSERT_GT(last, 0);
    int tail = 0;
    // Counts an unbroken run starting right after the dry chime's end. If that were frame 12, the
    // wet run would have to stay above -50 dB through frame 24.
    for (int f = last + 1; f < static_cast<int>(wet.size()) && wet[f] > -50.0; ++f) ++tail;
    EXPECT_GE(tail, 12) << "frames of tail after frame " << last; // 12 frames of 800 samples: 200 ms
    EXPECT_TRUE(LogHas("reverb (none) mode 3 depth 8210 8210") || LogHas("mode 3 depth 8210 8210"));
}

namespace {

// The module's mix of one frame, left and right sums of squares.
struct Sides {
    double left = 0, right = 0;
};

} // namespace

TEST_F(KavModule, GameVolumeZeroSilencesAndThe3DGroupPansToTheNearSide) {
    KAV::ISndResource* r = Wave("hum", 0x20000, 22050);
    ASSERT_NE(nullptr, r);
    auto* listener = static_cast<KAV::ISndDriver3D*>(engine->GetInterface(KAV::IID_ISndDriver3D));
    // The listener stands at the origin with +y up and looks along +z, which puts +x on the right.
    const float origin[3] = {0, 0, 0}, up[3] = {0, 1, 0}, fwd[3] = {0, 0, 1};
    listener->SetPosition(origin);
    listener->SetOrientation(up, fwd);
    // Runs the given number of frames and adds up the squares for each side. The output is
    // interleaved, left at even indexes and right at odd ones.
    auto mix = [&](int frames) {
        Sides s;
        for (int i = 0; i < frames; ++i) {
            timer.ms += 17;
            engine->Render(nullptr);
            std::vector<std::int32_t> out(1600, 0);
            platform::hw::Spu2Render(out.data(), 800);
            for (int k = 0; k < 800; ++k) {
                s.left += static_cast<double>(out[2 * k]) * out[2 * k];
                s.right += static_cast<double>(out[2 * k + 1]) * out[2 * k + 1];
            }
        }
        return s;
    };
    // A positioned emitter 30 units to the listener's right: its mixer group
    // pans the mono wave to the right.
    KAV::ISndEmitter* e = Emitter(engine, "Game3D", 2);
    // The emitter's distance of 30 lies between the two range values, 1 and 100.
    const float range[2] = {1.0f, 100.0f};
    const float at[3] = {30.0f, 0.0f, 0.0f};
    e->Set(KAV::AUDIOCMD_RANGE, range);
    e->Set(KAV::AUDIOCMD_POSITION, at);
    ASSERT_NE(nullptr, e->Play(r));
    // The first frames are thrown away so that the measurement does not include the voice's start.
    mix(3);
    const Sides heard = mix(10);
    EXPECT_GT(heard.right, 0.0);
    // The sums are of squares, so a ratio of 4 is 10*log10(4) = 6 dB, or twice the amplitude.
    EXPECT_GT(heard.right, heard.left * 4.0); // more than 6 dB
    // The profile's game volume 0: silence.
    Player(engine, "Game3D")->SetAttribute(KAV::ISndPlayer::ATTR_VOLUME, 0.0f);
    mix(3);
    // The whole test runs 26 frames, under half of the one-second wave, so the silence comes from
    // the volume and not from the sound running out. Comparing with exactly 0 works because a sum
    // of squares is 0 only when every sample is.
    const Sides silent = mix(10);
    EXPECT_EQ(0.0, silent.left + silent.right);
    e->Release();
}
