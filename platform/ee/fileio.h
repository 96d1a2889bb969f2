// Stand-in for the main processor's file I/O calls (sceOpen and friends).
// Device prefixes: "ttyN:" are the console channels; the disc ("cdrom0:",
// "cdrom:") and development host ("host0:", "host:") folders are served by
// the host file layer.
#pragma once

enum {
    SCE_RDONLY = 0x0001,
    SCE_WRONLY = 0x0002,
    SCE_RDWR = 0x0003,
    SCE_APPEND = 0x0100,
    SCE_CREAT = 0x0200,
    SCE_TRUNC = 0x0400,
};

enum { SCE_SEEK_SET = 0, SCE_SEEK_CUR = 1, SCE_SEEK_END = 2 };

extern "C" {
int sceOpen(const char* name, int flags, ...);
int sceClose(int fd);
int sceRead(int fd, void* buf, int nbyte);
int sceWrite(int fd, const void* buf, int nbyte);
int sceLseek(int fd, int offset, int whence);
int sceIoctl(int fd, int req, void* arg);
}
