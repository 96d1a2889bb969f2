// Stand-in for the kernel's interrupt-controller calls: the vertical-blank
// causes, delivered from the host's frame pacing.
#include "platform/ee/intc.h"

#include <deque>

#include "platform/host/Frame.h"

namespace {

struct Entry {
    int id;
    IntcHandler handler;
};

struct Cause {
    bool enabled = false;
    std::deque<Entry> chain;
};

struct IntcState {
    int nextId = 1;
    int vblankHandler = 0;
    Cause causes[2]; // vertical-blank start, vertical-blank end
};

IntcState& S() {
    static IntcState s;
    return s;
}

Cause* Find(int cause) {
    if (cause == platform::intc::kCauseVBlankStart) return &S().causes[0];
    if (cause == platform::intc::kCauseVBlankEnd) return &S().causes[1];
    return nullptr;
}

void Raise(int cause) {
    Cause* c = Find(cause);
    if (!c->enabled) return;
    // A handler may remove handlers: run over a copy of the chain.
    std::deque<Entry> chain = c->chain;
    for (const Entry& e : chain) e.handler(cause);
}

void OnVBlank() {
    Raise(platform::intc::kCauseVBlankStart);
    Raise(platform::intc::kCauseVBlankEnd);
}

} // namespace

int AddIntcHandler(int cause, IntcHandler handler, int next) {
    Cause* c = Find(cause);
    if (!c || !handler) return -1;
    IntcState& s = S();
    if (s.vblankHandler == 0) s.vblankHandler = platform::AddVBlankHandler(&OnVBlank);
    Entry e{s.nextId++, handler};
    if (next == 0)
        c->chain.push_front(e);
    else
        c->chain.push_back(e);
    return e.id;
}

int RemoveIntcHandler(int cause, int id) {
    Cause* c = Find(cause);
    if (!c) return -1;
    for (auto it = c->chain.begin(); it != c->chain.end(); ++it) {
        if (it->id == id) {
            c->chain.erase(it);
            return static_cast<int>(c->chain.size());
        }
    }
    return -1;
}

namespace {
// Returns 1 when the state changed, 0 when it was already so, -1 for an unknown cause.
int SetEnabled(int cause, bool on) {
    Cause* c = Find(cause);
    if (!c) return -1;
    bool was = c->enabled;
    c->enabled = on;
    return was != on ? 1 : 0;
}
} // namespace

int EnableIntc(int cause) {
    return SetEnabled(cause, true);
}
int DisableIntc(int cause) {
    return SetEnabled(cause, false);
}

void ExitHandler() {}
