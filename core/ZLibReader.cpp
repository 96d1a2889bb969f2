// Inflation of zlib streams read from a source, a piece at a time.
#include "core/ZLibReader.h"

#include <algorithm>
#include <cstring>

namespace ZLib {

// Inflates a zlib stream piece by piece, pulling compressed bytes from a source into an input
// buffer. Large reads inflate straight into the caller's memory; small ones go through a spill
// buffer whose leftovers the next Read serves first. Read returns fewer bytes than asked only at
// the stream's end, and -1 on failure. Restart moves the same object to another source and keeps
// its buffers.
CompressedReader::CompressedReader(IReadable* source, unsigned int bufferSize, unsigned char* buffer)
    : source_(source), input_(buffer), inputSize_(bufferSize), ownsInput_(buffer == nullptr) {
    if (ownsInput_) input_ = new unsigned char[bufferSize ? bufferSize : 1];
    initialised_ = inflateInit(&stream_) == Z_OK;
}

void CompressedReader::Restart(IReadable* source) {
    source_ = source;
    // inflateReset keeps the memory zlib already allocated; a full init is needed only if the
    // earlier one failed.
    initialised_ = initialised_ ? inflateReset(&stream_) == Z_OK : inflateInit(&stream_) == Z_OK;
    consumed_ = filled_ = 0;
    sourceEnded_ = false;
    // Leftover spill bytes belong to the old stream and would otherwise open the new one.
    spillPos_ = spillEnd_ = 0;
    spillFailed_ = false;
}

CompressedReader::~CompressedReader() {
    if (initialised_) inflateEnd(&stream_);
    if (ownsInput_) delete[] input_;
    delete[] spill_;
}

int CompressedReader::Read(void* destination, unsigned int n) {
    if (n == 0) return 0;
    if (!initialised_ || n > 0x7fffffffu) return -1;
    unsigned char* out = static_cast<unsigned char*>(destination);
    unsigned int produced = 0;
    if (spillPos_ < spillEnd_) {
        produced = std::min(n, spillEnd_ - spillPos_);
        std::memcpy(out, spill_ + spillPos_, produced);
        spillPos_ += produced;
        if (spillPos_ == spillEnd_ && spillFailed_) return -1;
        if (produced == n) return static_cast<int>(n);
    }
    if (spillFailed_) return -1;
    for (;;) {
        // Refills only when all input is used. A short or failed read marks the source as ended,
        // so it is not asked again.
        if (consumed_ == filled_ && !sourceEnded_) {
            consumed_ = 0;
            int got = source_ ? source_->Read(input_, inputSize_) : -1;
            filled_ = got > 0 ? static_cast<unsigned int>(got) : 0;
            if (got < 0 || static_cast<unsigned int>(got) < inputSize_) sourceEnded_ = true;
        }
        const unsigned int want = n - produced;
        // A short request inflates a whole spill buffer, so one inflate call can serve several
        // small reads.
        const bool spill = want < kSpillSize;
        if (spill && !spill_) spill_ = new unsigned char[kSpillSize];
        stream_.next_in = input_ + consumed_;
        stream_.avail_in = filled_ - consumed_;
        stream_.next_out = spill ? spill_ : out + produced;
        stream_.avail_out = spill ? kSpillSize : want;
        int ret = inflate(&stream_, Z_NO_FLUSH);
        const bool failed = ret != Z_OK && ret != Z_STREAM_END;
        consumed_ = filled_ - stream_.avail_in;
        if (spill) {
            // Bytes made before a failure are good: a read they cover
            // succeeds, as it would have stopped short of the damage.
            const unsigned int made = kSpillSize - stream_.avail_out;
            if (failed && made < want) return -1;
            const unsigned int take = std::min(made, want);
            std::memcpy(out + produced, spill_, take);
            produced += take;
            spillPos_ = take;
            spillEnd_ = made;
            spillFailed_ = failed;
            if (failed && spillPos_ == spillEnd_) return -1;
        } else if (failed) {
            return -1;
        } else {
            // With n 5000, 1000 already produced and 500 of the 4000 wanted left unfilled, this
            // gives 4500.
            produced = n - stream_.avail_out;
        }
        if (produced == n) return static_cast<int>(n);
        if (ret == Z_STREAM_END) return static_cast<int>(produced);
    }
}

} // namespace ZLib
