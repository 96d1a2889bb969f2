// Debug output to the console channels and the debugger console.
#include "core/DebugOutput.h"

#include <malloc.h>

#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/ee/fileio.h"
#include "platform/ee/sndebug.h"
#include "platform/host/Console.h"
#include "platform/host/GameWarnings.h"

// Formats printf-style text and sends it to one of three places: the handle in gPrintfHandle, the
// console channels opened by CTTYManager::Init, or the debugger console when no handle is set. The
// text also goes to the warning check, so the argument list is copied before formatting uses it
// up. Init has to run before the stream prints, because their handles are -1 until then. The VU0
// register dump goes out through printfRedirector and so follows the same choice of destination.
int gPrintfHandle = -1;
int CTTYManager::mHandle[3] = {-1, -1, -1};

namespace {

constexpr std::size_t kPrintBuffer = 4096;

// Formats into buf, cutting text that does not fit; returns the length kept.
int Format(char (&buf)[kPrintBuffer], const char* fmt, va_list args) {
    // vsnprintf returns the length the whole text would need, not the length stored. For a
    // 5,000-character text n is 5000 while buf holds 4,095, so the kept length is measured with
    // strlen below.
    int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return static_cast<int>(std::strlen(buf));
}

// Formats into the buffer and writes the text, without its terminator, to
// handle in one write.
void WriteFormatted(int handle, const char* fmt, va_list args) {
    va_list copy;
    // Format leaves args unusable, so the later NoteFormatted call needs its own copy.
    va_copy(copy, args);
    char buf[kPrintBuffer];
    const int len = Format(buf, fmt, args);
    sceWrite(handle, buf, len);
    // The back end's free texts are heard by the warning check by their words.
    platform::NoteFormatted(platform::LineKind::Text, platform::NoteAs::Lines, fmt, copy);
    va_end(copy);
}

// One record shared by all dumps; each Vu0PrintRegs call overwrites it.
sceDevVu0Cnd vu0stuff;

} // namespace

int printfRedirector(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    if (gPrintfHandle < 0) {
        va_list copy;
        va_copy(copy, args);
        char buf[kPrintBuffer];
        Format(buf, fmt, args);
        snputs(buf);
        platform::ConsolePrintf(0, "%s", buf);
        platform::NoteFormatted(platform::LineKind::Text, platform::NoteAs::Lines, fmt, copy);
        va_end(copy);
    } else {
        WriteFormatted(gPrintfHandle, fmt, args);
    }
    va_end(args);
    return 0;
}

void StreamPrint(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    WriteFormatted(CTTYManager::mHandle[1], fmt, args);
    va_end(args);
}

void DebugStreamPrint(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    WriteFormatted(CTTYManager::mHandle[2], fmt, args);
    va_end(args);
}

void CTTYManager::Init() {
    for (int n = 0; n < 3; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "tty%d:", n);
        mHandle[n] = sceOpen(name, SCE_WRONLY);
    }
}

void DebugCMU_P(const char*) {
    struct mallinfo2 info = mallinfo2();
    (void)info;
}

int myDevVu0GetCnd(sceDevVu0Cnd* cnd) {
    const platform::Vu0Registers& regs = platform::HostVu0Registers();
    std::memcpy(cnd->vf, regs.vf, sizeof cnd->vf);
    std::memcpy(cnd->vi, regs.vi, sizeof cnd->vi);
    return 1;
}

int Vu0PrintRegs(int) {
    if (myDevVu0GetCnd(&vu0stuff)) {
        for (int i = 0; i < 32; ++i) {
            const float* v = vu0stuff.vf[i];
            // The same 32 bits of w read as an integer, so 1.0 is also shown as 1065353216. VU0
            // has 16 integer registers, hence the VI column only for the first 16 rows.
            const int wBits = std::bit_cast<int>(v[3]);
            if (i < 16)
                printfRedirector("VF%02d %12.4f %12.4f %12.4f %12.4f %d | VI%02d%6d\n", i, v[0], v[1], v[2], v[3],
                                 wBits, i, static_cast<int>(vu0stuff.vi[i]));
            else
                printfRedirector("VF%02d %12.4f %12.4f %12.4f %12.4f %d\n", i, v[0], v[1], v[2], v[3], wBits);
        }
    }
    // The handler's closing memory synchronisation.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return 0;
}
