// Stand-in for the main processor's file I/O calls (sceOpen and friends).
// Devices: "ttyN:" are the console channels; "cdrom0:" and "cdrom:" open
// files of the disc folder (read-only), "host0:" and "host:" files of the
// development folder. Paths take '\' or '/', an optional ";1", and match
// names case-insensitively; a path that would leave its folder is refused.
// Failures are negative error numbers (-2: no such file).
#pragma once

enum {
    SCE_RDONLY = 0x0001,
    SCE_WRONLY = 0x0002,
    SCE_RDWR = 0x0003,
    SCE_APPEND = 0x0100,
    SCE_CREAT = 0x0200,
    SCE_TRUNC = 0x0400,
    SCE_NOWBDC = 0x4000,
};

enum { SCE_SEEK_SET = 0, SCE_SEEK_CUR = 1, SCE_SEEK_END = 2 };

enum { SCE_ENOENT = 2, SCE_EBADF = 9, SCE_EACCES = 13, SCE_ENODEV = 19, SCE_EINVAL = 22, SCE_EMFILE = 24 };

extern "C" {
int sceOpen(const char* name, int flags, ...);
int sceClose(int fd);
int sceRead(int fd, void* buf, int nbyte);
int sceWrite(int fd, const void* buf, int nbyte);
int sceLseek(int fd, int offset, int whence);
int sceIoctl(int fd, int req, void* arg);
void sceFsReset(void);
}
