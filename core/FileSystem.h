// The game's synchronous file layer: one file at a time, from the disc's
// "GAME.WAD" through its directory "GAME.DIR", or from the development host.
#pragma once

#include <cstdint>

// Platform flags set by the renderer's start-up before InitFilesystem:
// use_cd (access through the disc library), big_file (files come from
// "GAME.WAD"), use_dvd (DVD media mode), disk_boot (reboot the I/O processor
// with the replacement image).
extern unsigned char use_cd;
extern unsigned char big_file;
extern unsigned char use_dvd;
extern unsigned char disk_boot;

// The host path prefix ("host:" unless InitFilesystem is given one) and the
// title name recorded at start-up.
extern const char* gFilePrefix;
extern const char* gVornTitleName;

void InitFilesystem(const char* titleName, const char* hostPrefix);
int Open(const char* path, bool fatal);
int Read(void* buffer, int n);
int Close();
unsigned int FileGetLSN(const char* path);

namespace FileSystem {

constexpr int kDirEntrySize = 72;
constexpr int kNameChars = 31; // file name and directory, each at most this long

// Size of a file in the disc's directory; 0 when it has none.
unsigned int FileGetSize(const char* path);

// Size of the open file: its directory size on the disc, the bytes fetched so
// far on the host; 0 when nothing is open.
unsigned int OpenFileSize();

// Moves the open file's read position to a byte offset from its start,
// directly (one disc seek, no reading of what lies between); false past the
// end of a disc file or when the host refuses.
bool SeekOpenFile(unsigned int offset);

// Disc operations that the console repeated without limit are repeated here
// at most this many times, one vertical blank apart, then the program ends
// with a message (a missing or damaged disc folder).
constexpr int kDiscRetryLimit = 300;
bool RetryLimitReached(int attempt, const char* what);

// Forgets the directory and the open file (tests mount other folders).
void ResetForTest();

} // namespace FileSystem
