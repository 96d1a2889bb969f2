// Stand-in for the disc library (libcdvd) over the disc folder.
//
// The folder's files are laid out on one sector map of 2,048-byte sectors,
// shared by the file search, the sector reads and the CD arbiter: every file
// (GAME.WAD among them) starts at its own sector. Sectors that no file holds,
// and the tail of a file's last sector, read as zeros.
#pragma once

#include <cstdint>
#include <string>

struct sceCdlFILE {
    unsigned int lsn;
    unsigned int size;
    char name[16];
    unsigned char date[8];
};

struct sceCdRMode {
    unsigned char trycount;
    unsigned char spindlctrl;
    unsigned char datapattern;
    unsigned char pad;
};

enum { SCECdSpinNom = 1, SCECdSecS2048 = 0 };
enum { SCECdCD = 1, SCECdDVD = 2 };
enum { SCECdINIT = 0 };

extern "C" {
int sceCdInit(int mode);
int sceCdMmode(int media);
int sceCdSearchFile(sceCdlFILE* file, const char* name);
int sceCdRead(unsigned int lsn, unsigned int sectors, void* buf, sceCdRMode* mode);
int sceCdSync(int mode);
int sceCdSeek(unsigned int lsn);
// Streaming: the buffer is the console's (in I/O-processor memory) and is not
// used on the host. A stream started at a file's first sector reads whole
// sectors up to that file's end, then 0.
int sceCdStInit(unsigned int bufmax, unsigned int bankmax, unsigned int iopaddr);
int sceCdStStart(unsigned int lsn, sceCdRMode* mode);
int sceCdStRead(unsigned int sectors, unsigned int* buf, unsigned int mode, unsigned int* err);
int sceCdStStop(void);
}

namespace platform {

constexpr unsigned kCdSectorSize = 2048;

// Reads sectors of the disc image into dst (sectors * 2,048 bytes).
void CdReadSectors(unsigned lsn, unsigned sectors, void* dst);
// The sector at which a file of the disc folder starts (its host path as
// resolved by ResolveInFolder); false when the map does not hold it.
bool CdFindFile(const std::string& hostPath, unsigned& lsn, unsigned& size);
// Rebuilds the sector map from the disc folder (tests that write a folder).
void CdRefreshMap();
// Test hook: the next n sector reads (or searches) report failure.
void CdFailNextReads(int n);
void CdFailNextSearches(int n);

} // namespace platform
