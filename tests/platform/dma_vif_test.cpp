// The DMA controller, VIF and vector-unit binding stand-ins on hand-built
// chains.
#include <cstring>
#include <vector>

#include "platform/ee/dmac.h"
#include "platform/ee/libgraph.h"
#include "platform/ee/libdma.h"
#include "platform/ee/Scratchpad.h"
#include "platform/host/Frame.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Regs.h"
#include "tests/platform/gfx_fixture.h"

using namespace gfxtest;

namespace {

// A chain built in bus memory, quadword by quadword.
struct Chain {
    std::uint8_t* base;
    std::size_t qwc = 0;
    explicit Chain(std::size_t capacity = 256) {
        base = static_cast<std::uint8_t*>(hw::BusAlloc(capacity * 16));
        std::memset(base, 0, capacity * 16);
    }
    ~Chain() { hw::BusFree(base); }
    std::uint32_t Addr(std::size_t qw = 0) const { return hw::BusAddress(base + qw * 16); }
    std::size_t Put(u64 lo, u64 hi) {
        std::memcpy(base + qwc * 16, &lo, 8);
        std::memcpy(base + qwc * 16 + 8, &hi, 8);
        return qwc++;
    }
    std::size_t Tag(int qwc_, int id, std::uint32_t addr, std::uint32_t vif0 = 0, std::uint32_t vif1 = 0) {
        return Put(DmaTag(qwc_, id, addr), u64(vif0) | u64(vif1) << 32);
    }
    void AdData(std::uint32_t reg, u64 v) { Put(v, reg); }
};

int gHandlerRuns = 0;
int CountHandler(int) {
    ++gHandlerRuns;
    return 0;
}

class Dma : public Gfx {};

TEST_F(Dma, BusAllocatorNeverGivesAddressZeroAndViewsShareBytes) {
    void* p = hw::BusAlloc(64);
    ASSERT_NE(p, nullptr);
    std::uint32_t a = hw::BusAddress(p);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(hw::BusPointer(a | hw::kUncachedView), p);
    EXPECT_EQ(hw::BusPointer(a | hw::kUncachedAccelView), p);
    EXPECT_EQ(hw::BusPointer(hw::kBusMemorySize - 8, 16), nullptr);
    EXPECT_EQ(hw::BusAlloc(hw::kBusMemorySize), nullptr);
    EXPECT_EQ(hw::BusPointer(hw::kSprBit | 0x10), platform::ee::Scratchpad() + 0x10);
    hw::BusFree(p);
}

TEST_F(Dma, GifChainWithCallRetAndMadrAfterEnd) {
    DefaultTarget();
    Chain c;
    // 0: CALL sub1 (data: nothing) -> sub1 CALLs sub2 -> sub2 RET -> sub1 RET
    //    -> back after the first CALL: END with one GIF packet.
    std::size_t sub1 = 8, sub2 = 16;
    c.Tag(0, 5, c.Addr(sub1));
    std::size_t end = c.Tag(3, 7, 0);
    c.Put(GifTagLo(2, 1, 0, 0, 0, 1), 0xE);
    c.AdData(0x00, 6);
    c.AdData(0x01, Rgbaq(9, 0, 0, 0x80));
    c.qwc = sub1;
    c.Tag(0, 5, c.Addr(sub2));
    c.Tag(0, 6, 0);
    c.qwc = sub2;
    c.Tag(3, 6, 0);
    c.Put(GifTagLo(2, 1, 0, 0, 0, 1), 0xE);
    c.AdData(0x05, Xyz(0, 0, 0));
    c.AdData(0x05, Xyz(32, 16, 0));
    sceDmaChan* ch = sceDmaGetChan(2);
    sceDmaSend(ch, c.base);
    EXPECT_EQ(ch->chcr.STR, 0u);
    // The sprite's corners came first (sub2), then the colour and PRIM: so
    // the sprite used no colour yet; drawing it again shows the colour.
    EXPECT_EQ(ch->madr, c.Addr(end) + 16 + 3 * 16);
    EXPECT_EQ(ch->qwc, 0u);
    EXPECT_EQ(hw::gs::Reg(0x01) & 0xFF, 9u);
    EXPECT_EQ(hw::dmac::ReadStat() & 4, 4u);
}

// Long GIF chains of CNT + REF pairs (more tags than the walk gathers for
// one feed), with NEXT and CALL/RET between: the GIF takes every quadword
// once, in the chain's order. A REF outside memory after them stops the
// channel with everything before it fed.
TEST_F(Dma, GifGetsEveryQuadwordOfALongChainInOrder) {
    struct Case {
        int pairs;
        bool badEnd;
    };
    for (const Case k : {Case{1, false}, Case{40, false}, Case{40, true}, Case{70, true}}) {
        SCOPED_TRACE(k.pairs);
        Chain c(16 * 1024), data(1024), sub(16);
        std::vector<const std::uint8_t*> expect;
        u64 marker = 0x100;
        // A PACKED packet of nloop NOP descriptors; each quadword unique.
        auto packet = [&](Chain& to, int nloop) {
            expect.push_back(to.base + to.Put(GifTagLo(nloop, 0, 0, 0, 0, 1), 0xF | ++marker << 8) * 16);
            for (int i = 0; i < nloop; ++i) {
                const u64 m = ++marker;
                expect.push_back(to.base + to.Put(m, m) * 16);
            }
        };
        sub.Tag(2, 6, 0); // RET with one packet
        packet(sub, 1);
        expect.clear(); // the subroutine's packet goes over where it is called
        const auto callSub = [&] { return c.Tag(0, 5, sub.Addr()); };
        for (int i = 0; i < k.pairs; ++i) {
            c.Tag(2, 1, 0); // CNT: one packet
            packet(c, 1);
            const std::size_t at = data.qwc;
            packet(data, 3);
            c.Tag(4, 3, data.Addr(at)); // REF
            if (i % 9 == 4) {
                c.Tag(0, 2, c.Addr(c.qwc + 3)); // NEXT over two unused quadwords
                c.Put(0xDEAD, 0xDEAD);
                c.Put(0xDEAD, 0xDEAD);
            }
            if (i % 11 == 7) {
                callSub();
                expect.push_back(sub.base + 16);
                expect.push_back(sub.base + 32);
            }
        }
        std::size_t last = 0;
        if (k.badEnd) {
            last = c.Tag(1, 3, hw::kBusMemorySize - 16 + 0x100);
        } else {
            const std::size_t at = data.qwc;
            packet(data, 1);
            last = c.Tag(2, 0, data.Addr(at)); // REFE
        }
        std::vector<std::uint8_t> got;
        hw::gif::Capture old = hw::gif::SetCapture(3, [&got](const std::uint8_t* q, bool) { got.insert(got.end(), q, q + 16); });
        ::testing::internal::CaptureStderr();
        sceDmaChan* ch = sceDmaGetChan(2);
        sceDmaSend(ch, c.base);
        const std::string err = ::testing::internal::GetCapturedStderr();
        hw::gif::SetCapture(3, std::move(old));
        std::vector<std::uint8_t> want;
        for (const std::uint8_t* q : expect) want.insert(want.end(), q, q + 16);
        EXPECT_EQ(got, want);
        EXPECT_FALSE(hw::dmac::Busy(2));
        if (k.badEnd) {
            EXPECT_NE(err.find("data outside memory"), std::string::npos) << err;
            EXPECT_EQ(hw::dmac::ReadStat() & 4, 0u);
        } else {
            EXPECT_EQ(err, "");
            EXPECT_EQ(ch->tadr, c.Addr(last) + 16);
            EXPECT_EQ(ch->madr, data.Addr(data.qwc));
            EXPECT_EQ(ch->qwc, 0u);
            EXPECT_EQ(hw::dmac::ReadStat() & 4, 4u);
            hw::dmac::WriteStat(4);
        }
        hw::gif::ResetPath(3);
    }
}

// Chains of host-to-local transfers, each a CNT tag of its head (an A+D tag
// of TRXPOS and TRXDIR, an IMAGE tag) and a REF tag of its data, as a movie
// picture's macroblocks are sent: the walk hands each to the GIF in one call,
// which must leave what feeding the chain quadword by quadword leaves (a
// capture hook keeps the walk to that): video memory, the transfer
// registers, the channel's registers and the path's state. Transfers that
// do not fit the pattern go the usual way among them.
TEST_F(Dma, TransfersOfAChainTakenWholeLeaveWhatTheirQuadwordsDo) {
    struct Case {
        const char* name;
        int dbw, psm;      // the destination buffer
        int w, h;          // each transfer's size
        int dx, dy;        // the first transfer's corner (the next ones step across)
        bool splitRef;     // the data in two REF tags
        int dir;           // TRXDIR
        bool irq, eopLast; // IRQ on the second REF (with TIE); EOP on the last IMAGE tag
        bool badRef;       // the last REF outside memory
    };
    constexpr Case kCases[] = {
        {"16 x 16 blocks, CT32", 2, 0, 16, 16, 0, 0, false, 0, false, true, false},
        {"corners off 8-pixel boundaries", 2, 0, 16, 16, 3, 5, false, 0, false, true, false},
        {"8 x 8, Z32, no EOP", 1, 48, 8, 8, 8, 16, false, 0, false, false, false},
        {"16-bit pixels", 2, 2, 16, 16, 0, 0, false, 0, false, true, false},
        {"the data in two REF tags", 2, 0, 16, 16, 0, 0, true, 0, false, true, false},
        {"TRXDIR 3: no transfer", 2, 0, 16, 16, 0, 0, false, 3, false, true, false},
        {"an interrupt stops the chain", 2, 0, 16, 16, 0, 0, false, 0, true, true, false},
        {"the last data outside memory", 2, 0, 16, 16, 0, 0, false, 0, false, true, true},
    };
    constexpr int kTransfers = 6;
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        const int bytesPerPixel = k.psm == 2 ? 2 : 4;
        const int refQwc = k.w * k.h * bytesPerPixel / 16;
        Chain data(std::size_t(kTransfers) * std::size_t(refQwc));
        for (int i = 0; i < kTransfers * refQwc * 16; ++i) data.base[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        Chain c(256);
        c.Tag(3, 1, 0);
        c.Put(GifTagLo(2, 0, 0, 0, 0, 1), 0xE);
        c.AdData(0x50, Bitbltbuf(0, 0, 0, 64, k.dbw, k.psm));
        c.AdData(0x52, Trxreg(k.w, k.h));
        for (int i = 0; i < kTransfers; ++i) {
            c.Tag(4, 1, 0);
            c.Put(GifTagLo(2, 0, 0, 0, 0, 1), 0xE);
            c.AdData(0x51, Trxpos(0, 0, k.dx + i * k.w, k.dy + (i & 1) * k.h));
            c.AdData(0x53, u64(k.dir));
            c.Put(GifTagLo(refQwc, k.eopLast && i == kTransfers - 1, 0, 0, 2, 1), 0);
            const std::uint32_t at = k.badRef && i == kTransfers - 1 ? hw::kBusMemorySize - 16 + 0x100
                                                                     : data.Addr(std::size_t(i * refQwc));
            if (k.splitRef) {
                c.Put(DmaTag(refQwc / 2, 3, at), 0);
                c.Put(DmaTag(refQwc / 2, 3, at + refQwc / 2 * 16), 0);
            } else {
                c.Put(DmaTag(refQwc, 3, at, k.irq && i == 1), 0);
            }
        }
        c.Tag(0, 7, 0);
        struct Result {
            std::vector<std::uint8_t> vram;
            u64 trxpos, trxdir;
            std::uint32_t tadr, madr, qwc, tag, stat;
            bool idle;
            std::string dmaErr; // the channel's messages (the GS warns once a run of tests)
        };
        auto run = [&](bool quadwords) {
            ResetAll();
            hw::gif::Capture old;
            if (quadwords) old = hw::gif::SetCapture(3, [](const std::uint8_t*, bool) {});
            sceDmaChan* ch = sceDmaGetChan(2);
            ch->chcr.TIE = k.irq ? 1 : 0;
            ::testing::internal::CaptureStderr();
            sceDmaSend(ch, c.base);
            Result r;
            const std::string err = ::testing::internal::GetCapturedStderr();
            if (const std::size_t at = err.find("DMA channel"); at != std::string::npos) r.dmaErr = err.substr(at);
            if (quadwords) hw::gif::SetCapture(3, std::move(old));
            r.vram.assign(hw::gs::Vram(), hw::gs::Vram() + hw::gs::kVramBytes);
            r.trxpos = hw::gs::Reg(0x51);
            r.trxdir = hw::gs::Reg(0x53);
            r.tadr = ch->tadr;
            r.madr = ch->madr;
            r.qwc = ch->qwc;
            r.tag = ch->chcr.TAG;
            r.stat = hw::dmac::ReadStat() & 4;
            r.idle = hw::gif::Idle(3);
            hw::dmac::WriteStat(4);
            hw::gif::ResetPath(3);
            return r;
        };
        const Result plain = run(true), whole = run(false);
        EXPECT_TRUE(plain.vram == whole.vram);
        EXPECT_EQ(plain.trxpos, whole.trxpos);
        EXPECT_EQ(plain.trxdir, whole.trxdir);
        EXPECT_EQ(plain.tadr, whole.tadr);
        EXPECT_EQ(plain.madr, whole.madr);
        EXPECT_EQ(plain.qwc, whole.qwc);
        EXPECT_EQ(plain.tag, whole.tag);
        EXPECT_EQ(plain.stat, whole.stat);
        EXPECT_EQ(plain.idle, whole.idle);
        EXPECT_EQ(plain.dmaErr, whole.dmaErr);
        EXPECT_EQ(plain.dmaErr.empty(), !k.badRef);
        // The data reached video memory (none with TRXDIR 3).
        EXPECT_EQ(std::all_of(plain.vram.begin(), plain.vram.end(), [](std::uint8_t b) { return b == 0; }), k.dir == 3);
    }
}

TEST_F(Dma, CallDeeperThanTwoStopsTheChannel) {
    Chain c;
    c.Tag(0, 5, c.Addr(1));
    c.Tag(0, 5, c.Addr(2));
    c.Tag(0, 5, c.Addr(3));
    c.Tag(0, 7, 0);
    ::testing::internal::CaptureStderr();
    sceDmaSend(sceDmaGetChan(2), c.base);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("DMA channel 2"), std::string::npos);
    EXPECT_FALSE(hw::dmac::Busy(2));
}

TEST_F(Dma, TagOutsideMemoryStopsWithAMessage) {
    Chain c;
    c.Tag(0, 2, 0x01FFFFF0 + 0x100); // NEXT past the end of memory
    ::testing::internal::CaptureStderr();
    sceDmaSend(sceDmaGetChan(2), c.base);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("outside memory"), std::string::npos);
}

TEST_F(Dma, AChainLoopingOverABlockStopsOnceItMovedAllOfMemory) {
    // NEXT to itself with a full-size block: the tag limit alone would move
    // 4M blocks of 1 MB.
    Chain c(0x10001);
    c.Tag(0xFFFF, 2, c.Addr(0));
    std::size_t moved = 0;
    hw::dmac::SetSink(4, [&moved](const std::uint8_t*, std::size_t qwc) {
        moved += qwc;
        return true;
    });
    sceDmaChan* ch = sceDmaGetChan(4);
    ch->chcr.MOD = 1;
    ::testing::internal::CaptureStderr();
    sceDmaSend(ch, c.base);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("more than main memory"), std::string::npos);
    EXPECT_LE(moved, std::size_t(32) << 20 >> 4);
    EXPECT_GT(moved, std::size_t(31) << 20 >> 4);
    hw::dmac::SetSink(4, nullptr);
}

TEST_F(Dma, TteSendsVifCodesAndOneHandlerRunPerChain) {
    DefaultTarget();
    gHandlerRuns = 0;
    int id = AddDmacHandler(1, &CountHandler, 0);
    EnableDmac(1);
    Chain c;
    // Two CNT packets for VIF1: FLUSHA, DIRECT n with an A+D GIF packet.
    c.Tag(3, 1, 0, 0x13000000, 0x50000003);
    c.Put(GifTagLo(2, 1, 0, 0, 0, 1), 0xE);
    c.AdData(0x00, 6);
    c.AdData(0x01, Rgbaq(77, 0, 0, 0x80));
    c.Tag(3, 7, 0, 0x13000000, 0x50000003);
    c.Put(GifTagLo(2, 1, 0, 0, 0, 1), 0xE);
    c.AdData(0x05, Xyz(0, 0, 0));
    c.AdData(0x05, Xyz(32, 32, 0));
    sceDmaChan* ch = sceDmaGetChan(1);
    ch->chcr.TTE = 1;
    sceDmaSend(ch, c.base);
    EXPECT_EQ(gHandlerRuns, 1);
    EXPECT_EQ(Px(1, 1) & 0xFF, 77u);
    // The same through the registers: D1_TADR, D1_QWC, D1_CHCR = 0x145.
    hw::Write32(0x10009030, c.Addr());
    hw::Write32(0x10009020, 0);
    hw::Write32(0x10009000, 0x145);
    EXPECT_EQ(gHandlerRuns, 2);
    EXPECT_EQ(hw::Read32(0x10009000) & 0x100, 0u);
    DisableDmac(1);
    sceDmaSend(ch, c.base);
    EXPECT_EQ(gHandlerRuns, 2);
    RemoveDmacHandler(1, id);
}

Chain* gChain = nullptr;
int gStarted = 0;
int StartAnother(int) {
    // A handler that starts a transfer: it queues behind and runs after.
    if (gStarted++ == 0) sceDmaSend(sceDmaGetChan(2), gChain->base);
    if (gStarted == 1) {
        EXPECT_TRUE(hw::dmac::Busy(2)); // queued, not run inside the handler
    }
    return 0;
}

TEST_F(Dma, HeldModeWaitsForAWaitPointAndHandlersQueueTheirStarts) {
    Chain c;
    c.Tag(0, 7, 0);
    gChain = &c;
    gStarted = 0;
    int id = AddDmacHandler(2, &StartAnother, 0);
    EnableDmac(2);
    hw::dmac::SetHeld(true);
    sceDmaSend(sceDmaGetChan(2), c.base);
    EXPECT_TRUE(hw::dmac::Busy(2));
    EXPECT_EQ(gStarted, 0);
    EXPECT_EQ(sceGsSyncPath(1, 0), 1);
    platform::WaitPoint();
    EXPECT_FALSE(hw::dmac::Busy(2));
    EXPECT_EQ(gStarted, 2); // the handler ran for the first and the queued one
    hw::dmac::SetHeld(false);
    RemoveDmacHandler(2, id);
    DisableDmac(2);
}

TEST_F(Dma, ScratchpadChannelByRegistersAndTheCop0Condition) {
    Chain c;
    for (int i = 0; i < 4; ++i) c.Put(0x1111111111111111ull * (i + 1), 0);
    hw::Write32(0x1000E020, 0x200);
    hw::Write32(0x1000E010, 0x200);
    EXPECT_FALSE(hw::dmac::Cpcond0());
    hw::Write32(0x1000D420, 4);
    hw::Write32(0x1000D410, c.Addr());
    hw::Write32(0x1000D480, 0x2000);
    hw::Write32(0x1000D400, 0x101);
    EXPECT_TRUE(hw::dmac::Cpcond0());
    u64 v;
    std::memcpy(&v, platform::ee::Scratchpad() + 0x2000 + 48, 8);
    EXPECT_EQ(v, 0x4444444444444444ull);
    EXPECT_EQ(hw::Read32(0x1000D410), c.Addr(4));
}

// Register addresses by console address: each channel's fields, the
// controller's own registers, and the addresses between them that nothing
// answers (read 0, stored nowhere).
TEST_F(Dma, RegisterAddressesReachTheirFieldsAndNothingElse) {
    struct Case {
        std::uint32_t address;
        std::uint32_t* field; // null: nothing answers, or a fixed answer
        std::uint32_t reads;  // what a read gives after writing 0x1230
    };
    const Case cases[] = {
        {0x10008010, &hw::dmac::Channel(0).madr, 0x1230},  // VIF0 MADR
        {0x1000B430, &hw::dmac::Channel(4).tadr, 0x1230},  // toIPU TADR, the 1 KB block
        {0x1000D480, &hw::dmac::Channel(9).sadr, 0x1230},  // toSPR SADR, the block's last field
        {0x1000C850, &hw::dmac::Channel(7).as1, 0x1230},   // SIF2 ASR1
        {0x1000E020, nullptr, 0x1230},                      // D_PCR
        {0x1000E000, nullptr, 1},                           // D_CTRL always reads 1
        {0x1000D414, nullptr, 0},                           // inside a field, not its start
        {0x1000B090, nullptr, 0},                           // past a block's fields
        {0x1000A800, nullptr, 0},                           // between blocks
        {0x1000E030, nullptr, 0},                           // past D_PCR
        {0x10007FF0, nullptr, 0},                           // before the first block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        hw::Write32(c.address, 0x1230);
        EXPECT_EQ(hw::Read32(c.address), c.reads);
        if (c.field) {
            EXPECT_EQ(*c.field, 0x1230u);
        }
    }
}

// Transfers started while held run in the order they were started, over
// many more starts than the queue has places.
TEST_F(Dma, HeldTransfersRunInTheirStartOrder) {
    Chain c;
    c.Put(1, 2);
    std::vector<int> ended;
    hw::dmac::SetCompletionObserver([&ended](int ch) { ended.push_back(ch); });
    hw::dmac::SetHeld(true);
    std::vector<int> started;
    for (int round = 0; round < 12; ++round) {
        for (int ch : {round % 2 ? 8 : 9, round % 2 ? 9 : 8}) {
            hw::Write32(hw::dmac::kChannelBase[ch] + 0x20, 1);        // QWC
            hw::Write32(hw::dmac::kChannelBase[ch] + 0x10, c.Addr()); // MADR
            hw::Write32(hw::dmac::kChannelBase[ch] + 0x80, 0);        // SADR
            hw::Write32(hw::dmac::kChannelBase[ch], 0x101);           // STR
            started.push_back(ch);
        }
        EXPECT_EQ(ended.size() + 2, started.size()); // both still queued
        hw::dmac::RunQueued();
    }
    hw::dmac::SetHeld(false);
    hw::dmac::SetCompletionObserver(nullptr);
    EXPECT_EQ(ended, started);
}

// ---- VIF and the vector units -------------------------------------------------------

struct Seen {
    std::uint32_t entry, top;
};
std::vector<Seen> gSeen;
constexpr u64 kSig = 0x5445535450524F47ull; // a test program set

class VifUnit : public Gfx {
protected:
    void SetUp() override {
        Gfx::SetUp();
        gSeen.clear();
        hw::vu::RegisterProgram(kSig, [](hw::vu::Unit& u, std::uint32_t entry) {
            gSeen.push_back({entry, u.top});
            if (entry == 7) u.XgKick(u.top); // draws the packet at TOP
            return entry + 100;
        });
    }
    void TearDown() override {
        hw::vu::UnregisterProgram(kSig);
        Gfx::TearDown();
    }
    static void Feed(int unit, const std::vector<std::uint32_t>& w) {
        ASSERT_TRUE(hw::vif::Feed(unit, w.data(), w.size()));
    }
    static float Fq(int unit, std::uint32_t qw, int c) {
        float f;
        std::memcpy(&f, hw::vu::GetUnit(unit).Qword(qw) + 4 * c, 4);
        return f;
    }
    static std::uint32_t Wq(int unit, std::uint32_t qw, int c) {
        std::uint32_t w;
        std::memcpy(&w, hw::vu::GetUnit(unit).Qword(qw) + 4 * c, 4);
        return w;
    }
    static void Bind(int unit) {
        std::vector<std::uint32_t> w = {VifCode(0x4A, 2, 0), std::uint32_t(kSig), std::uint32_t(kSig >> 32), 0, 0};
        Feed(unit, w);
        ASSERT_EQ(hw::vu::Bound(unit), kSig);
    }
};

TEST_F(VifUnit, V2Of16BitsMaskedByRowGivesStOneOne) {
    std::uint32_t one = 0x3F800000;
    std::vector<std::uint32_t> w = {VifCode(0x01, 0, 0x0101), VifCode(0x20, 0, 0), 0x50505050, VifCode(0x30, 0, 0),
                                    one, one, one, one, VifCode(0x75, 2, 10),
                                    // two V2-16 vectors (S, T): (3, -2), (0x7FFF, 0x8000)
                                    0xFFFE0003u, 0x80007FFFu};
    Feed(1, w);
    EXPECT_EQ(Wq(1, 10, 0), 3u);
    EXPECT_EQ(Wq(1, 10, 1), 0xFFFFFFFEu);
    EXPECT_EQ(Fq(1, 10, 2), 1.0f);
    EXPECT_EQ(Fq(1, 10, 3), 1.0f);
    EXPECT_EQ(Wq(1, 11, 1), 0xFFFF8000u);
    // Unsigned: zero-extended.
    Feed(1, {VifCode(0x65, 1, 20 | 0x4000), 0x8000FFFFu});
    EXPECT_EQ(Wq(1, 20, 0), 0xFFFFu);
    EXPECT_EQ(Wq(1, 20, 1), 0x8000u);
}

TEST_F(VifUnit, UnpackFormatsAndSkippingWriteCycles) {
    // S-32 with STCYCL CL 3 / WL 1: every third quadword.
    Feed(1, {VifCode(0x01, 0, 0x0103), VifCode(0x60, 3, 0), 1, 2, 3});
    EXPECT_EQ(Wq(1, 0, 0), 1u);
    EXPECT_EQ(Wq(1, 0, 3), 1u);
    EXPECT_EQ(Wq(1, 3, 0), 2u);
    EXPECT_EQ(Wq(1, 6, 2), 3u);
    EXPECT_EQ(Wq(1, 1, 0), 0u);
    // V4-8 signed, CL 5 / WL 1.
    Feed(1, {VifCode(0x01, 0, 0x0105), VifCode(0x6E, 2, 40), 0x80FF7F01u, 0x04030201u});
    EXPECT_EQ(Wq(1, 40, 0), 1u);
    EXPECT_EQ(Wq(1, 40, 1), 0x7Fu);
    EXPECT_EQ(Wq(1, 40, 2), 0xFFFFFFFFu);
    EXPECT_EQ(Wq(1, 40, 3), 0xFFFFFF80u);
    EXPECT_EQ(Wq(1, 45, 3), 4u);
    // V4-5: 5-bit colour channels to 8 bits, the top bit to 0x80. Filling
    // (CL 1 / WL 2): the second quadword of each cycle takes no data.
    Feed(1, {VifCode(0x01, 0, 0x0201), VifCode(0x6F, 2, 60), 0x0000FC1Fu});
    EXPECT_EQ(Wq(1, 60, 0), 0xF8u);
    EXPECT_EQ(Wq(1, 60, 2), 0xF8u);
    EXPECT_EQ(Wq(1, 60, 3), 0x80u);
    // V3-32 wraps past the end of data memory; its fourth word is 0.
    Feed(1, {VifCode(0x01, 0, 0x0101), VifCode(0x68, 2, 1023), 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(Wq(1, 1023, 2), 7u);
    EXPECT_EQ(Wq(1, 1023, 3), 0u);
    EXPECT_EQ(Wq(1, 0, 0), 8u);
    // V2-32 (X Y X Y) and V4-32, CL 2 / WL 1: every second quadword.
    Feed(1, {VifCode(0x01, 0, 0x0102), VifCode(0x64, 2, 80), 11, 12, 13, 14});
    EXPECT_EQ(Wq(1, 80, 2), 11u);
    EXPECT_EQ(Wq(1, 80, 3), 12u);
    EXPECT_EQ(Wq(1, 82, 0), 13u);
    EXPECT_EQ(Wq(1, 81, 0), 0u);
    Feed(1, {VifCode(0x64 | 0x0C, 2, 90), 21, 22, 23, 24, 25, 26, 27, 28});
    EXPECT_EQ(Wq(1, 90, 3), 24u);
    EXPECT_EQ(Wq(1, 92, 0), 25u);
    EXPECT_EQ(Wq(1, 91, 0), 0u);
    // V4-8 unsigned: zero-extended.
    Feed(1, {VifCode(0x01, 0, 0x0101), VifCode(0x6E, 1, 100 | 0x4000), 0x80FF7F01u});
    EXPECT_EQ(Wq(1, 100, 1), 0x7Fu);
    EXPECT_EQ(Wq(1, 100, 2), 0xFFu);
    EXPECT_EQ(Wq(1, 100, 3), 0x80u);
}

TEST_F(VifUnit, ProgramStartsAlternateTopsAndFlgAddsIt) {
    Bind(1);
    Feed(1, {VifCode(0x03, 0, 2), VifCode(0x02, 0, 469), VifCode(0x15, 0, 5), VifCode(0x17, 0, 0), VifCode(0x17, 0, 0)});
    ASSERT_EQ(gSeen.size(), 3u);
    EXPECT_EQ(gSeen[0].entry, 5u);
    EXPECT_EQ(gSeen[0].top, 2u);
    EXPECT_EQ(gSeen[1].entry, 105u); // MSCNT resumes where the program left
    EXPECT_EQ(gSeen[1].top, 471u);
    EXPECT_EQ(gSeen[2].top, 2u);
    // TOPS is now 471: an UNPACK with FLG lands there.
    Feed(1, {VifCode(0x01, 0, 0x0101), VifCode(0x60, 1, 3 | 0x8000), 0xABCD});
    EXPECT_EQ(Wq(1, 474, 0), 0xABCDu);
}

TEST_F(VifUnit, XgKickDrawsAPacketFromDataMemory) {
    DefaultTarget();
    Bind(1);
    // Unpack a GIF packet to 1020 so that it wraps, then MSCAL 7 kicks TOP.
    Feed(1, {VifCode(0x03, 0, 1020), VifCode(0x02, 0, 0), VifCode(0x01, 0, 0x0101), VifCode(0x6C, 5, 1020)});
    std::vector<std::uint32_t> q;
    auto put = [&](u64 lo, u64 hi) {
        q.push_back(std::uint32_t(lo)); q.push_back(std::uint32_t(lo >> 32));
        q.push_back(std::uint32_t(hi)); q.push_back(std::uint32_t(hi >> 32));
    };
    put(GifTagLo(4, 1, 0, 0, 0, 1), 0xE);
    put(6, 0x00);
    put(Rgbaq(33, 0, 0, 0x80), 0x01);
    put(Xyz(0, 0, 0), 0x05);
    put(Xyz(64, 64, 0), 0x05);
    Feed(1, q);
    Feed(1, {VifCode(0x14, 0, 7)});
    EXPECT_EQ(Px(2, 2) & 0xFF, 33u);
}

TEST_F(VifUnit, UnknownCodesAndUnboundProgramsAreReported) {
    std::uint32_t bad = VifCode(0x7F & 0x4B, 0, 0);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(hw::vif::Feed(1, &bad, 1));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("VIF1: unknown VIF code"), std::string::npos);
    std::uint32_t call = VifCode(0x14, 0, 0);
    ::testing::internal::CaptureStderr();
    hw::vif::Feed(0, &call, 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("no program bound"), std::string::npos);
}

} // namespace

namespace {

TEST_F(VifUnit, ModesAddTheRowAndMasksTakeColumnsOrProtect) {
    Feed(0, {VifCode(0x01, 0, 0x0101), VifCode(0x30, 0, 0), 10, 20, 30, 40, VifCode(0x31, 0, 0), 7, 8, 9, 6});
    // Offset mode: data + ROW.
    Feed(0, {VifCode(0x05, 0, 1), VifCode(0x6C, 1, 5), 1, 2, 3, 4});
    EXPECT_EQ(Wq(0, 5, 0), 11u);
    EXPECT_EQ(Wq(0, 5, 3), 44u);
    // Difference mode: ROW += data, written.
    Feed(0, {VifCode(0x05, 0, 2), VifCode(0x6C, 1, 6), 1, 1, 1, 1, VifCode(0x6C, 1, 7), 1, 1, 1, 1});
    EXPECT_EQ(Wq(0, 7, 0), 12u);
    // Masked: x from data, y from ROW, z from COL (row 0), w protected.
    Feed(0, {VifCode(0x05, 0, 0), VifCode(0x20, 0, 0), 0xE4u, VifCode(0x7C, 1, 5), 99, 98, 97, 96});
    EXPECT_EQ(Wq(0, 5, 0), 99u);
    EXPECT_EQ(Wq(0, 5, 1), 22u);
    EXPECT_EQ(Wq(0, 5, 2), 7u);
    EXPECT_EQ(Wq(0, 5, 3), 44u);
    // VIF0's memory is 4 KB: address 260 wraps to 4.
    Feed(0, {VifCode(0x60, 1, 260), 5});
    EXPECT_EQ(Wq(0, 4, 0), 5u);
}

} // namespace
