// The band workers: primitives queued in order and the rows cut into
// horizontal bands, each band drawing every queued primitive's rows inside
// it. A band is drawn by one thread at a time, in queue order, under its
// lock. With N drawing threads there are N - 1 workers beside the queue's
// owner. Every drawing thread owns two bands, one in each half of the rows
// (a primitive covering only the top half still gives every thread work);
// from four threads on the queue's owner owns none, being busy queueing. A
// band is drawn by its own thread, as items arrive: its rows then stay in
// that processor's cache from one frame to the next, where a band drawn by
// whichever thread came first moved its rows between processors every
// frame, and that doubled the drawing's time. Another thread takes a band
// only when it has waited long for its own (kStealAfterNs: a thread not
// scheduled); the queue's owner does so when it waits for the queue, so a
// wait never depends on a worker being scheduled. Workers that run out of
// items spin up to kSpin for the next, then sleep until one is queued.
// A sprite's set-up (its texel columns and rows, the block plans) is made
// once for all bands by the queue's owner, and kept for the next frame's
// sprite of the same state and vertices (KeptSprite).
// Only primitives covering many pixels are split into bands one by one.
// Small ones (a frame holds tens of thousands: the colour blend converts the
// picture page by page in 8 x 2 sprites) go into runs, items holding the
// primitives of one state in order, handed out once for many primitives: a
// sprite within one page of its frame into a run drawn whole by the band of
// its page (RunBand), any other small primitive (a triangle of the level, a
// strip of the post-effect) into a run every band draws its rows of, as of
// a large one (a split run). Which memory each run and split item draws
// into and samples is kept page by page (PageUse): a run follows the band
// whose queued items it meets (or waits for that band), and waits for the
// whole queue only where it meets a split item (or a split item meets a
// run).
// Every drawing step keeps to the bytes of the pixels it draws (a 32-bit
// eight-pixel step over a pair layout reads and writes its row pair's own
// 64 bytes), so runs drawing into neighbouring pages go at once.
//
// A primitive's pixels in one row depend only on the primitive and on the
// memory it reads, so cutting its rows into bands (narrowing the scissor)
// leaves the bytes one thread writes, as long as no two threads touch the
// same byte out of order. That holds by these rules:
// - every queued primitive is cut at the same row boundaries (they change
//   only while no primitive is queued), so one band holds a given row of
//   every primitive and draws it in queue order;
// - primitives drawing into the same buffer (base, width, arrangement) meet
//   only in the same rows, so in the same band. A primitive whose frame or
//   depth memory meets a queued one's through another buffer description
//   (other rows over the same bytes), or meets memory a queued primitive
//   samples, waits for the queue; so does one sampling memory a queued
//   primitive draws into;
// - a primitive whose own rows could meet (pixels past the buffer's width,
//   a buffer larger than memory) or which samples its own frame or depth
//   memory is drawn whole after the queue;
// - a run drawn whole is drawn by one band in queue order, as one thread
//   draws it, after the items of other bands it meets; it waits for the
//   queue where the pages it draws into or samples meet a queued split
//   item's, and a split item (or a split run's primitive) waits where its
//   memory meets a queued whole run's.
// Everything else that reads or writes video memory waits for the queue
// first (FinishQueued). The CLUT buffer is not waited for: each queued item
// draws with a copy of it made when the item was queued (ClutFor).
// Who owns which state, what each wait reaches, the "item number + 1"
// convention and the order the threads start and stop in: Thread.cpp's head.
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "platform/hw/Gs.h"
#include "platform/hw/gs/Draw.h"
#include "platform/hw/gs/Memory.h"
#include "platform/hw/gs/Sync.h"

namespace platform::hw::gs {
namespace detail {
namespace {

constexpr int kMaxThreads = 8;
// Bands a drawing thread owns (see above).
constexpr int kBandsPerThread = 2;
constexpr int kMaxBands = kMaxThreads * kBandsPerThread;
constexpr std::size_t kRing = 256; // queued primitives at most
constexpr std::uint32_t kBlocks = kVramBytes / 256;
// A worker that has run out of primitives looks for more for kSpin before
// it sleeps: a worker whose band is drawn early waits for the rest of the
// frame and the next frame's first primitive, which come within that when
// frames follow one another.
// Primitives covering fewer pixels than this (their box inside the scissor,
// a 256 x 256 square) are not worth splitting into bands: the checks, a
// set-up per band and the cache lines the threads then pass between them
// cost about what drawing them on more threads saves. Sprites within one
// page go into runs; the others are drawn on the queue owner's thread after
// the queue.
constexpr long long kShareMinPixels = 65536;
// How many pauses the queue's owner spins for a band another thread is
// drawing before it sleeps until the band is free.
constexpr int kLockSpins = 4000;
// How long a band may wait behind a queued item for its own thread before
// another draws it: longer than a frame's items keep a running thread
// behind, short against a time slice.
constexpr std::int64_t kStealAfterNs = 30000;

// A large sprite's state, vertices and set-up, kept from one frame to the
// next: a game draws the same full-screen sprites every frame, and its set-up
// (texel columns and rows, block plans: a few kilobytes) then costs the
// queue's owner a look-up, and the bands read memory that nobody writes, which
// stays in their own processors' caches, where a set-up made again for every
// item had each band fetch it from the owner's. Written by the queue's owner
// only while no queued item refers to it.
struct KeptSprite {
    bool used = false;
    std::uint64_t hash = 0;
    // What else the set-up depends on: the plain paths' switch and the
    // vector width.
    bool plain = false;
    int vectorBytes = 0;
    DrawState d;
    Vertex v[2];
    SpriteSetup setup;
    // Queued items up to the last that draws it (every one drawn once the
    // queue's `finished` reaches it).
    std::uint64_t until = 0;
};
constexpr int kKeptSprites = 32;
// Copies of the CLUT buffer the queued items draw with (Pool::cluts): a new
// CLUT waits only for the items of the copy it takes the place of, kClutCopies
// CLUT loads back, instead of for the whole queue (a frame's post-effect
// loads one before each of its passes, twenty-odd a frame).
constexpr int kClutCopies = 16;

// One primitive of a run (Item::run), or a pass of sprites (SubmitPass:
// `v` holds its UV bounds and its colour).
struct RunPrim {
    int type;
    int y0, y1; // its box's rows (a split run's bands pass by the others)
    Vertex v[3];
    std::shared_ptr<const SpritePass> pass;
};
constexpr int kAllBands = -1;
// The most primitives in one run: a run is handed out when it is closed, so
// a long one would keep the workers waiting.
constexpr std::size_t kRunMax = 256;

// Video memory in pages of 8 KB (32 blocks): which queued item last draws
// into each page, and which last reads it, as item number + 1 (0: none;
// drawn once the queue's `finished` reaches it). Whole items (runs) are
// placed on the band that already orders what they meet.
constexpr std::uint32_t kPages = kVramBytes / 8192;
struct PageUse {
    std::uint64_t write = 0;
    int writer = kAllBands; // the band drawing `write`, kAllBands for a split item
    std::uint64_t readAll = 0; // the last split item sampling it
    std::uint64_t read[kMaxBands] = {}; // the last run of each band sampling it
};

struct alignas(64) Item {
    int type = 0;
    bool timed = false;
    int rows[kMaxBands + 1] = {}; // band i draws rows [rows[i], rows[i + 1])
    // A kept sprite (its state, vertices and set-up), else the item's own below.
    const KeptSprite* kept = nullptr;
    // When it was queued (steady clock): how long a band has waited for it.
    std::atomic<std::int64_t> queuedNs{0};
    DrawState d;
    Vertex v[3];
    // A sprite's set-up, made by the queue's owner before the item is
    // published and only read by the bands (each draws its rows of it).
    SpriteSetup setup;
    // kAllBands: every band draws its rows of the primitive above. Else a
    // run of small primitives in state `d`, drawn whole, in order, by this
    // band alone (the others pass it by).
    int band = kAllBands;
    std::vector<RunPrim> run;
    // The copy of the CLUT buffer it draws with (Pool::cluts).
    int clut = 0;
};

// Blocks [lo, hi) of video memory.
struct Span {
    std::uint32_t lo, hi;
};
bool Meet(const Span& a, const Span& b) { return a.lo < b.hi && b.lo < a.hi; }

// Frame or depth memory of a primitive: the buffer and the blocks its rows
// reach.
struct Area {
    std::uint32_t bp, bw;
    const Layout* layout;
    Span span;
    bool SameBuffer(const Area& o) const { return bp == o.bp && bw == o.bw && layout == o.layout; }
};

// Memory a queued split item draws into or samples, with the last item
// (number + 1) that does: once every band has drawn that item it is dropped
// (DropDrawn).
template <class T>
struct Tracked {
    T what;
    std::uint64_t item;
};
// Entries of the split items' memory past which the lists are pruned
// (DropDrawn), and past which, pruned, a split item waits for the queue
// rather than make them longer: a primitive's check reads every entry.
constexpr std::size_t kTrackPrune = 64, kTrackMax = 256;

// One band: the items drawn in it so far, and a lock held by whichever
// thread draws it (its owner, another thread that is ahead, or the queue's
// owner when it waits for the queue, so a wait never depends on a worker
// being scheduled). The counts sit on a line of their own, away from the
// words other threads poll.
struct alignas(64) Band {
    std::atomic<std::uint64_t> done{0};
    // 0 free, 1 held, 2 held with the queue's owner asleep until it is free.
    std::atomic<std::uint32_t> lock{0};
    // Written under the lock; taken by the queue's owner once every item is
    // drawn.
    alignas(64) DrawCounts counts;
    std::uint64_t ns = 0;
};

// Rows y0-y1 (empty when y0 > y1).
struct RowRange {
    int y0 = 0, y1 = -1;
    void Add(const RowRange& o) {
        if (o.y0 > o.y1) return;
        if (y0 > y1) {
            *this = o;
            return;
        }
        y0 = std::min(y0, o.y0);
        y1 = std::max(y1, o.y1);
    }
    bool operator==(const RowRange&) const = default;
};

// The pixels a primitive may write, inside the scissor: a sprite's own (a
// pixel of margin would take a 16-bit pass ending on a page row's last row
// into the next page row, and a buffer starting there would wait for the
// queue), another primitive's vertices' bounds with a pixel of margin
// whatever the rounding.
struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool Empty() const { return x0 > x1 || y0 > y1; }
    long long Pixels() const { return Empty() ? 0 : static_cast<long long>(x1 - x0 + 1) * (y1 - y0 + 1); }
};

// What a run's claims cover (Claim): a primitive of the run's state whose
// box and texture coordinates lie inside touches no page the run has not
// claimed. Claims are made for a primitive's box widened to whole pages of
// its frame and its coordinates to whole pages of its texture, so the
// primitives of a pass that converts a buffer page by page are looked up
// once a page.
struct Cover {
    Box box;
    bool anyUv = true; // the texture's pages do not depend on the coordinates
    int minu = 0, maxu = -1, minv = 0, maxv = -1;
};

struct Pool {
    int n = 1;  // drawing threads, the queue's owner included
    int nb = 1; // bands
    // The threads owning bands: `drawers` of them from thread `first` on.
    int first = 0, drawers = 1;
    long long shareMin = kShareMinPixels; // SetBandShareMinimum
    std::vector<Item> ring;
    std::vector<KeptSprite> kept; // kKeptSprites of them while workers run
    alignas(64) std::atomic<std::uint64_t> head{0}; // items queued
    // Sleeping workers: they wait on `epoch`, which the owner moves on when
    // it queues an item and `parked` says someone may be asleep.
    alignas(64) std::atomic<std::uint32_t> epoch{0};
    std::atomic<std::uint32_t> parked{0};
    std::atomic<bool> stop{false};
    Band bands[kMaxBands];
    // On the heap, so that a forked child (a death test) can drop the
    // parent's workers without joining or destroying threads it does not
    // have: they are left, never freed.
    std::thread* threads = new std::thread[kMaxThreads];
    // The queue owner's own: every item before `finished` is drawn; the
    // current row boundaries; memory the queued items draw into and sample.
    alignas(64) std::uint64_t finished = 0;
    int rows[kMaxBands + 1] = {};
    std::vector<Tracked<Area>> drawn;
    std::vector<Tracked<Span>> sampled;
    // Rows the current cut spreads over the bands; rows the items queued
    // since the last wait for the queue reach, and those before it.
    RowRange cut, period, previous;
    // Runs: the page table; whether the item at `head` is a run still being
    // filled (not yet handed out), the decoding of its state and the pages it
    // has claimed so far.
    std::vector<PageUse> pages;
    bool open = false;
    std::uint64_t openDecode = 0;
    Cover cover;
    // Drawing on the queue owner's thread alone for now, the workers asleep
    // (the thread count chosen as the program runs: Chooser).
    bool serial = false;
    // Copies of the CLUT buffer, used in turn: the last one made (`clut`),
    // whether new items may take it (`clutFresh`: it holds the state's
    // buffer as of change count `clutOf`) and, for each copy, the last
    // queued item drawing with it (item number + 1).
    ClutCopy cluts[kClutCopies];
    std::uint64_t clutUntil[kClutCopies] = {};
    int clut = 0;
    bool clutFresh = false;
    std::uint64_t clutOf = 0;
    ~Pool();
};

Pool& P() {
    static Pool p;
    return p;
}

void WorkerMain(int t);
void TakeCounts(Pool& p);
void CloseRun(Pool& p);
bool DrawAny(Pool& p, int t, std::uint64_t head);

// The thread owning band b.
int OwnerOf(const Pool& p, int b) { return p.first + b % p.drawers; }

// Whether thread t may draw band b, behind `head`: its own, or one that has
// waited kStealAfterNs for the next item.
bool MayDraw(const Pool& p, int t, int b, std::uint64_t head) {
    if (OwnerOf(p, b) == t) return true;
    const std::uint64_t done = p.bands[b].done.load(std::memory_order_acquire);
    return done < head && NowNs() - p.ring[done % kRing].queuedNs.load(std::memory_order_relaxed) > kStealAfterNs;
}

// Sets the CLUT buffer a drawing thread reads while it draws one item.
struct ClutScope {
    explicit ClutScope(const ClutCopy* c) { tClut = c; }
    ~ClutScope() { tClut = nullptr; }
    ClutScope(const ClutScope&) = delete;
    ClutScope& operator=(const ClutScope&) = delete;
};

// Draws band b of an item, with the CLUT buffer it was queued with: a
// sprite's rows in the band from its set-up, another primitive with the
// scissor narrowed to the band.
void DrawBand(const Item& it, int b) {
    if (it.band != kAllBands && it.band != b) return;
    const ClutScope clut(&P().cluts[it.clut]);
    if (it.band != kAllBands) {
        for (const RunPrim& r : it.run) {
            if (r.pass)
                tCounts.pixels += DrawSpritePass(it.d, FragOf(r.v[1]), *r.pass, INT_MIN, INT_MAX);
            else
                DrawPrimitive(r.type, it.d, r.v);
        }
        return;
    }
    const DrawState& state = it.kept ? it.kept->d : it.d;
    const int y0 = std::max(state.sy0, it.rows[b]), y1 = std::min(state.sy1, it.rows[b + 1] - 1);
    if (y0 > y1) return;
    if (!it.run.empty()) {
        // A split run: its primitives' rows in the band, in order.
        DrawState d = it.d;
        d.sy0 = y0;
        d.sy1 = y1;
        for (const RunPrim& r : it.run)
            if (r.y1 >= y0 && r.y0 <= y1) DrawPrimitive(r.type, d, r.v);
        return;
    }
    if (it.type == 6) {
        const Vertex* v = it.kept ? it.kept->v : it.v;
        DrawSpriteRows(state, v[0], v[1], it.kept ? it.kept->setup : it.setup, y0, y1);
        return;
    }
    DrawState d = it.d;
    d.sy0 = y0;
    d.sy1 = y1;
    DrawPrimitive(it.type, d, it.v);
}

// Takes band b's lock if it is free and draws its items up to `head`.
// False when another thread holds it.
bool TryDrawBand(Pool& p, int b, std::uint64_t head) {
    Band& band = p.bands[b];
    std::uint32_t free = 0;
    if (band.lock.load(std::memory_order_relaxed) != 0 ||
        !band.lock.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    // The counts and the drawing time (while measured: every queued item
    // is, or none) are taken once for the run of items, before its last
    // item is marked drawn (the queue's owner reads them then).
    const std::uint64_t from = band.done.load(std::memory_order_relaxed);
    const bool timed = from < head && p.ring[from % kRing].timed;
    const auto start = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    for (std::uint64_t i = from; i < head; ++i) {
        DrawBand(p.ring[i % kRing], b);
        if (i + 1 == head) {
            band.counts.pixels += tCounts.pixels;
            band.counts.plain += tCounts.plain;
            band.counts.block += tCounts.block;
            tCounts = DrawCounts{};
            if (timed)
                band.ns += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                          std::chrono::steady_clock::now() - start)
                                                          .count());
        }
        band.done.store(i + 1, std::memory_order_release);
    }
    if (band.lock.exchange(0, std::memory_order_release) == 2) FutexWakeAll(band.lock);
    return true;
}

// Until band b's lock is free (its holder draws a bounded run of items):
// spins briefly, then sleeps.
void WaitForLock(Band& band) {
    for (int i = 0; i < kLockSpins; ++i) {
        if (band.lock.load(std::memory_order_acquire) == 0) return;
        _mm_pause();
    }
    std::uint32_t v = band.lock.load(std::memory_order_acquire);
    while (v != 0) {
        if (v == 1 && !band.lock.compare_exchange_weak(v, 2, std::memory_order_acquire)) continue;
        FutexWait(band.lock, 2);
        v = band.lock.load(std::memory_order_acquire);
    }
}

// Until band b has drawn `upTo` items, on thread t: waits for its own
// thread while that one may still come, else draws them here (or waits for
// the thread drawing them).
void HelpBand(Pool& p, int t, int b, std::uint64_t upTo, std::uint64_t head) {
    Band& band = p.bands[b];
    for (int round = 1; band.done.load(std::memory_order_acquire) < upTo; ++round) {
        if (!MayDraw(p, t, b, head)) {
            for (int i = 0; i < 64; ++i) _mm_pause();
            // Where threads outnumber the free processors, the band's own
            // thread may be waiting for this one's.
            if (round % 16 == 0) std::this_thread::yield();
            continue;
        }
        if (!TryDrawBand(p, b, head)) WaitForLock(band);
    }
}

// Until every band has drawn `upTo` items, on the queue owner's thread
// (HelpBand, band by band), `head` the items queued.
void WaitDrawn(Pool& p, std::uint64_t upTo, std::uint64_t head) {
    for (int b = 0; b < p.nb; ++b) HelpBand(p, 0, b, upTo, head);
}

// Waits until every band has drawn every queued item: the owner's own bands
// first, then every band left waiting, then the ones still being drawn.
void WaitDone(Pool& p) {
    const std::uint64_t head = p.head.load(std::memory_order_relaxed);
    DrawAny(p, 0, head);
    WaitDrawn(p, head, head);
}

// Wakes every sleeping worker after an item is queued (or to stop them).
void WakeWorkers(Pool& p) {
    if (p.parked.load(std::memory_order_seq_cst) == 0) return;
    // A worker counted after this saw the new count of items and does not
    // sleep; one counted before sleeps on the old epoch and is woken.
    p.parked.store(0, std::memory_order_relaxed);
    p.epoch.fetch_add(1, std::memory_order_release);
    FutexWakeAll(p.epoch);
}

void StartWorkers(Pool& p, int n) {
    p.n = n;
    p.first = n >= 4 ? 1 : 0;
    p.drawers = n - p.first;
    p.nb = n <= 1 ? 1 : p.drawers * kBandsPerThread;
    if (n <= 1) return;
    WatchExitAndFork();
    p.ring = std::vector<Item>(kRing);
    p.kept = std::vector<KeptSprite>(kKeptSprites);
    p.pages = std::vector<PageUse>(kPages);
    p.open = false;
    p.head.store(0);
    p.parked.store(0);
    p.stop.store(false);
    p.finished = 0;
    p.clutFresh = false;
    std::fill(std::begin(p.clutUntil), std::end(p.clutUntil), 0);
    p.cut = p.period = p.previous = RowRange{};
    for (int b = 0; b < p.nb; ++b) {
        p.bands[b].done.store(0);
        p.bands[b].lock.store(0);
        p.bands[b].counts = DrawCounts{};
        p.bands[b].ns = 0;
    }
    // Thread 0 is the queue's owner.
    for (int t = 1; t < n; ++t) p.threads[t] = std::thread(WorkerMain, t);
}

// Ends the workers once every queued item is drawn: waited for and the
// counts taken here, or, at exit (`atExit`), drawn by the workers before
// they end (the calling thread may draw nothing then, and nothing reads the
// counts).
void StopWorkers(Pool& p, bool atExit) {
    if (p.n <= 1) return;
    CloseRun(p);
    if (!atExit) {
        WaitDone(p);
        TakeCounts(p);
    }
    p.stop.store(true, std::memory_order_seq_cst);
    p.parked.store(1, std::memory_order_seq_cst);
    WakeWorkers(p);
    for (int t = 1; t < p.n; ++t) p.threads[t].join();
    p.n = 1;
    p.nb = 1;
    p.first = 0;
    p.drawers = 1;
    p.ring.clear();
    p.ring.shrink_to_fit();
    p.kept.clear();
    p.kept.shrink_to_fit();
    p.pages.clear();
    p.pages.shrink_to_fit();
}

// The workers still run here only after an exit on another thread than the
// caller's (the exit handler ends them otherwise).
Pool::~Pool() {
    StopWorkers(*this, true);
    delete[] threads;
}

// The i-th band thread t looks at: its own first (k, k + d, k + 2d, ...
// for the k-th of d drawing threads: spread down the picture, so
// primitives covering only part of it still give every thread rows), then
// the next thread's, and so on.
int BandOf(const Pool& p, int t, int i) {
    const int k = std::max(t - p.first, 0);
    return (i % kBandsPerThread) * p.drawers + (k + i / kBandsPerThread) % p.drawers;
}

// Draws the bands behind `head` that thread t may draw and are free, in its
// order. False when it drew nothing.
bool DrawAny(Pool& p, int t, std::uint64_t head) {
    bool drew = false;
    for (int i = 0; i < p.nb; ++i) {
        const int b = BandOf(p, t, i);
        if (p.bands[b].done.load(std::memory_order_acquire) < head && MayDraw(p, t, b, head) &&
            TryDrawBand(p, b, head))
            drew = true;
    }
    return drew;
}

// Spins until more items are queued or the pool stops (true), or for
// kSpin (false). It gives its processor up between rounds of pauses: where
// threads outnumber the free processors, the queue's owner (which the
// worker waits for) runs instead.
bool SpinForItems(Pool& p, std::uint64_t head) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (p.head.load(std::memory_order_acquire) != head || p.stop.load(std::memory_order_relaxed)) return true;
            _mm_pause();
        }
        if (std::chrono::steady_clock::now() - start > kSpin) return false;
        std::this_thread::yield();
    }
}

// Once the pool stops: draws every band with items left, whichever thread
// owns it (at exit nothing else draws them), waiting for a band another
// worker holds.
void DrawLeft(Pool& p) {
    const std::uint64_t head = p.head.load(std::memory_order_acquire);
    for (int b = 0; b < p.nb; ++b)
        while (p.bands[b].done.load(std::memory_order_acquire) < head)
            if (!TryDrawBand(p, b, head)) WaitForLock(p.bands[b]);
}

// A worker draws bands as items arrive, spins briefly when it runs out and
// then sleeps until the next item.
void WorkerMain(int t) {
    Pool& p = P();
    for (;;) {
        if (p.stop.load(std::memory_order_acquire)) {
            DrawLeft(p);
            return;
        }
        const std::uint64_t head = p.head.load(std::memory_order_acquire);
        if (DrawAny(p, t, head) || SpinForItems(p, head)) continue;
        const std::uint32_t epoch = p.epoch.load(std::memory_order_acquire);
        p.parked.fetch_add(1, std::memory_order_seq_cst);
        if (p.head.load(std::memory_order_seq_cst) == head && !p.stop.load(std::memory_order_seq_cst))
            FutexWait(p.epoch, epoch);
    }
}

// Whether every queued item is drawn; then the workers' counts go to the
// state and nothing is queued.
bool Idle(Pool& p) {
    const std::uint64_t head = p.head.load(std::memory_order_relaxed);
    if (p.finished == head) return true;
    for (int b = 0; b < p.nb; ++b)
        if (p.bands[b].done.load(std::memory_order_acquire) != head) return false;
    return true;
}

void TakeCounts(Pool& p) {
    GsState& s = S();
    for (int b = 0; b < p.nb; ++b) {
        Band& band = p.bands[b];
        FoldCounts(band.counts);
        s.drawNs += band.ns;
        band.ns = 0;
    }
    p.finished = p.head.load(std::memory_order_relaxed);
    p.drawn.clear();
    p.sampled.clear();
}

// Spans of blocks rows y0-y1, columns 0-x1 of a buffer reach, wrapped into
// memory; false when rows of the buffer could share memory (pixels past its
// width run into the next page row, or it is larger than memory).
bool BufferSpans(const Layout& L, std::uint32_t bp, std::uint32_t bw, int y0, int y1, int x1, bool needRowsApart,
                 Span out[2], int& count) {
    const std::uint32_t ppr = std::max<std::uint32_t>((bw * 64) >> L.pwShift, 1);
    if (needRowsApart && (static_cast<std::uint32_t>(x1) >> L.pwShift) >= ppr) return false;
    const std::uint32_t first = bp + (static_cast<std::uint32_t>(y0) >> L.phShift) * ppr * 32;
    const std::uint32_t end =
        bp + ((static_cast<std::uint32_t>(y1) >> L.phShift) * ppr + (static_cast<std::uint32_t>(x1) >> L.pwShift) + 1) * 32;
    if (end - first >= kBlocks) {
        if (needRowsApart) return false;
        out[0] = {0, kBlocks};
        count = 1;
        return true;
    }
    const std::uint32_t lo = first % kBlocks, hi = lo + (end - first);
    if (hi <= kBlocks) {
        out[0] = {lo, hi};
        count = 1;
    } else {
        out[0] = {lo, kBlocks};
        out[1] = {0, hi - kBlocks};
        count = 2;
    }
    return true;
}

int VertexCount(int type) { return type == 0 ? 1 : (type == 1 || type == 2 || type == 6) ? 2 : 3; }

Box BoxOf(int type, const DrawState& d, const Vertex* v) {
    if (type == 6) {
        SpriteSpan sp;
        return SpanOf(d, v[0], v[1], sp) ? Box{sp.px0, sp.py0, sp.px1, sp.py1} : Box{};
    }
    const int nv = VertexCount(type);
    int minx = v[0].x, maxx = v[0].x, miny = v[0].y, maxy = v[0].y;
    for (int i = 1; i < nv; ++i) {
        minx = std::min(minx, v[i].x);
        maxx = std::max(maxx, v[i].x);
        miny = std::min(miny, v[i].y);
        maxy = std::max(maxy, v[i].y);
    }
    return {std::max((minx >> 4) - 1, d.sx0), std::max((miny >> 4) - 1, d.sy0), std::min((maxx >> 4) + 1, d.sx1),
            std::min((maxy >> 4) + 1, d.sy1)};
}

// What one primitive touches besides its box: at most two spans of frame
// and two of depth memory, two spans for each texture level.
struct Touch {
    Area areas[4];
    int nAreas = 0;
    Span texture[14];
    int nTexture = 0;
    bool apart = true; // its bands can be drawn apart
    bool known = true; // every span of its frame and depth is listed
};

// The UV bounds of n vertices.
void UvBounds(const Vertex* v, int n, int& minu, int& maxu, int& minv, int& maxv) {
    minu = maxu = v[0].u;
    minv = maxv = v[0].v;
    for (int i = 1; i < n; ++i) {
        minu = std::min(minu, v[i].u);
        maxu = std::max(maxu, v[i].u);
        minv = std::min(minv, v[i].v);
        maxv = std::max(maxv, v[i].v);
    }
}

Touch TouchOf(const Box& t, const DrawState& d, const Vertex* v, int nv, int margin = 2) {
    Touch out;
    auto add = [&](const Layout& L, std::uint32_t bp) {
        Span s[2];
        int n = 0;
        if (!BufferSpans(L, bp, d.fbw, t.y0, t.y1, t.x1, true, s, n)) {
            out.apart = false;
            out.known = false;
            return;
        }
        for (int i = 0; i < n; ++i) out.areas[out.nAreas++] = {bp, d.fbw, &L, s[i]};
    };
    add(*d.fl, d.fbp);
    if (!d.zmsk || d.ztst >= 2) add(*d.zl, d.zbp);
    if (d.tme) {
        // Every level the texture's size, region modes and filters can reach.
        int w = 1 << d.tw, h = 1 << d.th;
        if (d.wms >= 2) w = std::max(w, 1024);
        if (d.wmt >= 2) h = std::max(h, 1024);
        int u1 = std::min(w, 2048) - 1, v0 = 0, v1 = h - 1;
        // One level sampled at UV coordinates: the texels between the
        // vertices' (`margin` more each side for the filter and the
        // rounding), after the wrap mode: clamped, within the texture when
        // repeating, within the region's bounds, or within what the region
        // repeat's mask and fixed bits leave.
        if (d.fst && d.mxl == 0) {
            int minu, maxu, minv, maxv;
            UvBounds(v, nv, minu, maxu, minv, maxv);
            auto axis = [margin](int lo, int hi, int size, int mode, int mn, int mx, int& a, int& b) {
                lo = (lo >> 4) - margin;
                hi = (hi >> 4) + margin;
                if (mode == 1) {
                    a = std::clamp(lo, 0, size - 1);
                    b = std::clamp(hi, 0, size - 1);
                } else if (mode == 2) {
                    a = std::max(std::min(mn, mx), 0);
                    b = std::max({mn, mx, 0});
                } else if (mode == 3) {
                    // (c & mn) | mx: at least mx; below c's next power of two
                    // where c is never negative.
                    int top = mn | mx;
                    if (lo >= 0) {
                        int p2 = 1;
                        while (p2 <= hi && p2 < (1 << 12)) p2 <<= 1;
                        top = ((p2 - 1) & mn) | mx;
                    }
                    a = mx;
                    b = top;
                } else if (lo >= 0 && hi < size) {
                    a = lo;
                    b = hi;
                } else {
                    a = 0;
                    b = size - 1;
                }
            };
            int u0 = 0;
            axis(minu, maxu, 1 << d.tw, d.wms, d.minu, d.maxu, u0, u1);
            axis(minv, maxv, 1 << d.th, d.wmt, d.minv, d.maxv, v0, v1);
            u1 = std::min(u1, 2047);
            v1 = std::min(v1, 2047);
        }
        for (int lv = 0; lv <= d.mxl; ++lv) {
            int n = 0;
            Span* s = out.texture + out.nTexture;
            if (lv == 0)
                BufferSpans(*d.tl, d.tbp[0], d.tbw[0], v0, v1, u1, false, s, n);
            else
                BufferSpans(*d.tl, d.tbp[lv], d.tbw[lv], 0, std::max(h >> lv, 1) - 1,
                            std::min(std::max(w >> lv, 1), 2048) - 1, false, s, n);
            out.nTexture += n;
        }
    }
    // Its own memory: sampled, or reached through two buffer descriptions.
    for (int i = 0; i < out.nAreas; ++i) {
        for (int k = 0; k < out.nTexture; ++k)
            if (Meet(out.texture[k], out.areas[i].span)) out.apart = false;
        for (int j = 0; j < out.nAreas; ++j)
            if (!out.areas[i].SameBuffer(out.areas[j]) && Meet(out.areas[i].span, out.areas[j].span)) out.apart = false;
    }
    return out;
}

// Whether a primitive touching `t` must wait for the queue.
bool MeetsQueue(const Pool& p, const Touch& t) {
    for (int i = 0; i < t.nAreas; ++i) {
        const Area& a = t.areas[i];
        for (const Tracked<Area>& q : p.drawn)
            if (!a.SameBuffer(q.what) && Meet(a.span, q.what.span)) return true;
        for (const Tracked<Span>& q : p.sampled)
            if (Meet(a.span, q.what)) return true;
    }
    for (int k = 0; k < t.nTexture; ++k)
        for (const Tracked<Area>& q : p.drawn)
            if (Meet(t.texture[k], q.what.span)) return true;
    return false;
}

// Calls f(page) for every page of blocks s.
template <class F>
void ForPages(const Span& s, F f) {
    for (std::uint32_t pg = s.lo / 32; pg <= (s.hi - 1) / 32; ++pg) f(pg);
}

// What a run must follow to touch `t`, wherever it is placed: for each band,
// its last queued item drawing into a page `t` touches, or sampling a page
// `t` draws into (need[b], item number + 1; 0 for none). False when a
// queued split item draws into or samples such a page: then the run waits
// for the whole queue.
bool Follow(const Pool& p, const Touch& t, std::uint64_t* need) {
    const std::uint64_t fin = p.finished;
    bool ok = true;
    const auto page = [&](std::uint32_t pg, bool writes) {
        const PageUse& u = p.pages[pg];
        if (u.write > fin) {
            if (u.writer == kAllBands) ok = false;
            else need[u.writer] = std::max(need[u.writer], u.write);
        }
        if (!writes) return;
        if (u.readAll > fin) ok = false;
        for (int b = 0; b < p.nb; ++b)
            if (u.read[b] > fin) need[b] = std::max(need[b], u.read[b]);
    };
    for (int i = 0; i < t.nAreas; ++i) ForPages(t.areas[i].span, [&](std::uint32_t pg) { page(pg, true); });
    for (int k = 0; k < t.nTexture; ++k) ForPages(t.texture[k], [&](std::uint32_t pg) { page(pg, false); });
    return ok;
}

// Whether a split item touching `t` meets a queued run: draws into or
// samples a page a run draws into, or draws into a page a run samples.
bool MeetsRuns(const Pool& p, const Touch& t) {
    const std::uint64_t fin = p.finished;
    bool meets = false;
    const auto page = [&](std::uint32_t pg, bool writes) {
        const PageUse& u = p.pages[pg];
        if (u.write > fin && u.writer != kAllBands) meets = true;
        if (writes)
            for (int b = 0; b < p.nb; ++b)
                if (u.read[b] > fin) meets = true;
    };
    for (int i = 0; i < t.nAreas; ++i) ForPages(t.areas[i].span, [&](std::uint32_t pg) { page(pg, true); });
    for (int k = 0; k < t.nTexture; ++k) ForPages(t.texture[k], [&](std::uint32_t pg) { page(pg, false); });
    return meets;
}

// Records that item `item` (number + 1) on `band` (kAllBands: a split item)
// draws into and samples the pages of `t`.
void Claim(Pool& p, const Touch& t, int band, std::uint64_t item) {
    for (int i = 0; i < t.nAreas; ++i)
        ForPages(t.areas[i].span, [&](std::uint32_t pg) {
            p.pages[pg].write = item;
            p.pages[pg].writer = band;
        });
    for (int k = 0; k < t.nTexture; ++k)
        ForPages(t.texture[k], [&](std::uint32_t pg) {
            if (band == kAllBands) p.pages[pg].readAll = item;
            else p.pages[pg].read[band] = item;
        });
}

// Row boundaries cutting rows r into the bands, each whole groups of rows,
// as evenly as the groups go, or one group a band from the first where
// there are fewer groups than bands (with two bands a thread, every drawing
// thread then has one); the first band starts at row 0 and the last runs to
// the end. A group is a page row of the 16-bit arrangements (64 rows, two
// of the 32-bit ones) where the rows give every drawing thread one, else
// 32 or 8 rows: two threads writing within one page slow each other down
// many times over (the processor fetches the lines next to those written,
// and the other thread's writes take them back).
void CutRows(Pool& p, const RowRange& r) {
    const int nb = p.nb;
    int g = 64;
    while (g > 8 && (r.y1 - (r.y0 & ~(g - 1))) / g + 1 < p.drawers) g /= g == 64 ? 2 : 4;
    const int first = r.y0 & ~(g - 1), groups = (r.y1 - first) / g + 1;
    p.rows[0] = 0;
    for (int i = 1; i < nb; ++i) {
        const int at = groups >= nb ? i * groups / nb : std::min(i, groups);
        p.rows[i] = std::min(2048, std::max(0, first + g * at));
    }
    p.rows[nb] = 2048;
    p.cut = r;
}

// A hash of the words that tell a frame's sprites apart (the rest is
// compared when the hash matches).
std::uint64_t SpriteHash(const DrawState& d, const Vertex& a, const Vertex& b) {
    const auto pair = [](std::int64_t lo, std::int64_t hi) {
        return std::uint64_t(std::uint32_t(lo)) | std::uint64_t(std::uint32_t(hi)) << 32;
    };
    const std::uint64_t words[] = {pair(a.x, a.y),
                                   pair(b.x, b.y),
                                   pair(a.u, a.v),
                                   pair(b.u, b.v),
                                   pair(d.fbp, d.fpsm),
                                   pair(d.tbp[0], d.tpsm),
                                   pair(d.sy0, d.sy1),
                                   pair(b.r | b.g << 8 | b.b << 16 | b.a << 24,
                                        d.tme | d.abe << 1 | d.ba << 2 | d.bb << 4 | d.bc << 6 | d.bd << 8 | d.fix << 10)};
    std::uint64_t h = 0;
    for (const std::uint64_t w : words) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    return h;
}

// The kept sprite of state d (its context pointer cleared) and vertices v
// for queued item `item`: one kept before, else one no queued item refers to
// (the least recently queued) set up again; null when every one is in use.
// The set-up depends only on the state, the vertices and the two switches
// kept with it: a sprite of one textured colour reads its texel, but only
// its colour depends on it (a quick sprite's alpha test, if on, always
// passes), and its set-up keeps only the choice: its bands read the texel
// again.
const KeptSprite* KeepSprite(Pool& p, const DrawState& d, const Vertex* v, std::uint64_t item) {
    const std::uint64_t h = SpriteHash(d, v[0], v[1]);
    KeptSprite* reuse = nullptr;
    for (KeptSprite& k : p.kept) {
        if (k.used && k.hash == h && k.plain == gPlain && k.vectorBytes == gVectorBytes && k.v[0] == v[0] &&
            k.v[1] == v[1] && k.d == d) {
            k.until = item + 1;
            return &k;
        }
        if (k.used && k.until > p.finished) continue;
        if (!reuse || (reuse->used && (!k.used || k.until < reuse->until))) reuse = &k;
    }
    if (!reuse) return nullptr;
    KeptSprite& k = *reuse;
    k.used = true;
    k.hash = h;
    k.plain = gPlain;
    k.vectorBytes = gVectorBytes;
    k.d = d;
    k.v[0] = v[0];
    k.v[1] = v[1];
    PrepareSprite(k.d, k.v[0], k.v[1], k.setup);
    k.until = item + 1;
    return &k;
}

} // namespace

bool BandsOn() {
    const Pool& p = P();
    return p.n > 1 && !p.serial;
}

void DrawHere(int type, const DrawState& d, const Vertex* v) {
    GsState& s = S();
    const bool timed = s.timeDraw;
    const auto start = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    DrawPrimitive(type, d, v);
    FoldCounts(tCounts);
    if (timed)
        s.drawNs += static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

void HelpQueue() {
    Pool& p = P();
    if (p.n > 1) DrawAny(p, 0, p.head.load(std::memory_order_relaxed));
}

// A primitive about to wait for queued ones (the frame statistics count it).
void CountWait(const Pool& p) {
    if (p.n > 1 && (p.open || p.finished != p.head.load(std::memory_order_relaxed))) ++S().queueWaits;
}

namespace {

// The band a run whose first page is `page` goes to when it need follow
// none: the page's, among the bands the workers own (the queue's owner
// draws its own only when it waits). A page then stays with one band, and
// its processor's cache, from one frame to the next.
int RunBand(const Pool& p, std::uint32_t page) {
    const int first = p.first == 0 ? 1 : 0; // bands of thread 0: b % drawers == 0
    if (first == 0) return int(page % std::uint32_t(p.nb));
    // Thread 0 owns the bands b with b % drawers == 0.
    const int perThread = p.drawers - 1;
    const int k = int(page % std::uint32_t(perThread * kBandsPerThread));
    return (k / perThread) * p.drawers + 1 + k % perThread;
}

// The copy of the CLUT buffer queued item `head` draws with: the last one
// made while the state's buffer is unchanged since, else the next copy, made
// once every item drawing with it before is drawn.
int ClutFor(Pool& p, std::uint64_t head) {
    const GsState& s = S();
    if (!p.clutFresh || p.clutOf != s.clutGeneration) {
        const int next = (p.clut + 1) % kClutCopies;
        const std::uint64_t until = p.clutUntil[next];
        if (until > p.finished) WaitDrawn(p, until, head);
        ClutCopy& c = p.cluts[next];
        std::memcpy(c.halves, s.clut, sizeof c.halves);
        std::memcpy(c.words, s.clut32, sizeof c.words);
        p.clut = next;
        p.clutFresh = true;
        p.clutOf = s.clutGeneration;
    }
    p.clutUntil[p.clut] = head + 1;
    return p.clut;
}

// The ring's slot for item `head`, the next to be queued (free once every
// band is past the item kRing back), with the copy of the CLUT buffer it
// draws with.
Item& NewItem(Pool& p, std::uint64_t head) {
    if (head >= kRing) WaitDrawn(p, head - kRing + 1, head);
    Item& it = p.ring[head % kRing];
    it.clut = ClutFor(p, head);
    return it;
}

// Opens a run on `band` in the next free slot of the ring, in state d.
void OpenRun(Pool& p, int band, const DrawState& d) {
    Item& it = NewItem(p, p.head.load(std::memory_order_relaxed));
    it.type = 6;
    it.timed = S().timeDraw;
    it.kept = nullptr;
    it.band = band;
    it.d = d;
    it.d.c = nullptr;
    it.run.clear();
    p.open = true;
    p.openDecode = gDecodeCount;
}

// Whether the open run takes one more primitive of state d: a split run
// (`split`) or one drawn whole, with room left, in the same decoded state
// (compared only when the state was decoded again since).
bool OpenRunTakes(Pool& p, bool split, const DrawState& d) {
    const Item& it = p.ring[p.head.load(std::memory_order_relaxed) % kRing];
    if ((it.band == kAllBands) != split || it.run.size() >= kRunMax) return false;
    if (gDecodeCount == p.openDecode) return true;
    DrawState own = d;
    own.c = nullptr;
    if (!(own == it.d)) return false;
    p.openDecode = gDecodeCount;
    return true;
}

// Hands out the open run, if any.
void CloseRun(Pool& p) {
    if (!p.open) return;
    p.open = false;
    p.cover = Cover{};
    const std::uint64_t head = p.head.load(std::memory_order_relaxed);
    p.ring[head % kRing].queuedNs.store(NowNs(), std::memory_order_relaxed);
    p.head.store(head + 1, std::memory_order_seq_cst);
    WakeWorkers(p);
}

bool Inside(const Cover& c, const Box& b, const Vertex* v, int nv) {
    if (b.x0 < c.box.x0 || b.x1 > c.box.x1 || b.y0 < c.box.y0 || b.y1 > c.box.y1) return false;
    if (c.anyUv) return true;
    int minu, maxu, minv, maxv;
    UvBounds(v, nv, minu, maxu, minv, maxv);
    return minu >= c.minu && maxu <= c.maxu && minv >= c.minv && maxv <= c.maxv;
}

// One axis of texture coordinates (1/16 texels) widened so that the texels
// TouchOf takes from them (`margin` more each side) fill whole pages of
// `page` texels; left as they are where the first texel would fall below 0.
void WidenAxis(int& lo, int& hi, int page, int margin) {
    const int a = (lo >> 4) - margin, b = (hi >> 4) + margin;
    if (a >= 0) lo = ((a & ~(page - 1)) + margin) << 4;
    hi = std::max(hi, (((b | (page - 1)) - margin) << 4) | 15);
}

// The pages a small primitive touches, widened (see Cover): its Touch and
// the run's new cover; false when they cannot be told apart.
bool WideTouch(const DrawState& d, int type, const Vertex* v, const Box& box, Touch& t, Cover& c) {
    const int nv = VertexCount(type);
    const bool linear = d.mmag == 1 || d.mmin == 1 || d.mmin == 4 || d.mmin == 5;
    // A sprite's texels lie between its vertices' (one more each side for
    // the bilinear filter's neighbours); a triangle's within two more.
    const int margin = type == 6 ? (linear ? 1 : 0) : 2;
    const Layout& L = *d.fl;
    const int pw = 1 << L.pwShift, ph = 1 << L.phShift;
    c.box = {box.x0 & ~(pw - 1), box.y0 & ~(ph - 1),
             std::max(box.x1, std::min(box.x1 | (pw - 1), int(d.fbw) * 64 - 1)), box.y1 | (ph - 1)};
    c.anyUv = !(d.tme && d.fst && d.mxl == 0);
    Vertex w[2];
    if (!c.anyUv) {
        UvBounds(v, nv, c.minu, c.maxu, c.minv, c.maxv);
        WidenAxis(c.minu, c.maxu, 1 << d.tl->pwShift, margin);
        WidenAxis(c.minv, c.maxv, 1 << d.tl->phShift, margin);
        w[0].u = c.minu;
        w[0].v = c.minv;
        w[1].u = c.maxu;
        w[1].v = c.maxv;
    }
    t = TouchOf(c.box, d, w, 2, margin);
    if (!t.known || t.nAreas == 0) {
        // Widened past what can be told apart: the primitive's own.
        c.box = box;
        if (!c.anyUv) UvBounds(v, nv, c.minu, c.maxu, c.minv, c.maxv);
        t = TouchOf(box, d, v, nv, margin);
    }
    return t.known && t.nAreas != 0;
}

// Adds a small primitive to the open run, or opens a run for it, on the
// run band (RunBand). The run takes the primitive's state when the state
// changes. A primitive inside the run's cover is added as it is; else its
// pages are claimed after any queued split item it meets (the whole queue
// waited for) and any other band's item it must follow. False when its
// memory cannot be told apart (it is drawn otherwise).
bool AddToRun(Pool& p, int type, const DrawState& d, const Vertex* v, const Box& box) {
    const int nv = VertexCount(type);
    if (p.open && !OpenRunTakes(p, false, d)) CloseRun(p);
    if (!p.open || !Inside(p.cover, box, v, nv)) {
        Touch t;
        Cover c;
        if (!WideTouch(d, type, v, box, t, c)) return false;
        std::uint64_t need[kMaxBands] = {};
        if (!Follow(p, t, need)) {
            CountWait(p);
            FinishQueued();
            std::fill(std::begin(need), std::end(need), 0);
        }
        const std::uint64_t head = p.head.load(std::memory_order_relaxed);
        int band = p.open ? p.ring[head % kRing].band : RunBand(p, t.areas[0].span.lo / 32);
        if (!p.open && need[band] == 0)
            for (int b = 0; b < p.nb; ++b)
                if (need[b] > need[band]) band = b;
        bool waited = false;
        for (int b = 0; b < p.nb; ++b)
            if (b != band && need[b] != 0 && p.bands[b].done.load(std::memory_order_acquire) < need[b]) {
                HelpBand(p, 0, b, need[b], head);
                waited = true;
            }
        if (waited) ++S().queueWaits;
        if (!p.open) OpenRun(p, band, d);
        Claim(p, t, band, head + 1);
        p.cover = c;
    }
    Item& it = p.ring[p.head.load(std::memory_order_relaxed) % kRing];
    RunPrim& r = it.run.emplace_back();
    r.type = type;
    r.y0 = box.y0;
    r.y1 = box.y1;
    std::copy(v, v + nv, r.v);
    r.pass = nullptr;
    return true;
}

} // namespace

bool SubmitPass(const DrawState& d, const Frag& f, std::shared_ptr<const SpritePass> pass) {
    Pool& p = P();
    if (pass->x0 > pass->x1) return true; // no pixel inside the scissor
    // Where its sprites one by one would all go into one run (within one
    // page of the frame, small), the pass goes there as one primitive: its
    // box and its UV bounds are those of all its sprites together.
    const Box box{pass->x0, pass->y0, pass->x1, pass->y1};
    const Layout& L = *d.fl;
    if (box.Pixels() >= p.shareMin || box.x0 >> L.pwShift != box.x1 >> L.pwShift ||
        box.y0 >> L.phShift != box.y1 >> L.phShift)
        return false;
    Vertex v[2];
    v[0].x = box.x0 << 4;
    v[0].y = box.y0 << 4;
    v[1].x = (box.x1 + 1) << 4;
    v[1].y = (box.y1 + 1) << 4;
    v[0].u = pass->minu;
    v[0].v = pass->minv;
    v[1].u = pass->maxu;
    v[1].v = pass->maxv;
    v[1].r = static_cast<std::uint8_t>(f.r);
    v[1].g = static_cast<std::uint8_t>(f.g);
    v[1].b = static_cast<std::uint8_t>(f.b);
    v[1].a = static_cast<std::uint8_t>(f.a);
    if (!AddToRun(p, 6, d, v, box)) return false;
    p.ring[p.head.load(std::memory_order_relaxed) % kRing].run.back().pass = std::move(pass);
    return true;
}

bool QueuedDrawInto(std::uint32_t lo, std::uint32_t hi) {
    Pool& p = P();
    if (p.n <= 1) return false;
    bool meets = false;
    const Span s{lo % kBlocks, std::min(lo % kBlocks + (hi - lo), kBlocks)};
    ForPages(s, [&](std::uint32_t pg) { meets = meets || p.pages[pg].write > p.finished; });
    for (const Tracked<Area>& a : p.drawn) meets = meets || Meet(a.what.span, s);
    return meets;
}

void ClutChanging() {
    Pool& p = P();
    if (p.n > 1) CloseRun(p);
}

void FinishQueued() {
    Drain();
    Pool& p = P();
    if (p.n <= 1) return;
    // The state may be replaced once nothing is queued (a reset): the next
    // item copies the CLUT buffer again rather than trust the change count.
    p.clutFresh = false;
    CloseRun(p);
    const std::uint64_t head = p.head.load(std::memory_order_relaxed);
    if (p.finished == head) return;
    WaitDone(p);
    TakeCounts(p);
    p.previous = p.period;
    p.period = RowRange{};
}

// The rows are cut again only while nothing is queued, over the rows
// this stretch of items and the one before it reach (a frame's primitives
// need not come in row order: the first may cover only the top of the
// picture). The bands' counters are read only then: they sit in the
// drawing threads' caches.
void CutRowsIfIdle(Pool& p, const Box& box) {
    p.period.Add({box.y0, box.y1});
    RowRange want = p.previous;
    want.Add(p.period);
    if (!p.open && !(want == p.cut) && Idle(p)) {
        TakeCounts(p);
        CutRows(p, want);
    }
}

// Adds split item `item`'s (number + 1) memory to what the queue draws into
// and samples.
void Track(Pool& p, const Touch& t, std::uint64_t item) {
    for (int i = 0; i < t.nAreas; ++i) {
        const Area& a = t.areas[i];
        auto same = std::find_if(p.drawn.begin(), p.drawn.end(), [&](const Tracked<Area>& q) {
            return q.what.SameBuffer(a) && q.what.span.lo == a.span.lo && q.what.span.hi == a.span.hi;
        });
        if (same == p.drawn.end()) p.drawn.push_back({a, item});
        else same->item = item;
    }
    for (int k = 0; k < t.nTexture; ++k) {
        const Span& sp = t.texture[k];
        auto same = std::find_if(p.sampled.begin(), p.sampled.end(),
                                 [&](const Tracked<Span>& q) { return q.what.lo == sp.lo && q.what.hi == sp.hi; });
        if (same == p.sampled.end()) p.sampled.push_back({sp, item});
        else same->item = item;
    }
}

// Drops from the split items' memory what items every band has drawn.
void DropDrawn(Pool& p) {
    std::uint64_t done = p.head.load(std::memory_order_relaxed);
    for (int b = 0; b < p.nb; ++b) done = std::min(done, p.bands[b].done.load(std::memory_order_acquire));
    std::erase_if(p.drawn, [&](const Tracked<Area>& q) { return q.item <= done; });
    std::erase_if(p.sampled, [&](const Tracked<Span>& q) { return q.item <= done; });
}

// Whether the split items' memory is too much to track for one more (the
// queue is then waited for): pruned first once it grows.
bool TooMuchToTrack(Pool& p) {
    if (p.drawn.size() + p.sampled.size() > kTrackPrune) DropDrawn(p);
    return p.drawn.size() + p.sampled.size() > kTrackMax;
}

// Adds a small primitive reaching over more than one page (a triangle of
// the level, a strip of the post-effect) to the open split run, or opens
// one: every band draws the run's primitives in its rows, in order, as
// with a large primitive. False when its bands could not be drawn apart
// (it is drawn otherwise).
bool AddToSplitRun(Pool& p, int type, const DrawState& d, const Vertex* v, const Box& box) {
    const int nv = VertexCount(type);
    const Touch t = TouchOf(box, d, v, nv);
    if (!t.apart) return false;
    if (p.open && !OpenRunTakes(p, true, d)) CloseRun(p);
    // Too much to track, or met (the open run's own memory included: a
    // primitive sampling what an earlier one of the run draws): the queue
    // is drawn first.
    if (TooMuchToTrack(p) || MeetsQueue(p, t) || MeetsRuns(p, t)) {
        CountWait(p);
        FinishQueued();
    }
    if (!p.open) {
        CutRowsIfIdle(p, box);
        Item& it = NewItem(p, p.head.load(std::memory_order_relaxed));
        it.type = type;
        it.band = kAllBands;
        it.timed = S().timeDraw;
        it.kept = nullptr;
        std::copy(std::begin(p.rows), std::end(p.rows), it.rows);
        it.d = d;
        it.d.c = nullptr;
        it.run.clear();
        p.open = true;
        p.openDecode = gDecodeCount;
    } else {
        p.period.Add({box.y0, box.y1});
    }
    const std::uint64_t head = p.head.load(std::memory_order_relaxed);
    Track(p, t, head + 1);
    Claim(p, t, kAllBands, head + 1);
    RunPrim& r = p.ring[head % kRing].run.emplace_back();
    r.type = type;
    r.y0 = box.y0;
    r.y1 = box.y1;
    std::copy(v, v + nv, r.v);
    return true;
}

void Submit(int type, const DrawState& d, const Vertex* v) {
    Pool& p = P();
    const Box box = BoxOf(type, d, v);
    if (box.Empty()) return; // nothing inside the scissor
    // Small primitives go into runs: a sprite within one page of its frame
    // into a run drawn whole by one band, others into a run split into
    // bands.
    const bool small = box.Pixels() < p.shareMin;
    if (small) {
        const Layout& L = *d.fl;
        const bool onePage = type == 6 && box.x0 >> L.pwShift == box.x1 >> L.pwShift &&
                             box.y0 >> L.phShift == box.y1 >> L.phShift;
        if (onePage ? AddToRun(p, type, d, v, box) : AddToSplitRun(p, type, d, v, box)) return;
    }
    // Small primitives whose memory could not be told apart, or bands that
    // could not be drawn apart: drawn here after the queue (a comparison when nothing is queued, as is
    // usual between large primitives).
    const Touch t = small ? Touch{} : TouchOf(box, d, v, VertexCount(type));
    if (small || !t.apart) {
        CountWait(p);
        FinishQueued();
        DrawHere(type, d, v);
        return;
    }
    // Too much to track, or met: wait for the queue.
    CloseRun(p);
    if (TooMuchToTrack(p) || MeetsQueue(p, t) || MeetsRuns(p, t)) {
        CountWait(p);
        FinishQueued();
    }
    CutRowsIfIdle(p, box);
    const std::uint64_t head = p.head.load(std::memory_order_relaxed);
    Track(p, t, head + 1);
    Claim(p, t, kAllBands, head + 1);
    Item& it = NewItem(p, head);
    it.type = type;
    it.band = kAllBands;
    it.run.clear();
    it.timed = S().timeDraw;
    std::copy(std::begin(p.rows), std::end(p.rows), it.rows);
    // The registers move on; the decoded state is all the drawing reads.
    DrawState own = d;
    own.c = nullptr;
    // A sprite's set-up is made once for every band (kept from frame to
    // frame where it can be). Video memory it reads (a texel of a sprite of
    // one colour) is drawn by no queued item: such an item waited above.
    it.kept = type == 6 ? KeepSprite(p, own, v, head) : nullptr;
    if (!it.kept) {
        it.d = own;
        std::copy(v, v + 3, it.v);
        if (type == 6) PrepareSprite(it.d, it.v[0], it.v[1], it.setup);
    }
    it.queuedNs.store(NowNs(), std::memory_order_relaxed);
    p.head.store(head + 1, std::memory_order_seq_cst);
    WakeWorkers(p);
}

namespace {

// The thread count chosen as the program runs (SetThreads(0)): drawing on
// the game's thread alone or on `many` threads, whichever gives the shorter
// frames by the wall clock, measured from one frame's end to the next (the
// game's own work included: on a loaded machine the workers take
// processors the game's thread then waits for). Every so often a trial
// alternates the two, kBlock frames at a time, kTrialFrames frames (the
// first frame after each change is not counted: workers still spinning
// from the frame before, or asleep, would be the change's cost, not the
// count's), and the one whose frames' mean is shorter is kept for a hold
// of frames; `many` must be shorter by kManyGain, as it costs more
// processor time and a trial's few frames are noisy. A trial ends early
// once every frame of one count has ended sooner than every frame of the
// other by kClearly, kTrialClear frames each (on a loaded machine a trial's
// frames on more threads are the slow ones, and cost). A hold grows while
// trials keep choosing the same (up to kHoldMax frames) and is short after
// a trial that could not tell them apart (paced frames that both finish
// within the display's period, a loading screen). The picture is the same
// either way, so only the time depends on the choice.
constexpr int kTrialFrames = 16, kBlock = 4;
constexpr int kHoldFirst = 120, kHoldMax = 960, kHoldUndecided = 48;
constexpr double kManyGain = 0.85;
constexpr int kTrialClear = 3;
constexpr double kClearly = 1.25;

struct Chooser {
    bool on = false;
    bool trying = false;
    int left = 0; // frames left in the hold
    int step = 0; // frames of the trial so far
    int hold = kHoldFirst;
    int kept = -1; // the last trial's choice: 0 one thread, 1 many, -1 none
    int lastThreads = 1; // the frame FrameDone last ended
    std::int64_t lastEndNs = 0;
    std::vector<std::int64_t> times[2]; // a trial's frames: one thread, many
};

Chooser& TheChooser() {
    static Chooser c;
    return c;
}

// The mean, not the median: on a loaded machine the frames on more threads
// are mostly as short as before and now and then much longer (a worker
// holding a band loses its processor for a time slice), and those long
// frames are what more threads cost.
double Mean(const std::vector<std::int64_t>& v) {
    double sum = 0;
    for (const std::int64_t t : v) sum += double(t);
    return sum / double(v.size());
}

// The count tried against one thread: half the processors this process may
// run on (the game's thread keeps one busy, and the machine is often shared),
// at least two and at most four (more drew no faster on 1-01's level frame).
int ManyThreads() {
    return std::clamp(Processors() / 2, 2, 4);
}

} // namespace

void FrameDone() {
    Chooser& c = TheChooser();
    if (!c.on) return;
    Pool& p = P();
    const std::int64_t now = DecisionNs();
    const std::int64_t took = c.lastEndNs != 0 ? now - c.lastEndNs : -1;
    c.lastThreads = p.serial ? 1 : p.n;
    c.lastEndNs = now;
    if (!c.trying) {
        if (--c.left > 0) return;
        c.trying = true;
        c.step = 0;
        c.times[0].clear();
        c.times[1].clear();
        p.serial = !p.serial;
        return;
    }
    if (took >= 0 && c.step % kBlock != 0) c.times[p.serial ? 0 : 1].push_back(took);
    ++c.step;
    const auto sooner = [](const std::vector<std::int64_t>& fast, const std::vector<std::int64_t>& slow) {
        return fast.size() >= kTrialClear && slow.size() >= kTrialClear &&
               double(*std::max_element(fast.begin(), fast.end())) * kClearly <
                   double(*std::min_element(slow.begin(), slow.end()));
    };
    const bool clear = sooner(c.times[0], c.times[1]) || sooner(c.times[1], c.times[0]);
    if (c.step < kTrialFrames && !clear) {
        if (c.step % kBlock == 0) p.serial = !p.serial;
        return;
    }
    c.trying = false;
    int choice = 0;
    if (!c.times[0].empty() && !c.times[1].empty()) {
        const double one = Mean(c.times[0]), many = Mean(c.times[1]);
        choice = many <= one * kManyGain ? 1 : many >= one ? 0 : -1;
    }
    if (choice < 0) {
        c.left = kHoldUndecided;
        c.kept = -1;
        p.serial = true;
        return;
    }
    c.hold = choice == c.kept ? std::min(c.hold * 2, kHoldMax) : kHoldFirst;
    c.left = c.hold;
    c.kept = choice;
    p.serial = choice == 0;
}

} // namespace detail

using namespace detail;

void SetThreads(int n) {
    Drain();
    n = std::clamp(n, 0, kMaxThreads);
    S();
    Pool& p = P();
    Chooser& c = TheChooser();
    const int want = n == 0 ? ManyThreads() : n;
    NoteCaller();
    if (want != p.n) {
        StopWorkers(p, false);
        StartWorkers(p, want);
    }
    FinishQueued();
    // Chosen: one thread until the first trial, a frame away.
    c = Chooser{};
    c.on = n == 0;
    c.left = 1;
    p.serial = c.on;
}

int Threads() {
    Drain();
    const Pool& p = P();
    return p.serial ? 1 : p.n;
}

namespace detail {
int FrameThreads() { return TheChooser().on ? TheChooser().lastThreads : Threads(); }

void MakeBandStatics() {
    P();
    TheChooser();
}

void StopWorkersAtExit() {
    StopWorkers(P(), true);
}

// In a forked child only the forking thread runs: the queue (drawn before
// the fork where the caller forked) is dropped, the items are drawn on the
// calling thread from then on, and the parent's worker records are left.
void ForgetWorkersInChild() {
    Pool& p = P();
    if (p.n <= 1) return;
    p.threads = new std::thread[kMaxThreads];
    p.n = 1;
    p.nb = 1;
    p.first = 0;
    p.drawers = 1;
    p.open = false;
    p.finished = p.head.load();
    p.ring.clear();
    p.kept.clear();
    p.pages.clear();
}

} // namespace detail

void SetBandShareMinimum(long long pixels) {
    Drain();
    P().shareMin = pixels < 0 ? kShareMinPixels : pixels;
}

} // namespace platform::hw::gs
