// What the audio library asks of the game: a clock over the vertical-blank
// count, sound files opened from the open resource archive, and a callback
// that registers every sound under its normalised name.
#pragma once

#include <cstdint>
#include <string>

#include "audio/KAV.h"

namespace Vorn {
class IFile;
}

class GameTimer : public KAV::ISndTimer {
public:
    // VTimer x 1000 / 60: milliseconds on a 60 Hz display (64-bit, no wrap).
    std::int64_t GetTime() const override;
};

class BrondelsFileWrapper : public KAV::ISndFile {
public:
    BrondelsFileWrapper(Vorn::IFile* entry, const char* name);
    ~BrondelsFileWrapper() override;
    void* GetInterface(const KAV::IInterface&, void*) override { return nullptr; }
    unsigned int AddRef() override { return ++refs; }
    unsigned int Release() override;
    int eof() const override { return position >= size; }
    unsigned int fsize() const override { return size; }
    unsigned int ftell() const override { return position; }
    // Origin 1 skips forward from the position; origins 0 and 2 (the size
    // plus the offset: a disc file's end counts forward) skip forward or
    // reopen the entry to go back. A negative target leaves the position.
    void fseek(int offset, unsigned int origin) override;
    // Moves the position by size x count (saturating) and reads that much;
    // count on success, 0 when the read failed or passes 2^31 - 1 bytes.
    unsigned int fread(void* buffer, unsigned int itemSize, unsigned int count) override;
    // Method 0: an ordinary file.
    int GetMethod() const override { return 0; }
    const char* name() const override;

private:
    Vorn::IFile* entry;
    std::uint32_t position = 0;
    std::uint32_t size = 0;
    std::string fileName;
    std::uint32_t refs = 1;
};

class BrondelsFileServerWrapper : public KAV::ISndFileManager {
public:
    void* GetInterface(const KAV::IInterface&, void*) override { return nullptr; }
    // A new file over the archive entry of the descriptor's name, or null.
    KAV::ISndFile* OpenFile(KAV::_OBJECTDESC* desc) override;
};

class KAVRsrcCallback : public KAV::ISndRsrcCallback {
public:
    // Named descriptors: the name rewritten in lower case with single backslashes.
    void OnPreRegister(KAV::_OBJECTDESC* desc) override;
};

extern BrondelsFileServerWrapper bfs;
extern GameTimer kavGameTimer;
extern KAVRsrcCallback kavRsrcCallback;
