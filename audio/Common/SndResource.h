// The audio library's resources: the descriptor that names, places and
// groups one, the resource interface every loaded form offers, the manager
// that finds, loads and keeps them, and the interfaces of the resource
// kinds (waves, wave streams, data banks, reverb presets, effects, effect
// images).
#pragma once

#include <cstdint>

#include "audio/Common/SndFile.h"

namespace KAV {

// A form, list or chunk header: id, size (bytes after the 8-byte header),
// and for forms and lists the type.
struct _RIFFHEADER {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    std::uint32_t type = 0;
};

// Four characters as the little-endian word they are compared as.
constexpr std::uint32_t FourCC(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// Descriptor flags: which fields are valid, and how to look up or load.
enum : std::uint32_t {
    OBJDESC_PERSISTENT = 0x1,   // survives ReleaseAll(false) and the engine's Reset
    OBJDESC_NAME = 0x2,         // name is valid
    OBJDESC_IDENTIFIER = 0x4,   // identifier is valid
    OBJDESC_MEMORY = 0x8,       // memory and memorySize are valid
    OBJDESC_FILE = 0x10,        // file is valid
    OBJDESC_FIND_ONLY = 0x20,   // Load only looks the resource up
    OBJDESC_NO_REGISTER = 0x40, // Load does not register what it loads
    OBJDESC_NO_SEARCH = 0x80,   // Load and Register skip the lookup
    OBJDESC_GROUP = 0x100,      // group is valid
};

constexpr std::uint32_t kNoGroup = 0xDEADBEEFu;

class ISndFile;
class ISndDataBank;

struct _OBJECTDESC {
    static constexpr int kNameSize = 256;
    std::uint32_t flags = 0;
    char name[kNameSize] = {};
    std::uint8_t identifier[16] = {};
    void* memory = nullptr;
    std::uint32_t memorySize = 0;
    ISndFile* file = nullptr;
    std::uint32_t group = kNoGroup;
};

class ISndResource {
public:
    virtual void* GetInterface(const IInterface& id, void* desc = nullptr) = 0;
    virtual unsigned int AddRef() = 0;
    virtual unsigned int Release() = 0;
    // desc.flags on entry: the fields wanted. Non-zero when copied.
    virtual int GetDescriptor(_OBJECTDESC* desc) = 0;
    virtual int SetDescriptor(_OBJECTDESC* desc) = 0;
    virtual int Load(ISndFile* file, _RIFFHEADER& header) = 0;
    virtual int RegisterDataBank(ISndDataBank* bank) {
        (void)bank;
        return 0;
    }
    // The class's private id (IID_ISndPrivateWave, ...).
    virtual const KAV::IInterface& GetResourceID() const = 0;
    virtual int Enumerate(const IInterface& id, unsigned int* cursor, ISndResource** out) {
        (void)id;
        (void)cursor;
        (void)out;
        return 0;
    }
    virtual ~ISndResource() {}

    // Makes the resource a descriptor names: from desc.file, else from the
    // file the file manager opens for its name; with header null the form
    // header is read first. Null when nothing could be made.
    static ISndResource* Load(_OBJECTDESC* desc, _RIFFHEADER* header);
};

// A standard wave-format record.
struct tWAVEFORMATEX {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};

// A stream's 24-byte format record: the wave-format record's 18 bytes, 2 of
// padding, samples per block, coefficient count.
struct _ADPCMWAVEFORMAT_TAG {
    tWAVEFORMATEX wfx;
    std::uint16_t wSamplesPerBlock = 0;
    std::uint16_t wNumCoef = 0;
};

// A wave: a sound held in memory. Addresses are 32-bit (bus or sound memory).
class ISndWave : public ISndResource {
public:
    virtual void SetDataStart(std::uint32_t start) = 0;
    virtual void SetDataLength(unsigned int length) = 0;
    virtual std::uint32_t GetDataStart() const = 0;
    virtual unsigned int GetDataLength() const = 0;
    virtual unsigned int GetPlayStart() const = 0;
    virtual unsigned int GetPlayLength() const = 0;
    virtual unsigned int GetLoopStart(unsigned int loop) const = 0;
    virtual unsigned int GetLoopLength(unsigned int loop) const = 0;
    virtual const tWAVEFORMATEX* GetWaveFormat() const = 0;
    virtual void GetAssociatedData(std::uint32_t* data, unsigned int* size) = 0;
};

// A wave stream: a sound played from a file (positions in that file).
class ISndWaveStream : public ISndResource {
public:
    virtual void SetPlayStart(unsigned int start) = 0;
    virtual unsigned int GetDataStart() const = 0;
    virtual unsigned int GetDataLength() const = 0;
    virtual unsigned int GetPlayStart() const = 0;
    virtual unsigned int GetPlayLength() const = 0;
    virtual unsigned int GetLoopStart(unsigned int loop) const = 0;
    virtual unsigned int GetLoopLength(unsigned int loop) const = 0;
    virtual const _ADPCMWAVEFORMAT_TAG* GetWaveFormat() const = 0;
    virtual void GetAssociatedData(std::uint32_t* data, unsigned int* size) = 0;
};

// A block of sample data in memory or in a file.
class ISndDataBank : public ISndResource {
public:
    // 1 when the bank's file is an asynchronous file, else 0.
    virtual unsigned int GetType() const = 0;
    virtual std::uint32_t GetDataStart() const = 0;
    virtual unsigned int GetDataLength() const = 0;
};

// The console reverb settings of a preset ("PS2R").
struct _SNDREVERBINFO {
    std::uint32_t mode = 0;
    std::int16_t depthLeft = 0;  // millibels
    std::int16_t depthRight = 0; // millibels
};

class ISndReverbParam : public ISndResource {
public:
    // The address 56 bytes into the parameter block (0 without one).
    virtual std::uint32_t GetData() const = 0;
    // The console settings; null for a preset without them.
    virtual const _SNDREVERBINFO* GetInfo() const = 0;
};

class ISndFx : public ISndResource {
public:
    virtual unsigned int GetIndex() const = 0;
};

class ISndFxImage : public ISndResource {
public:
    virtual std::uint32_t GetImageTable() const = 0;
    virtual std::uint32_t GetImageData() const = 0;
    virtual unsigned int GetImageSize() const = 0;
};

class ISndRsrcCallback {
public:
    virtual ~ISndRsrcCallback() {}
    virtual void OnPreRegister(_OBJECTDESC* desc) = 0;
};

class ISndRsrcManager {
public:
    virtual void* GetInterface(const IInterface& id, void* desc = nullptr) = 0;
    // A registered match with one more reference, or a new resource (one
    // reference, the caller's), or null.
    virtual ISndResource* Load(_OBJECTDESC* desc) = 0;
    virtual int Register(ISndResource* resource) = 0;
    virtual int UnRegister(ISndResource* resource) = 0;
    // A new, unregistered object for the form type, or null.
    virtual ISndResource* CreateObject(unsigned int type) = 0;
    virtual void ReleaseAll(bool all) = 0;
    // Returns the previous callback.
    virtual ISndRsrcCallback* InstallCallback(ISndRsrcCallback* callback) = 0;
    virtual void Dump() const {}
    virtual ~ISndRsrcManager() {}
};

// What the library tells its host about resources (set by the host; null:
// nothing is told). A refused form gives its name and reason; a sound asked
// for by name that no package registered gives its name (each time it is
// asked), and a control table's reference row that a track plays and no
// registered form answers says "of reference ROW of BANK (IDENTIFIER)" in
// its place (once a row); a control table read with some of its rows or
// tables left out
// gives its name and what was cut; the others a ready line.
struct SndResourceReport {
    void (*refused)(const char* name, const char* reason) = nullptr;
    void (*line)(const char* text) = nullptr;
    void (*missing)(const char* name) = nullptr;
    void (*cut)(const char* name, const char* what) = nullptr;
};
extern SndResourceReport gResourceReport;

} // namespace KAV
