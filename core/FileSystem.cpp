// The game's synchronous file layer over the disc library or the host.
#include "core/FileSystem.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "backend/dbgstr.h"
#include "core/LittleEndian.h"
#include "platform/ee/cd.h"
#include "platform/ee/fileio.h"
#include "platform/ee/kernel.h"
#include "platform/host/Frame.h"
#include "platform/host/Console.h"

unsigned char use_cd = 0;
unsigned char big_file = 0;
unsigned char use_dvd = 0;
unsigned char disk_boot = 1;
const char* gFilePrefix = "host:";
const char* gVornTitleName = "";

namespace {

constexpr int kBufferSize = 65536;

struct DirEntry {
    char name[32];
    char directory[32];
    std::uint32_t size;
    std::uint32_t offset;
};

// A negative handle means nothing is readable: -1 when closed, -2 after a failed disc open, or the
// error code of a failed host open. On the disc an open file has handle 0, which is a marker and
// not a descriptor.
struct FileState {
    std::vector<DirEntry> directory;
    unsigned baseSector = 0;
    unsigned wadSize = 0;     // bytes of "GAME.WAD" on the disc
    unsigned startSector = 0; // first sector of the open file
    sceCdRMode mode{0, SCECdSpinNom, SCECdSecS2048, 0};
    int handle = -1;
    unsigned currentSector = 0;
    unsigned fileSize = 0;
    unsigned sectorsPerRefill = 0;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(kBufferSize);
    int chunk = 0;     // valid bytes in the buffer
    int position = -1; // read position in the buffer; -1 right after an open
    std::string lastPath;
    std::string prefix = "host:";
    std::string title;
};

// The function-local static is built on first call, so the state is ready even if another static
// initialiser uses it.
FileState& State() {
    static FileState s;
    return s;
}

// Reads exactly n bytes from a descriptor; false when fewer came.
bool ReadAll(int fd, void* dst, int n) {
    int done = 0;
    while (done < n) {
        int r = sceRead(fd, static_cast<char*>(dst) + done, n - done);
        // Zero (end of file) and negative (error) both end the loop; a short positive read just
        // continues from where it stopped.
        if (r <= 0) return false;
        done += r;
    }
    return true;
}

// Mounts "GAME.DIR": the table of {name[32], directory[32], size, offset}.
void MountDirectory() {
    FileState& s = State();
    int fd = -1;
    for (int attempt = 0;; ++attempt) {
        fd = sceOpen("cdrom0:\\GAME.DIR;1", SCE_RDONLY);
        if (fd >= 0) break;
        // This call either returns false after a wait or exits the program, so the loop can only
        // be left with an open descriptor.
        FileSystem::RetryLimitReached(attempt, "opening GAME.DIR");
    }
    unsigned char word[4];
    std::uint32_t count = 0;
    if (ReadAll(fd, word, 4)) count = LoadLe32(word);
    // The real file size limits the stored count before memory is reserved for it. A 148-byte file
    // has room for (148 - 4) / 72 = 2 entries, whatever its count says. The second seek returns to
    // byte 4, just past the count.
    int size = sceLseek(fd, 0, SCE_SEEK_END);
    sceLseek(fd, 4, SCE_SEEK_SET);
    std::uint32_t fits = size > 4 ? static_cast<std::uint32_t>(size - 4) / FileSystem::kDirEntrySize : 0;
    if (count > fits) {
        platform::ConsoleError("GAME.DIR holds %u entries, not %u: the rest is ignored\n", fits, count);
        count = fits;
    }
    scePrintf(" Files %d\n", static_cast<int>(count));
    s.directory.assign(count, DirEntry{});
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char raw[FileSystem::kDirEntrySize];
        if (!ReadAll(fd, raw, FileSystem::kDirEntrySize)) {
            // Keeps only the entries that were read whole.
            s.directory.resize(i);
            break;
        }
        DirEntry& e = s.directory[i];
        std::memcpy(e.name, raw, 32);
        std::memcpy(e.directory, raw + 32, 32);
        e.name[31] = 0; // an unterminated field ends at its 31st character
        e.directory[31] = 0;
        e.size = LoadLe32(raw + 64);
        e.offset = LoadLe32(raw + 68);
    }
    sceClose(fd);
    sceCdlFILE file{};
    for (int attempt = 0;; ++attempt) {
        if (sceCdSearchFile(&file, "\\GAME.WAD;1") == 1) break;
        FileSystem::RetryLimitReached(attempt, "finding GAME.WAD");
    }
    s.baseSector = file.lsn;
    s.wadSize = file.size;
}

// Looks a path up in the directory; null when not there.
const DirEntry* Lookup(const char* path) {
    FileState& s = State();
    const char* slash = dbgstrchr(path, '/');
    const char* cut = slash ? dbgstrrchr(path, '/') : nullptr;
    const char* name = path;
    std::string dir;
    if (cut) {
        // "levels/a.wad" gives the name "a.wad" and the directory "levels".
        name = cut + 1;
        dir.assign(path, cut);
    } else if (slash) {
        name = slash + 1; // a path whose only '/' leads it has no directory
    }
    // Stored fields hold at most 31 characters, so a longer name or directory could never match an
    // entry.
    if (std::strlen(name) > FileSystem::kNameChars || dir.size() > FileSystem::kNameChars) {
        platform::ConsoleError("File not found %s (name longer than %d characters)\n", name, FileSystem::kNameChars);
        return nullptr;
    }
    for (const DirEntry& e : s.directory) {
        if (::strcasecmp(e.name, name) != 0) continue;
        // A path without a directory matches on the name alone, and the first such entry in table
        // order wins.
        if (cut && ::strcasecmp(e.directory, dir.c_str()) != 0) continue;
        scePrintf("File Found %s\n", name);
        return &e;
    }
    // A lookup's answer, not missing data: the game asks for files that
    // need not be there (a level's ".qib" before its ".wad"); the reader of
    // a file that must be there says so.
    scePrintf("File not found %s\n", name);
    return nullptr;
}

// Replaces the buffer contents and restarts at position 0, so unread bytes are lost; callers copy
// what they need first.
void Refill() {
    FileState& s = State();
    s.position = 0;
    if (big_file) {
        for (int attempt = 0;; ++attempt) {
            if (sceCdRead(s.currentSector, s.sectorsPerRefill, s.buffer.data(), &s.mode) == 1) break;
            FileSystem::RetryLimitReached(attempt, "reading the disc");
        }
        s.currentSector += s.sectorsPerRefill;
        // Waits for the transfer to finish before the buffer is used.
        sceCdSync(0);
        s.chunk = static_cast<int>(std::min<unsigned>(s.fileSize, kBufferSize));
        return;
    }
    int got = s.handle >= 0 ? sceRead(s.handle, s.buffer.data(), kBufferSize) : 0;
    s.chunk = got > 0 ? got : 0;
    // On the host fileSize is a running total that grows with each refill, while on the disc it is
    // fixed at open.
    s.fileSize += static_cast<unsigned>(s.chunk);
}

int InternalOpen(const char* path) {
    FileState& s = State();
    if (s.handle >= 0) scePrintf("Error previous file (%s) not closed, trying to open %s\n", s.lastPath.c_str(), path);
    // Only a host descriptor is closed; the disc's handle 0 must not reach sceClose.
    if (s.handle >= 0 && !big_file) sceClose(s.handle);
    s.handle = -1;
    s.position = -1;
    s.chunk = 0;
    s.fileSize = 0;
    if (big_file) {
        s.lastPath = path;
        const DirEntry* e = Lookup(path);
        if (!e) {
            s.handle = -2;
            return -2;
        }
        // A directory entry reaching past "GAME.WAD" would read whatever
        // follows it on the disc (zeros on this host) as the file's bytes.
        if (static_cast<unsigned long long>(e->offset) + e->size > s.wadSize) {
            platform::ConsoleError("GAME.DIR gives %s %u bytes at offset %u, beyond GAME.WAD (%u bytes): refused\n", path,
                      e->size, e->offset, s.wadSize);
            s.handle = -2;
            return -2;
        }
        // The remainder of the division is dropped and reading starts at the first byte of the
        // sector, so an entry has to begin on a sector boundary. With 2,048-byte sectors, offset
        // 6144 is sector 3 of GAME.WAD.
        s.currentSector = s.baseSector + e->offset / platform::kCdSectorSize;
        s.startSector = s.currentSector;
        for (int attempt = 0;; ++attempt) {
            if (sceCdSeek(s.currentSector) == 1) break;
            FileSystem::RetryLimitReached(attempt, "seeking on the disc");
        }
        s.fileSize = e->size;
        unsigned chunk = std::min<unsigned>(s.fileSize, kBufferSize);
        // Rounds up to whole sectors. With 2,048-byte sectors a 5,000-byte file needs 3, and a
        // file of 65,536 bytes or more needs 32, which exactly fills the buffer.
        s.sectorsPerRefill = (chunk + platform::kCdSectorSize - 1) / platform::kCdSectorSize;
        s.handle = 0;
        return 0;
    }
    // A path that already starts with "host" in either case is used as it is; others get the
    // prefix.
    std::string full = ::strncasecmp(path, "host", 4) == 0 ? std::string(path) : s.prefix + path;
    s.lastPath = full;
    scePrintf("sceOpen(%s)\n", full.c_str());
    int fd = sceOpen(full.c_str(), SCE_RDONLY);
    if (fd < 0) {
        if (fd == -SCE_ENOENT)
            scePrintf("File not found %s\n", full.c_str());
        else
            platform::ConsoleError("Unknown file error %d trying to open file %s\n", fd, full.c_str());
        // Keeping the negative code in handle makes Read, OpenFileSize and SeekOpenFile treat the
        // file as not open.
        s.handle = fd;
        return fd;
    }
    s.handle = fd;
    return fd;
}

} // namespace

// Both strings are copied into the state, and the global pointers are taken after the assignments
// because assigning may move a string's storage. A null hostPrefix keeps the current prefix.
void InitFilesystem(const char* titleName, const char* hostPrefix) {
    FileState& s = State();
    s.title = titleName ? titleName : "";
    gVornTitleName = s.title.c_str();
    if (hostPrefix) s.prefix = hostPrefix;
    gFilePrefix = s.prefix.c_str();
    scePrintf("InitFilesystem\n");
    if (!big_file) return;
    MountDirectory();
}

// Returns a negative value on failure unless fatal is set, in which case the program exits. A null
// path is treated as an empty one.
int Open(const char* path, bool fatal) {
    int h = InternalOpen(path ? path : "");
    if (h < 0 && fatal) {
        platform::ConsoleError("Failed to open file \"%s\"\n", path ? path : "");
        std::exit(1);
    }
    return h;
}

int Read(void* buffer, int n) {
    FileState& s = State();
    if (s.handle < 0 || n <= 0) return 0;
    // Position -1 means the buffer holds nothing of this file yet.
    if (s.position < 0) Refill();
    int want = static_cast<int>(std::min<unsigned>(static_cast<unsigned>(n), s.fileSize));
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int copied = 0;
    // Drains the buffer and refills until the rest of the request fits inside it. With chunk
    // 65536, position 65000 and 1,000 bytes wanted, 536 are copied, the buffer is refilled and the
    // last 464 follow. Equality also refills, so a request that empties the buffer leaves the next
    // bytes loaded.
    while (want >= s.chunk - s.position) {
        int left = s.chunk - s.position;
        std::memcpy(out + copied, s.buffer.data() + s.position, static_cast<std::size_t>(left));
        copied += left;
        want -= left;
        Refill();
        if (s.chunk == 0) return copied; // the host file has nothing more
    }
    std::memcpy(out + copied, s.buffer.data() + s.position, static_cast<std::size_t>(want));
    s.position += want;
    return copied + want;
}

// The return value is -1 in all cases, so a caller can store it as its closed handle.
int Close() {
    FileState& s = State();
    if (s.handle >= 0 && !big_file) sceClose(s.handle);
    s.handle = -1;
    return -1;
}

// Uses the GAME.DIR table only, and returns 0 when the path is not in it.
unsigned int FileGetLSN(const char* path) {
    const DirEntry* e = Lookup(path ? path : "");
    return e ? State().baseSector + e->offset / platform::kCdSectorSize : 0;
}

namespace FileSystem {

unsigned int FileGetSize(const char* path) {
    const DirEntry* e = Lookup(path ? path : "");
    return e ? e->size : 0;
}

unsigned int OpenFileSize() {
    return State().handle >= 0 ? State().fileSize : 0;
}

bool SeekOpenFile(unsigned int offset) {
    FileState& s = State();
    if (s.handle < 0) return false;
    if (big_file) {
        if (offset > s.fileSize) return false;
        // The disc moves by whole sectors and the remainder becomes the buffer position. With
        // 2,048-byte sectors, offset 70000 is sector 34 of the file (byte 69632) and position 368.
        s.currentSector = s.startSector + offset / platform::kCdSectorSize;
        for (int attempt = 0;; ++attempt) {
            if (sceCdSeek(s.currentSector) == 1) break;
            RetryLimitReached(attempt, "seeking on the disc");
        }
        // Must come before position is set, because Refill resets it to 0.
        Refill();
        s.position = static_cast<int>(offset % platform::kCdSectorSize);
        return true;
    }
    if (offset > 0x7fffffffu || sceLseek(s.handle, static_cast<int>(offset), SCE_SEEK_SET) != static_cast<int>(offset))
        return false;
    // Restarts the running total at the new offset and discards the buffer, so the next Read
    // fetches from there.
    s.fileSize = offset;
    s.chunk = 0;
    s.position = -1;
    return true;
}

// Attempts count from 0: attempts 0 to 298 wait one blank and return false, and attempt 299, the
// 300th try, exits. It never returns true.
bool RetryLimitReached(int attempt, const char* what) {
    if (attempt + 1 < kDiscRetryLimit) {
        platform::VBlank();
        return false;
    }
    platform::ConsoleError("Disc error: %s failed %d times; check the disc folder (BRONDELS_DISC)\n", what, kDiscRetryLimit);
    std::exit(1);
}

// The platform flags and the title keep their values; a test that needs another mode sets big_file
// itself.
void ResetForTest() {
    FileState& s = State();
    s.directory.clear();
    s.baseSector = 0;
    s.wadSize = 0;
    s.startSector = 0;
    s.handle = -1;
    s.position = -1;
    s.chunk = 0;
    s.fileSize = 0;
    s.prefix = "host:";
    gFilePrefix = s.prefix.c_str();
}

} // namespace FileSystem
