// Stand-in for the main processor's kernel (console output, caches, the
// background-colour register, halts).
#include "platform/ee/kernel.h"
#include "platform/host/CallLog.h"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/host/Folders.h"
#include "platform/host/Frame.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/SoundOut.h"

#include "platform/host/Console.h"
#include "platform/host/Entry.h"

extern "C" int scePrintf(const char* fmt, ...) {
    va_list args, copy;
    va_start(args, fmt);
    va_copy(copy, args);
    platform::ConsoleVPrintf(0, fmt, args);
    // The engine's progress and error prints come here as well as the
    // traces: its warning lines are checked like the game print's.
    platform::NoteFormatted(platform::LineKind::Text, platform::NoteAs::ConsolePieces, fmt, copy);
    va_end(copy);
    va_end(args);
    return 0;
}

extern "C" void FlushCache(int mode) { platform::LogCall("FlushCache", std::to_string(mode)); }
extern "C" void SyncDCache(void*, void*) {}

namespace platform {
namespace {
unsigned g_background = 0;
Launcher g_launcher = nullptr;

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The host program that stands for a console program file, or "".
std::string HostProgramFor(std::string_view rest) {
    std::string file(rest);
    std::size_t cut = file.find_last_of("\\/");
    if (cut != std::string::npos) file.erase(0, cut + 1);
    std::size_t semi = file.find(';');
    if (semi != std::string::npos) file.erase(semi);
    file = Upper(file);
    if (file == "BRONDELS.ELF") return "brondels";
    if (file == "REELBOOT") return "reelboot";
    return "";
}

// The folder of the running program.
std::string OwnFolder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string self(buf, static_cast<std::size_t>(n));
    std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

// Replaces the process with the host program; returns on failure only, the
// failure said as an error (the caller, which has let go of its renderer and
// pads, ends the program).
void ExecHostProgram(const char* path, const char* argument) {
    std::string_view rest;
    Device device = DeviceOf(path, &rest);
    const std::string program = OwnFolder() + "/" + HostProgramFor(rest);
    // The run goes on in the new program: its frames, its snapshots and its
    // sound file continue this one's.
    char frames[32];
    std::snprintf(frames, sizeof frames, "%llu", static_cast<unsigned long long>(FrameCount()));
    setenv("BRONDELS_SESSION_FRAMES", frames, 1);
    // So are the unexpected warnings it has seen, which fail the sitting.
    std::snprintf(frames, sizeof frames, "%lld", UnexpectedGameWarnings());
    setenv("BRONDELS_SESSION_WARNINGS", frames, 1);
    setenv("BRONDELS_BOOT", device == Device::Disc ? "disc" : "host", 1);
    SoundOutHandOff();
    std::fflush(stdout);
    std::fflush(stderr);
    char* args[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument), nullptr};
    execv(program.c_str(), args);
    ConsoleError("LoadExecPS2: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
}

} // namespace

void SetLauncher(Launcher launcher) { g_launcher = launcher; }

void SetBackgroundColour(unsigned rgb) { g_background = rgb & 0xffffffu; }
unsigned GetBackgroundColour() { return g_background; }

void HaltWithColour(unsigned rgb, const char* why) {
    SetBackgroundColour(rgb);
    std::fflush(stdout);
    std::fprintf(stderr, "HALT (background 0x%06x): %s\n", rgb & 0xffffffu, why ? why : "");
    std::fflush(stderr);
    std::_Exit(3);
}

bool WriteDevelopmentConsole(const char* text) {
    if (CurrentBoot() != BootMode::Host) return false;
    ConsolePrintf(0, "%s", text);
    return true;
}

} // namespace platform

// A refused or failed hand-off is an error for the user, heard by the warning
// check; the call returns, and its caller ends the program.
extern "C" void LoadExecPS2(const char* path, int argc, char** argv) {
    using namespace platform;
    LogCall("LoadExecPS2", path ? path : "");
    std::string_view rest;
    Device device = path ? DeviceOf(path, &rest) : Device::None;
    if (device != Device::Disc && device != Device::Host) {
        ConsoleError("LoadExecPS2: '%s' names no program on the disc or the development host\n",
                     path ? path : "(null)");
        return;
    }
    if (HostProgramFor(rest).empty()) {
        ConsoleError("LoadExecPS2: '%s' is not a program of this system\n", path);
        return;
    }
    std::string file;
    struct stat st {};
    if (!ResolveDevicePath(path, file) || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ConsoleError("LoadExecPS2: %s: no such file\n", path);
        return;
    }
    if (argc != 1 || !argv || !argv[0]) {
        ConsoleError("LoadExecPS2: %s takes exactly one argument, not %d\n", path, argc);
        return;
    }
    if (g_launcher) {
        std::fflush(stdout);
        g_launcher(path, argv[0]);
        ConsoleError("LoadExecPS2: the launcher returned\n");
        return;
    }
    ExecHostProgram(path, argv[0]);
}
