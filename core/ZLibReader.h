// Inflation of zlib streams read from a source, a piece at a time.
#pragma once

#include <zlib.h>

namespace ZLib {

class IReadable {
public:
    virtual ~IReadable() {}
    // Bytes read (0 at the end), negative on failure.
    virtual int Read(void* buffer, unsigned int count) = 0;
};

class CompressedReader {
public:
    // A null buffer makes the reader allocate (and own) one of bufferSize.
    CompressedReader(IReadable* source, unsigned int bufferSize, unsigned char* buffer);
    ~CompressedReader();
    CompressedReader(const CompressedReader&) = delete;
    CompressedReader& operator=(const CompressedReader&) = delete;

    // Bytes produced (fewer than n only at the stream's end), or -1.
    int Read(void* destination, unsigned int n);

    // Starts over on a new stream from another source, keeping the inflate
    // state's memory and the buffer.
    void Restart(IReadable* source);

private:
    IReadable* source_;
    z_stream stream_{};
    bool initialised_ = false;
    unsigned char* input_;
    unsigned int inputSize_;
    bool ownsInput_;
    unsigned int consumed_ = 0;
    unsigned int filled_ = 0;
    bool sourceEnded_ = false;
    // Reads shorter than the spill area inflate into it and copy out: zlib's
    // quick loop wants room for a whole match (258 bytes) past each one, so
    // output ending exactly at a read's end decodes its last bytes slowly.
    // What a read did not take waits here for the next.
    static constexpr unsigned int kSpillSize = 32768;
    unsigned char* spill_ = nullptr;
    unsigned int spillPos_ = 0;
    unsigned int spillEnd_ = 0;
    // The inflate that filled the spill area failed after its bytes: the
    // read that takes the last of them fails, as a read straight into the
    // caller's memory would have failed there.
    bool spillFailed_ = false;
};

} // namespace ZLib
