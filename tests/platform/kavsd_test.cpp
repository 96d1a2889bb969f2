// The sound module and the sound processor's voices: records applied or
// refused, playback sample for sample, pitch steps, loops and ends, pause,
// streams through the ring, held calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ee/sif.h"
#include "platform/host/Settings.h"
#include "platform/hw/spu2.h"
#include "platform/iop/IopMemory.h"
#include "platform/iop/Modules.h"
#include "platform/iop/kavsd.h"

namespace {

using platform::iop::kKavsdServer;

// Low byte first and bits above 16 dropped, so the records come out little-endian whatever the
// host: 0x1234 becomes 34 12.
void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
// The low half goes first, so 0x00040000 is stored as 00 00 04 00.
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// One voice record with defaults that play a 16-bit wave from 0x10000 at normal pitch and full
// volume. A test changes the fields it cares about. Length is in bytes and has to be set, since it
// starts at 0.
struct Update {
    std::uint32_t id = 1;
    std::uint16_t change = 0x1B | 0x10; // volume, pitch, data, play
    std::uint16_t mode = 0x10;
    std::uint16_t step = 4096;
    std::uint16_t left = 16383, right = 16383;
    std::uint16_t reverb = 0;
    std::uint32_t address = 0x10000, length = 0;
    std::uint32_t handle = 0;
    // Appends command 11 and then the payload's size in halfwords. The fields add up to 32 bytes,
    // hence 16; a field added here must raise that count, or the next record in the batch is read
    // from the wrong place.
    void To(std::vector<std::uint8_t>& batch) const {
        Put16(batch, 11);
        Put16(batch, 16);
        Put32(batch, id);
        Put16(batch, change);
        Put16(batch, mode);
        Put16(batch, step);
        Put16(batch, left);
        Put16(batch, right);
        Put32(batch, 0);
        Put16(batch, reverb);
        Put32(batch, address);
        Put32(batch, length);
        Put32(batch, handle);
    }
};

// Starts each test with a fresh module and all 48 voices created. Every call made through it puts
// the module's reply in status, which the checks then read, so they see the state as of the last
// call and not the present one.
struct Module : ::testing::Test {
    sceSifClientData client;
    std::uint8_t status[832] = {};
    void SetUp() override {
        platform::SifHoldCalls(0);
        platform::iop::ResetKavsd();
        platform::hw::Spu2Reset();
        platform::iop::StartKavsd();
        ASSERT_EQ(0, sceSifBindRpc(&client, kKavsdServer, 0));
        Direct(0, {0x00040000u, 6 * 65536u, 1}); // 4 streams
        // Order decides the ids: the four stream voices come first and get 1 to 4, then the 44
        // plain ones get 5 to 48. Tests count on this when they choose an id for a stream or a
        // plain voice.
        for (int i = 0; i < 4; ++i) Direct(9, {});
        for (int i = 0; i < 44; ++i) Direct(7, {});
    }
    // The hold is lifted and pending calls are served before anything is reset, so no call made
    // with this fixture's client and status is left for the next test.
    void TearDown() override {
        platform::SifHoldCalls(0);
        platform::SifServePending();
        platform::iop::ResetKavsd();
        platform::hw::Spu2Reset();
        platform::SifRegisterServer(kKavsdServer, nullptr);
    }
    // Sends one command under its own function number, with the arguments as 32-bit words. Mode 0
    // waits for the answer, so status can be read on return.
    void Direct(unsigned fno, std::vector<std::uint32_t> words) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t w : words) Put32(bytes, w);
        sceSifCallRpc(&client, fno, 0, bytes.data(), static_cast<int>(bytes.size()), status, 832, nullptr, nullptr);
    }
    // Closes the batch with command 15, two halfwords holding the frame number, and sends it under
    // function 15. The module hands the frame back in Word(2), which shows that it read through to
    // the end.
    void Batch(std::vector<std::uint8_t> batch, std::uint32_t frame = 1) {
        Put16(batch, 15);
        Put16(batch, 2);
        Put32(batch, frame);
        sceSifCallRpc(&client, 15, 0, batch.data(), static_cast<int>(batch.size()), status, 832, nullptr, nullptr);
    }
    void Play(const Update& u) {
        std::vector<std::uint8_t> b;
        u.To(b);
        Batch(b);
    }
    // Reads a 32-bit word of the last reply; the 832 bytes hold words 0 to 207. Copying avoids
    // reading the byte array through a wider pointer.
    std::uint32_t Word(int i) const {
        std::uint32_t v;
        std::memcpy(&v, status + 4 * i, 4);
        return v;
    }
    // Words 156 to 203 are 48 slots, each holding the id of a sounding voice or 0 when empty.
    int Sounding() const {
        int n = 0;
        for (int i = 156; i < 204; ++i) n += Word(i) != 0;
        return n;
    }
    // Don't ask for id 0: it would match any empty slot. Use Sounding to check that nothing plays.
    bool Listed(std::uint32_t id) const {
        for (int i = 156; i < 204; ++i)
            if (Word(i) == id) return true;
        return false;
    }
    // Mixes the voices straight into a zeroed buffer, left and right interleaved, so frame i is at
    // 2 * i and 2 * i + 1. Pending calls and stream refills belong to Spu2Render, which the
    // streaming test uses instead.
    static std::vector<std::int32_t> Render(unsigned frames) {
        std::vector<std::int32_t> mix(frames * 2, 0);
        platform::hw::Spu2MixVoices(mix.data(), frames);
        return mix;
    }
    // Writes 16-bit samples at a byte address in sound memory. A failed assertion here ends only
    // this helper, and the test goes on with the failure recorded.
    static void Samples(std::uint32_t at, const std::vector<std::int16_t>& s) {
        std::vector<std::uint8_t> b;
        for (std::int16_t v : s) Put16(b, static_cast<std::uint16_t>(v));
        ASSERT_TRUE(platform::hw::Spu2Write(at, b.data(), b.size()));
    }
};

std::vector<std::int16_t> Sine(unsigned n, double hz, double rate) {
    std::vector<std::int16_t> s(n);
    for (unsigned i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * hz * i / rate)));
    return s;
}

} // namespace

TEST_F(Module, StartsAndHandsOutVoices) {
    EXPECT_EQ(811u, Word(0));
    EXPECT_EQ(48u, Word(10)); // the last id
    Direct(7, {});
    EXPECT_EQ(0u, Word(10)); // 48 at most
    Direct(3, {0});
    EXPECT_EQ(0x5000u, Word(10));
    EXPECT_EQ(2u << 20, Word(11));
}

// Records with a bad id, region or stream handle must start nothing, yet must not stop the rest of
// their batch from being read.
TEST_F(Module, RefusedRecordsLeaveTheVoiceSilent) {
    Samples(0x10000, std::vector<std::int16_t>(4000, 1000));
    const struct {
        const char* what;
        Update u;
    } cases[] = {
        {"a voice the module did not create", [] { Update u; u.id = 49; u.length = 8000; return u; }()},
        {"voice id 0", [] { Update u; u.id = 0; u.length = 8000; return u; }()},
        {"a region past sound memory", [] { Update u; u.address = (2u << 20) - 100; u.length = 200; return u; }()},
        {"a region starting outside", [] { Update u; u.address = 3u << 20; u.length = 2; return u; }()},
        {"an unknown stream handle", [] { Update u; u.id = 1; u.mode = 0x12; u.handle = 999; u.length = 8000; return u; }()},
        {"a stream on a plain voice", [] { Update u; u.id = 10; u.mode = 0x12; u.length = 8000; return u; }()},
    };
    for (const auto& c : cases) {
        Play(c.u);
        // Counts every voice, so a bad record that started some other voice than its own would
        // show too.
        EXPECT_EQ(0, Sounding()) << c.what;
        EXPECT_EQ(1u, Word(2)) << c.what; // the batch's frame still taken
    }
    // A record running past the batch, and an unknown command: ignored.
    std::vector<std::uint8_t> b;
    Update ok;
    ok.id = 5;
    ok.length = 8000;
    // The unknown command states two halfwords of payload, which lets the module step over it and
    // still find the good record behind it.
    Put16(b, 99);
    Put16(b, 2);
    Put32(b, 0);
    ok.To(b);
    Batch(b, 7);
    EXPECT_TRUE(Listed(5));
    EXPECT_EQ(7u, Word(2));
    std::vector<std::uint8_t> overrun;
    Update late = ok;
    late.id = 6;
    late.To(overrun);
    // The header promises 32 bytes of payload, but only 16 remain after the 4-byte header.
    overrun.resize(20); // cut short: its length runs past the batch
    // Sent without Batch, which would add its frame record behind the cut; here the data must end
    // right at it.
    sceSifCallRpc(&client, 15, 0, overrun.data(), 20, status, 832, nullptr, nullptr);
    EXPECT_FALSE(Listed(6));
    Direct(77, {1, 2}); // an unknown direct command changes nothing
    EXPECT_TRUE(Listed(5));
}

TEST_F(Module, PlaysSampleForSampleAtTheStepsRate) {
    const std::vector<std::int16_t> wave = Sine(4800, 1000, 48000);
    Samples(0x10000, wave);
    Update u;
    u.length = 9600;
    Play(u);
    ASSERT_TRUE(Listed(1));
    std::vector<std::int32_t> mix = Render(800);
    for (unsigned i = 0; i < 800; ++i) {
        ASSERT_EQ(wave[i], mix[2 * i]) << i;
        ASSERT_EQ(wave[i], mix[2 * i + 1]) << i;
    }
    // An octave up: every second sample.
    u.step = 8192;
    // Playing again with the data bit set restarts the wave, so the expected samples count from 0
    // each time.
    Play(u);
    mix = Render(800);
    for (unsigned i = 0; i < 800; ++i) ASSERT_EQ(wave[2 * i], mix[2 * i]) << i;
    // Half volume on the left, none on the right.
    u.step = 4096;
    u.left = 8192;
    u.right = 0;
    Play(u);
    mix = Render(4);
    // Frame 1 is used because the sine starts at 0. The gain is 8192 * 32768 / 16383 = 16385 in
    // 15-bit fixed point, so the sample 1566 comes out as 783.
    EXPECT_EQ((wave[1] * ((8192 * 32768) / 16383) + 16384) >> 15, mix[2]); // rounded to nearest
    EXPECT_EQ(0, mix[3]);
}

TEST_F(Module, LoopsRepeatAndOthersEnd) {
    std::vector<std::int16_t> wave(100);
    // No sample is 0, so the end of the wave can't be mistaken for silence: the last one is 9901.
    for (int i = 0; i < 100; ++i) wave[i] = static_cast<std::int16_t>(i * 100 + 1);
    Samples(0x10000, wave);
    Update u;
    u.length = 200;
    Play(u);
    std::vector<std::int32_t> mix = Render(150);
    EXPECT_EQ(wave[99], mix[2 * 99]);
    EXPECT_EQ(0, mix[2 * 100]);
    // Voices count from 0 here, so id 1 is voice 0.
    EXPECT_FALSE(platform::hw::Spu2VoiceSounding(0));
    // Status still holds the reply from when the voice was started; any further call fetches a new
    // list.
    Direct(3, {0});
    EXPECT_FALSE(Listed(1)); // the next reply says so
    u.mode |= 0x4;
    Play(u);
    mix = Render(250);
    for (unsigned i = 0; i < 250; ++i) ASSERT_EQ(wave[i % 100], mix[2 * i]) << i;
    EXPECT_TRUE(platform::hw::Spu2VoiceSounding(0));
    Update stop;
    stop.change = 0x20;
    Play(stop);
    EXPECT_FALSE(Listed(1));
}

TEST_F(Module, PauseAndResumeKeepThePhase) {
    const std::vector<std::int16_t> wave = Sine(4800, 440, 48000);
    Samples(0x10000, wave);
    Update u;
    u.step = 2048; // half speed: every other output sample interpolated
    u.length = 9600;
    Play(u);
    const std::vector<std::int32_t> straight = Render(11);
    Play(u); // again from the start
    // Three frames at half speed leave the position at 1.5 samples, so the pause falls between two
    // samples. Losing the fraction, or moving on during the silence, would make the rest differ
    // from the unbroken run.
    std::vector<std::int32_t> got = Render(3);
    Update pause;
    pause.change = 0x40;
    Play(pause);
    EXPECT_TRUE(Listed(1)); // a paused voice still sounds
    for (std::int32_t v : Render(5)) EXPECT_EQ(0, v);
    Update resume;
    // Play without the data bit carries on from where the voice stopped; the full record would
    // start it over.
    resume.change = 0x10;
    Play(resume);
    const std::vector<std::int32_t> rest = Render(8);
    got.insert(got.end(), rest.begin(), rest.end());
    ASSERT_EQ(straight.size(), got.size());
    EXPECT_EQ(straight, got);
}

// The third argument of function 2 picks the end to allocate from: 1 takes from the bottom and
// returns the old low mark, 0 takes from the top, so 64 bytes give the 2 MB end less 64.
TEST_F(Module, MemoryStagingAndMoves) {
    Direct(2, {0, 100, 1});
    EXPECT_EQ(0x5000u, Word(10));
    Direct(2, {0, 64, 0});
    EXPECT_EQ((2u << 20) - 64, Word(10));
    // Puts both marks back where they began, which frees the two blocks together.
    Direct(6, {0, 2, 0x5000, 2u << 20});
    Direct(3, {0});
    EXPECT_EQ(0x5000u, Word(10));
    EXPECT_EQ(2u << 20, Word(11));
    Direct(6, {0, 1, 0x100, 0}); // below the first address: refused
    Direct(3, {0});
    EXPECT_EQ(0x5000u, Word(10));
    // Staging memory, a move into sound memory, and the staging given back.
    Direct(3, {1});
    // The low mark before allocating is kept, because giving the staging memory back means setting
    // the mark to it again.
    const std::uint32_t depth = Word(10);
    Direct(2, {1, 256, 1});
    const std::uint32_t staging = Word(10);
    ASSERT_NE(0u, staging);
    std::memset(platform::iop::IopPointer(staging, 256), 0x5A, 256);
    Direct(13, {staging, 0x20000, 256});
    EXPECT_EQ(0x5A, platform::hw::Spu2Memory()[0x20000 + 255]);
    Direct(13, {staging, (2u << 20) - 8, 256}); // past sound memory: nothing moves
    Direct(6, {1, 1, depth, 0});
    Direct(3, {1});
    EXPECT_EQ(depth, Word(10));
    // A master volume above 16383 is held at full, so the sample passes unchanged.
    Direct(14, {99999});
    Samples(0x10000, std::vector<std::int16_t>(10, 10000));
    Update u;
    u.length = 20;
    Play(u);
    EXPECT_EQ(10000, Render(1)[0]); // the master at full
    Direct(14, {8192});
    // The new master applies to the voice already playing. The product needs 64 bits; the gain
    // comes to 16385, and 10000 becomes 5000.
    EXPECT_EQ((10000 * ((std::int64_t(16383) * 8192 * 32768) / (std::int64_t(16383) * 16383)) + 16384) >> 15, Render(1)[0]);
}

TEST_F(Module, StreamsPlayTheFileAcrossRingRefills) {
    // A file of 3.5 s of mono samples: far more than the 64 KB ring.
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/kavsd_stream";
    std::string cmd = "mkdir -p '" + dir + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    std::vector<std::int16_t> samples = Sine(168000, 333, 48000);
    // A 333 Hz sine at 48 kHz repeats exactly every 16000 samples, so stale or misplaced ring data
    // could pass for the right data. These odd samples prevent that.
    for (std::size_t i = 0; i < samples.size(); i += 997) samples[i] = static_cast<std::int16_t>(i); // no period
    std::vector<std::uint8_t> file(1000, 0xEE); // a header before the samples
    for (std::int16_t v : samples) Put16(file, static_cast<std::uint16_t>(v));
    std::FILE* f = std::fopen((dir + "/stream.bin").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    platform::GetSettings().hostDir = dir;
    platform::iop::StartCdArbiter();
    sceSifClientData arb;
    ASSERT_EQ(0, sceSifBindRpc(&arb, platform::iop::kCdArbiterServer, 0));
    char path[] = "stream.bin";
    std::int32_t reply[4] = {};
    sceSifCallRpc(&arb, 1, 0, path, sizeof path, reply, 16, nullptr, nullptr);
    ASSERT_GT(reply[0], 0);
    Update u;
    u.mode = 0x12;
    u.handle = static_cast<std::uint32_t>(reply[0]);
    // For a stream the address is a byte offset into the file, here just past the header.
    u.address = 1000;
    u.length = static_cast<std::uint32_t>(samples.size() * 2);
    Play(u);
    ASSERT_TRUE(Listed(1));
    std::vector<std::int32_t> got;
    // 215 blanks of 800 frames make 172000, which is 4000 past the last sample, enough to check
    // the silence after the end.
    for (int blank = 0; blank < 215; ++blank) {
        std::vector<std::int32_t> mix(1600, 0);
        platform::hw::Spu2Render(mix.data(), 800); // serve, refill, mix
        got.insert(got.end(), mix.begin(), mix.end());
    }
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], got[2 * i]) << i;
    for (std::size_t i = samples.size(); i < got.size() / 2; ++i) ASSERT_EQ(0, got[2 * i]) << i;
    EXPECT_FALSE(platform::hw::Spu2VoiceSounding(0));
    sceSifCallRpc(&arb, 4, 0, reply, 4, reply, 16, nullptr, nullptr);
    platform::iop::ResetCdArbiter();
}

TEST_F(Module, NoWaitCallsAreServedAtTheBlankOrTheNextPoll) {
    Samples(0x10000, std::vector<std::int16_t>(100, 5));
    std::vector<std::uint8_t> b;
    Update u;
    u.length = 200;
    u.To(b);
    Put16(b, 15);
    Put16(b, 2);
    Put32(b, 9);
    // Mode 1 returns without waiting, so the batch is built by hand; the Batch helper always
    // waits.
    sceSifCallRpc(&client, 15, 1, b.data(), static_cast<int>(b.size()), status, 832, nullptr, nullptr);
    EXPECT_EQ(0u, Word(2)); // pending
    EXPECT_EQ(0, sceSifCheckStatRpc(&client)); // served first thing
    EXPECT_EQ(9u, Word(2));
    // While calls are held a poll no longer serves them, and only the second SifServePending does.
    platform::SifHoldCalls(2);
    sceSifCallRpc(&client, 15, 1, b.data(), static_cast<int>(b.size()), status, 832, nullptr, nullptr);
    EXPECT_NE(0, sceSifCheckStatRpc(&client));
    platform::SifServePending();
    EXPECT_NE(0, sceSifCheckStatRpc(&client)); // held for two blanks
    platform::SifServePending();
    EXPECT_EQ(0, sceSifCheckStatRpc(&client));
    // Unheld, a pending call is served at the next blank.
    sceSifCallRpc(&client, 15, 1, b.data(), static_cast<int>(b.size()), status, 832, nullptr, nullptr);
    platform::SifServePending();
    EXPECT_EQ(0, sceSifCheckStatRpc(&client));
}

TEST_F(Module, ReverbModesAndSends) {
    EXPECT_TRUE(platform::hw::Spu2SetReverb(0, 0, 0));
    EXPECT_FALSE(platform::hw::Spu2SetReverb(10, 16383, 16383)); // unknown: off
    std::vector<std::uint8_t> b;
    Put16(b, 12);
    Put16(b, 10);
    for (std::uint32_t w : {1u, 4u}) Put32(b, w);
    Put16(b, 16383);
    Put16(b, 8000);
    Put32(b, 0);
    Put32(b, 0);
    Samples(0x10000, Sine(4800, 500, 48000));
    Update u;
    u.length = 9600;
    // Bit 0x80 makes the voice's reverb field count. The reverb record stands ahead of the voice's
    // in the same batch, so the effect is set up before the voice starts.
    u.change |= 0x80;
    u.reverb = 1;
    u.To(b);
    Batch(b);
    const std::vector<std::int32_t> wet = Render(4800);
    Play(u);
    // The replayed record still asks for reverb, so it is switched off in the processor. Both
    // renders start at the wave's first sample, which lets them be compared frame by frame.
    platform::hw::Spu2SetReverb(0, 0, 0);
    const std::vector<std::int32_t> dry = Render(4800);
    EXPECT_NE(wet, dry);
    // Long after the dry sound, the reverb's tail is still there.
    EXPECT_NE(0, wet[2 * 4000] - dry[2 * 4000]);
}

TEST_F(Module, TheVectorPathMixesWhatThePlainPathDoes) {
    // Mono and stereo waves, looping, at steps below, at and above 4096.
    std::vector<std::int16_t> noise(20000);
    // A fixed seed gives the same noise on every run, so a mismatch can be reproduced.
    std::uint32_t x = 12345;
    for (std::int16_t& v : noise) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<std::int16_t>(x >> 16);
    }
    Samples(0x10000, noise);
    // Plays the same six voices, ids 5 to 10, on the chosen path and returns everything they
    // mixed. Each record restarts its voice and the earlier path setting is restored, so neither
    // run affects the other.
    auto run = [&](bool vector) {
        const bool was = platform::hw::Spu2UseVectorPath(vector);
        const std::uint16_t steps[] = {1881, 4096, 3763, 9000, 4095, 777};
        for (std::uint32_t v = 1; v <= 6; ++v) {
            Update u;
            u.id = v + 4; // plain voices
            u.step = steps[v - 1];
            u.mode = static_cast<std::uint16_t>(0x10 | 0x4 | (v % 2 ? 0x1 : 0));
            u.address = 0x10000 + 64 * v;
            u.length = 6000 + 100 * v;
            u.left = static_cast<std::uint16_t>(3000 * v);
            u.right = static_cast<std::uint16_t>(16383 - 2000 * v);
            Play(u);
        }
        std::vector<std::int32_t> out;
        // 9600 frames carry the voice at step 4096 past its loop end three times, since its 6200
        // bytes are 3100 samples.
        for (int blank = 0; blank < 12; ++blank) {
            const std::vector<std::int32_t> mix = Render(800);
            out.insert(out.end(), mix.begin(), mix.end());
        }
        platform::hw::Spu2UseVectorPath(was);
        return out;
    };
    EXPECT_EQ(run(false), run(true));
}
