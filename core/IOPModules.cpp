// Hardware reset at start-up and the I/O-processor modules.
#include "core/IOPModules.h"

#include <strings.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/FileSystem.h"
#include "platform/ee/cd.h"
#include "platform/ee/devreset.h"
#include "platform/ee/fileio.h"
#include "platform/ee/kernel.h"
#include "platform/ee/sif.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"

// Resets the console's units, restarts the I/O processor when booting from disk, and loads its
// driver modules. ResetHardware has to come first, because a reboot of that processor throws out
// what was loaded; IOPLoadModules then walks this table through LoadModule, with GetModulePath
// turning each name into a disc or host path. The table's order is the load order, and a module
// goes after those it uses, as PADMAN.IRX after SIO2MAN.IRX.
const char* const IOPModules::kModules[IOPModules::kModuleCount] = {
    "SIO2MAN.IRX", "MTAPMAN.IRX", "PADMAN.IRX", "MCMAN.IRX", "MCSERV.IRX",
    "LIBSD.IRX",   "CDARB.IRX",   "KAVSD.IRX",  "USBD.IRX",  "USBMIC.IRX",
};

namespace {

void InitDiscLibrary() {
    sceSifInitRpc(0);
    sceCdInit(SCECdINIT);
    sceCdMmode(use_dvd ? SCECdDVD : SCECdCD);
}

// The reboot and its sync, repeated until they succeed: without limit on
// the console, a bounded number of times here (then the program ends).
void RebootIop(const char* image) {
    for (int attempt = 0; !sceSifRebootIop(image); ++attempt)
        FileSystem::RetryLimitReached(attempt, "rebooting the I/O processor");
    for (int attempt = 0; !sceSifSyncIop(); ++attempt)
        FileSystem::RetryLimitReached(attempt, "waiting for the I/O processor");
}

} // namespace

void ResetHardware() {
    sceDevVif0Reset();
    sceDevVif1Reset();
    sceDevVu0Reset();
    sceDevVu1Reset();
    sceGsResetPath();
    sceDmaReset(1);
    if (use_cd) {
        InitDiscLibrary();
        // The image is read from the disc, which is why the disc library is up before the reboot;
        // the reboot drops its connection, so it is set up again before the file system reset.
        if (disk_boot) {
            RebootIop("cdrom0:\\IOPRP243.IMG;1");
            InitDiscLibrary();
            sceFsReset();
        }
        return;
    }
    if (disk_boot) {
        sceSifInitRpc(0);
        RebootIop("host0:\\usr\\local\\sce\\iop\\modules\\IOPRP243.IMG");
    }
    sceSifInitRpc(0);
    sceFsReset();
}

void GetModulePath(char* path, const char* name) {
    const char* prefix = gFilePrefix ? gFilePrefix : "host:";
    if (use_cd) {
        // Case is ignored in the prefix. "atfile:x:dir" keeps its first 8 characters and gives
        // "atfile:x:/usr/local/sce/iop/modules/" plus the name; the disc setting above takes
        // precedence over any prefix.
        std::snprintf(path, IOPModules::kPathSize, "cdrom0:\\%s;1", name);
    } else if (::strncasecmp(prefix, "atfile", 6) == 0) {
        // Up to the last ':'; a prefix without one is kept whole.
        const char* colon = std::strrchr(prefix, ':');
        int keep = static_cast<int>(colon ? colon - prefix : static_cast<std::ptrdiff_t>(std::strlen(prefix)));
        std::snprintf(path, IOPModules::kPathSize, "%.*s:/usr/local/sce/iop/modules/%s", keep, prefix, name);
    } else {
        std::snprintf(path, IOPModules::kPathSize, "host0:/usr/local/sce/iop/modules/%s", name);
    }
}

int LoadModule(const char* name) {
    char path[IOPModules::kPathSize];
    GetModulePath(path, name);
    // Failed disc loads are tried again until RetryLimitReached gives up, while a host failure
    // ends the program at once. The function therefore returns only with a result of 0 or more.
    for (int attempt = 0;; ++attempt) {
        int result = sceSifLoadModule(path, 0, nullptr);
        if (result >= 0) return result;
        if (!use_cd) {
            // The development host's modules come from its folder: name the
            // setting that chooses it.
            platform::ConsoleError("Can't load module %s (error number %d); the host folder is \"%s\" (BRONDELS_HOST)\n",
                                   path, result, platform::GetSettings().hostDir.c_str());
            std::exit(1);
        }
        FileSystem::RetryLimitReached(attempt, path);
    }
}

void IOPLoadModules() {
    sceSifInitRpc(0);
    for (const char* module : IOPModules::kModules) LoadModule(module);
}
