// The GS on its own thread: the game's thread hands what the GIF feeds the
// GS (register writes, runs of sprites' corners, image data, the frame's
// end) to the GS thread through a ring of commands and goes on; the GS
// thread does what the caller did before (the registers, the primitives'
// set-up, the band queue). Commands are carried out in the order they were
// posted, by the same code, so video memory and every count end up as on
// the calling thread alone.
//
// One producer (the thread that set the GS thread going: the game's) and
// one consumer. The ring holds records of whole 16-byte units: a header
// (kind, size) and the command's fields. A record that would run past the
// ring's end is placed at its start behind a skip record. Image data larger
// than a quarter of the ring is not copied: the caller waits for the GS
// thread and writes it itself.
//
// The drawing threads' rules (this file and Bands.cpp)
//
// Threads. The caller: the thread that set the threads up (SetThreads,
// SetGsThread: the game's); no other thread calls the GS while they run.
// The GS thread, while on. The band workers (SetThreads(N): N - 1 of them),
// which only draw queued items.
//
// Who owns what.
// - The state: registers, the decoded state, counts, video memory outside
//   the queue, and the band queue's owner side (the ring's slots before they
//   are published, `finished`, the row cut, the page and memory lists, the
//   kept sprites, the CLUT copies). It belongs to the GS thread from a
//   command's hand-over until the GS thread lets go of it (`idle`), and to
//   the caller from then until its next command; without the GS thread, to
//   the caller. Its owner is the queue's owner: it queues items and draws
//   the bands of thread 0.
// - The command ring: the caller writes records up to `tail` and publishes
//   them (`published`, `stop`); the GS thread writes `consumed` (their room
//   is free), `idle` and `framesDone`. `gsAsleep` and `callerAsleep` are
//   each side's sleep flag, cleared by the side that wakes it.
// - A queued item: written by the queue's owner before `head` passes it,
//   read only by the bands from then on; its slot is written again only
//   once every band is past it (NewItem). A kept sprite and a CLUT copy are
//   written only while no queued item refers to them (`until`,
//   `clutUntil`).
// - A band: drawn by one thread at a time, under its lock, in queue order;
//   `done` is stored after each item (release); its counts and time are
//   written under the lock and read by the queue's owner once every band
//   has drawn every item.
// - Kept frame statistics: under their mutex; `on` is the state owner's,
//   `callerOn` and `taken` the caller's.
//
// Item number + 1. An item's number is its place in the queue from 0; `head`
// counts the items queued, a band's `done` those it has drawn, `finished`
// those every band has drawn. Wherever an item is named beside these counts
// (the pages' last writer and readers, the tracked memory, a kept sprite's
// or a CLUT copy's last user) it is stored as number + 1, 0 for none, so
// that "band b has drawn it" reads done >= stored value, and none is drawn
// by every count.
//
// The five waits, and what each leaves running.
// - Drain (the caller): until the GS thread has carried out every command
//   posted and let go of the state. The band workers may still be drawing:
//   the registers are settled, queued pixels and the workers' counts are
//   not.
// - FinishQueued (the state's owner: the caller, or the GS thread for its
//   own reads): Drain, then the open run handed out and every band drawn
//   up to `head` (the owner draws bands itself rather than wait for a
//   worker that is not running), the workers' counts taken. Video memory is
//   settled; nothing is drawing. Everything that reads or writes video
//   memory outside the queue calls it first.
// - Finish (Gs.h): FinishQueued for the caller.
// - WaitForPostedReads (the caller): until the GS thread has carried out
//   the reads posted so far (PostReadLater), their bytes in the caller's
//   buffers. The GS thread goes on with later commands; the workers too.
// - HelpQueue (the GS thread between commands): thread 0's free bands
//   drawn up to `head`, without waiting for any band. The run being filled
//   stays open (the next command may add to it; a wait hands it out); the
//   workers go on; the GS thread lets go of the state after it.
// A wait for the GS thread gives up (the program stops with a message) only
// when the GS thread carries out no command for the limit's length while
// the process runs (WaitFor).
//
// The order things start and stop in.
// - Statics: everything the drawing threads read is made before the exit
//   and fork handlers are registered (WatchExitAndFork: the state, the band
//   pool, the chooser, the command ring, the kept statistics, the
//   recorder), or is never destroyed (the layouts' tables), or has no
//   destructor. exit runs handlers and destructors in the reverse of their
//   order, so the handler stops the threads before any of it is destroyed.
// - Start: SetThreads starts the workers with the queue empty; SetGsThread
//   finishes the queue, then starts the GS thread, which owns the state
//   from its first command.
// - Stop: SetGsThread(false) drains and joins the GS thread; SetThreads
//   finishes the queue and joins the workers.
// - Exit (StopAtExit, on the caller; an exit on another thread stops
//   nothing): the GS thread drained and joined, then the open run handed
//   out and the workers draw every queued item before they end. The caller
//   draws nothing then: its thread_local tables are destroyed before exit
//   runs its handlers.
// - Fork: on the caller, the prepare handler finishes the queue (the GS
//   thread idle, every band drawn), so the child sees the whole picture; in
//   the child only the forking thread runs, and it draws alone from then on
//   (the other threads' records are left, never joined). A fork on another
//   thread gives the child the picture as it stands.
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/hw/Gs.h"
#include "platform/hw/GsRecord.h"
#include "platform/hw/gs/Draw.h"
#include "platform/hw/gs/Sync.h"

namespace platform::hw::gs {
namespace detail {

thread_local bool tGsThread = false;
bool gPosting = false;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {
// SetGsClock's: null for the steady clock.
std::int64_t (*gDecisionClock)() = nullptr;
} // namespace

std::int64_t DecisionNs() {
    return gDecisionClock ? gDecisionClock() : NowNs();
}

void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t value, std::int64_t timeoutNs) {
    timespec ts{static_cast<time_t>(timeoutNs / 1000000000), static_cast<long>(timeoutNs % 1000000000)};
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value,
            timeoutNs > 0 ? &ts : nullptr, nullptr, 0);
}

void FutexWakeAll(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

int Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(CPU_COUNT(&set), 1) : 1;
}

namespace gsthread {

// Both written by the thread that starts the GS thread only.
bool gRunning = false;
bool gRecorderOpen = false;

} // namespace gsthread

namespace gsthread {

constexpr std::size_t kRingBytes = std::size_t(8) << 20; // a power of two
constexpr std::size_t kLargest = kRingBytes / 4;         // image data copied at most
// How long a caller spins for the GS thread before it sleeps between looks
// (the GS thread's own look for commands is kSpin), and how long it sleeps
// at most before it looks again.
constexpr std::chrono::microseconds kCallerSpin{50};
constexpr std::int64_t kCallerNapNs = 2000000;
// The longest stretch between two looks a wait counts towards its limit:
// a caller looks every kCallerNapNs, so a longer stretch is time the process
// (or this thread) was not running: stopped (a debugger, Ctrl-Z, a
// suspended machine) or left without a processor. The GS thread was not
// running either, so that time says nothing of its progress.
constexpr std::int64_t kLongestCountedNs = 100000000;
// The records the caller writes before it hands them over (Post).
constexpr std::size_t kBatchBytes = 4096;

enum Kind : std::uint32_t {
    kSkip = 1, // the rest of the ring up to its end
    kReg,
    kRgbaq,
    kSt,
    kUvXyz,
    kUvXyzRun, // then the corners' quadwords
    kImage,    // then the bytes
    kTransfer, // then the bytes
    kFrameEnd,
    kMeasure,
    kReadLater, // the destination's address, the bytes
};

struct Header {
    std::uint32_t kind;
    std::uint32_t bytes; // the whole record's, a multiple of 16
    std::uint64_t a;     // the first field
};
static_assert(sizeof(Header) == 16);

struct Fields {
    std::uint64_t b = 0, c = 0, d = 0;
};

std::size_t Units(std::size_t bytes) {
    return (bytes + 15) & ~std::size_t(15);
}

struct Pipe {
    std::unique_ptr<std::uint8_t[]> ring;
    std::thread* thread = nullptr; // left, never freed, in a forked child
    bool running = false;
    // The producer's own: bytes written.
    std::uint64_t tail = 0;
    // Where the last read handed over (PostReadLater) ends.
    std::uint64_t readsEnd = 0;
    // `consumed` as the producer last read it.
    std::uint64_t consumedSeen = 0;
    // Written by the producer: bytes published; `stop` ends the thread.
    alignas(64) std::atomic<std::uint64_t> published{0};
    std::atomic<bool> stop{false};
    // Written by the GS thread: bytes carried out (their space is free), and
    // bytes after which it touches no state until the next command; frames
    // it has ended.
    alignas(64) std::atomic<std::uint64_t> consumed{0};
    std::atomic<std::uint64_t> idle{0};
    std::atomic<std::uint64_t> framesDone{0};
    // 1 while the GS thread sleeps for commands; 1 while the producer sleeps
    // for the GS thread.
    alignas(64) std::atomic<std::uint32_t> gsAsleep{0};
    alignas(64) std::atomic<std::uint32_t> callerAsleep{0};
    std::chrono::milliseconds timeout{30000};
    void (*stall)() = nullptr;
};

Pipe& TheP() {
    static Pipe p;
    return p;
}

// Frames' statistics kept at their ends (KeepFrameStats): written by the
// thread that draws, taken by the caller.
struct Kept {
    bool on = false;       // read and written by whichever thread owns the state
    bool callerOn = false; // the caller's copy
    std::mutex lock;
    std::deque<FrameStats> frames;
    std::atomic<std::uint64_t> count{0}; // frames kept so far
    std::uint64_t taken = 0;             // the caller's
};

Kept& TheKept() {
    static Kept k;
    return k;
}

// Wakes the caller when it sleeps for the GS thread.
void WakeCaller(Pipe& p) {
    if (p.callerAsleep.load(std::memory_order_seq_cst) != 0) {
        p.callerAsleep.store(0, std::memory_order_seq_cst);
        FutexWakeAll(p.callerAsleep);
    }
}

// Stops the program with a message when the GS thread makes no progress
// for longer than the timeout while the caller waits for it: a frame it
// cannot finish never hangs the game. The message names the frame the GS
// thread is on.
[[noreturn]] void TimedOut(const Pipe& p, const char* what) {
    std::fflush(stdout);
    std::fprintf(stderr, "GS: the drawing thread has not finished frame %llu after %.1f s (%s); the program stops\n",
                 static_cast<unsigned long long>(p.framesDone.load() + 1),
                 std::chrono::duration<double>(p.timeout).count(), what);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

void Publish(Pipe& p);

// Waits until `ready()` holds: spins, then sleeps until the GS thread wakes
// the caller (or kCallerNapNs passes). A caller that has to wait hands over
// what it wrote and has not yet handed over first: whatever it waits for
// may follow from it. The limit counts the time since the GS thread last
// carried out a command (its progress, not the wait's length: a long frame
// of many commands is no stall), by the decision clock, leaving out time
// the process was not running (kLongestCountedNs).
template <class F> void WaitFor(Pipe& p, F ready, const char* what) {
    if (ready()) return;
    if (p.published.load(std::memory_order_relaxed) != p.tail) Publish(p);
    const std::int64_t spinUntil = NowNs() + std::chrono::nanoseconds(kCallerSpin).count();
    const std::int64_t limit = std::chrono::nanoseconds(p.timeout).count();
    std::int64_t last = DecisionNs(), stalled = 0;
    std::uint64_t seen = p.consumed.load(std::memory_order_relaxed);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return;
            _mm_pause();
        }
        // The clock first: a command carried out before the clock moved on
        // is seen below, so its time is never counted as a stall.
        const std::int64_t now = DecisionNs();
        const std::uint64_t at = p.consumed.load(std::memory_order_acquire);
        if (at != seen) {
            seen = at;
            stalled = 0;
        } else {
            stalled += std::clamp<std::int64_t>(now - last, 0, kLongestCountedNs);
        }
        last = now;
        if (stalled > limit) TimedOut(p, what);
        if (NowNs() < spinUntil) continue;
        p.callerAsleep.store(1, std::memory_order_seq_cst);
        if (ready()) {
            p.callerAsleep.store(0, std::memory_order_relaxed);
            return;
        }
        FutexWait(p.callerAsleep, 1, kCallerNapNs);
    }
}

void Execute(Pipe& p, const Header& h, const std::uint8_t* rec) {
    Fields f;
    std::memcpy(&f, rec + 16, std::min<std::size_t>(sizeof f, h.bytes - 16));
    switch (h.kind) {
    case kReg:
        WriteReg(static_cast<std::uint32_t>(h.a), f.b);
        break;
    case kRgbaq:
        WritePackedRgbaq(static_cast<std::uint32_t>(h.a), static_cast<std::uint32_t>(h.a >> 32),
                         static_cast<std::uint32_t>(f.b), static_cast<std::uint32_t>(f.b >> 32));
        break;
    case kSt:
        WritePackedSt(static_cast<std::uint32_t>(h.a), static_cast<std::uint32_t>(h.a >> 32),
                      static_cast<std::uint32_t>(f.b));
        break;
    case kUvXyz:
        WriteUvXyz(h.a, static_cast<std::uint32_t>(f.b), f.c);
        break;
    case kUvXyzRun:
        WriteUvXyzRun(rec + 32, static_cast<std::size_t>(h.a), static_cast<std::uint32_t>(f.b));
        break;
    case kImage:
        WriteImage(rec + 32, static_cast<std::size_t>(h.a));
        break;
    case kTransfer:
        WriteTransfer(f.b, f.c, rec + 32, static_cast<std::size_t>(h.a));
        break;
    case kFrameEnd:
        EndOfFrame();
        p.framesDone.fetch_add(1, std::memory_order_relaxed);
        break;
    case kMeasure:
        MeasureDrawTime(h.a != 0);
        break;
    case kReadLater:
        ReadImage(reinterpret_cast<std::uint8_t*>(h.a), static_cast<std::size_t>(f.b));
        break;
    default:
        break;
    }
}

void GsThreadMain() {
    tGsThread = true;
    Pipe& p = TheP();
    std::uint64_t pos = p.consumed.load(std::memory_order_relaxed);
    // Whether the state was let go of (`idle` stored) since the last command:
    // from then on this thread touches it only for the next command.
    bool letGo = true;
    for (;;) {
        std::uint64_t pub = p.published.load(std::memory_order_acquire);
        if (pos != pub) {
            letGo = false;
            while (pos != pub) {
                const std::uint8_t* rec = p.ring.get() + (pos & (kRingBytes - 1));
                Header h;
                std::memcpy(&h, rec, sizeof h);
                if (p.stall) p.stall();
                if (h.kind != kSkip) Execute(p, h, rec);
                pos += h.bytes;
                p.consumed.store(pos, std::memory_order_release);
            }
            WakeCaller(p);
            continue;
        }
        if (!letGo) {
            // Nothing more for now: this thread draws its own bands of what
            // is queued (the run being filled stays open), then it lets go
            // of the state.
            HelpQueue();
            if (p.published.load(std::memory_order_acquire) != pos) continue;
            p.idle.store(pos, std::memory_order_seq_cst);
            letGo = true;
        }
        WakeCaller(p);
        const std::int64_t until = NowNs() + std::chrono::nanoseconds(kSpin).count();
        bool more = false;
        while (!more) {
            for (int i = 0; i < 64 && !more; ++i) {
                more = p.published.load(std::memory_order_acquire) != pos || p.stop.load(std::memory_order_relaxed);
                _mm_pause();
            }
            if (more || NowNs() > until) break;
            std::this_thread::yield();
        }
        if (p.stop.load(std::memory_order_acquire) && p.published.load(std::memory_order_acquire) == pos) return;
        if (more) continue;
        p.gsAsleep.store(1, std::memory_order_seq_cst);
        if (p.published.load(std::memory_order_seq_cst) == pos && !p.stop.load(std::memory_order_seq_cst))
            FutexWait(p.gsAsleep, 1, 0);
        p.gsAsleep.store(0, std::memory_order_relaxed);
    }
}

// Room for a record of `bytes` (a multiple of 16) at the ring's tail, a
// skip record placed first where it would run past the end; returns where
// to write it.
std::uint8_t* Reserve(Pipe& p, std::size_t bytes) {
    std::size_t at = static_cast<std::size_t>(p.tail & (kRingBytes - 1));
    const std::size_t skip = at + bytes > kRingBytes ? kRingBytes - at : 0;
    const std::uint64_t need = p.tail + skip + bytes;
    // The GS thread's count is read again only when the one last read
    // leaves too little room: it writes that count after every record, and
    // reading it for every record had the two threads pass its cache line
    // back and forth.
    if (need - p.consumedSeen > kRingBytes)
        WaitFor(
            p,
            [&] {
                p.consumedSeen = p.consumed.load(std::memory_order_acquire);
                return need - p.consumedSeen <= kRingBytes;
            },
            "a full queue");
    if (skip) {
        const Header h{kSkip, static_cast<std::uint32_t>(skip), 0};
        std::memcpy(p.ring.get() + at, &h, sizeof h);
        p.tail += skip;
        at = 0;
    }
    return p.ring.get() + at;
}

// Publishes every record written up to the tail and wakes the GS thread
// where it sleeps.
void Publish(Pipe& p) {
    p.published.store(p.tail, std::memory_order_seq_cst);
    if (p.gsAsleep.load(std::memory_order_seq_cst) != 0) {
        p.gsAsleep.store(0, std::memory_order_seq_cst);
        FutexWakeAll(p.gsAsleep);
    }
}

void Post(Kind kind, std::uint64_t a, const Fields& f, int nFields, const std::uint8_t* data = nullptr,
          std::size_t len = 0) {
    Pipe& p = TheP();
    const std::size_t head = 16 + Units(std::size_t(nFields) * 8);
    const std::size_t bytes = head + Units(len);
    std::uint8_t* rec = Reserve(p, bytes);
    const Header h{kind, static_cast<std::uint32_t>(bytes), a};
    std::memcpy(rec, &h, sizeof h);
    if (nFields > 0) std::memcpy(rec + 16, &f, std::size_t(nFields) * 8);
    if (len) std::memcpy(rec + head, data, len);
    p.tail += bytes;
    // Records go over in batches: a hand-over is a full fence (the GS
    // thread's sleep is checked after it) and a level frame posts tens of
    // thousands of registers and vertices, each once a fence. A frame's end
    // and a read go at once (the caller soon waits for them), and every
    // wait for the GS thread hands over what is left first (WaitFor).
    if (p.tail - p.published.load(std::memory_order_relaxed) >= kBatchBytes || kind == kFrameEnd ||
        kind == kReadLater)
        Publish(p);
}

void StartThread(Pipe& p) {
    if (!p.ring) p.ring.reset(new std::uint8_t[kRingBytes]);
    const std::uint64_t at = p.tail;
    p.published.store(at);
    p.consumed.store(at);
    p.consumedSeen = at;
    p.idle.store(at);
    p.stop.store(false);
    p.gsAsleep.store(0);
    p.callerAsleep.store(0);
    p.thread = new std::thread(GsThreadMain);
    p.running = gRunning = true;
}

void StopThread(Pipe& p) {
    if (!p.running) return;
    Drain();
    p.stop.store(true, std::memory_order_seq_cst);
    p.gsAsleep.store(0, std::memory_order_seq_cst);
    FutexWakeAll(p.gsAsleep);
    p.thread->join();
    delete p.thread;
    p.thread = nullptr;
    p.running = gRunning = false;
}

// A run that skips the pixel work gives the GS thread next to nothing to do
// a command (registers and counts), so handing each command over would cost
// more than carrying it out, and the thread would spend the run spinning for
// the next one: while pixels are skipped the caller draws itself.
void UpdatePosting() {
    gPosting = gRunning && !gRecorderOpen && !gSkipPixels;
}

} // namespace gsthread

namespace {

// The thread that set the drawing threads up (SetThreads, SetGsThread): the
// only one that calls the GS while they run.
std::thread::id gCaller;

bool IsCaller() {
    return !tGsThread && std::this_thread::get_id() == gCaller;
}

// At exit (registered by WatchExitAndFork, after everything the drawing
// reads was made, so it runs before any of it is destroyed): the GS thread
// carries out what was posted and ends, then the band workers draw every
// queued item and end. The calling thread draws nothing here: its own
// thread_local tables are already destroyed when exit runs its handlers.
// An exit on another thread stops nothing (the caller may still be
// posting).
void StopAtExit() {
    if (!IsCaller()) return;
    gsthread::Pipe& p = gsthread::TheP();
    gPosting = false;
    gsthread::StopThread(p);
    StopWorkersAtExit();
}

// Before a fork (a death test, a program started from this one) on the
// caller: the GS thread idle and the queue drawn, so the child, where only
// the forking thread goes on, sees the whole picture.
void FinishBeforeFork() {
    if (IsCaller()) FinishQueued();
}

// In the child: the GS thread and the workers are gone; the forking thread
// draws alone from then on. Their records are left, never joined or freed.
void ForgetInChild() {
    gsthread::Pipe& p = gsthread::TheP();
    if (p.running) {
        p.thread = nullptr;
        p.running = gsthread::gRunning = false;
        gPosting = false;
    }
    ForgetWorkersInChild();
}

} // namespace

void NoteCaller() {
    gCaller = std::this_thread::get_id();
}

void WatchExitAndFork() {
    static const bool watching = [] {
        S();
        MakeBandStatics();
        gsthread::TheP();
        gsthread::TheKept();
        MakeRecorder();
        const bool atExit = std::atexit(StopAtExit) == 0;
        const bool atFork = pthread_atfork(FinishBeforeFork, nullptr, ForgetInChild) == 0;
        return atExit && atFork;
    }();
    (void)watching;
}

void Drain() {
    if (tGsThread || !gsthread::gRunning) return;
    gsthread::Pipe& p = gsthread::TheP();
    gsthread::WaitFor(
        p, [&] { return p.idle.load(std::memory_order_acquire) == p.tail; }, "a wait for its drawing");
}

void RecorderOpened(bool open) {
    gsthread::gRecorderOpen = open;
    gsthread::UpdatePosting();
}

void SkippingPixelsChanged() { gsthread::UpdatePosting(); }

void PostReg(std::uint32_t reg, std::uint64_t v) {
    gsthread::Post(gsthread::kReg, reg, {v}, 1);
}
void PostRgbaq(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    gsthread::Post(gsthread::kRgbaq, r | std::uint64_t(g) << 32, {b | std::uint64_t(a) << 32}, 1);
}
void PostSt(std::uint32_t s, std::uint32_t t, std::uint32_t q) {
    gsthread::Post(gsthread::kSt, s | std::uint64_t(t) << 32, {q}, 1);
}
void PostUvXyz(std::uint64_t uv, std::uint32_t xyzReg, std::uint64_t xyz) {
    gsthread::Post(gsthread::kUvXyz, uv, {xyzReg, xyz}, 2);
}
bool PostUvXyzRun(const std::uint8_t* quadwords, std::size_t count, std::uint32_t xyzReg) {
    if (count * 16 > gsthread::kLargest) return false;
    gsthread::Post(gsthread::kUvXyzRun, count, {xyzReg}, 1, quadwords, count * 16);
    return true;
}
bool PostImage(const std::uint8_t* bytes, std::size_t len) {
    if (len > gsthread::kLargest) return false;
    gsthread::Post(gsthread::kImage, len, {}, 1, bytes, len);
    return true;
}
bool PostTransfer(std::uint64_t trxpos, std::uint64_t trxdir, const std::uint8_t* bytes, std::size_t len) {
    if (len > gsthread::kLargest) return false;
    gsthread::Post(gsthread::kTransfer, len, {trxpos, trxdir}, 2, bytes, len);
    return true;
}
void PostFrameEnd() {
    gsthread::Post(gsthread::kFrameEnd, 0, {}, 0);
}
void KeepEndedFrame() {
    gsthread::Kept& k = gsthread::TheKept();
    if (!k.on) return;
    // The queue is finished: no wait.
    const FrameStats f = TakeFrameStats();
    const std::lock_guard<std::mutex> hold(k.lock);
    k.frames.push_back(f);
    k.count.fetch_add(1, std::memory_order_release);
}

void PostReadLater(std::uint8_t* out, std::size_t len) {
    gsthread::Post(gsthread::kReadLater, reinterpret_cast<std::uintptr_t>(out), {len}, 1);
    gsthread::TheP().readsEnd = gsthread::TheP().tail;
}
void WaitForPostedReads() {
    if (tGsThread || !gsthread::gRunning) return;
    gsthread::Pipe& p = gsthread::TheP();
    // The GS thread wrote the bytes before it marked the command carried out.
    gsthread::WaitFor(
        p, [&] { return p.consumed.load(std::memory_order_acquire) >= p.readsEnd; }, "a wait for an image read");
}
void PostMeasure(bool on) {
    gsthread::Post(gsthread::kMeasure, on ? 1 : 0, {}, 0);
}

} // namespace detail

using namespace detail;

void SetGsThread(bool on) {
    gsthread::Pipe& p = gsthread::TheP();
    if (tGsThread || on == p.running) return;
    if (on) {
        FinishQueued();
        NoteCaller();
        WatchExitAndFork();
        gsthread::StartThread(p);
    } else {
        gPosting = false;
        gsthread::StopThread(p);
    }
    gsthread::UpdatePosting();
}

void KeepFrameStats(bool on) {
    gsthread::Kept& k = gsthread::TheKept();
    if (k.callerOn == on) return;
    k.callerOn = on;
    FinishQueued();
    k.on = on;
    const std::lock_guard<std::mutex> hold(k.lock);
    k.frames.clear();
    k.taken = k.count.load();
}

FrameStats TakeEndedFrame() {
    gsthread::Kept& k = gsthread::TheKept();
    if (gPosting) {
        gsthread::Pipe& p = gsthread::TheP();
        gsthread::WaitFor(
            p, [&] { return k.count.load(std::memory_order_acquire) > k.taken; }, "a wait for the frame's counts");
    }
    const std::lock_guard<std::mutex> hold(k.lock);
    if (k.frames.empty()) return TakeFrameStats();
    ++k.taken;
    const FrameStats f = k.frames.front();
    k.frames.pop_front();
    return f;
}

bool GsThreadOn() {
    return gsthread::TheP().running;
}

bool GsThreadWanted() {
    return Processors() > 1;
}

void SetGsThreadTimeout(std::chrono::milliseconds timeout) {
    Drain();
    gsthread::TheP().timeout = timeout.count() > 0 ? timeout : std::chrono::milliseconds(30000);
}

void SetGsThreadStall(void (*stall)()) {
    Drain();
    gsthread::TheP().stall = stall;
}

void SetGsClock(std::int64_t (*now)()) {
    FinishQueued();
    gDecisionClock = now;
}

} // namespace platform::hw::gs
