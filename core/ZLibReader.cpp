// Inflation of zlib streams read from a source, a piece at a time.
#include "core/ZLibReader.h"

namespace ZLib {

CompressedReader::CompressedReader(IReadable* source, unsigned int bufferSize, unsigned char* buffer)
    : source_(source), input_(buffer), inputSize_(bufferSize), ownsInput_(buffer == nullptr) {
    if (ownsInput_) input_ = new unsigned char[bufferSize ? bufferSize : 1];
    initialised_ = inflateInit(&stream_) == Z_OK;
}

void CompressedReader::Restart(IReadable* source) {
    source_ = source;
    initialised_ = initialised_ ? inflateReset(&stream_) == Z_OK : inflateInit(&stream_) == Z_OK;
    consumed_ = filled_ = 0;
    sourceEnded_ = false;
}

CompressedReader::~CompressedReader() {
    if (initialised_) inflateEnd(&stream_);
    if (ownsInput_) delete[] input_;
}

int CompressedReader::Read(void* destination, unsigned int n) {
    if (n == 0) return 0;
    if (!initialised_ || n > 0x7fffffffu) return -1;
    unsigned char* out = static_cast<unsigned char*>(destination);
    unsigned int produced = 0;
    for (;;) {
        if (consumed_ == filled_ && !sourceEnded_) {
            consumed_ = 0;
            int got = source_ ? source_->Read(input_, inputSize_) : -1;
            filled_ = got > 0 ? static_cast<unsigned int>(got) : 0;
            if (got < 0 || static_cast<unsigned int>(got) < inputSize_) sourceEnded_ = true;
        }
        stream_.next_in = input_ + consumed_;
        stream_.avail_in = filled_ - consumed_;
        stream_.next_out = out + produced;
        stream_.avail_out = n - produced;
        int ret = inflate(&stream_, Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END) return -1;
        consumed_ = filled_ - stream_.avail_in;
        produced = n - stream_.avail_out;
        if (produced == n) return static_cast<int>(n);
        if (ret == Z_STREAM_END) return static_cast<int>(produced);
    }
}

} // namespace ZLib
