// Stand-in for the main processor's memory-card library. Each call sends a
// request to the memory-card server and returns 0 when it was taken (a
// negative value when a request is still outstanding or the library is not
// running); sceMcSync gives its result. A request completes at the next
// vertical blank: a blocking sceMcSync waits for it, a polled one sees it
// finished from the next blank on.
#pragma once

#include "platform/ee/fileio.h"

// sceMcSync results.
constexpr int sceMcExecIdle = -1;   // no request outstanding
constexpr int sceMcExecRun = 0;     // the request is still running
constexpr int sceMcExecFinish = 1;  // the request finished; its result is given

// Request numbers (sceMcSync's cmd).
enum {
    sceMcFuncNoCardInfo = 1,
    sceMcFuncNoOpen = 2,
    sceMcFuncNoClose = 3,
    sceMcFuncNoSeek = 4,
    sceMcFuncNoRead = 5,
    sceMcFuncNoWrite = 6,
    sceMcFuncNoMkdir = 11,
    sceMcFuncNoFormat = 16,
    sceMcFuncNoDelete = 17,
};

// Open modes: the file library's SCE_RDONLY, SCE_WRONLY, SCE_RDWR, SCE_CREAT.

// Binds the memory-card server (the MCSERV module must be running): 0, or -1.
int sceMcInit();
// Slots of a controller port's card side: 4 with a multitap whose card port
// (2 or 3) is open, else 1.
int sceMcGetSlotMax(int port);
// Result: -1 a new formatted card, 0 the same card as before, -2 an
// unformatted card, -5 a card of the wrong type, -10 no card. type, free
// clusters and the formatted flag are written when the request completes.
int sceMcGetInfo(int port, int slot, int* type, int* free, int* format);
int sceMcOpen(int port, int slot, const char* name, int mode); // result: a file handle
int sceMcClose(int fd);
int sceMcRead(int fd, void* buffer, int size);       // result: bytes read
int sceMcWrite(int fd, const void* buffer, int size); // result: bytes written
int sceMcSeek(int fd, int offset, int mode);
int sceMcMkdir(int port, int slot, const char* name); // result -4: it exists
int sceMcDelete(int port, int slot, const char* name);
int sceMcFormat(int port, int slot);
// mode 0 waits for the outstanding request, mode 1 only looks. Returns
// sceMcExecFinish with *cmd and *result set, sceMcExecRun, or sceMcExecIdle.
int sceMcSync(int mode, int* cmd, int* result);

namespace platform::mc {
// The result of a request on a card whose folder waits beside it, where a
// format that did not finish left it, and cannot be put back: the card
// needs the player's attention, and nothing on it is read or written until
// its folder is back (a host card's state; the server says where it waits).
constexpr int kNeedsAttention = -6;

// Forgets the library's binding and any outstanding request (tests).
void ResetLibrary();
} // namespace platform::mc
