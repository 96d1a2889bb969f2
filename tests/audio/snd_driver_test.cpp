// The sound driver and its buffers against a recording stand-in of the
// module: start-up, batches, direct calls, downloads, the listener and the
// voice-update records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/Ps2/SndBufferClient.h"
#include "audio/Ps2/SndBufferMixin.h"
#include "audio/Ps2/SndDriverPS2.h"
#include "platform/host/SoundOut.h"
#include "platform/iop/IopMemory.h"
#include "tests/audio/KavTestSupport.h"

using namespace KAV;

namespace {

// One recorded call: the function number and a copy of the bytes sent, since the sender may reuse
// its buffer afterwards. Records() reuses the type for single batch records, and there fno holds
// the record's command instead.
struct Call {
    unsigned fno;
    std::vector<std::uint8_t> data;
    // Reads a word at a byte offset, copying it so that alignment does not matter. An offset past
    // the end gives 0, so an expected 0 alone does not prove that the word was sent.
    std::uint32_t U32(std::size_t at) const {
        std::uint32_t v = 0;
        if (at + 4 <= data.size()) std::memcpy(&v, data.data() + at, 4);
        return v;
    }
};

// A module that records every call and answers with a version, ids counting
// up from 1, and a staging address.
struct Recorder {
    // The state is static because Serve() is registered as a plain function and has no object to
    // work on.
    static inline std::vector<Call> calls;
    static inline std::uint32_t version = 811;
    static inline std::uint32_t nextId = 1;
    static inline std::uint32_t staging = 0;
    static inline std::uint32_t batchFrame = 0;
    // Answers in the layout the driver reads: the version at offset 0, the frame of the last batch
    // at 8 and the call's result at 40. Functions 7 and 9 start a voice and get a new id; function
    // 2 gets the staging address.
    static void Serve(unsigned fno, const void* send, int ssize, void* recv, int) {
        const auto* p = static_cast<const std::uint8_t*>(send);
        calls.push_back({fno, std::vector<std::uint8_t>(p, p + ssize)});
        auto* r = static_cast<std::uint8_t*>(recv);
        std::uint32_t result = 0;
        if (fno == 7 || fno == 9) result = nextId++;
        if (fno == 2) result = staging;
        // The batch's frame: the record {15, 2, frame} that ends it.
        for (int at = 0; fno == 15 && at + 8 <= ssize;) {
            // A record starts with two 16-bit values, the command and the length of its data in
            // 16-bit units.
            std::uint16_t head[2];
            std::memcpy(head, p + at, 4);
            if (head[0] == 15) {
                std::memcpy(&batchFrame, p + at + 4, 4);
                break;
            }
            // Steps over the head and the data. A reverb record with command 12 and length 10
            // takes 4 + 20 = 24 bytes, so the end record is found at offset 24.
            at += 4 + head[1] * 2;
        }
        std::memcpy(r, &version, 4);
        // batchFrame outlives the call, so answers to other functions go on reporting the last
        // batch's frame.
        std::memcpy(r + 8, &batchFrame, 4);
        std::memcpy(r + 40, &result, 4);
    }
    static int Count(unsigned fno) {
        int n = 0;
        for (const Call& c : calls) n += c.fno == fno;
        return n;
    }
};

// Base fixture: SetUp() only resets the recorder and registers it as the server. Each test builds
// its driver with Make(), decides itself when to call DownloadImage(), and deletes the driver.
struct Driver : ::testing::Test {
    kavtest::SoundModule module; // fresh statics before and after
    // The driver receives pointers to these and writes reduced values back. Index 0 is for buffer
    // voices and index 2 for stream voices; 44 + 4 fill the 48 voices.
    unsigned budgets[3] = {44, 60, 4};
    kavtest::ManualTimer timer;
    // Recorder's statics survive from test to test. The staging address is not reset here, so a
    // test that sets it has to return it to 0.
    void SetUp() override {
        Recorder::calls.clear();
        Recorder::version = 811;
        Recorder::nextId = 1;
        Recorder::batchFrame = 0;
        platform::SifRegisterServer(CSndDriver::kServer, &Recorder::Serve);
    }
    // Returns a driver that is initialised but has not yet started the module's voices. The caller
    // owns it.
    CSndDriver* Make() {
        CSndDriver::Budgets b{&budgets[0], &budgets[1], &budgets[2]};
        auto* d = new CSndDriver(b, &timer);
        d->Initialise(nullptr);
        return d;
    }
};

} // namespace

// Streams are served first, up to 48, and buffers get what remains: 60 streams and 44 buffers
// become 48 and 0, while 0 and 100 become 0 and 48. Both results are written back to the budgets.
TEST_F(Driver, StartsFortyEightVoicesWhateverTheBudgets) {
    const struct {
        unsigned streams, buffers2;
        unsigned keptStreams, keptBuffers2;
        int streamVoices, voices;
    } cases[] = {{4, 44, 4, 44, 4, 44}, {60, 44, 48, 0, 48, 0}, {0, 100, 0, 48, 0, 48}};
    for (const auto& c : cases) {
        Recorder::calls.clear();
        budgets[0] = c.buffers2;
        budgets[2] = c.streams;
        CSndDriver* d = Make();
        EXPECT_EQ(c.keptStreams, budgets[2]);
        EXPECT_EQ(c.keptBuffers2, budgets[0]);
        EXPECT_EQ(60u, budgets[1]); // not clamped
        ASSERT_TRUE(d->DownloadImage(nullptr));
        ASSERT_FALSE(Recorder::calls.empty());
        EXPECT_EQ(0u, Recorder::calls[0].fno);
        EXPECT_EQ(c.streams > 48 ? 48u : c.streams, Recorder::calls[0].U32(0) >> 16);
        // The second word of the start-up call is 65,536 for each kept stream plus two more: 4
        // streams give 6 * 65,536 = 393,216.
        EXPECT_EQ((c.keptStreams + 2) * 65536u, Recorder::calls[0].U32(4));
        EXPECT_EQ(c.streamVoices, Recorder::Count(9));
        EXPECT_EQ(c.voices, Recorder::Count(7));
        std::uint32_t flags = ISndBuffer::FLAG_STREAM;
        ISndBuffer* s = d->CreateInterface(IID_ISndBuffer, &flags);
        // A stream buffer can be had only if a stream voice was started, so the case with 0
        // streams expects null.
        EXPECT_EQ(c.streamVoices > 0, s != nullptr);
        if (s) s->Release();
        // The driver is deleted before its statics are renewed, and the server is registered again
        // afterwards so that the next case has something to answer it.
        delete d;
        kavtest::SoundModule::Fresh();
        platform::SifRegisterServer(CSndDriver::kServer, &Recorder::Serve);
    }
}

TEST_F(Driver, ReinitialisingKeepsTheBinding) {
    CSndDriver* d = Make();
    ASSERT_TRUE(d->DownloadImage(nullptr));
    Recorder::calls.clear();
    EXPECT_TRUE(d->DownloadImage(nullptr));
    // The upper half of this word carries the stream count, so only the lower half is compared.
    EXPECT_EQ(0xFFFFu, Recorder::calls[0].U32(0) & 0xFFFF);
    delete d;
}

// With no server to bind to, DownloadImage() fails and later calls must turn into harmless
// failures: 0 from the batch and send functions, null for voices and sound memory. Tick() has no
// result to check; it only has to return.
TEST_F(Driver, WithoutTheModuleEverythingIsSkipped) {
    platform::SifRegisterServer(CSndDriver::kServer, nullptr);
    CSndDriver* d = Make();
    EXPECT_FALSE(d->DownloadImage(nullptr));
    EXPECT_FALSE(CSndDriver::Bound());
    EXPECT_EQ(0, CSndDriver::RpcAddBatch(11, "abcd", 4));
    EXPECT_EQ(0, CSndDriver::RpcSend(15, 1));
    d->Tick(16);
    std::uint32_t flags = ISndBuffer::FLAG_VOICE;
    EXPECT_EQ(nullptr, d->CreateInterface(IID_ISndBuffer, &flags));
    EXPECT_EQ(nullptr, ISndMemory::GetManager()->MemAlloc(64, 1));
    delete d;
    EXPECT_TRUE(Recorder::calls.empty());
}

// The version arrives with the module's answers, so DownloadImage() can give up on 810 before it
// asks for a voice.
TEST_F(Driver, AnotherVersionStartsNoVoice) {
    Recorder::version = 810;
    CSndDriver* d = Make();
    EXPECT_FALSE(d->DownloadImage(nullptr));
    EXPECT_EQ(0, Recorder::Count(7) + Recorder::Count(9));
    delete d;
}

TEST_F(Driver, EveryTickSendsABatchUnlessTheLastStillRuns) {
    CSndDriver* d = Make();
    ASSERT_TRUE(d->DownloadImage(nullptr));
    Recorder::calls.clear();
    const std::uint32_t frame = CSndDriver::_currentFrame;
    d->Tick(16);
    // Tick() only issues the batch; the server sees it when pending calls are served, so the count
    // must be read after this line.
    platform::SifServePending(); // the blank
    ASSERT_EQ(1u, Recorder::calls.size());
    const Call& c = Recorder::calls[0];
    EXPECT_EQ(15u, c.fno);
    ASSERT_EQ(16u, c.data.size()); // {15, 2, frame}, padded to 16 bytes
    EXPECT_EQ(0x0002000Fu, c.U32(0));
    EXPECT_EQ(frame, c.U32(4));
    // The batch carries the frame number from before the tick, and the counter then moves on by
    // one.
    EXPECT_EQ(frame + 1, CSndDriver::_currentFrame);
    // A held call: the next tick does nothing at all.
    platform::SifHoldCalls(2);
    d->Tick(16);
    // The batch from the tick before is still held, so this tick issues none. That is why the
    // count below reaches 2 and not 3 once the held call is served.
    d->Tick(16);
    EXPECT_EQ(1u, Recorder::calls.size());
    platform::SifServePending();
    platform::SifServePending();
    EXPECT_EQ(1u, Recorder::calls.size()); // held two blanks
    platform::SifServePending();
    EXPECT_EQ(2u, Recorder::calls.size());
    d->Tick(16);
    platform::SifServePending();
    EXPECT_EQ(3u, Recorder::calls.size());
    delete d;
}

TEST_F(Driver, BatchSpaceAndStatusWords) {
    CSndDriver* d = Make();
    ASSERT_TRUE(d->DownloadImage(nullptr));
    // Empties the batch first, so that the sizes below start from a known state.
    CSndDriver::RpcFlushBatch(0);
    std::vector<std::uint8_t> big(8164, 0);
    ASSERT_EQ(1, CSndDriver::RpcAddBatch(11, big.data(), 8164)); // 8,168 bytes used
    EXPECT_EQ(0, CSndDriver::RpcAddBatch(11, big.data(), 8)); // 8,176 would leave no room for the end
    EXPECT_EQ(1, CSndDriver::RpcAddBatch(11, big.data(), 4));
    // A refused record leaves the batch as it was: the smaller one still fits after it, and the
    // count covers the two accepted records only.
    EXPECT_EQ(2u, CSndDriver::_sendData[0]);
    CSndDriver::RpcFlushBatch(0);
    std::uint32_t v = 0;
    EXPECT_EQ(1, d->Get(0x80A00000u, &v)); // unlisted, offset 0: status word 0
    EXPECT_EQ(811u, v);
    EXPECT_EQ(0, d->Get(0x80A00340u, &v)); // offset 832: outside the block
    EXPECT_EQ(1, d->Get(0x80200000u, &v));
    EXPECT_EQ(4u, v);
    const int mode = 9;
    // An out-of-range mode is accepted and clamped, 9 becoming 4, while the same value under the
    // code 0x80400000 is turned down with 0.
    EXPECT_EQ(1, d->Set(0x80600000u, &mode));
    EXPECT_EQ(4, d->SpeakerMode());
    EXPECT_EQ(0, d->Set(0x80400000u, &mode));
    delete d;
}

// The speaker mode as stored (clamped to 0-4) and as the host's output
// plays it: mono for mode 0 (and anything below), the two channels for
// stereo, headphones, surround and 5.1 (and anything above); a driver
// starting takes its own mode, stereo, to the output.
TEST_F(Driver, TheOutputPlaysTheStoredSpeakerMode) {
    // DownloadImage() is not called here: storing the mode and passing it to the host's output
    // does not depend on the module having been started.
    CSndDriver* d = Make();
    const struct {
        int set, stored;
        bool mono;
    } cases[] = {{0, 0, true}, {1, 1, false}, {-2, 0, true}, {2, 2, false}, {3, 3, false}, {4, 4, false}, {9, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(1, d->Set(0x80600000u, &c.set));
        // 99 is no valid mode, so a Get() that wrote nothing would be noticed.
        std::uint32_t v = 99;
        EXPECT_EQ(1, d->Get(0x80600000u, &v));
        EXPECT_EQ(static_cast<std::uint32_t>(c.stored), v);
        EXPECT_EQ(c.mono, platform::SoundOutMono());
    }
    const int mono = 0;
    // The output's setting outlives the driver. Leaving it at mono makes sure that the stereo seen
    // further down was set by the new driver's start.
    d->Set(0x80600000u, &mono);
    delete d;
    ASSERT_TRUE(platform::SoundOutMono());
    d = Make();
    EXPECT_EQ(1, d->SpeakerMode());
    EXPECT_FALSE(platform::SoundOutMono());
    delete d;
}

// The volume is clamped to 0-1 and scaled by 16383 with the fraction dropped: 0.5 gives 8191.5 and
// is sent as 8191. Neither a tick nor serving pending calls is needed for it to arrive.
TEST_F(Driver, MasterVolumeIsClampedAndSentAtOnce) {
    CSndDriver* d = Make();
    ASSERT_TRUE(d->DownloadImage(nullptr));
    const struct {
        float in;
        std::uint32_t sent;
    } cases[] = {{1.5f, 16383}, {-1.0f, 0}, {0.5f, 8191}};
    for (const auto& c : cases) {
        Recorder::calls.clear();
        // Set() takes an untyped pointer, and the code decides how it is read: a float here, an
        // int for the speaker mode.
        EXPECT_EQ(1, d->Set(0x80700000u, &c.in));
        ASSERT_EQ(1u, Recorder::calls.size());
        EXPECT_EQ(14u, Recorder::calls[0].fno);
        EXPECT_EQ(c.sent, Recorder::calls[0].U32(0));
    }
    delete d;
}

TEST_F(Driver, DownloadsGoInPiecesAndARefusedPieceFails) {
    CSndDriver* d = Make();
    ASSERT_TRUE(d->DownloadImage(nullptr));
    // The staging area is real memory from the IOP heap, because the transfer copies each piece
    // there before function 13 is called for it.
    Recorder::staging = platform::iop::IopHeapAlloc(32768);
    ASSERT_NE(0u, Recorder::staging);
    std::vector<std::uint8_t> data(70000, 7);
    Recorder::calls.clear();
    // The destination is an address in sound memory written as a pointer. 70,000 bytes split into
    // 32,768 + 32,768 + 4,464.
    EXPECT_EQ(1, d->DownloadData(reinterpret_cast<void*>(0x10000), data.data(), 70000));
    std::vector<std::uint32_t> pieces;
    for (const Call& c : Recorder::calls)
        if (c.fno == 13) pieces.push_back(c.U32(8));
    EXPECT_EQ((std::vector<std::uint32_t>{32768, 32768, 4464}), pieces);
    // The last call frees the staging, so the one before it is the last piece. Its destination is
    // the start plus the two full pieces already sent.
    EXPECT_EQ(0x10000u + 65536u, Recorder::calls[Recorder::calls.size() - 2].U32(4));
    EXPECT_EQ(6u, Recorder::calls.back().fno); // the staging given back
    EXPECT_EQ(1u, Recorder::calls.back().U32(0));
    platform::iop::IopHeapFree(Recorder::staging);
    // A staging address outside IOP memory: the DMA is refused.
    Recorder::staging = 0xFFFF0000u;
    Recorder::calls.clear();
    // The first transfer fails, so the download returns 0 and function 13 is not called for any
    // piece.
    EXPECT_EQ(0, d->DownloadData(reinterpret_cast<void*>(0x10000), data.data(), 40000));
    EXPECT_EQ(0, Recorder::Count(13));
    // SetUp() does not reset this, and later tests expect no staging address.
    Recorder::staging = 0;
    delete d;
}

TEST_F(Driver, TheListenerSendsOnlyChanges) {
    CSndDriver* d = Make();
    ASSERT_TRUE(d->DownloadImage(nullptr));
    CSndDriver3D* l = d->Listener();
    ASSERT_EQ(l, d->GetInterface(IID_ISndDriver3D));
    const float zero[3] = {0, 0, 0}, p[3] = {1, 2, 3};
    // Setting the position the listener already has raises no change flag.
    l->SetPosition(zero);
    EXPECT_EQ(0u, l->m_change);
    l->SetPosition(p);
    EXPECT_EQ(CSndDriver3D::CHANGE_POSITION, l->m_change);
    l->SetOrientation(p, zero);
    // Flags add up until they are sent, so the position flag is still set too and only the one bit
    // is tested.
    EXPECT_TRUE(l->m_change & CSndDriver3D::CHANGE_ORIENTATION);
    // Presets from our writer: the depths as 10^(mB / 2000) x 16383.
    const struct {
        std::uint32_t mode;
        short left, right;
        std::uint16_t l, r;
    } cases[] = {{5, -600, -1200, 8210, 4115}, {3, -10000, 0, 0, 16383}, {3, -12000, 300, 0, 16383}};
    for (const auto& c : cases) {
        CSndReverbParam* r = kavtest::LoadForm<CSndReverbParam>(tools::WriteReverb(c.mode, c.left, c.right));
        ASSERT_NE(nullptr, r);
        // SetReverb() only notes the preset. The calls are cleared after it, so the record checked
        // below must come from the tick.
        EXPECT_EQ(1, l->SetReverb(r));
        Recorder::calls.clear();
        d->Tick(16);
        platform::SifServePending();
        ASSERT_EQ(1u, Recorder::calls.size());
        const Call& call = Recorder::calls[0];
        // The position and orientation changes made above add no record of their own: 24 bytes of
        // reverb and 8 of end record make up the 32.
        ASSERT_EQ(32u, call.data.size()); // the reverb record (command 12), the end record
        EXPECT_EQ(0x000A000Cu, call.U32(0));
        EXPECT_EQ(1u, call.U32(4));
        EXPECT_EQ(c.mode, call.U32(8));
        // Left depth in the low half, right in the high half. For -1200, 10^-0.6 * 16383 is
        // 4115.2, sent as 4115; -10000 and below give 0, and levels above 0 give the full 16383.
        EXPECT_EQ(c.l | std::uint32_t(c.r) << 16, call.U32(12));
        r->Release();
    }
    EXPECT_EQ(0, l->SetReverb(static_cast<ISndReverbParam*>(nullptr)));
    // A preset without console settings sends nothing.
    CSndReverbParam* bare = kavtest::LoadForm<CSndReverbParam>(tools::WriteReverb(3, -600, -600, false));
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(nullptr, bare->GetInfo());
    // The refusal also leaves nothing pending: the preset from the loop is not sent again.
    EXPECT_EQ(0, l->SetReverb(bare));
    Recorder::calls.clear();
    d->Tick(16);
    platform::SifServePending();
    ASSERT_EQ(1u, Recorder::calls.size());
    EXPECT_EQ(16u, Recorder::calls[0].data.size()); // the end record only
    bare->Release();
    delete d;
}

// ---- buffers ---------------------------------------------------------------------

namespace {
// Adds a started driver to the base fixture, with 44 buffer and 4 stream voices to hand out. Tests
// release their clients before TearDown() deletes the driver.
struct Buffers : Driver {
    CSndDriver* d = nullptr;
    void SetUp() override {
        // The base must run first, because it registers the server that DownloadImage() needs.
        Driver::SetUp();
        d = Make();
        ASSERT_TRUE(d->DownloadImage(nullptr));
    }
    void TearDown() override { delete d; }
    // Hands out a client for the given flags, or null when no voice of that kind is left. The
    // caller releases it.
    CSndBufferClient* Voice(std::uint32_t flags = ISndBuffer::FLAG_VOICE) {
        return static_cast<CSndBufferClient*>(d->CreateInterface(IID_ISndBuffer, &flags));
    }
    // The module reports every batch up to now.
    static void Reported() {
        // The current frame number lies past every batch sent so far, so writing it as the
        // reported frame covers them all.
        const std::uint32_t f = CSndDriver::_currentFrame;
        std::memcpy(CSndDriver::_recvbuff + 8, &f, 4);
    }
    // The update records of the last batch sent.
    static std::vector<Call> Records() {
        std::vector<Call> out;
        for (const Call& c : Recorder::calls) {
            if (c.fno != 15) continue;
            // Starting over for each batch leaves only the last one's records; a last batch
            // without any gives an empty list.
            out.clear();
            for (std::size_t at = 0; at + 4 <= c.data.size();) {
                const std::uint32_t head = c.U32(at);
                const std::size_t bytes = (head >> 16) * 2;
                // Only voice updates, command 11, are kept, and without their head, so offset 0 in
                // a result is the voice id.
                if ((head & 0xFFFF) == 11)
                    out.push_back({11, std::vector<std::uint8_t>(c.data.begin() + long(at) + 4,
                                                                  c.data.begin() + long(at + 4 + bytes))});
                if ((head & 0xFFFF) == 15) break;
                at += 4 + bytes;
            }
        }
        return out;
    }
};
} // namespace

TEST_F(Buffers, SettingsBecomeOneRecordAFrame) {
    CSndBufferClient* b = Voice();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0u, b->m_record.change);
    b->SetVolume(1); // 1 stands for "not set"
    EXPECT_EQ(0u, b->m_record.change);
    b->SetVolume(-600);
    // The pair levels are added to the buffer's volume: -600 + 0 on the left and -600 - 10000 on
    // the right.
    const _DSMIXBINSVOLUMEPAIR pairs[2] = {{0, 0}, {0, -10000}};
    const _DSMIXBINS bins{2, pairs};
    b->SetMixbins(&bins);
    WAVEFORMATEX f;
    f.nSamplesPerSec = 44100;
    b->SetFormat(&f);
    b->SetBufferData(reinterpret_cast<void*>(0x8000), 1000);
    b->SetPlayRegion(64, 900);
    b->Play(1);
    // A voice sends its next record only after its previous batch has been reported, so that is
    // arranged before the tick.
    Reported();
    Recorder::calls.clear();
    d->Tick(16);
    platform::SifServePending();
    std::vector<Call> r = Records();
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(b->m_record.voiceId, r[0].U32(0));
    // The bits 0x01, 0x02, 0x08 and 0x10 add up to 0x1B, so the extra 0x10 changes nothing.
    EXPECT_EQ(0x1Bu | 0x10u, r[0].U32(4) & 0xFFFF); // volume, pitch, data, play
    EXPECT_EQ(0x4u | 0x10u, r[0].U32(4) >> 16);      // looping, no reverb flag
    // Pitch 4096 stands for 48,000 Hz: 44,100 * 4096 / 48,000 is 3763.2, sent as 3763.
    EXPECT_EQ(3763u | 8210u << 16, r[0].U32(8));     // 44,100 Hz mono; -600 mB left
    EXPECT_EQ(0u, r[0].U32(12) & 0xFFFF);            // -10,600 mB right
    // The region's start is added to the data address, 0x8000 + 64, while the 900 goes out as
    // given.
    EXPECT_EQ(0x8040u, r[0].U32(20));
    EXPECT_EQ(900u, r[0].U32(24));
    unsigned status = 0;
    b->GetStatus(&status);
    // Play(0) shows as 0x100 in the next test; playing in a loop adds 0x200.
    EXPECT_EQ(0x300u, status);
    // Until the module reports that batch, changes wait and add up.
    b->SetVolume(-1200);
    b->SetReverbLevel(-5000);
    Recorder::calls.clear();
    d->Tick(16);
    platform::SifServePending();
    EXPECT_TRUE(Records().empty());
    Reported();
    d->Tick(16);
    platform::SifServePending();
    r = Records();
    ASSERT_EQ(1u, r.size());
    // Both waiting changes leave in one record: volume 0x01 and reverb 0x80.
    EXPECT_EQ(0x81u, r[0].U32(4) & 0xFFFF);
    EXPECT_EQ(1u, r[0].U32(16) >> 16); // the reverb send on at -5,000
    // The send is a switch at -5,000, and only crossing that level counts as a change.
    b->SetReverbLevel(-4000);
    EXPECT_EQ(0u, b->m_record.change); // still on: no change
    b->SetReverbLevel(-5001);
    EXPECT_EQ(0x80u, b->m_record.change);
    b->Release();
}

// The client learns that a sound has ended from the module's list of sounding voices: while its id
// is there the status stays 0x100, and one frame after the id is gone it is 0.
TEST_F(Buffers, AVoiceEndsWhenTheModuleStopsListingIt) {
    CSndBufferClient* b = Voice();
    b->SetBufferData(reinterpret_cast<void*>(0x8000), 100);
    b->Play(0);
    auto frame = [&] {
        d->Tick(16);
        platform::SifServePending(); // the blank: the module takes the batch
    };
    frame(); // the play goes out
    // Serve() writes only offsets 0, 8 and 40 of an answer, so an id put here stays listed until
    // the test clears it.
    std::memcpy(CSndDriver::_recvbuff + 624, &b->m_record.voiceId, 4); // listed as sounding
    frame();
    frame();
    unsigned status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(0x100u, status);
    std::memset(CSndDriver::_recvbuff + 624, 0, 4); // no longer listed
    frame();
    b->GetStatus(&status);
    EXPECT_EQ(0u, status);
    b->Release();
}

// A mixbin set with one pair, or none at all, is ignored as a whole: no level is stored and no
// change is marked.
TEST_F(Buffers, MixbinsNeedTwoPairsAndStreamsTakeFiles) {
    CSndBufferClient* b = Voice();
    const _DSMIXBINSVOLUMEPAIR one[1] = {{0, -300}};
    const _DSMIXBINS short1{1, one};
    b->SetMixbins(&short1);
    b->SetMixbins(nullptr);
    EXPECT_EQ(0u, b->m_record.change);
    EXPECT_EQ(0, b->m_mix[0]);
    b->Release();
    CSndBufferClient* s = Voice(ISndBuffer::FLAG_STREAM);
    ASSERT_NE(nullptr, s);
    EXPECT_TRUE(s->IsStream());
    s->SetBufferData(reinterpret_cast<void*>(0x8000), 100); // ignored for streams
    EXPECT_EQ(0u, s->m_record.change);
    s->Release();
}

TEST_F(Buffers, ReleasedClientsReturnAndMixersAreDestroyed) {
    // The pool is static, so the test compares with the count at its start and does not assume 0.
    const std::uint32_t before = [] {
        ISndPool::_POOLSTATS s{};
        CSndBufferMixin::_pool.GetPoolStats(&s);
        return s.inUse;
    }();
    std::vector<CSndBufferClient*> all;
    while (CSndBufferClient* b = Voice()) all.push_back(b);
    // Buffer clients run out at budgets[0]; the stream voices are not given out in their place.
    EXPECT_EQ(44u, all.size());
    all.back()->Release();
    // The released client is handed out again at once, so all.back() is in use once more and the
    // loop at the end releases each client exactly once.
    EXPECT_EQ(all.back(), Voice()); // back on the free list
    std::uint32_t flags = ISndBuffer::FLAG_MIXER | ISndBuffer::FLAG_3D;
    auto* m = static_cast<CSndBufferMixin*>(d->CreateInterface(IID_ISndBuffer, &flags));
    ASSERT_NE(nullptr, m);
    ASSERT_NE(nullptr, m->m_context);
    unsigned status = 0;
    m->GetStatus(&status);
    EXPECT_TRUE(m->IsActive());
    all[0]->SetOutputBuffer(m);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m->SetPosition({1, 2, 3});
    // One NaN coordinate rejects the whole position, so x remains 1 from the call before.
    m->SetPosition({nan, 0, 0});
    EXPECT_EQ(1.0f, m->m_context->m_position.x);
    m->SetHeadMode(7);
    EXPECT_EQ(2, m->m_context->m_mode);
    // The group's tick gives its children the context's levels and the reverb.
    Reported();
    m->Tick(16);
    EXPECT_EQ(1u, all[0]->m_record.reverb);
    // The mixer goes while all[0] still plays into it, and its place in the pool must be free
    // again before the children are released.
    m->Release();
    ISndPool::_POOLSTATS s{};
    CSndBufferMixin::_pool.GetPoolStats(&s);
    EXPECT_EQ(before, s.inUse);
    for (CSndBufferClient* b : all) b->Release();
}
