// The sequential reader the collision readers read through, and its game
// implementation over an archive entry. Reads return an error flag: true when
// the read failed.
#pragma once

#include <cstdint>

#include "core/HandleHeap.h"
#include "core/MString.h"

namespace Vorn {
class IFile;
}

namespace TavrenStream {

class MReadBase {
public:
    virtual bool ReadData(void* buffer, unsigned int count) = 0;
    virtual bool ReadMHRefrence(TavrenMemMgt::MHPool::MHRefrence& handle, TavrenMemMgt::MHPool* pool,
                                unsigned int* size) = 0;
    virtual MString::MStr ReturnMString() = 0;
    virtual void ReadMString(MString::MStr& string) = 0;
    virtual ~MReadBase() {}
    virtual bool ReadDynamicData(void* /*buffer*/, unsigned int /*count*/) { return false; }
    virtual bool IsFromPKG() = 0;
};

// Little-endian field reads over a reader; each returns the error flag.
bool ReadU16(MReadBase* stream, std::uint16_t& out);
bool ReadU32(MReadBase* stream, std::uint32_t& out);
bool ReadF32(MReadBase* stream, float& out);

} // namespace TavrenStream

// Reads from an entry of the current archive (which it does not own) and
// places variable-sized blocks in a handle pool.
class FileAdapter : public TavrenStream::MReadBase {
public:
    explicit FileAdapter(Vorn::IFile* file) : file(file) {}
    bool ReadData(void* buffer, unsigned int count) override;
    // Reads a 32-bit byte count into *size, then that many bytes into a new
    // block of the pool. A count larger than what the entry still holds, or
    // no block, reads nothing more and reports failure.
    bool ReadMHRefrence(TavrenMemMgt::MHPool::MHRefrence& handle, TavrenMemMgt::MHPool* pool,
                        unsigned int* size) override;
    MString::MStr ReturnMString() override;
    void ReadMString(MString::MStr& string) override;
    bool IsFromPKG() override { return true; }

    // Bytes of the entry not yet read.
    unsigned int Remaining() const;

private:
    Vorn::IFile* file;
    unsigned int position = 0;
};
