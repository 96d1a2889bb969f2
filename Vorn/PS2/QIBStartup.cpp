// The renderer's start-up of the platform and the back end.
#include <cstdio>
#include <string>

#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/Vorn.h"
#include "core/CDArbiter.h"
#include "core/DebugOutput.h"
#include "core/FileSystem.h"
#include "core/IOPModules.h"
#include "backend/gamedata.h"
#include "platform/ee/fileio.h"

namespace Vorn {

namespace {
// The CD-arbiter client is opened once the modules are loaded (media 0 host,
// 1 CD, 2 DVD): the tray checker and the back end's stream manager share it.
void StartStreamManager(const PlatformInitBlock& block) {
    if (!CFileCDA::_instance) CFileCDA::_instance = new CFileCDA;
    CFileCDA::_instance->Init(block.useCD ? (block.useDVD ? 2u : 1u) : 0u);
}
} // namespace

void QIBStartup(const PlatformInitBlock* block, bool accumulationBuffer) {
    static const PlatformInitBlock defaults;
    const PlatformInitBlock& p = block ? *block : defaults;
    // 1. The title and the disc flags.
    static std::string title;
    title = p.titleName;
    gTitleName = title.c_str();
    use_cd = p.useCD;
    disk_boot = p.diskBoot;
    big_file = p.bigFile;
    use_dvd = p.useDVD;
    // 2. Hardware, file system, debug channels.
    ResetHardware();
    InitFilesystem(p.titleName.c_str(), p.hostPrefix);
    CTTYManager::Init();
    // 3. Console output also into the host's "tty.txt" (a missing prefix
    // counts as none; a path that would not fit is not opened).
    if (p.ttyToFile) {
        char path[512];
        const int n = std::snprintf(path, sizeof path, "%stty.txt", p.hostPrefix ? p.hostPrefix : "");
        if (n > 0 && n < int(sizeof path)) {
            const int fd = sceOpen(path, 0x602);
            if (fd >= 0) gPrintfHandle = fd;
        }
    }
    // 4. The I/O-processor modules, then the vector units (the back end's
    // start-up below).
    IOPLoadModules();
    StartStreamManager(p);
    // 5 to 13.
    QIBStartBackEnd(p, accumulationBuffer);
}

} // namespace Vorn
