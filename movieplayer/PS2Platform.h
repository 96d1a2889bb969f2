// REELBOOT's console layer: start-up of the console, the display's double
// buffer, the pad, and the program's message output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ee/libgraph.h"

namespace reelboot {

class PS2Platform {
public:
    virtual ~PS2Platform() = default;
    virtual void Initialise();
    // Waits for the vertical blank and swaps the double buffer.
    virtual void Update();
    virtual void Usage();
    // Messages go nowhere (a capture installed by tests sees them).
    virtual void Print(const char* text);
    virtual void Print(const char* text, int number);
    // Whether any digital button of the pad in port 0 is held.
    virtual bool isPlayPressed();
    // The name of the first movie to play; null when the game's argument
    // names none.
    virtual const char* GetCommandLine(int argc, char** argv);

    // Loads an I/O-processor module, retrying a bounded number of times.
    void LoadModule(const char* path);

    std::int32_t mBufferIndex = 0;
    sceGsDBuff mDoubleBuffer{};
};

class PlatformManager {
public:
    // The single platform object, created (buffer index 0) on the first call.
    static PS2Platform* GetPlatformAccess();
    // Destroys it (start of a run; tests).
    static void Reset();
};

// Tests: every Print lands here ("text" or "text number"); null: nowhere.
void SetPrintCapture(std::vector<std::string>* sink);

// The program-wide variables of the boot chain.
extern bool AttractMovie;
extern bool OKToQuit;
extern std::int32_t MovieIndex;
extern bool use_dvd;
extern bool disk_boot;
extern char* args; // points at a 41-byte buffer: 40 characters and a zero
extern char* MovieParameter;
extern std::uint8_t m_padDma[256];
extern std::uint8_t m_rdata[32];
extern std::uint32_t m_paddata;

// Gives every variable above its value at load.
void InitialiseStatics();

// Attempts at the I/O-processor reboot, its sync and each module load before
// the program gives up (exit 1): the console retried for ever.
constexpr int kIopRetryLimit = 300;

} // namespace reelboot
