// Stand-in for the kernel's interrupt-controller calls. The vertical-blank
// causes are raised by the host's frame pacing (platform::VBlank): the start
// of the blank, then its end.
#pragma once

namespace platform::intc {
constexpr int kCauseVBlankStart = 2;
constexpr int kCauseVBlankEnd = 3;
} // namespace platform::intc

using IntcHandler = int (*)(int cause);

// Adds a handler for the cause: at the head of its chain when next is 0, at
// the tail otherwise. Returns the handler's id (above 0), or -1 for a cause
// the host does not raise.
int AddIntcHandler(int cause, IntcHandler handler, int next);
int RemoveIntcHandler(int cause, int id);
// Handlers of a cause run only while the cause is enabled.
int EnableIntc(int cause);
int DisableIntc(int cause);
// Returns to the interrupted code: nothing to do on this host.
void ExitHandler();
