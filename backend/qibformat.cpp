// Package header, codec, relocation, pointer table, catalogs and heap record.
#include "backend/qibformat.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

#include "Components/Zuld/Zuld.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "backend/memorymanager.h"
#include "backend/qibobjects.h"
#include "backend/models.h"
#include "backend/skydome.h"
#include "backend/texture.h"
#include "backend/textureanim.h"
#include "platform/hw/Bus.h"
#include "platform/host/Console.h"
#include "platform/host/GameWarnings.h"

namespace {

// Turns a package file into a live data block in bus memory. QibLoadPackage checks the header,
// decodes the data stream into the arena and the relocation stream into a temporary table, runs
// that table over the block, and then creates the package heap. Relocation rebases pointers, binds
// records to objects known by handles, and collects catalogs and special records in a
// QibLayerRecords. The decoder and QibRelocation keep their position between calls, so both can
// also be driven in slices. A refusal deletes the objects bound so far and, in QibLoadPackage,
// rolls the arena back.
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Largest expansion of the codec: a 2-byte run token writes 65 bytes.
bool ExpansionOk(std::uint32_t unpacked, std::int32_t packed) {
    // Rejects sizes that no valid stream could produce before memory is set aside for them: 2
    // packed bytes allow at most 65 unpacked ones, and 0 packed bytes allow none. The products are
    // 64-bit so that they cannot wrap.
    return packed >= 0 && std::uint64_t(unpacked) * 2 <= std::uint64_t(packed) * 65;
}

} // namespace

// ---------------------------------------------------------------------------
// Header

bool QibReadHeader(const std::uint8_t* b, std::size_t size, QibHeader& h) {
    // On a false return h may be untouched or partly filled, so callers must not use it.
    if (!b || size < kQibHeaderBytes) {
        platform::ConsoleError("Package header: %zu bytes, %zu expected\n", size, kQibHeaderBytes);
        return false;
    }
    if (Le32(b) != kQibId) {
        char id[5];
        // Bytes that cannot be printed become '?', since the id comes straight from a file that
        // may not be a package.
        for (int i = 0; i < 4; ++i) id[i] = (b[i] >= 0x20 && b[i] < 0x7F) ? char(b[i]) : '?';
        id[4] = 0;
        platform::ConsoleError("\nInvalid wad id (%s).\n", id);
        return false;
    }
    std::uint32_t version = Le32(b + 8);
    if (version != kQibVersion) {
        platform::ConsoleError("\nWad version %d wad not supported by this engine build,version %d expected.\n", int(version),
                    int(kQibVersion));
        return false;
    }
    h.mHeapSize = Le32(b + 48);
    h.mSoundBlockSize = Le32(b + 120);
    h.mStreamedSound = Le32(b + 124);
    h.mDataSize = Le32(b + 128);
    h.mRelocSize = Le32(b + 132);
    // The packed sizes are signed; ExpansionOk refuses negative ones, so later code may convert
    // them to unsigned types.
    h.mDataPacked = static_cast<std::int32_t>(Le32(b + 136));
    h.mRelocPacked = static_cast<std::int32_t>(Le32(b + 140));
    if (!ExpansionOk(h.mDataSize, h.mDataPacked) || !ExpansionOk(h.mRelocSize, h.mRelocPacked)) {
        platform::ConsoleError("Package header: unpacked sizes %u and %u do not fit packed sizes %d and %d\n", h.mDataSize,
                    h.mRelocSize, h.mDataPacked, h.mRelocPacked);
        return false;
    }
    return true;
}

// A heap size of 0 in the header stands for the default of 64 KiB.
std::uint32_t QibHeapSize(const QibHeader& h) { return h.mHeapSize ? h.mHeapSize : 65536; }

// ---------------------------------------------------------------------------
// Codec

void QibDecoder::Begin(std::uint8_t* out, std::size_t outSize) {
    // The output size must be the exact unpacked size: End fails if fewer bytes were written, and
    // Run fails on a token that would write more.
    mBegin = mOut = out;
    mEnd = out + outSize;
    mCarryLen = 0;
    mFailed = false;
}

namespace {

// A match shorter than 17 bytes whose distance (2 to 15) is shorter than it:
// repeats the pattern in 8-byte copies, each reading only bytes written
// before it. Below 8 back, the first 8 bytes are made so that the source
// then lies a multiple of the distance and at least 8 behind. Writes 24
// bytes; the caller's slack holds those past the match.
void RepeatPattern(std::uint8_t* op, const std::uint8_t* src, std::size_t distance) {
    if (distance < 8) {
        // Where the second half's source starts past the first byte, and how
        // far the source then moves back.
        static constexpr unsigned kAhead[8] = {0, 0, 2, 1, 0, 4, 4, 4};
        // Indexed by distances 2 to 7. With distance 3, src goes from op - 3 to op - 2 for the
        // second four bytes, then to op - 1. Seen from op + 8 that is 9 back, a multiple of 3, so
        // the pattern continues in step.
        static constexpr int kBack[8] = {0, 0, 0, -1, -4, 1, 2, 3};
        // Copied one at a time because the source may run into bytes written here: at distance 2,
        // src[2] is op[0].
        op[0] = src[0];
        op[1] = src[1];
        op[2] = src[2];
        op[3] = src[3];
        src += kAhead[distance];
        std::memcpy(op + 4, src, 4);
        src -= kBack[distance];
    } else {
        std::memcpy(op, src, 8);
        src += 8;
    }
    op += 8;
    std::memcpy(op, src, 8);
    std::memcpy(op + 8, src + 8, 8);
}

// The longest token (a 64-byte literal) and the most any fast path below
// writes (an 80-byte fill).
constexpr std::size_t kLongestToken = 65;
constexpr std::size_t kWidestWrite = 80;

} // namespace

// Decodes the whole tokens in [in, end) and returns the bytes consumed, leaving an incomplete last
// token to the caller. It returns -1 when a token would overrun the output or a match would reach
// before its start; mOut is not advanced then.
long QibDecoder::Run(const std::uint8_t* in, const std::uint8_t* end) {
    const std::uint8_t* ip = in;
    std::uint8_t* op = mOut;
    std::uint8_t* const oend = mEnd;
    std::uint8_t* const obegin = mBegin;
    // While a whole longest token lies ahead and 80 bytes of output remain,
    // no token can end past either buffer: the only check left per token is
    // a match's distance. Every copy is fixed-size (the bytes written past a
    // token are overwritten by what follows), and the type tests come in the
    // order the tokens are most common in package data.
    if (std::size_t(end - ip) >= kLongestToken && std::size_t(oend - op) >= kWidestWrite) {
        const std::uint8_t* const ipLast = end - kLongestToken;
        std::uint8_t* const opLast = oend - kWidestWrite;
        while (ip <= ipLast && op <= opLast) {
            unsigned c = ip[0];
            if (c < 0x40) {
                // Every literal as the longest: no branch on its length.
                std::size_t len = c + 1;
                std::memcpy(op, ip + 1, 64);
                op += len;
                ip += len + 1;
            } else if (c >= 0x80) {
                // Twelve bits of distance and four of length. Bytes FF E3 give w = 0xFFE3,
                // distance 4097 - 4094 = 3 and length 3 + 2 = 5, so after "abc" they write
                // "abcab". As the top bit is set, distances run from 2 to 2049 and lengths from 2
                // to 17.
                unsigned w = (c << 8) | ip[1];
                std::size_t distance = 4097 - (w >> 4);
                std::size_t n = (w & 15) + 2;
                // Measured from the start of the whole output, not of this slice, so a match may
                // refer to data decoded by earlier calls.
                if (std::size_t(op - obegin) < distance) return -1;
                const std::uint8_t* src = op - distance;
                if (distance >= n || distance >= 16) {
                    // One 16-byte load then its store, then the 17th byte
                    // (read after the store, as a byte-at-a-time copy would
                    // read it). The 16 bytes loaded lie wholly before the
                    // match or wholly before its length's end.
                    std::memmove(op, src, 16);
                    op[16] = src[16];
                } else {
                    RepeatPattern(op, src, distance);
                }
                op += n;
                ip += 2;
            } else {
                std::memset(op, ip[1], kWidestWrite);
                // Run lengths go from 2 (0x40) to 65 (0x7F).
                op += c - 62;
                ip += 2;
            }
        }
    }
    // The last tokens, and slices too short for the loop above, one
    // checked token at a time.
    while (ip < end) {
        unsigned c = *ip;
        if (c < 0x40) {
            std::size_t len = c + 1;
            // An incomplete token is not an error here: the loop stops in front of it and Feed
            // keeps its bytes for the next slice.
            if (std::size_t(end - ip) < len + 1) break;
            if (std::size_t(oend - op) < len) return -1;
            // With 64 bytes of slack on both sides, one fixed-size copy (the
            // bytes past the literal are overwritten by what follows).
            if (std::size_t(oend - op) >= 64 && std::size_t(end - ip) >= 65)
                std::memcpy(op, ip + 1, 64);
            else
                std::memcpy(op, ip + 1, len);
            op += len;
            ip += len + 1;
        } else {
            if (end - ip < 2) break;
            if (c < 0x80) {
                std::size_t n = c - 62;
                if (std::size_t(oend - op) < n) return -1;
                // A fixed-size fill (inlined, no call) where 80 bytes of
                // slack allow it; the bytes past the run are overwritten by
                // what follows.
                if (std::size_t(oend - op) >= 80)
                    std::memset(op, ip[1], 80);
                else
                    std::memset(op, ip[1], n);
                op += n;
            } else {
                unsigned w = (c << 8) | ip[1];
                std::size_t distance = 4097 - (w >> 4); // 1 - d, d = (w >> 4) - 4096
                std::size_t n = (w & 15) + 2;
                if (std::size_t(op - obegin) < distance || std::size_t(oend - op) < n) return -1;
                const std::uint8_t* src = op - distance;
                if (distance >= 16 && std::size_t(oend - op) >= 32) {
                    // A match of at most 17 bytes whose source lies 16 or more
                    // back: fixed 16-byte copies, each reading bytes written
                    // before it; with 32 bytes of slack the extra bytes are
                    // overwritten by what follows.
                    std::memcpy(op, src, 16);
                    // A length of 17, the longest match, is the one case that needs the second
                    // copy.
                    if (n > 16) std::memcpy(op + 16, src + 16, 16);
                    op += n;
                } else if (distance >= n && n <= 16 && std::size_t(oend - op) >= 16) {
                    // No longer than its distance nor 16 bytes: one
                    // 16-byte load then one store. The bytes it reads past
                    // the source's end are stored past the match's end, and
                    // what follows overwrites them.
                    std::memmove(op, src, 16);
                    op += n;
                } else if (distance >= n) {
                    std::memcpy(op, src, n);
                    op += n;
                } else if (std::size_t(oend - op) >= 24) {
                    RepeatPattern(op, src, distance);
                    op += n;
                } else {
                    // Near the end of the output there is no room for the wider copies. Going byte
                    // by byte lets an overlapping match read bytes it has just written.
                    for (std::size_t i = 0; i < n; ++i) *op++ = *src++;
                }
            }
            ip += 2;
        }
    }
    mOut = op;
    return static_cast<long>(ip - in);
}

// Accepts the stream in slices cut at any point. Once a slice has failed, each later call returns
// false until Begin is called again.
bool QibDecoder::Feed(const std::uint8_t* in, std::size_t size) {
    if (mFailed) return false;
    // Finish a token split by the previous slice.
    while (mCarryLen && size) {
        unsigned c = mCarry[0];
        // A literal token is its control byte plus c + 1 data bytes; the other kinds take 2 bytes.
        // With control byte 5 and 3 bytes held, 4 more are taken from this slice.
        std::size_t need = c < 0x40 ? c + 2 : 2;
        std::size_t take = need - mCarryLen;
        if (take > size) take = size;
        std::memcpy(mCarry + mCarryLen, in, take);
        mCarryLen += take;
        in += take;
        size -= take;
        // The slice was too short to complete the token; everything in it is now in the carry
        // buffer.
        if (mCarryLen < need) return true;
        long used = Run(mCarry, mCarry + mCarryLen);
        // The carry holds exactly one complete token, so anything but full consumption means that
        // the token was bad.
        if (used != long(mCarryLen)) {
            mFailed = true;
            return false;
        }
        mCarryLen = 0;
    }
    long used = Run(in, in + size);
    if (used < 0) {
        mFailed = true;
        return false;
    }
    // Run stops at the first incomplete token, so what is left is less than one token, at most 64
    // bytes.
    mCarryLen = size - std::size_t(used);
    if (mCarryLen) std::memcpy(mCarry, in + used, mCarryLen);
    return true;
}

// A stream that stops inside a token or fills less than the promised size counts as damaged, even
// though no Feed call failed.
bool QibDecoder::End() { return !mFailed && mCarryLen == 0 && mOut == mEnd; }

bool QibDecode(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize) {
    QibDecoder d;
    d.Begin(out, outSize);
    return d.Feed(in, inSize) && d.End();
}

// ---------------------------------------------------------------------------
// Pointer table and binders

namespace {

// Gives the registry a plain function that restores the concrete type before deleting, because
// objects are held there as void pointers.
template <class T> void DeleteAs(void* o) { delete static_cast<T*>(o); }

// Creates the object for a record and registers it under the layer. If registration yields handle
// 0, the object is deleted here and the 0 makes the relocation fail.
template <class T, QibFamily F, class Base = T> std::uint32_t Bind(std::uint32_t record, int layer) {
    T* object = new T(record);
    std::uint32_t handle = QibRegisterObject(static_cast<Base*>(object), F, layer, &DeleteAs<T>);
    if (!handle) {
        delete object;
        return 0;
    }
    return handle;
}

// Deleting through the family's base keeps the right destructor.
template <class T> void DeleteTexture(void* o) { delete static_cast<TTextureBase*>(o); }

// Registers through TTextureBase, whatever T is, because DeleteTexture and DropBound cast the
// stored pointer back to that base.
template <class T> std::uint32_t BindTexture(std::uint32_t record, int layer) {
    T* object = new T(record);
    std::uint32_t handle = QibRegisterObject(static_cast<TTextureBase*>(object),
                                             std::is_same_v<T, TPalette> ? QibFamily::Palette : QibFamily::Texture,
                                             layer, &DeleteTexture<T>);
    if (!handle) delete object;
    return handle;
}

} // namespace

// Indexed by the low digit of the specials 0x80000000 to 0x80000008. An entry holds either a
// binder, which makes an object from the record, or an address that is stored as it is.
QibPointerEntry gPointerTable[9] = {
    {&BindTexture<TPalette>, 0},
    {&BindTexture<TTexture>, 0},
    {&BindTexture<TTextureMipMapped>, 0},
    {nullptr, 0}, // gTextureNone's record, filled at first use
    {&Bind<skydome, QibFamily::Skydome>, 0},
    {&Bind<ZULD::SingleAnimation, QibFamily::Animation>, 0},
    {nullptr, 0}, // the white texture's record, filled by CreateWhiteTexture
    {&BindTexture<TTextureAnimationInstance>, 0},
    {&BindTexture<TTextureComposition>, 0},
};

// ---------------------------------------------------------------------------
// Relocation

namespace {

// Applies the relocation table to one data block. Offsets in the table and in the helpers count
// from the start of the block, while the values written into the block are bus addresses or
// handles.
class Relocator {
public:
    Relocator(std::uint32_t D, std::uint32_t size, QibLayerRecords& layer)
        : mD(D), mSize(size), mBlock(platform::hw::BusPointer(D, size ? size : 1)), mDone(size / 4 + 1, 0),
          mLayer(layer) {}

    // Processes words from index i while i < limit; an entry whose operand
    // lies at or past limit is still completed.
    bool Run(const std::uint8_t* table, std::size_t count, std::size_t& i, std::size_t limit);

private:
    std::uint32_t mD, mSize;
    std::uint8_t* mBlock;
    // Guards against adding the base twice to one slot, and lets Pointer tell a relocated field
    // from raw file data.
    std::vector<std::uint8_t> mDone; // one flag per word: relocated
    QibLayerRecords& mLayer;

    std::uint32_t Word(std::uint32_t off) const { return Le32(mBlock + off); }
    void SetWord(std::uint32_t off, std::uint32_t v) { std::memcpy(mBlock + off, &v, 4); }
    // Taken in 64 bits, so that an offset near 0xFFFFFFFF plus a length cannot wrap round and
    // appear to fit.
    bool Inside(std::uint64_t off, std::uint64_t len) const { return off + len <= mSize; }
    bool Fail(const char* why, std::uint32_t value) {
        platform::ConsoleError("Package relocation: %s (%X)\n", why, value);
        return false;
    }
    // Claims a word for rewriting. It must be aligned, because mDone has one flag per whole word.
    bool Slot(std::uint32_t off) {
        if ((off & 3) || !Inside(off, 4)) return Fail("slot outside the data block", off);
        if (mDone[off / 4]) return Fail("slot relocated twice", off);
        mDone[off / 4] = 1;
        return true;
    }
    bool Plain(std::uint32_t off) {
        if (!Slot(off)) return false;
        std::uint32_t v = Word(off);
        // A value equal to the size is allowed, so a pointer may mark the end of the block. With
        // the block at 0x100000, a stored 0x40 becomes 0x100040.
        if (v > mSize) return Fail("pointer past the data block", off);
        SetWord(off, v + mD);
        return true;
    }
    // A relocated pointer field of a record, pointing at len bytes inside.
    bool Pointer(std::uint32_t field, std::uint64_t len, std::uint32_t& target, bool allowNull) {
        std::uint32_t v = Word(field);
        // A null pointer has no entry in the table: its word is 0 and unmarked. A marked field
        // that held 0 now holds the block's start address and is a real pointer.
        if (v == 0 && allowNull && !mDone[field / 4]) {
            target = 0;
            return true;
        }
        // This sets the order of the table: a record's pointer fields must be relocated before the
        // entry that binds the record or reads the catalog.
        if (!mDone[field / 4]) return Fail("record pointer not relocated", field);
        if (v < mD || !Inside(v - mD, len)) return Fail("record pointer outside the data block", field);
        // Handed back as an offset into the block, so that it can be passed on to the other
        // helpers.
        target = v - mD;
        return true;
    }
    bool Terminated(std::uint32_t off) const {
        // The search stops at the end of the block. off must lie inside it, which callers
        // establish with Pointer first.
        return std::memchr(mBlock + off, 0, mSize - off) != nullptr;
    }
    // Checks an image packet whose length in quadwords is a 16-bit count stored next to its
    // pointer: a count of 4 requires 64 bytes inside the block.
    bool Packet(std::uint32_t field, std::uint32_t qwordsField) {
        std::uint16_t q;
        std::memcpy(&q, mBlock + qwordsField, 2);
        std::uint32_t t;
        if (q == 0) return Fail("empty image packet", field);
        return Pointer(field, std::uint64_t(q) * 16, t, false);
    }
    bool CheckRecord(unsigned k, std::uint32_t off);
    bool Catalog(std::uint32_t off);
};

// Verifies a record before its object is constructed, so that the binder is not given pointers or
// counts that leave the block. The kind k selects both the record size and the pointer fields to
// follow.
bool Relocator::CheckRecord(unsigned k, std::uint32_t off) {
    static const unsigned kSizes[9] = {48, 64, 64, 4, 4, 4, 4, 16, 28};
    if (!Inside(off, kSizes[k])) return Fail("bound record outside the data block", off);
    std::uint32_t t;
    switch (k) {
    case 0:
        return Packet(off + 40, off + 44);
    case 1:
        return Packet(off + 56, off + 60) && Pointer(off + 20, 48, t, true);
    case 2: {
        std::uint16_t count;
        std::memcpy(&count, mBlock + off + 56, 2);
        // Each level is a 24-byte entry with its own packet pointer at 16 and length at 20, hence
        // the loop over the levels below.
        if (count < 1 || count > 7) return Fail("mip-map level count outside 1-7", count);
        std::uint32_t levels;
        if (!Pointer(off + 20, 48, t, true) || !Pointer(off + 60, std::uint64_t(count) * 24, levels, false))
            return false;
        for (unsigned i = 0; i < count; ++i)
            if (!Packet(levels + 24 * i + 16, levels + 24 * i + 20)) return false;
        return true;
    }
    case 7: {
        std::uint32_t anim;
        return Pointer(off + 12, 8, anim, false);
    }
    case 8: {
        std::int32_t layers;
        std::memcpy(&layers, mBlock + off + 4, 4);
        if (layers < 0) return Fail("negative layer count", std::uint32_t(layers));
        // With no layers the pointer field is not examined and may hold anything.
        if (layers == 0) return true;
        return Pointer(off + 8, std::uint64_t(layers) * 24, t, false);
    }
    // The remaining kinds are checked for size alone, 4 bytes.
    default:
        return true;
    }
}

// A catalog is a name pointer, a count and a pointer to 8-byte entries, each a name pointer and a
// record pointer. All of these must have been relocated by earlier table entries. The catalog's
// name decides which list of the layer receives it.
bool Relocator::Catalog(std::uint32_t off) {
    if ((off & 3) || !Inside(off, 12)) return Fail("catalog outside the data block", off);
    std::uint32_t name;
    if (!Pointer(off, 1, name, false) || !Terminated(name)) return Fail("catalog name not inside the block", off);
    std::int32_t count;
    std::memcpy(&count, mBlock + off + 4, 4);
    if (count < 0) return Fail("negative catalog count", std::uint32_t(count));
    std::uint32_t entries = 0;
    if (count > 0 && !Pointer(off + 8, std::uint64_t(count) * 8, entries, false)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t e = entries + 8 * std::uint32_t(i), n, o;
        // The check on relocated fields works on whole words, so an entry array that is not
        // aligned cannot be verified.
        if ((e & 3) != 0) return Fail("catalog entries not aligned", e);
        if (!Pointer(e, 1, n, false) || !Terminated(n)) return Fail("catalog entry name not inside the block", e);
        if (!Pointer(e + 4, 4, o, false)) return false;
    }
    const char* s = reinterpret_cast<const char*>(mBlock + name);
    platform::ConsolePrintf(0, "found wad catalog for %s\n", s);
    // Model records become live records here: one that could not be drawn
    // safely is refused (its entry names no record), with a message.
    if (!std::strcmp(s, "models")) {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint32_t e = entries + 8 * std::uint32_t(i);
            const std::uint32_t record = Word(e + 4);
            const char* why = nullptr;
            // The upper bound is capped at 0xFFFFFFFF, since mD + mSize could wrap in 32 bits. The
            // test follows pointers within the model, so those must be relocated before the
            // catalog's entry.
            if (record && !ModelRecordBindable(record, mD, std::uint64_t(mD) + mSize > 0xFFFFFFFFull ? 0xFFFFFFFFu : mD + mSize, why)) {
                platform::ConsoleError("Package: model \"%s\" refused: %s\n", reinterpret_cast<const char*>(mBlock + Word(e) - mD),
                            why);
                // Only this entry is cleared and the package still loads; a lookup of the name
                // then returns 0, as if the model were absent.
                SetWord(e + 4, 0);
            }
        }
    }
    std::uint32_t address = mD + off;
    if (!std::strcmp(s, "models")) mLayer.mModels.push_back(address);
    else if (!std::strcmp(s, "textures")) mLayer.mTextures.push_back(address);
    else if (!std::strcmp(s, "multimodels")) mLayer.mMultiModels.push_back(address);
    else if (!std::strcmp(s, "sounds")) {
        mLayer.mSounds.push_back(address);
        // Keeps sound catalogs (true) and sound resource records (false) together in table order,
        // which the two separate lists would lose.
        mLayer.mSoundOrder.emplace_back(address, true);
    }
    else {
        platform::ConsoleError("Unhandled catalog!\n");
        return false;
    }
    return true;
}

// Works through the table from i and leaves i behind the last entry processed, so a later call can
// go on from there. It stops at the first bad entry and leaves the changes already made to the
// block.
bool Relocator::Run(const std::uint8_t* table, std::size_t count, std::size_t& i, std::size_t limit) {
    if (mSize && !mBlock) return Fail("data block outside bus memory", mD);
    if (limit > count) limit = count;
    for (; i < limit; ++i) {
        std::uint32_t w = Le32(table + 4 * i);
        // Values below 0x80000000 are offsets of pointer slots to rebase; the rest are special
        // codes, each followed by one operand word.
        if (w < 0x80000000u) {
            if (!Plain(w)) return false;
            continue;
        }
        bool known = w <= 0x80000008u || w == 0x80000103u || w == 0x8000010Au || w == 0x8000010Bu ||
                     w == 0x8000010Cu || w == 0x8000010Du || w == 0x8000010Eu || w == 0x80000110u ||
                     w == 0x80000113u || w == 0x80000115u;
        if (!known) {
            platform::ConsoleError("Unhandled relocation special %X\n", w);
            return false;
        }
        if (i + 1 >= count) return Fail("special entry without its operand", w);
        // The bound is count and not limit, so a special code in the last position of a slice
        // still takes its operand.
        std::uint32_t off = Le32(table + 4 * (++i));
        if (w <= 0x80000008u) {
            unsigned k = w & 0xF;
            if (!Slot(off)) return false;
            std::uint32_t value;
            if (k == 3 || k == 6) {
                // Filled on first need rather than in the table's initialiser, and kept for later
                // packages.
                if (k == 3 && !gPointerTable[3].mAddress) gPointerTable[3].mAddress = TextureNoneRecord();
                value = gPointerTable[k].mAddress;
                if (!value) return Fail("pointer table entry is empty", k);
            } else {
                // Must precede the binder, whose constructor is given the address of this very
                // record.
                if (!CheckRecord(k, off)) return false;
                value = gPointerTable[k].mBinder(mD + off, mLayer.mLayer);
                if (!value) return Fail("record could not be bound", off);
                // Remembered so that DropBound can delete the object if a later entry is refused.
                mLayer.mHandles.push_back(value);
            }
            // The first word of the record is replaced: by the object's handle for bound kinds, by
            // the table's address for kinds 3 and 6.
            SetWord(off, value);
            continue;
        }
        switch (w) {
        // These two codes are accepted and their operand is skipped, with no other effect.
        case 0x8000010Au:
        case 0x8000010Bu:
            break;
        case 0x80000103u:
            if (!Inside(off, 4)) return Fail("operand outside the data block", off);
            // Stores the address of the word and not its value; QibLoadPackage reads the handle
            // from it once the table is done.
            mLayer.mPackageObject = mD + off;
            break;
        case 0x8000010Cu:
            if (!Inside(off, TMap::kRecordBytes)) return Fail("map record outside the data block", off);
            mLayer.mMap = mD + off;
            break;
        case 0x8000010Du:
            if (!Inside(off, 4)) return Fail("operand outside the data block", off);
            mLayer.mBackground = mD + off;
            break;
        case 0x8000010Eu: {
            if ((off & 3) || !Inside(off, 12)) return Fail("heap record outside the data block", off);
            mLayer.mHeapRecord = mD + off;
            // Cleared for now; QibLoadPackage puts the heap's address here after creating the
            // heap.
            SetWord(off, 0);
            // Takes mMap as it stands, so the map's entry must come earlier in the table for this
            // field to receive it.
            SetWord(off + 4, mLayer.mMap);
            std::uint16_t layer16 = static_cast<std::uint16_t>(mLayer.mLayer);
            std::uint16_t bit = static_cast<std::uint16_t>(1u << ((unsigned(mLayer.mLayer + 16)) % 32));
            std::memcpy(mBlock + off + 8, &layer16, 2);
            std::memcpy(mBlock + off + 10, &bit, 2);
            break;
        }
        case 0x80000110u:
            if (!Catalog(off)) return false;
            break;
        case 0x80000113u:
            if (!Inside(off, 8)) return Fail("operand outside the data block", off);
            mLayer.mSoundResources.push_back(mD + off);
            mLayer.mSoundOrder.emplace_back(mD + off, false);
            break;
        // Replaces the slot with the word it points at. If the slot holds 0x80 and the word at
        // 0x80 holds a handle, the slot ends up with that handle. The target is copied in its
        // current state, so it must be processed first.
        case 0x80000115u: {
            if (!Plain(off)) return false;
            std::uint32_t target = Word(off) - mD;
            if (!Inside(target, 4)) return Fail("indirection outside the data block", off);
            SetWord(off, Word(target));
            break;
        }
        default:
            break;
        }
    }
    return true;
}

} // namespace

// Runs the whole table in a single step. Up to three trailing bytes that do not form a word are
// ignored.
bool QibRelocate(std::uint32_t D, std::uint32_t size, const std::uint8_t* table, std::size_t tableBytes,
                 QibLayerRecords& layer) {
    QibRelocation r(D, size, layer);
    std::size_t cursor = 0;
    return r.Step(table, tableBytes / 4, cursor, tableBytes / 4);
}

namespace {
// Deletes the objects a refused table bound (handles from `before` on).
void DropBound(QibLayerRecords& layer, std::size_t before) {
    for (std::size_t i = before; i < layer.mHandles.size(); ++i) {
        std::uint32_t h = layer.mHandles[i];
        void* o = nullptr;
        // The layer records just the handle and not its family, so each family is asked in turn.
        // The family found also tells which type the pointer must be cast to for deletion.
        for (QibFamily f : {QibFamily::Texture, QibFamily::Palette, QibFamily::Skydome, QibFamily::Animation})
            if ((o = QibObject(h, f))) {
                // Unregistered before the delete, so that the handle no longer leads to an object
                // being destroyed.
                QibUnregisterObject(h);
                if (f == QibFamily::Texture || f == QibFamily::Palette) delete static_cast<TTextureBase*>(o);
                else if (f == QibFamily::Skydome) delete static_cast<skydome*>(o);
                else delete static_cast<ZULD::SingleAnimation*>(o);
                break;
            }
    }
    layer.mHandles.resize(before);
}
} // namespace

// Keeps Relocator, which is local to this file, out of the class declaration. before is the number
// of handles at the start, so objects the layer already had survive a refusal.
struct QibRelocation::Impl {
    Impl(std::uint32_t D, std::uint32_t size, QibLayerRecords& layer)
        : relocator(D, size, layer), records(layer), before(layer.mHandles.size()) {}
    Relocator relocator;
    QibLayerRecords& records;
    std::size_t before;
};

QibRelocation::QibRelocation(std::uint32_t D, std::uint32_t size, QibLayerRecords& layer)
    : mImpl(std::make_unique<Impl>(D, size, layer)) {}
QibRelocation::~QibRelocation() = default;

// Processes entries from cursor up to limit and moves cursor on. After a false return the bound
// objects are gone, yet the block still holds their handles, so neither the block nor this object
// may be used further.
bool QibRelocation::Step(const std::uint8_t* table, std::size_t words, std::size_t& cursor, std::size_t limit) {
    std::size_t i = cursor;
    bool ok = mImpl->relocator.Run(table, words, i, limit);
    // Counts the refused entry as consumed, and the next line keeps the cursor within the table.
    if (i < words && !ok) ++i;
    cursor = i > words ? words : i;
    if (ok) return true;
    // Nothing of a refused package stays alive.
    DropBound(mImpl->records, mImpl->before);
    return false;
}

// ---------------------------------------------------------------------------
// Whole packages

bool QibLoadPackage(const char* name, const std::uint8_t* file, std::size_t size, CMemoryManager& arena,
                    QibLayerRecords& layer) {
    if (!name) name = "";
    QibHeader h;
    // The arena marks from before any allocation; restoring them gives back the data block and
    // whatever else this call took.
    CMemoryState saved{arena.mBottom, arena.mTop};
    // Results gather in a separate object that takes over just the layer number, so the caller's
    // records stay untouched if the package is refused.
    QibLayerRecords fresh;
    fresh.mLayer = layer.mLayer;
    auto refuse = [&]() {
        arena.mBottom = saved.mBottom;
        arena.mTop = saved.mTop;
        platform::ConsoleError("Package %s not loaded\n", name);
        return false;
    };
    if (!QibReadHeader(file, size, h)) return refuse();
    // The two streams follow the header back to back. Summed in 64 bits, two large packed sizes
    // cannot wrap to a small end offset.
    std::uint64_t packedEnd = kQibHeaderBytes + std::uint64_t(h.mDataPacked) + std::uint64_t(h.mRelocPacked);
    if (packedEnd > size) {
        platform::ConsoleError("Package header: packed streams end at %llu, past the file's %zu bytes\n",
                    static_cast<unsigned long long>(packedEnd), size);
        return refuse();
    }
    // Both parts are rounded up to 16 bytes, so 100 bytes count as 112. The heap is included
    // before the table has shown whether the package has a heap record.
    std::uint64_t need = ((std::uint64_t(h.mDataSize) + 15) & ~15ull) + ((std::uint64_t(QibHeapSize(h)) + 15) & ~15ull);
    if (need > arena.FreeBytes()) {
        std::fflush(stdout);
        platform::ReportToUser(platform::LineKind::Error, "Package arena exhausted: %llu bytes asked, %u free\n",
                               static_cast<unsigned long long>(need), arena.FreeBytes());
        FlashBorder(255);
    }
    auto* block = static_cast<std::uint8_t*>(arena.Allocate(h.mDataSize, CMemoryManager::eBoth));
    std::uint32_t D = platform::hw::BusAddress(block);
    if (!QibDecode(file + kQibHeaderBytes, std::size_t(h.mDataPacked), block, h.mDataSize)) {
        platform::ConsoleError("Package %s: damaged data stream\n", name);
        return refuse();
    }
    // The table is needed during relocation alone, so it lives in ordinary memory and not in the
    // arena.
    std::vector<std::uint8_t> table(h.mRelocSize);
    if (!QibDecode(file + kQibHeaderBytes + h.mDataPacked, std::size_t(h.mRelocPacked), table.data(),
                   table.size())) {
        platform::ConsoleError("Package %s: damaged relocation stream\n", name);
        return refuse();
    }
    if (!QibRelocate(D, h.mDataSize, table.data(), table.size(), fresh)) return refuse();
    // Comes after relocation, because the table is what names the heap record and clears the word
    // that receives the address.
    if (fresh.mHeapRecord) {
        std::uint32_t heapBytes = QibHeapSize(h);
        void* heapMemory = arena.Allocate(heapBytes, CMemoryManager::eBoth);
        fresh.mHeap = TDynamicMemoryManager::Create(heapMemory, heapBytes);
        std::uint32_t heapAddress = fresh.mHeap ? fresh.mHeap->Address() : 0;
        std::memcpy(platform::hw::BusPointer(fresh.mHeapRecord, 4), &heapAddress, 4);
    }
    // Global state changes from here on, after the last point where the package can be refused, so
    // a refused package leaves GameData alone.
    if (GameData) {
        // Holders outside the package keep the object's handle, never its
        // address: a removed layer's object is then never reached.
        if (fresh.mPackageObject) {
            std::uint32_t handle = Le32(platform::hw::BusPointer(fresh.mPackageObject, 4));
            // The word is accepted as a handle only if one of the families knows it; otherwise the
            // previous package object stays in place.
            bool live = false;
            for (QibFamily f : {QibFamily::Texture, QibFamily::Palette, QibFamily::Skydome, QibFamily::Animation})
                live = live || QibObject(handle, f) != nullptr;
            if (live) GameData->mPackageObject = handle;
            else platform::ConsoleError("Package %s: the package object is not a bound record\n", name);
        }
        if (fresh.mBackground) {
            GameData->mBackground = fresh.mBackground;
            GameData->mBackgroundLayer = fresh.mLayer;
        }
    }
    layer = std::move(fresh);
    return true;
}

// Returns the record address of the first match, in catalog order and then entry order. The
// caller's compare decides whether case matters and must return 0 for equal names. A result of 0
// means no match, or a model entry that was refused at load.
std::uint32_t QibFindInCatalogs(const std::vector<std::uint32_t>& catalogs, const char* name,
                                int (*compare)(const char*, const char*)) {
    for (std::uint32_t c : catalogs) {
        const std::uint8_t* h = platform::hw::BusPointer(c, 12);
        if (!h) continue;
        std::int32_t count = static_cast<std::int32_t>(Le32(h + 4));
        std::uint32_t entries = Le32(h + 8);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint8_t* e = platform::hw::BusPointer(entries + 8 * std::uint32_t(i), 8);
            // An entry outside bus memory ends the search of this catalog; the next catalog is
            // still searched.
            if (!e) break;
            const char* n = reinterpret_cast<const char*>(platform::hw::BusPointer(Le32(e), 1));
            if (n && compare(n, name) == 0) return Le32(e + 4);
        }
    }
    return 0;
}
