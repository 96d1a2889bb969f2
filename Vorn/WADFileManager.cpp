// The archive file manager.
#include "Vorn/WADFileManager.h"

#include <cstring>
#include <string>

#include "Vorn/PS2/Ps2PlatSpecHost.h"
#include "Vorn/PS2/QIBPackages.h"
#include "core/WadArchive.h"
#include "platform/ee/fileio.h"
#include "platform/ee/kernel.h"
#include "platform/host/Frame.h"

namespace Vorn {

namespace {

// Volatile makes the compiler carry out each increment, so the counting loop in the handshake is
// not optimised away.
volatile unsigned int g_waitCounter = 0;

} // namespace

WADFileManager::~WADFileManager() {
    // In a destructor the virtual call resolves to this class's own CloseWAD, whatever a subclass
    // overrides.
    CloseWAD();
}

void PrepareBinaryWAD(const char* name, const char*, const WADFileManager& manager) {
    std::string text;
    if (!ReadHostText(".fileserv", text) || text != "ACTIVE") return;
    scePrintf("PrepareBinaryWAD(%s)\n", name);
    const char* title = manager.GetTitleName();
    // For the name "maps" and the title "Demo" the request reads "#maps.qib#Demo#PS2"; a null
    // title leaves that field empty.
    std::string request = std::string("#") + name + ".qib#" + (title ? title : "") + "#PS2";
    int fd = hostOpen(".ps2_to_pc", SCE_WRONLY | SCE_CREAT | SCE_TRUNC);
    if (fd >= 0) {
        sceWrite(fd, request.data(), static_cast<int>(request.size()));
        sceClose(fd);
    }
    scePrintf("Waiting\n");
    // The console waited without limit; here the wait gives up after a
    // bounded number of polls (one vertical blank each) so that a file server
    // that died cannot hang the program.
    for (int poll = 0; poll < kFileServerPollLimit; ++poll) {
        for (int i = 0; i < 1000; ++i) g_waitCounter = g_waitCounter + 1;
        platform::VBlank();
        // The answer comes back in the file that carried the request, so until it is replaced the
        // text read is not "DONE" and polling goes on.
        if (ReadHostText(".ps2_to_pc", text)) {
            scePrintf("read '%s'\n", text.c_str());
            if (text == "DONE") {
                scePrintf("\nDone signal recieved\n");
                return;
            }
        }
    }
    scePrintf("PrepareBinaryWAD(%s): no answer from the file server, opening the archive as it is\n", name);
}

IWad* WADFileManager::OpenWAD(const char* name, ResourceType, OpenWadFlag flag) {
    // Closing comes first, so a null name or another media type leaves no archive open, and an
    // IWad pointer from an earlier call is dead from here on.
    CloseWAD();
    packageLoaded_ = true;
    if (!name) return nullptr;
    IWadPlatformSpecific* reader = nullptr;
    std::string path;
    switch (GetMediaType()) {
    case 1:
        path = std::string(name) + ".wad";
        scePrintf("OpenWadCD(%s)\n", name);
        reader = &ps2PlatSpecCD;
        break;
    case 3: {
        const char* prefix = GetHostFilePrefix();
        path = std::string(prefix ? prefix : "host:") + name + ".wad";
        scePrintf("OpenWadHOST(%s)\n", name);
        reader = &ps2PlatSpecHost;
        // The handshake has to end before the package and the archive are opened below, as both
        // are read after it.
        PrepareBinaryWAD(name, name, *this);
        break;
    }
    default:
        return nullptr;
    }
    // A failed package does not stop the archive from opening; only LastPackageLoaded reports it.
    // With kOpenWadNoPackage the load is skipped and counts as a success.
    packageLoaded_ = flag == kOpenWadNoPackage || QIBLoadQIBWad((std::string(name) + ".qib").c_str(), 0xF00);
    current_ = IWadInternal::Create(path.c_str(), reader);
    return current_;
}

void WADFileManager::CloseWAD() {
    delete current_;
    // The null makes a second close harmless, such as the destructor's after an explicit one.
    current_ = nullptr;
}

IFile* WADFileManager::OpenFile(const char* name, ResourceType) {
    if (!current_) return nullptr;
    // The downcast holds because current_ is only ever set from IWadInternal::Create or to null.
    return static_cast<IWadInternal*>(current_)->OpenFile(name);
}

} // namespace Vorn
