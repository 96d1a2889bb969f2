#include "Components/EntityLibs/ThreadStacks.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#if BRONDELS_SANITIZE
#include <sanitizer/asan_interface.h>
#endif

namespace ThreadStacks {
namespace {
std::vector<void*> pool;
// Every guard page ever made, for the overflow handler. Fixed storage: the
// handler reads it without allocating.
char* guards[kMaxStacks];
int made = 0;
// The guard below each stack: 64 KB, so that a frame of a few kilobytes
// stepping over the stack's end still lands in it.
constexpr std::size_t kGuardBytes = 64 * 1024;
static_assert(kGuardBytes + kStackBytes == kStackSpacing);
bool handlerInstalled = false;
struct sigaction previous;

void OnFault(int sig, siginfo_t* info, void*) {
    char* at = static_cast<char*>(info->si_addr);
    for (int i = 0; i < made; ++i) {
        if (at >= guards[i] && at < guards[i] + kGuardBytes) {
            static const char msg[] = "FATAL: behaviour thread stack overflow (256 KB per thread)\n";
            (void)!write(2, msg, sizeof msg - 1);
            _exit(70);
        }
    }
    // Not ours: give the fault back to whoever handled it before.
    sigaction(sig, &previous, nullptr);
}

void InstallOverflowHandler() {
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = OnFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &previous);
}
} // namespace

void* Take() {
    if (!pool.empty()) {
        void* s = pool.back();
        pool.pop_back();
        return s;
    }
    if (made == kMaxStacks) return nullptr; // the caller says so, once per refused thread
    if (!handlerInstalled) {
        InstallOverflowHandler();
        handlerInstalled = true;
    }
    void* m = mmap(nullptr, kGuardBytes + kStackBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    char* base = static_cast<char*>(m);
    if (mprotect(base + kGuardBytes, kStackBytes, PROT_READ | PROT_WRITE) != 0) {
        munmap(m, kGuardBytes + kStackBytes);
        return nullptr;
    }
    guards[made++] = base;
    return base + kGuardBytes;
}

void Give(void* stack) {
    if (!stack) return;
#if BRONDELS_SANITIZE
    // A thread deleted while suspended leaves its frames' poisoning behind.
    __asan_unpoison_memory_region(stack, kStackBytes);
#endif
    pool.push_back(stack);
}

int Made() {
    return made;
}
int Pooled() {
    return static_cast<int>(pool.size());
}
} // namespace ThreadStacks
