// The video library's default memory and file callbacks on the PS2, and the
// stream files behind the file callback: a movie read as a streamed disc
// file or through the console's file I/O.
#pragma once

#include <cstdint>

#include "movieplayer/JEX.h"
#include "platform/ee/cd.h"

namespace JEX {

class JEXToPS2DefaultMemoryCallback : public JEXToMemoryCallback {
public:
    _JEXErrors MemMalloc(void** out, std::int32_t size, _JEXMemoryTypes type) override;
    _JEXErrors MemRelease(void* p, _JEXMemoryTypes type) override;
};

// One opened movie file.
struct StrFile {
    std::int32_t isOnCD;     // a disc stream
    std::int32_t size;       // bytes
    sceCdlFILE fp;           // the disc's file entry
    void* iopBuf;            // IOP streaming buffer (an IOP address)
    std::int32_t fd;         // file-I/O descriptor
};

extern bool isStrFileInit;
extern bool nonBlockReadReq;

int strFileOpen(StrFile* file, const char* path);
int strFileClose(StrFile* file);
int strFileRead(StrFile* file, void* buff, int size);

class JEXToPS2DefaultIOCallback : public JEXToIOCallback {
public:
    ~JEXToPS2DefaultIOCallback() override;
    char* TranslateFilename(const char* name) override;
    int OpenFile(const char* path) override;
    _JEXErrors CloseFile(int handle) override;
    _JEXErrors ReadFile(int handle, void* buffer, int size, int* read) override;

private:
    StrFile* mFile = nullptr;
};

} // namespace JEX
