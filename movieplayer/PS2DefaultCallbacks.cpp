// The video library's default memory and file callbacks on the PS2.
#include "movieplayer/PS2DefaultCallbacks.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ee/fileio.h"
#include "platform/ee/sifdma.h"
#include "platform/hw/Bus.h"
#include "platform/host/Console.h"

namespace JEX {

// Supplies main and IOP memory and movie file access on the PS2. A path on the cdrom0 device is
// streamed through the sceCdSt calls; other paths use file descriptors whose reads are polled.
// OpenFile, ReadFile and CloseFile wrap the strFile functions around one open file at a time,
// whose handle is 0. The state of a polled read is global, not kept in StrFile, so only one such
// read can be under way.
bool isStrFileInit = false;
// True from the moment sceRead is issued until a poll finds it finished. While it is true,
// strFileRead starts no new read, so the caller must repeat the call with the same buffer.
bool nonBlockReadReq = false;

namespace {
int gNonBlockReadCount = 0; // what the read under way returned
constexpr int kStreamSectors = 80;
constexpr int kStreamBanks = 5;
// 80 sectors of 2048 bytes are 0x28000; the other 16 bytes leave room to round the start up to a
// 16-byte boundary.
constexpr std::uint32_t kStreamBufferSize = 0x28010;
constexpr std::size_t kMaxNameLength = 31;
} // namespace

// A size of zero or less counts as a failed allocation and stores null in out. An unknown type
// returns before out is written.
_JEXErrors JEXToPS2DefaultMemoryCallback::MemMalloc(void** out, std::int32_t size, _JEXMemoryTypes type) {
    void* p = nullptr;
    if (type == JEX_MEMORY_MAIN) {
        p = size > 0 ? platform::hw::BusAlloc(static_cast<std::size_t>(size), 64) : nullptr;
    } else if (type == JEX_MEMORY_IOP) {
        p = size > 0 ? sceSifAllocIopHeap(static_cast<unsigned>(size)) : nullptr;
    } else {
        return JEX_INVALID_PARAMETER;
    }
    *out = p;
    return p ? JEX_NO_ERROR : JEX_ALLOCATION_FAILED;
}

_JEXErrors JEXToPS2DefaultMemoryCallback::MemRelease(void* p, _JEXMemoryTypes type) {
    if (type == JEX_MEMORY_MAIN) {
        platform::hw::BusFree(p);
    } else if (type == JEX_MEMORY_IOP) {
        sceSifFreeIopHeap(p);
    } else {
        return JEX_INVALID_PARAMETER;
    }
    return JEX_NO_ERROR;
}

int strFileOpen(StrFile* file, const char* path) {
    std::string p = path;
    std::string name;
    std::size_t colon = p.find(':');
    // The comparison is case-sensitive, and only this exact device name selects streaming.
    if (colon != std::string::npos && p.substr(0, colon) == "cdrom0") {
        file->isOnCD = 1;
        std::string rest = p.substr(colon + 1);
        for (char& c : rest) {
            // Disc names are looked up in upper case with backslashes and a version suffix:
            // cdrom0:/intro.pss becomes \INTRO.PSS;1.
            if (c == '/') c = '\\';
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        name = rest.find(';') == std::string::npos ? rest + ";1" : rest;
    } else {
        file->isOnCD = 0;
        // A path without a device is taken from the host, so intro.pss becomes host0:intro.pss.
        name = colon != std::string::npos ? p : "host0:" + p;
    }
    platform::ConsolePrintf(0, "file: %s\n", name.c_str());
    if (file->isOnCD) {
        isStrFileInit = true;
        file->iopBuf = sceSifAllocIopHeap(kStreamBufferSize);
        if (!file->iopBuf) {
            platform::ConsoleError("Cannot open '%s'(sceSifAllocIopHeap)\n", name.c_str());
            return 0;
        }
        std::uint32_t iop = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(file->iopBuf));
        // Rounds the start up to a multiple of 16, so 0x1004 becomes 0x1010. iopBuf keeps the
        // unrounded address because that is the one to free.
        sceCdStInit(kStreamSectors, kStreamBanks, (iop + 15) & ~15u);
        if (!sceCdSearchFile(&file->fp, name.c_str())) {
            platform::ConsoleError("Cannot open '%s'(sceCdSearchFile)\n", name.c_str());
            sceSifFreeIopHeap(file->iopBuf);
            file->iopBuf = nullptr;
            return 0;
        }
        file->size = static_cast<std::int32_t>(file->fp.size);
        if (file->size == 0) platform::ConsoleError("Movie %s: the file is empty; nothing to play\n", name.c_str());
        sceCdRMode mode{0, 0, 0, 0};
        sceCdStStart(file->fp.lsn, &mode);
        return 1;
    }
    file->fd = sceOpen(name.c_str(), SCE_RDONLY | 0x8000);
    // Waits here while the ioctl returns 1, the same value strFileRead takes to mean the operation
    // is still pending.
    while (file->fd >= 0 && sceIoctl(file->fd, 1, nullptr) == 1) {
    }
    if (file->fd < 0) {
        platform::ConsoleError("Cannot open '%s'(sceOpen)\n", name.c_str());
        return 0;
    }
    // Seeking to the end yields the size; the second seek returns to the start so that the first
    // read gets the first byte.
    int size = sceLseek(file->fd, 0, SCE_SEEK_END);
    if (size < 0) {
        platform::ConsoleError("sceLseek() fails (%s): %d\n", name.c_str(), size);
        sceClose(file->fd);
        return 0;
    }
    file->size = size;
    if (size == 0) platform::ConsoleError("Movie %s: the file is empty; nothing to play\n", name.c_str());
    if (sceLseek(file->fd, 0, SCE_SEEK_SET) < 0) {
        platform::ConsoleError("sceLseek() fails (%s)\n", name.c_str());
        sceClose(file->fd);
        return 0;
    }
    nonBlockReadReq = false;
    return 1;
}

int strFileClose(StrFile* file) {
    if (file->isOnCD) {
        // The stream is stopped before its IOP buffer is freed, because streaming fills that
        // buffer in the background.
        sceCdStStop();
        if (file->iopBuf) sceSifFreeIopHeap(file->iopBuf);
        file->iopBuf = nullptr;
    } else {
        sceClose(file->fd);
    }
    return 1;
}

int strFileRead(StrFile* file, void* buff, int size) {
    if (file->isOnCD) {
        unsigned err = 0;
        // Only whole sectors are requested: a size of 5000 asks for 2 sectors and yields at most
        // 4096 bytes.
        int n = sceCdStRead(static_cast<unsigned>(size / 2048), static_cast<unsigned*>(buff), 0, &err);
        return n * 2048;
    }
    if (!nonBlockReadReq) {
        gNonBlockReadCount = sceRead(file->fd, buff, size);
        nonBlockReadReq = true;
    }
    // Still pending: returns 0 and keeps the flag, so the next call polls again instead of reading
    // further into the file.
    if (sceIoctl(file->fd, 1, nullptr) == 1) return 0;
    nonBlockReadReq = false;
    // What the read delivered, not the size asked: at the end of the file
    // the rest of the buffer holds stale bytes.
    return gNonBlockReadCount > 0 ? gNonBlockReadCount : 0;
}

JEXToPS2DefaultIOCallback::~JEXToPS2DefaultIOCallback() {
    CloseFile(0);
    delete mFile;
}

char* JEXToPS2DefaultIOCallback::TranslateFilename(const char* name) {
    // Only a plain file name: the name becomes part of a disc path.
    if (!name) return nullptr;
    std::size_t n = std::strlen(name);
    if (n == 0 || n > kMaxNameLength) return nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // A separator, colon or semicolon would change the directory, device or version in the
        // path built below.
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == ';') return nullptr;
    }
    JEXToMemoryCallback* mem = VideoManagerFactory::GetVideoManagerInterface()->GetJEXToMemoryCallbacks();
    void* out = nullptr;
    // The 16 extra bytes cover the 8-character prefix, the 6-character suffix and the terminator,
    // 15 in all.
    if (!mem || mem->MemMalloc(&out, static_cast<std::int32_t>(n + 16), JEX_MEMORY_MAIN) != JEX_NO_ERROR || !out)
        return nullptr;
    std::snprintf(static_cast<char*>(out), n + 16, "cdrom0:\\%s.pss;1", name);
    return static_cast<char*>(out);
}

int JEXToPS2DefaultIOCallback::OpenFile(const char* path) {
    // Opening replaces the current file, which is closed first so that its descriptor or IOP
    // buffer is released.
    if (mFile) {
        strFileClose(mFile);
        delete mFile;
        mFile = nullptr;
    }
    if (!path) return -1;
    mFile = new StrFile{};
    if (!strFileOpen(mFile, path)) {
        delete mFile;
        mFile = nullptr;
        return -1;
    }
    return 0;
}

_JEXErrors JEXToPS2DefaultIOCallback::CloseFile(int handle) {
    if (handle != 0) return JEX_INVALID_FILE_HANDLE;
    // Closing with nothing open succeeds, which lets the destructor call this unconditionally.
    if (!mFile) return JEX_NO_ERROR;
    int ok = strFileClose(mFile);
    delete mFile;
    mFile = nullptr;
    return ok ? JEX_NO_ERROR : JEX_CLOSE_FILE_FAILED;
}

_JEXErrors JEXToPS2DefaultIOCallback::ReadFile(int handle, void* buffer, int size, int* read) {
    if (handle != 0) return JEX_INVALID_FILE_HANDLE;
    int n = mFile ? strFileRead(mFile, buffer, size) : 0;
    *read = n;
    // Zero bytes gives this error whether no file is open, a polled read is still pending or
    // nothing was delivered; the status alone does not tell these apart.
    return n == 0 ? JEX_READ_FILE_FAILED : JEX_NO_ERROR;
}

} // namespace JEX
