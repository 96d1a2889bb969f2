// Stand-in for the DMA controller: source chains (with a two-deep call
// stack), normal mode, tag transfer to the VIFs, the scratchpad channels,
// D_STAT/D_PCR and completion handlers. A transfer runs to its end as soon as
// it starts; one started while another runs (from a handler) queues behind.
#include "platform/hw/Dmac.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/ee/Scratchpad.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Vif.h"

namespace platform::hw::dmac {
namespace {

struct HandlerEntry {
    int id;
    int (*fn)(int);
};

// What every transfer touches, constant-initialised (no guard on access,
// ready before any other start-up code runs). A channel is queued at most
// once at a time (it stays busy until it ends), so the queue is a ring of
// more places than channels.
constexpr unsigned kRing = 16;
static_assert(kRing > kChannels && (kRing & (kRing - 1)) == 0);
struct DmacCore {
    sceDmaChan chan[kChannels] = {};
    std::uint32_t stat = 0;
    std::uint32_t pcr = 0;
    int queue[kRing] = {};
    unsigned head = 0, tail = 0; // queued: [head, tail), both counting up
    bool running = false;
    bool held = false;
    bool observed = false; // a completion observer is set
    bool busy[kChannels] = {};
};
constinit DmacCore gCore;

DmacCore& S() { return gCore; }

// What only some transfers use: device sinks, handlers, the observer.
struct DmacHooks {
    Sink sinks[kChannels];
    std::vector<HandlerEntry> handlers[kChannels];
    std::vector<HandlerEntry> running; // the handlers of the completion being run
    int nextId = 1;
    std::function<void(int)> observer;
};

DmacHooks& Hooks() {
    static DmacHooks h;
    return h;
}

const char* Name(int ch) {
    static const char* names[kChannels] = {"0 (VIF0)", "1 (VIF1)", "2 (GIF)", "3 (fromIPU)", "4 (toIPU)",
                                           "5 (SIF0)", "6 (SIF1)", "7 (SIF2)", "8 (fromSPR)", "9 (toSPR)"};
    return names[ch];
}

void Fail(int ch, const char* what, std::uint32_t addr) {
    std::fprintf(stderr, "DMA channel %s: %s (address 0x%08x); channel stopped\n", Name(ch), what, addr);
}

// Copies whole quadwords between memory and the scratchpad from quadword-
// aligned SADR on, wrapping inside its 16 KB, in the longest runs the wrap
// allows (later quadwords land over earlier ones as they would one by one).
template <bool kToScratchpad, class Memory>
void CopyRing(std::uint32_t sadr, Memory* mem, std::size_t bytes) {
    std::uint32_t off = sadr & (ee::kScratchpadSize - 1) & ~15u;
    while (bytes > 0) {
        const std::size_t run = std::min<std::size_t>(bytes, ee::kScratchpadSize - off);
        if constexpr (kToScratchpad)
            std::memcpy(ee::Scratchpad() + off, mem, run);
        else
            std::memcpy(mem, ee::Scratchpad() + off, run);
        mem += run;
        bytes -= run;
        off = 0;
    }
}

// Sends qwc quadwords at bus address addr to the channel's device.
bool Deliver(int ch, std::uint32_t addr, std::uint32_t qwc) {
    if (qwc == 0) return true;
    const std::uint8_t* p = BusPointer(addr, std::size_t(qwc) * 16);
    if (!p) {
        Fail(ch, "data outside memory", addr);
        return false;
    }
    switch (ch) {
    case 0:
    case 1:
        return vif::Feed(ch, reinterpret_cast<const std::uint32_t*>(p), std::size_t(qwc) * 4);
    case 2:
        return gif::Feed(3, p, qwc);
    case 9: {
        // toSPR: into the scratchpad at SADR, wrapping inside its 16 KB.
        sceDmaChan& c = S().chan[ch];
        CopyRing<true>(c.sadr, p, std::size_t(qwc) * 16);
        c.sadr = (c.sadr + qwc * 16) & (ee::kScratchpadSize - 1);
        return true;
    }
    default:
        if (const Sink& sink = Hooks().sinks[ch]) return sink(p, qwc);
        Fail(ch, "no device behind the channel", addr);
        return false;
    }
}

// fromSPR: scratchpad at SADR into memory at MADR.
bool FromScratchpad(sceDmaChan& c) {
    std::uint8_t* dst = BusPointer(c.madr, std::size_t(c.qwc) * 16);
    if (!dst || (c.madr & kSprBit)) {
        Fail(8, "destination outside memory", c.madr);
        return false;
    }
    CopyRing<false>(c.sadr, dst, std::size_t(c.qwc) * 16);
    c.sadr = (c.sadr + c.qwc * 16) & (ee::kScratchpadSize - 1);
    c.madr += c.qwc * 16;
    c.qwc = 0;
    return true;
}

constexpr std::uint64_t kMaxTags = 1u << 22; // a chain longer than this loops
// A chain that moves more than all of main memory is taken for a loop too: a
// chain jumping back to itself over a large block would otherwise run its
// tag limit times that block.
constexpr std::uint64_t kMaxChainQwords = std::uint64_t(32) << 20 >> 4;
// The most a transfer taken in one call (see RunChain) moves.
constexpr std::uint64_t kTransferMax = 4 + 0xFFFF;

// The GIF channel's data, gathered over a run of tags and fed in one call:
// the chain walk reads the run's tags ahead of the data (their lines and the
// first lines of each block are fetched meanwhile). Every quadword goes over
// in the order the tags name it; the batch is fed before the walk stops,
// fails or reaches a tag that ends it, so the GIF sees what it would tag by
// tag.
struct GifBatch {
    static constexpr std::size_t kMax = 32;
    gif::Span spans[kMax];
    std::size_t n = 0;
    bool Flush() {
        const bool ok = n == 0 || gif::FeedSpans(3, spans, n);
        n = 0;
        return ok;
    }
    bool Add(const std::uint8_t* p, std::uint32_t qwc) {
        __builtin_prefetch(p);
        __builtin_prefetch(p + 64);
        spans[n++] = gif::Span{p, qwc};
        return n < kMax || Flush();
    }
};

// Runs a source chain from TADR. Returns false when it failed.
bool RunChain(int ch) {
    sceDmaChan& c = S().chan[ch];
    bool tte = c.chcr.TTE && (ch == 0 || ch == 1);
    std::uint64_t moved = 0;
    GifBatch batch;
    const bool gather = ch == 2;
    for (std::uint64_t n = 0; n < kMaxTags; ++n) {
        std::uint32_t tagAddr = c.tadr;
        const std::uint8_t* t = BusPointer(tagAddr, 16);
        if (!t || (tagAddr & 15)) {
            batch.Flush();
            Fail(ch, "tag outside memory", tagAddr);
            return false;
        }
        std::uint64_t tag;
        std::memcpy(&tag, t, 8);
        std::uint32_t qwc = tag & 0xFFFF;
        std::uint32_t id = (tag >> 28) & 7;
        bool irq = (tag >> 31) & 1;
        std::uint32_t addr = static_cast<std::uint32_t>(tag >> 32) & 0x7FFFFFF0u;
        if (tag >> 63) addr |= kSprBit;
        c.chcr.TAG = static_cast<std::uint32_t>(tag >> 16) & 0xFFFF;
        c.qwc = qwc;
        if (tte) {
            std::uint32_t codes[2];
            std::memcpy(codes, t + 8, 8);
            if (!vif::Feed(ch, codes, 2)) return false;
        }
        std::uint32_t next = 0;
        bool end = false;
        switch (id) {
        case 0: // REFE: data at ADDR, then end
            c.madr = addr;
            c.tadr = tagAddr + 16;
            end = true;
            break;
        case 1: // CNT: data after the tag, next tag after the data
            c.madr = tagAddr + 16;
            next = c.madr + qwc * 16;
            break;
        case 2: // NEXT: data after the tag, next tag at ADDR
            c.madr = tagAddr + 16;
            next = addr;
            break;
        case 3: // REF
        case 4: // REFS
            c.madr = addr;
            next = tagAddr + 16;
            break;
        case 5: // CALL: push the address after the data
            c.madr = tagAddr + 16;
            if (c.chcr.ASP >= 2) {
                batch.Flush();
                Fail(ch, "CALL deeper than two", tagAddr);
                return false;
            }
            if (c.chcr.ASP == 0)
                c.as0 = c.madr + qwc * 16;
            else
                c.as1 = c.madr + qwc * 16;
            ++c.chcr.ASP;
            next = addr;
            break;
        case 6: // RET: pop, or end with an empty stack
            c.madr = tagAddr + 16;
            if (c.chcr.ASP > 0) {
                --c.chcr.ASP;
                next = c.chcr.ASP == 1 ? c.as1 : c.as0;
            } else {
                end = true;
            }
            break;
        case 7: // END
            c.madr = tagAddr + 16;
            end = true;
            break;
        }
        moved += qwc;
        if (moved > kMaxChainQwords) {
            batch.Flush();
            Fail(ch, "chain moves more than main memory holds", tagAddr);
            return false;
        }
        if (gather && id == 1 && qwc == 4 && !(irq && c.chcr.TIE) && moved + kTransferMax <= kMaxChainQwords &&
            n + 1 < kMaxTags) {
            // A host-to-local transfer's head and a REF tag of its image
            // data (a movie macroblock) go to the GIF in one call, after the
            // blocks gathered before them; the channel ends as the two tags
            // leave it.
            const std::uint32_t refAddr = tagAddr + 16 + 4 * 16;
            const std::uint8_t* r = BusPointer(refAddr, 16);
            std::uint64_t ref = 0;
            if (r) std::memcpy(&ref, r, 8);
            const std::uint32_t refQwc = ref & 0xFFFF, dataAddr = static_cast<std::uint32_t>(ref >> 32) & 0x7FFFFFF0u;
            const std::uint8_t* data = nullptr;
            if (r && ((ref >> 28) & 7) == 3 && !((ref >> 31) & 1) && !(ref >> 63) && refQwc != 0)
                data = BusPointer(dataAddr, std::size_t(refQwc) * 16);
            if (data) {
                if (!batch.Flush()) return false;
                if (gif::FeedTransfer(t + 16, data, refQwc)) {
                    c.chcr.TAG = static_cast<std::uint32_t>(ref >> 16) & 0xFFFF;
                    c.madr = dataAddr + refQwc * 16;
                    c.qwc = 0;
                    c.tadr = refAddr + 16;
                    moved += refQwc;
                    ++n;
                    continue;
                }
            }
        }
        if (gather) {
            if (qwc != 0) {
                const std::uint8_t* p = BusPointer(c.madr, std::size_t(qwc) * 16);
                if (!p) {
                    batch.Flush();
                    Fail(ch, "data outside memory", c.madr);
                    return false;
                }
                if (!batch.Add(p, qwc)) return false;
            }
        } else if (!Deliver(ch, c.madr, qwc)) {
            return false;
        }
        c.madr += qwc * 16;
        c.qwc = 0;
        if (id == 0) c.tadr = tagAddr + 16;
        else if (!end) c.tadr = next;
        if (end || (irq && c.chcr.TIE)) return batch.Flush();
    }
    batch.Flush();
    Fail(ch, "chain does not end", c.tadr);
    return false;
}

void Complete(int ch, bool ok) {
    DmacCore& s = S();
    sceDmaChan& c = s.chan[ch];
    c.chcr.STR = 0;
    s.busy[ch] = false;
    if (!ok) return;
    s.stat |= 1u << ch;
    if (s.observed) Hooks().observer(ch);
    if (s.stat & (1u << (16 + ch))) {
        // A snapshot: handlers may add or remove handlers. Completions do
        // not nest (the queue runs one transfer at a time), so one buffer
        // serves them all.
        DmacHooks& h = Hooks();
        h.running.assign(h.handlers[ch].begin(), h.handlers[ch].end());
        for (std::size_t i = 0; i < h.running.size(); ++i) h.running[i].fn(ch);
    }
}

void RunOne(int ch) {
    DmacCore& s = S();
    sceDmaChan& c = s.chan[ch];
    bool ok;
    if (ch == 8) {
        ok = FromScratchpad(c);
    } else if (!c.chcr.DIR && ch != 9 && ch != 4 && ch != 2) {
        Fail(ch, "transfers to memory are not served", c.madr);
        ok = false;
    } else if (c.chcr.MOD == 1) {
        ok = RunChain(ch);
    } else if (c.chcr.MOD == 0) {
        ok = Deliver(ch, c.madr, c.qwc);
        if (ok) {
            c.madr += c.qwc * 16;
            c.qwc = 0;
        }
    } else {
        Fail(ch, "interleave mode is not served", c.madr);
        ok = false;
    }
    Complete(ch, ok);
}

void Drain() {
    DmacCore& s = S();
    if (s.running) return;
    s.running = true;
    while (s.head != s.tail) RunOne(s.queue[s.head++ % kRing]);
    s.running = false;
}

} // namespace

sceDmaChan& Channel(int ch) { return S().chan[ch]; }

void OnChcrWritten(int ch) {
    DmacCore& s = S();
    if (ch < 0 || ch >= kChannels) return;
    if (!s.chan[ch].chcr.STR || s.busy[ch]) return;
    s.busy[ch] = true;
    s.chan[ch].chcr.ASP = 0;
    s.queue[s.tail++ % kRing] = ch;
    if (!s.held) Drain();
}

std::uint32_t ReadStat() { return S().stat; }
void WriteStat(std::uint32_t v) {
    DmacCore& s = S();
    s.stat &= ~(v & 0xFFFFu);
    s.stat ^= (v & 0xFFFF0000u);
}
std::uint32_t ReadPcr() { return S().pcr; }
void WritePcr(std::uint32_t v) { S().pcr = v; }

bool Cpcond0() {
    const DmacCore& s = S();
    std::uint32_t sel = s.pcr & 0x3FF;
    return (s.stat & sel) == sel;
}

void SetSink(int ch, Sink sink) {
    if (ch >= 0 && ch < kChannels) Hooks().sinks[ch] = std::move(sink);
}

void SetHeld(bool held) {
    S().held = held;
    if (!held) Drain();
}
bool Held() { return S().held; }
void RunQueued() { Drain(); }
bool Busy(int ch) { return ch >= 0 && ch < kChannels && S().busy[ch]; }

void SetCompletionObserver(std::function<void(int)> observer) {
    Hooks().observer = std::move(observer);
    S().observed = bool(Hooks().observer);
}

int AddHandler(int ch, int (*handler)(int), int next) {
    DmacHooks& s = Hooks();
    if (ch < 0 || ch >= kChannels || !handler) return -1;
    HandlerEntry e{s.nextId++, handler};
    auto& hs = s.handlers[ch];
    if (next == 0)
        hs.insert(hs.begin(), e);
    else
        hs.push_back(e);
    return e.id;
}

int RemoveHandler(int ch, int id) {
    if (ch < 0 || ch >= kChannels) return -1;
    auto& hs = Hooks().handlers[ch];
    for (auto it = hs.begin(); it != hs.end(); ++it)
        if (it->id == id) {
            hs.erase(it);
            return static_cast<int>(hs.size());
        }
    return -1;
}

int SetInterruptEnabled(int ch, bool on) {
    if (ch < 0 || ch >= kChannels) return -1;
    DmacCore& s = S();
    std::uint32_t bit = 1u << (16 + ch);
    int was = (s.stat & bit) ? 1 : 0;
    if (on)
        s.stat |= bit;
    else
        s.stat &= ~bit;
    return was;
}

void Reset() {
    DmacCore& s = S();
    for (auto& c : s.chan) c = sceDmaChan{};
    for (bool& b : s.busy) b = false;
    s.head = s.tail = 0;
    s.stat &= 0xFFFF0000u;
    s.pcr = 0;
}

} // namespace platform::hw::dmac
