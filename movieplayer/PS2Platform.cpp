// REELBOOT's console layer.
#include "movieplayer/PS2Platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ee/cd.h"
#include "platform/ee/devreset.h"
#include "platform/ee/fileio.h"
#include "platform/ee/kernel.h"
#include "platform/ee/pad.h"
#include "platform/ee/sif.h"
#include "platform/host/Frame.h"

namespace reelboot {

// Brings up the I/O processor, the display and the controller for a movie boot program, and works
// out from the command line which movie to play. PlatformManager creates the single PS2Platform on
// first use. Its Initialise has to run before Update and isPlayPressed, which need the display
// buffers and the open pad. use_dvd and disk_boot are read inside Initialise, so they must be set
// before it.
bool AttractMovie = false;
bool OKToQuit = false;
std::int32_t MovieIndex = 0;
bool use_dvd = true;
bool disk_boot = true;
namespace {
char g_argsBuffer[41];
std::vector<std::string>* g_printSink = nullptr;
PS2Platform* g_platform = nullptr;

// Repeats an I/O-processor step until it reports success; past the limit the
// program ends with a message (nothing can be shown without the IOP).
template <class Step> void RetryIop(Step step, const char* what) {
    for (int attempt = 0; !step(); ++attempt) {
        // Counts the attempt that just failed, so the step runs exactly kIopRetryLimit times
        // before the program exits.
        if (attempt + 1 >= kIopRetryLimit) {
            std::fflush(stdout);
            std::fprintf(stderr, "REELBOOT: %s failed %d times; check the disc folder (BRONDELS_DISC)\n", what,
                         kIopRetryLimit);
            std::exit(1);
        }
        platform::WaitPoint();
    }
}

void InitDiscLibrary() {
    sceSifInitRpc(0);
    sceCdInit(SCECdINIT);
    sceCdMmode(use_dvd ? SCECdDVD : SCECdCD);
}
} // namespace
char* args = g_argsBuffer;
char* MovieParameter = nullptr;
alignas(64) std::uint8_t m_padDma[256];
std::uint8_t m_rdata[32];
std::uint32_t m_paddata = 0;

void InitialiseStatics() {
    AttractMovie = false;
    OKToQuit = false;
    MovieIndex = 0;
    use_dvd = true;
    disk_boot = true;
    // 40 spaces with the terminator at index 40. GetCommandLine later writes a name at index 8 of
    // this buffer.
    std::memset(g_argsBuffer, ' ', 40);
    g_argsBuffer[0] = '0';
    g_argsBuffer[40] = '\0';
    args = g_argsBuffer;
    MovieParameter = nullptr;
    std::memset(m_padDma, 0, sizeof m_padDma);
    std::memset(m_rdata, 0, sizeof m_rdata);
    m_paddata = 0;
}

// The sink is borrowed and must outlive its use; with null, Print drops its text.
void SetPrintCapture(std::vector<std::string>* sink) { g_printSink = sink; }

PS2Platform* PlatformManager::GetPlatformAccess() {
    if (!g_platform) g_platform = new PS2Platform;
    return g_platform;
}

void PlatformManager::Reset() {
    delete g_platform;
    g_platform = nullptr;
}

void PS2Platform::Initialise() {
    InitDiscLibrary();
    if (disk_boot) {
        RetryIop([] { return sceSifRebootIop("cdrom:\\IOPRP243.IMG;1") != 0; }, "rebooting the I/O processor");
        RetryIop([] { return sceSifSyncIop() != 0; }, "waiting for the I/O processor");
        // Rebooting the I/O processor ends the RPC bindings made above, so the disc library is set
        // up again before modules are loaded.
        InitDiscLibrary();
        sceFsReset();
    }
    sceSifInitRpc(0);
    sceFsReset();
    sceGsResetPath();
    sceDmaReset(1);
    sceGsResetGraph(0, 1, 2, 1);
    sceGsSetDefDBuff(&mDoubleBuffer, SCE_GS_PSMCT32, 640, 448, 1, 0x31, 1);
    sceSifInitRpc(0);
    // The order matters: PADMAN builds on SIO2MAN and SDRDRV on LIBSD, and the pad calls below
    // need PADMAN running.
    LoadModule("cdrom:\\SIO2MAN.IRX");
    LoadModule("cdrom:\\PADMAN.IRX");
    LoadModule("cdrom:\\LIBSD.IRX");
    LoadModule("cdrom:\\SDRDRV.IRX");
    if (scePadInit(0) != 1) Print("scePadInit Error --");
    if (scePadPortOpen(0, 0, m_padDma) != 1) Print("scePadPortOpen Error --");
    FlushCache(0);
}

void PS2Platform::LoadModule(const char* path) {
    RetryIop([path] { return sceSifLoadModule(path, 0, nullptr) >= 0; }, path);
}

void PS2Platform::Update() {
    // Waits for the vertical blank so that the buffers are not swapped in the middle of a
    // displayed frame.
    sceGsSyncV(0);
    mBufferIndex = 1 - mBufferIndex;
    sceGsSwapDBuff(&mDoubleBuffer, mBufferIndex);
}

void PS2Platform::Usage() {}

void PS2Platform::Print(const char* text) {
    if (g_printSink) g_printSink->push_back(text ? text : "");
}

void PS2Platform::Print(const char* text, int number) {
    if (g_printSink) g_printSink->push_back(std::string(text ? text : "") + " " + std::to_string(number));
}

bool PS2Platform::isPlayPressed() {
    // The pad reports a pressed button as a 0 bit, so the XOR turns presses into 1 bits: bytes FF
    // and BF give 0x0040. A failed read counts as nothing pressed.
    if (scePadRead(0, 0, m_rdata) > 0)
        m_paddata = ((static_cast<std::uint32_t>(m_rdata[2]) << 8) | m_rdata[3]) ^ 0xFFFFu;
    else
        m_paddata = 0;
    return m_paddata != 0;
}

// The result points into argv or into the args buffer, so the caller must not free it. An argument
// of 13 characters yields its last 5.
const char* PS2Platform::GetCommandLine(int argc, char** argv) {
    // Only a program started with exactly one argument was sent by the game;
    // anything else is a cold boot.
    MovieParameter = (argc == 2 && argv) ? argv[1] : nullptr;
    if (MovieParameter) {
        AttractMovie = true;
        // The name starts at character 8; a shorter string names no movie.
        if (std::strlen(MovieParameter) <= 8) return nullptr;
        return MovieParameter + 8;
    }
    args[0] = '0';
    // Nine bytes copy the eight letters and their terminator, so the returned string ends there
    // and not at the spaces that follow.
    std::memcpy(args + 8, "copyrigh", 9);
    AttractMovie = false;
    return args + 8;
}

} // namespace reelboot
