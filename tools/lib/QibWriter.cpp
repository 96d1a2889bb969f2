// Writer of ".qib" packages.
#include "tools/lib/QibWriter.h"

#include "backend/models.h"
#include "platform/hw/Bus.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "backend/gamedata.h"
#include "backend/memorymanager.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "backend/texture.h"

namespace tools {

// ---------------------------------------------------------------------------
// Encoder

namespace {

// The parse's cost of a token, in units of a twentieth of a nanosecond of
// decoding. The dispatch on a token's kind, which every token pays (most of
// it a mispredicted branch), dwarfs its copies (fixed-size: a literal copies
// 64 bytes whatever its length, a match 17). A literal costs a little more:
// the next token's place waits on its length byte, where a match or a run
// is always 2 bytes long. A match shorter than its length back and than 16
// bytes repeats its pattern in 8-byte steps. A packed byte weighs 20 units,
// so a token is worth about 2 packed bytes: the parse spends one where it
// saves more. (Worth 2.2 bytes, the parse would carry the 4-byte floats of
// vertex data in literals rather than copy them, but packages would grow
// about 5 % and the demo level's package would take one disc read more.)
constexpr std::uint32_t kTokenCost = 40;
// Added to kTokenCost for literals alone: 44 units against a run's or a plain match's 40, before
// their packed bytes are counted.
constexpr std::uint32_t kLiteralCost = 4;
constexpr std::uint32_t kPatternCost = 8;
constexpr std::uint32_t kPackedByteCost = 20;

// Each limit comes from the token's bits: a literal's byte is 0 to 63 (length less 1), a run's 64
// to 127 (length plus 62), and a match has 4 bits of length less 2 and 12 of distance. See the end
// of QibEncode for how they are packed.
constexpr std::size_t kLongestLiteral = 64, kLongestRun = 65, kLongestMatch = 17, kFarthest = 2049;

// Counts the length byte beside the bytes themselves: a literal of 10 costs 40 + 4 + 20 * 11 =
// 264, where a run or a plain match costs 80 at any length.
std::uint32_t LiteralCost(std::size_t len) {
    return kTokenCost + kLiteralCost + kPackedByteCost * std::uint32_t(len + 1);
}

// Whether the decoder copies a match by repeating its pattern.
bool Repeats(std::size_t len, std::size_t distance) { return distance < len && distance < 16; }

std::uint32_t MatchCost(std::size_t len, std::size_t distance) {
    return kTokenCost + (Repeats(len, distance) ? kPatternCost : 0) + 2 * kPackedByteCost;
}

// The least of best[j] + kPackedByteCost * j over a window of j that slides
// down as the parse moves back (a queue of candidates whose values rise
// from front to back).
class WindowMin {
public:
    // Keeps a reference, so `best` must outlive the queue and must not be resized, and best[j]
    // must be final before j is pushed.
    explicit WindowMin(const std::vector<std::uint64_t>& best) : best_(best) {}
    // Ranks literal ends without naming the start: a literal from i to j costs best[j] + 20 * (j -
    // i) plus a constant, and for one i the term in i is the same for every j. The order of the
    // candidates therefore holds as i moves.
    std::uint64_t Value(std::size_t j) const { return best_[j] + kPackedByteCost * j; }
    // Adds j (lower than any held; at most 64 are held).
    void Push(std::size_t j) {
        while (size_ && Value(slot(size_ - 1)) >= Value(j)) --size_;
        // Candidates that are no cheaper than the new one were dropped from the back: they also
        // leave the window sooner, so they could never win again. On a tie the nearer end stays,
        // which is the shorter literal.
        slot(size_++) = j;
    }
    // Drops those past `last`.
    void DropAbove(std::size_t last) {
        // Positions are pushed in falling order, so the front holds the highest one and is the
        // first to fall out of reach.
        while (size_ && slot(0) > last) {
            front_ = (front_ + 1) % kSlots;
            --size_;
        }
    }
    // Needs a candidate in the queue; QibEncode pushes i + 1 just before it asks.
    std::size_t Front() const { return ring_[front_]; }

private:
    // As many as a literal's possible lengths. The window from i + 1 to i + 64 fits exactly,
    // provided DropAbove runs before Push.
    static constexpr std::size_t kSlots = 64;
    std::size_t& slot(std::size_t k) { return ring_[(front_ + k) % kSlots]; }
    const std::vector<std::uint64_t>& best_;
    std::size_t ring_[kSlots] = {};
    std::size_t front_ = 0, size_ = 0;
};

} // namespace

// Two passes. The first finds, at every position, the longest match within
// reach (hash chains over 3- and 8-byte prefixes; of equal lengths, one the
// decoder copies without repeating a pattern). The second is a dynamic programme from the end:
// the cheapest parse of each suffix by the cost model above, over every
// literal of 1-64 bytes, every length of the byte run starting there and
// every length of the match found.
Bytes QibEncode(const std::uint8_t* d, std::size_t n) {
    // Longest match and its distance at each position (0: none).
    std::vector<std::uint8_t> matchLen(n, 0);
    std::vector<std::uint16_t> matchDistance(n, 0);
    {
        constexpr unsigned kHashBits = 16;
        // A power of two above kFarthest, so two positions within reach of each other have
        // different slots in `prev`.
        constexpr std::size_t kRing = 4096; // past the farthest distance
        // Candidates tried in each chain: of 3-byte prefixes (flooded in
        // zeros and repeated floats) and of 8-byte ones, which reach the
        // long matches past those.
        constexpr int kSteps = 32, kLongSteps = 64;
        // The chains' heads are kept by the thread from one call to the next
        // (all -1 between calls): the tests and the fuzz seeds pack thousands
        // of small inputs, and filling two 256 KB tables for each was most of
        // their time. The ring needs no clearing: a position's entry is
        // written when the position joins its chain, before any walk reads
        // it, and a walk stops before entries of positions out of reach.
        struct Chains {
            std::vector<std::int32_t> head = std::vector<std::int32_t>(1u << kHashBits, -1);
            std::vector<std::int32_t> prev = std::vector<std::int32_t>(kRing, -1);
        };
        thread_local Chains shortChains, longChains;
        auto hash3 = [&](std::size_t i) {
            // Reads three bytes, which is why the loops over positions stop at i + 2 < n.
            std::uint32_t v = std::uint32_t(d[i]) | (std::uint32_t(d[i + 1]) << 8) | (std::uint32_t(d[i + 2]) << 16);
            return (v * 2654435761u) >> (32 - kHashBits);
        };
        auto hash8 = [&](std::size_t i) {
            std::uint64_t v;
            // Needs eight bytes from i; both callers check i + 8 <= n first.
            std::memcpy(&v, d + i, 8);
            return std::uint32_t((v * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
        };
        // The length of the common prefix of d + a and d + b, at most `most`
        // (both within the input): eight bytes at a time.
        auto common = [&](std::size_t a, std::size_t b, std::size_t most) {
            std::size_t len = 0;
            for (; len + 8 <= most; len += 8) {
                std::uint64_t x, y;
                std::memcpy(&x, d + a + len, 8);
                std::memcpy(&y, d + b + len, 8);
                // On a little-endian machine the lowest differing bit lies in the first differing
                // byte: a difference that starts at bit 16 gives 16 >> 3 = 2 more equal bytes.
                if (x != y) return len + std::size_t(__builtin_ctzll(x ^ y) >> 3);
            }
            while (len < most && d[a + len] == d[b + len]) ++len;
            return len;
        };
        for (std::size_t i = 0; i + 2 < n; ++i) {
            const std::size_t most = n - i < kLongestMatch ? n - i : kLongestMatch;
            std::size_t best = 0, bestDistance = 0;
            // Tries the chain's candidates from the newest to the oldest, then links i in at its
            // head. The link must come last, or i would find itself; it is made even when no steps
            // are allowed, so that later positions can find i.
            auto walk = [&](Chains& c, std::uint32_t h, int maxSteps) {
                std::int32_t cand = c.head[h];
                // Stops at the chain's end or at the first candidate out of reach, since those
                // behind it are older still.
                for (int steps = 0; cand >= 0 && i - std::size_t(cand) <= kFarthest && steps < maxSteps; ++steps) {
                    // A distance of 1 cannot be written in a match token, so such a candidate is
                    // passed over; a byte run covers that case.
                    const std::size_t dist = i - std::size_t(cand);
                    // A candidate that differs at the best length's byte
                    // matches no longer, and one as long wins only over a
                    // best that repeats its pattern: skipped without the
                    // compare.
                    if (dist >= 2 && (best >= most || Repeats(best, bestDistance) ||
                                      d[std::size_t(cand) + best] == d[i + best])) {
                        const std::size_t len = common(std::size_t(cand), i, most);
                        // A longer match wins. At equal length the later, farther candidate wins
                        // only if it spares the decoder the pattern copy, so otherwise the nearest
                        // one stays.
                        if (len > best || (len == best && Repeats(len, bestDistance) && !Repeats(len, dist))) {
                            best = len;
                            bestDistance = dist;
                            // Nothing further back can beat a match of full length that is copied
                            // plainly.
                            if (len == most && !Repeats(len, dist)) break;
                        }
                    }
                    cand = c.prev[std::size_t(cand) % kRing];
                }
                c.prev[i % kRing] = c.head[h];
                c.head[h] = std::int32_t(i);
            };
            // The 8-byte chain goes first: if it already gives a match of full length, the 3-byte
            // walk gets zero steps and only links the position.
            if (i + 8 <= n) walk(longChains, hash8(i), kLongSteps);
            walk(shortChains, hash3(i), best == most ? 0 : kSteps);
            // Two bytes is the shortest match a token can hold. Hashes can collide, so a candidate
            // may share fewer bytes than its prefix.
            if (best >= 2) {
                matchLen[i] = std::uint8_t(best);
                matchDistance[i] = std::uint16_t(bestDistance);
            }
        }
        // The heads this call set go back to -1 for the next call.
        for (std::size_t i = 0; i + 2 < n; ++i) {
            if (i + 8 <= n) longChains.head[hash8(i)] = -1;
            shortChains.head[hash3(i)] = -1;
        }
    }
    // Cheapest parse of each suffix, and the token that starts it: kind in
    // the top two bits (0 literal, 1 run, 2 match), length in the rest.
    std::vector<std::uint64_t> best(n + 1, 0);
    std::vector<std::uint8_t> choice(n, 0);
    WindowMin literals(best);
    std::size_t runLen = 0;
    // Backwards, because the price of a token at i needs best[i + len] for the positions after it.
    for (std::size_t i = n; i-- > 0;) {
        // The length of the run of equal bytes that starts at i, carried over from i + 1 and held
        // at 65. The last byte starts a run of 1, which the loop from 2 below passes over.
        runLen = i + 1 < n && d[i + 1] == d[i] ? (runLen < kLongestRun ? runLen + 1 : kLongestRun) : 1;
        // Literals: the cheapest end within reach, priced from i.
        literals.DropAbove(i + kLongestLiteral);
        // best[i + 1] was settled by the previous turn, so the queue now covers the ends of
        // literals of 1 to 64 bytes.
        literals.Push(i + 1);
        const std::size_t j = literals.Front();
        std::uint64_t cost = best[j] + LiteralCost(j - i);
        // The length less 1, at most 63, so the kind bits stay 0; the writing loop stores this
        // value unchanged as the literal's length byte.
        std::uint8_t pick = std::uint8_t(j - i - 1);
        for (std::size_t len = 2; len <= runLen; ++len) {
            // A run is two bytes whatever its length. Five equal bytes at the end of the input
            // cost 80 as a run and 44 + 20 * 6 = 164 as a literal, so the run is chosen.
            const std::uint64_t c = best[i + len] + kTokenCost + 2 * kPackedByteCost;
            // Only a strictly cheaper token replaces the pick, so on equal cost a literal beats a
            // run and a run beats a match.
            if (c < cost) {
                cost = c;
                pick = std::uint8_t(0x40 | (len - 2));
            }
        }
        // Any shorter part of the match found is a match at the same distance. A shorter one can
        // pay if a cheaper parse starts at its end.
        for (std::size_t len = 2; len <= matchLen[i]; ++len) {
            const std::uint64_t c = best[i + len] + MatchCost(len, matchDistance[i]);
            if (c < cost) {
                cost = c;
                pick = std::uint8_t(0x80 | (len - 2));
            }
        }
        best[i] = cost;
        choice[i] = pick;
    }
    Bytes out;
    out.reserve(n / 2 + 16);
    // Follows the choices forwards. Only positions where a token starts are visited; the choices
    // made for those in between are ignored.
    for (std::size_t i = 0; i < n;) {
        const unsigned pick = choice[i];
        if (pick < 0x40) {
            const std::size_t len = pick + 1;
            out.push_back(static_cast<std::uint8_t>(pick));
            out.insert(out.end(), d + i, d + i + len);
            i += len;
        } else if (pick < 0x80) {
            const std::size_t len = (pick & 0x3F) + 2;
            // Lengths 2 to 65 become 64 to 127, so the top two bits are 01 and tell a run from a
            // literal.
            out.push_back(static_cast<std::uint8_t>(len + 62));
            out.push_back(d[i]);
            i += len;
        } else {
            const std::size_t len = (pick & 0x3F) + 2;
            // The 12-bit field is 1 - distance modulo 4096: 0xFFF for 2 and 0x800 for 2,049. Its
            // top bit is set over that whole span, and it is also the bit that marks a match, so
            // distances outside 2 to 2,049 would decode wrongly. Distance 2 with length 17 gives
            // 0xFFFF.
            const unsigned w = 0x8000u | ((unsigned(1 - int(matchDistance[i])) & 0xFFFu) << 4) | unsigned(len - 2);
            // High byte first, so that the decoder meets the marking bit in the token's first
            // byte.
            out.push_back(static_cast<std::uint8_t>(w >> 8));
            out.push_back(static_cast<std::uint8_t>(w));
            i += len;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Images

unsigned QibFootprint(unsigned format, unsigned width, unsigned height) {
    return TextureFootprint(format, width, height);
}

namespace {

// Bits per texel by the GS's pixel storage code; 0 marks a format that AddTexture refuses.
unsigned Bits(unsigned format) {
    switch (format) {
    case 0: return 32;
    case 2: return 16;
    case 19: return 8;
    case 20: return 4;
    default: return 0;
    }
}

// Rounds up, so 5 gives 3. Texture sizes have passed Pow2 before they come here, and for those it
// is exact.
unsigned Log2(unsigned v) {
    unsigned l = 0;
    while ((1u << l) < v) ++l;
    return l;
}

bool Pow2(unsigned v) { return v && (v & (v - 1)) == 0; }

} // namespace

// A side of 1 stays 1. 32-bit texels are averaged over 2 by 2; a 16-bit or 8-bit texel is taken
// from the top left of its four, since a palette index has no meaningful average. The palette is
// carried over with the copy.
QibImage QibHalve(const QibImage& a) {
    QibImage b = a;
    b.width = a.width > 1 ? a.width / 2 : 1;
    b.height = a.height > 1 ? a.height / 2 : 1;
    unsigned bpp = Bits(a.format) / 8;
    b.texels.assign(std::size_t(b.width) * b.height * (bpp ? bpp : 1), 0);
    for (unsigned y = 0; y < b.height; ++y)
        for (unsigned x = 0; x < b.width; ++x) {
            unsigned sx = x * 2, sy = y * 2;
            if (a.format == 0) {
                for (unsigned c = 0; c < 4; ++c) {
                    unsigned sum = 0;
                    for (unsigned k = 0; k < 4; ++k) {
                        // When a side is 1 there is no neighbour, so the same column or row counts
                        // twice.
                        unsigned xx = sx + (k & 1) < a.width ? sx + (k & 1) : sx;
                        unsigned yy = sy + (k >> 1) < a.height ? sy + (k >> 1) : sy;
                        sum += a.texels[(std::size_t(yy) * a.width + xx) * 4 + c];
                    }
                    // Rounds down: 10, 20, 30 and 41 add up to 101 and give 25.
                    b.texels[(std::size_t(y) * b.width + x) * 4 + c] = static_cast<std::uint8_t>(sum / 4);
                }
            } else {
                std::memcpy(&b.texels[(std::size_t(y) * b.width + x) * bpp],
                            &a.texels[(std::size_t(sy) * a.width + sx) * bpp], bpp);
            }
        }
    return b;
}

// ---------------------------------------------------------------------------
// Data block

std::uint32_t QibWriter::Alloc(std::size_t bytes, std::size_t align) {
    // Works for powers of two only: at a size of 21 and an alignment of 16 the block starts at 32.
    std::size_t off = (data_.size() + align - 1) & ~(align - 1);
    // Growing may move the buffer, so offsets are handed out and a pointer into data_ must not be
    // kept across an allocation. The gap and the block are zeroed, and the record builders rely on
    // it for fields they do not write.
    data_.resize(off + bytes, 0);
    return static_cast<std::uint32_t>(off);
}

// These write in the host's byte order, with no bounds check: the place must have been allocated
// before.
void QibWriter::Put16(std::uint32_t off, std::uint16_t v) { std::memcpy(&data_[off], &v, 2); }
void QibWriter::Put32(std::uint32_t off, std::uint32_t v) { std::memcpy(&data_[off], &v, 4); }
void QibWriter::Put64(std::uint32_t off, std::uint64_t v) { std::memcpy(&data_[off], &v, 8); }

std::uint32_t QibWriter::AddBytes(const Bytes& bytes, std::size_t align) {
    std::uint32_t off = Alloc(bytes.size(), align);
    // An empty block may start at the very end of data_, where there is no element to take the
    // address of.
    if (!bytes.empty()) std::memcpy(&data_[off], bytes.data(), bytes.size());
    return off;
}

// The closing zero is added here, and readers take the string up to the first zero.
std::uint32_t QibWriter::AddString(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return AddBytes(b, 4);
}

// Stores the target as an offset in the data block and lists the slot, so that the loader turns it
// into an address. A link written with Put32 alone would stay a bare offset.
void QibWriter::Pointer(std::uint32_t slot, std::uint32_t target) {
    Put32(slot, target);
    plain_.push_back(slot);
}

void QibWriter::Bind(unsigned kind, std::uint32_t off) { Special(0x80000000u + kind, off); }

// A special is two words in the relocation table, a code with its top bit set and an offset. Plain
// slots have that bit clear, which is how a reader such as QibWithoutEntry tells them apart.
void QibWriter::Special(std::uint32_t word, std::uint32_t operand) {
    specials_.push_back(word);
    specials_.push_back(operand);
}

// Wraps texels for upload to the GS: one quadword whose last word is a VIF DIRECT code, then GIF
// tags in IMAGE mode, each followed by its data. `*qwords` gets the whole length, the first
// quadword included.
std::uint32_t QibWriter::AddImagePacket(const Bytes& texels, std::uint16_t* qwords) {
    std::size_t bytes = (texels.size() + 15) & ~std::size_t(15);
    std::size_t q = bytes / 16;
    // A GIF tag counts at most 32,767 quadwords, which is 0x7FFF0 bytes, so longer images are
    // split. An empty image still gets one tag.
    std::size_t tags = (bytes + 0x7FFEF) / 0x7FFF0;
    if (tags == 0) tags = 1;
    std::size_t n = q + tags;
    std::uint32_t off = Alloc((n + 1) * 16);
    Put32(off + 12, 0x50000000u + std::uint32_t(n));
    std::size_t pos = 0;
    std::uint32_t at = off + 16;
    while (pos < bytes || pos == 0) {
        std::size_t part = bytes - pos < 0x7FFF0 ? bytes - pos : 0x7FFF0;
        // The loop count, the end-of-packet bit (15) and the mode field (bit 58) set to 2 for
        // IMAGE.
        Put64(at, (part / 16) | (std::uint64_t(1) << 15) | (std::uint64_t(2) << 58));
        at += 16;
        // The last part may be shorter than its rounded size; the rest keeps the zeros from Alloc.
        if (part) std::memcpy(&data_[at], texels.data() + pos, std::min(part, texels.size() - pos));
        at += std::uint32_t(part);
        pos += part;
        // An empty image enters the loop once for its tag and would otherwise never leave it.
        if (part == 0) break;
    }
    *qwords = static_cast<std::uint16_t>(n + 1);
    return off;
}

std::uint32_t QibWriter::AddPalette(const QibImage& image) {
    bool ct16 = image.paletteFormat == 2;
    // A full 256 entries whatever the palette's size: missing colours stay zero and those past 256
    // are ignored.
    Bytes clut(256 * (ct16 ? 2 : 4), 0);
    for (unsigned i = 0; i < 256 && i < image.palette.size(); ++i) {
        // Swaps bits 3 and 4 of the index: entry 8 goes to 16 and 16 to 8, while 24 stays.
        unsigned j = (i & 0xE7) | ((i & 0x08) << 1) | ((i & 0x10) >> 1); // CSM1 order
        std::uint32_t c = image.palette[i];
        if (ct16) {
            // Keeps the top 5 bits of each colour and the top bit of alpha: 0x80FF8040 becomes
            // 0xFE08.
            std::uint16_t v = static_cast<std::uint16_t>(((c & 0xFF) >> 3) | (((c >> 8) & 0xFF) >> 3) << 5 |
                                                         (((c >> 16) & 0xFF) >> 3) << 10 | ((c >> 31) << 15));
            std::memcpy(&clut[j * 2], &v, 2);
        } else {
            std::memcpy(&clut[j * 4], &c, 4);
        }
    }
    std::uint16_t qwords;
    std::uint32_t packet = AddImagePacket(clut, &qwords);
    std::uint32_t rec = Alloc(48);
    unsigned cpsm = ct16 ? 2 : 0;
    Put32(rec + 20, (cpsm << 19) | (1u << 29)); // CPSM, CSM1, CSA 0, CLD 1
    // The transfer's buffer width (1) and format, then its size: the 256 colours go up as a 16 by
    // 16 image.
    Put64(rec + 24, (std::uint64_t(1) << 16) | (std::uint64_t(cpsm) << 24) | (std::uint64_t(1) << 48) |
                        (std::uint64_t(cpsm) << 56));
    Put64(rec + 32, 16 | (std::uint64_t(16) << 32));
    Pointer(rec + 40, packet);
    Put16(rec + 44, qwords);
    Put16(rec + 46, static_cast<std::uint16_t>(QibFootprint(cpsm, 16, 16)));
    // Entered after the record's own Pointer; Finish puts plain slots before specials in any case.
    Bind(0, rec);
    return rec;
}

// Returns the texture record's offset, or ~0u with `error` set. The checks all come before the
// first allocation, so a refused texture leaves the data block as it was.
std::uint32_t QibWriter::AddTexture(const std::string& name, const QibImage& image, unsigned mips, bool flipped) {
    unsigned bits = Bits(image.format);
    if (!bits || !Pow2(image.width) || !Pow2(image.height) || image.width > 1024 || image.height > 1024) {
        error = "texture \"" + name + "\": format or size not storable";
        return ~0u;
    }
    if (!image.palette.empty() && image.format != 19) {
        error = "texture \"" + name + "\": a palette needs format T8";
        return ~0u;
    }
    if (mips < 1 || mips > 7) {
        error = "texture \"" + name + "\": 1 to 7 levels";
        return ~0u;
    }
    // Exact, because the copying below trusts the size. For T4 that is half a byte a texel.
    if (image.texels.size() != std::size_t(image.width) * image.height * bits / 8) {
        error = "texture \"" + name + "\": texel bytes do not match the size";
        return ~0u;
    }
    std::vector<QibImage> levels{image};
    // Each level is halved from the one before it, not from the full image.
    for (unsigned k = 1; k < mips; ++k) levels.push_back(QibHalve(levels.back()));
    // The upper bound keeps the packet's length in 16 bits: 1,048,512 bytes are 65,532 quadwords,
    // and 2 tags and the leading quadword make 65,535. The lower end limits the levels: a 64 by 64
    // T8 image can have 5, as its sixth would be 4 bytes.
    for (const QibImage& l : levels)
        if ((std::size_t(l.width) * l.height * bits / 8) % 16 != 0 ||
            std::size_t(l.width) * l.height * bits / 8 > 1048512) {
            error = "texture \"" + name + "\": a level's image is not a whole number of quadwords";
            return ~0u;
        }
    // 0 can stand for no palette, since AddPalette lays its packet before its record and so the
    // record is never at offset 0.
    std::uint32_t palette = image.palette.empty() ? 0 : AddPalette(image);
    unsigned psm = image.format;
    // The GS counts buffer width in units of 64 texels; narrower images take 1.
    auto bw = [](unsigned w) { return w / 64 ? w / 64 : 1; };
    auto bitblt = [&](unsigned w) {
        return (std::uint64_t(bw(w)) << 16) | (std::uint64_t(psm) << 24) | (std::uint64_t(bw(w)) << 48) |
               (std::uint64_t(psm) << 56);
    };
    // TEX0 with buffer width, format, the logarithms of the sides and the texture's alpha in use
    // (bit 34). The base address is left 0.
    std::uint64_t tex0 = (std::uint64_t(bw(image.width)) << 14) | (std::uint64_t(psm) << 20) |
                         (std::uint64_t(Log2(image.width)) << 26) | (std::uint64_t(Log2(image.height)) << 30) |
                         (std::uint64_t(1) << 34);
    std::uint32_t rec = Alloc(64);
    Put8(rec + 12, flipped ? 2 : 0);
    Put8(rec + 13, palette ? 0x20 : 0); // CLD 1 with a palette
    Put16(rec + 14, static_cast<std::uint16_t>(psm));
    if (palette) Pointer(rec + 20, palette);
    Put64(rec + 32, tex0);
    if (mips == 1) {
        std::uint16_t qwords;
        std::uint32_t packet = AddImagePacket(image.texels, &qwords);
        // TEX1 for a single level: linear filtering both enlarged (bit 5) and reduced (bit 6).
        Put64(rec + 24, 0x60);
        Put64(rec + 40, bitblt(image.width));
        Put64(rec + 48, image.width | (std::uint64_t(image.height) << 32));
        Pointer(rec + 56, packet);
        Put16(rec + 60, qwords);
        Put16(rec + 62, static_cast<std::uint16_t>(QibFootprint(psm, image.width, image.height)));
        Bind(1, rec);
    } else {
        // TEX1: LCM 1, MXL, MMAG linear, MMIN linear-mipmap-nearest, K 0.
        Put64(rec + 24, 1 | ((mips - 1) << 2) | (1 << 5) | (4 << 6));
        // One entry of 24 bytes a level: transfer format, size, packet, packet length and
        // footprint. The record points to them where a single-level one holds these fields itself.
        std::uint32_t lv = Alloc(24 * mips, 16);
        unsigned total = 0;
        std::uint64_t m1 = 0, m2 = 0;
        for (unsigned k = 0; k < mips; ++k) {
            const QibImage& l = levels[k];
            std::uint16_t qwords;
            std::uint32_t packet = AddImagePacket(l.texels, &qwords);
            std::uint32_t e = lv + 24 * k;
            unsigned blocks = QibFootprint(psm, l.width, l.height);
            Put64(e, bitblt(l.width));
            Put64(e + 8, l.width | (std::uint64_t(l.height) << 32));
            Pointer(e + 16, packet);
            Put16(e + 20, qwords);
            Put16(e + 22, static_cast<std::uint16_t>(blocks));
            total += blocks;
            if (k >= 1) {
                // MIPTBP1 describes levels 1 to 3 and MIPTBP2 levels 4 to 6, 20 bits for each with
                // the width above a 14-bit base. Level 5 is the second in m2, so its width goes to
                // bit 34; the bases stay 0.
                std::uint64_t& m = k <= 3 ? m1 : m2;
                unsigned sh = 20 * ((k - 1) % 3);
                m |= std::uint64_t(bw(l.width)) << (sh + 14);
            }
        }
        Put64(rec + 40, m1);
        Put64(rec + 48, m2);
        Put16(rec + 56, static_cast<std::uint16_t>(mips));
        Put16(rec + 58, static_cast<std::uint16_t>(total));
        Pointer(rec + 60, lv);
        Bind(2, rec);
    }
    // What puts the texture in the "textures" catalog; the offset returned is for links from other
    // records.
    textures_.push_back({name, rec});
    return rec;
}

std::uint32_t QibWriter::AddModel(const std::string& name, const Bytes& record) {
    // The bytes go in as they are, with no slots listed for relocation. An empty record becomes 16
    // zero bytes, so that the catalog entry has a block of its own.
    std::uint32_t off = AddBytes(record.empty() ? Bytes(16, 0) : record, 16);
    models_.push_back({name, off});
    return off;
}

// Lays out the record, the mesh list, the per-instance packets, then the other packets and the
// materials. That order matters: the copied size is measured from the record to the end of the
// data at one point in between.
std::uint32_t QibWriter::AddModelRecord(const std::string& name, const ModelContent& content) {
    // Points into `content`, in the order the list is cut up below: immediate, deferred, shadow.
    std::vector<const MeshContent*> meshes;
    for (const auto* list : {&content.immediate, &content.deferred, &content.shadow})
        for (const MeshContent& m : *list) meshes.push_back(&m);
    const std::uint32_t rec = Alloc(144, 16);
    auto PutF = [&](std::uint32_t off, float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        Put32(off, v);
    };
    for (int i = 0; i < 4; ++i) PutF(rec + 4 * std::uint32_t(i), content.sphere[i]);
    for (int i = 0; i < 12; ++i) PutF(rec + 32 + 4 * std::uint32_t(i), content.box[i]);
    const std::uint32_t list = Alloc(16 * (meshes.empty() ? 1 : meshes.size()), 16);
    const std::uint32_t n0 = std::uint32_t(content.immediate.size()), n1 = std::uint32_t(content.deferred.size());
    // Four links bound three lists in one array, each ending where the next starts. With 2
    // immediate meshes, 1 deferred and no shadow they are list, +32, +48 and +48, the last two
    // equal for the empty list.
    Pointer(rec + 80, list);
    Pointer(rec + 84, list + 16 * n0);
    Pointer(rec + 88, list + 16 * (n0 + n1));
    Pointer(rec + 92, list + 16 * std::uint32_t(meshes.size()));
    // Per-instance packets first, inside the copied block.
    std::vector<std::uint32_t> packets(meshes.size(), 0);
    for (std::size_t i = 0; i < meshes.size(); ++i)
        if (meshes[i]->bone == -1 && !meshes[i]->packet.empty()) packets[i] = AddBytes(meshes[i]->packet, 16);
    // Must come after the packets above and before anything else is allocated, or the block would
    // miss a packet or take in materials. Without per-instance copies it stays 0.
    if (content.perInstance) Put32(rec + 104, static_cast<std::uint32_t>(data_.size() - rec));
    Put32(rec + 128, static_cast<std::uint32_t>(content.matrixCount));
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const MeshContent& m = *meshes[i];
        // 0 means not placed yet; no packet can be at offset 0, as the model record lies before
        // it.
        if (!packets[i] && !m.packet.empty()) packets[i] = AddBytes(m.packet, 16);
        const std::uint32_t mat = Alloc(36, 16);
        Put32(mat, m.colour);
        Put32(mat + 8, m.lightIndex);
        // ~0u is no texture, and also what AddTexture returns for one it refused; the slot then
        // stays 0 and is not relocated.
        if (m.texture != ~0u) Pointer(mat + 16, m.texture);
        Put32(mat + 24, m.materialFlags);
        Put32(mat + 28, static_cast<std::uint32_t>(m.blend));
        Put32(mat + 32, static_cast<std::uint32_t>(m.depthBias));
        const std::uint32_t r = list + 16 * std::uint32_t(i);
        Pointer(r, mat);
        // A mesh without a packet keeps a zero here rather than a link to nothing.
        if (packets[i]) Pointer(r + 4, packets[i]);
        Put16(r + 8, static_cast<std::uint16_t>(m.entry));
        // A bone of -1 is stored as 0xFFFF.
        Put16(r + 10, static_cast<std::uint16_t>(m.bone));
        PutF(r + 12, m.lod);
    }
    models_.push_back({name, rec});
    return rec;
}

// Takes the offsets that the model calls returned and keeps their order, so an index into the
// multi-model follows `models`.
std::uint32_t QibWriter::AddMultiModel(const std::string& name, const std::vector<std::uint32_t>& models) {
    std::uint32_t arr = Alloc(4 * (models.empty() ? 1 : models.size()), 4);
    for (std::size_t i = 0; i < models.size(); ++i) Pointer(arr + 4 * std::uint32_t(i), models[i]);
    std::uint32_t rec = Alloc(8, 16);
    Put32(rec, static_cast<std::uint32_t>(models.size()));
    Pointer(rec + 4, arr);
    multimodels_.push_back({name, rec});
    return rec;
}

std::uint32_t QibWriter::AddMap(const Bytes& record) {
    Bytes whole = record;
    // A short record is filled up with zeros; a longer one goes in whole.
    if (whole.size() < kMapRecordBytes) whole.resize(kMapRecordBytes, 0);
    std::uint32_t off = AddBytes(whole, 16);
    Special(0x8000010Cu, off);
    return off;
}

std::uint32_t QibWriter::AddMapRegions(const MapContent& map) {
    auto PutF = [&](std::uint32_t off, float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        Put32(off, v);
    };
    // The record goes in blank and is filled in place, which works because Put32 and Pointer take
    // offsets that later allocations do not change.
    const std::uint32_t rec = AddMap(Bytes(kMapRecordBytes, 0));
    const std::uint32_t n = static_cast<std::uint32_t>(map.regions.size());
    Put32(rec, map.useRegions ? 1 : 0);
    Put32(rec + 4, n);
    for (int i = 0; i < 4; ++i) PutF(rec + 16 + 4 * std::uint32_t(i), map.ambient[i]);
    // Without regions the link at 8 stays 0.
    if (n == 0) return rec;
    // One array of 96-byte regions, allocated before any is filled, so that a region can link to a
    // later one by its index.
    const std::uint32_t regions = Alloc(96 * n, 16);
    Pointer(rec + 8, regions);
    for (std::uint32_t i = 0; i < n; ++i) {
        const MapRegion& r = map.regions[i];
        const std::uint32_t at = regions + 96 * i;
        for (int p = 0; p < 4; ++p)
            for (int c = 0; c < 4; ++c) PutF(at + 16 * std::uint32_t(p) + 4 * std::uint32_t(c), r.planes[p][c]);
        Put32(at + 64, static_cast<std::uint32_t>(r.placed.size()));
        if (!r.placed.empty()) {
            const std::uint32_t models = Alloc(20 * r.placed.size(), 4);
            Pointer(at + 68, models);
            for (std::size_t k = 0; k < r.placed.size(); ++k) {
                const MapPlaced& m = r.placed[k];
                const std::uint32_t t = models + 20 * static_cast<std::uint32_t>(k);
                // Places are stored as fixed point with 8 fraction bits, rounded to nearest: 1.5
                // becomes 384, and -0.25 becomes -64 in two's complement.
                Put32(t, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(m.x * 256.0f))));
                Put32(t + 4, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(m.y * 256.0f))));
                Put32(t + 8, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(m.z * 256.0f))));
                Put16(t + 12, static_cast<std::uint16_t>(m.portal));
                Pointer(t + 16, m.model);
            }
        }
        Put32(at + 72, static_cast<std::uint32_t>(r.visible.size()));
        if (!r.visible.empty()) {
            const std::uint32_t list = Alloc(4 * r.visible.size(), 4);
            Pointer(at + 76, list);
            // `visible` holds indices into map.regions, turned into links here. They are not
            // checked, so each must be below the region count.
            for (std::size_t k = 0; k < r.visible.size(); ++k)
                Pointer(list + 4 * static_cast<std::uint32_t>(k), regions + 96 * static_cast<std::uint32_t>(r.visible[k]));
        }
    }
    return rec;
}

// `map` must be the offset of a map record already added; its light fields are written in place.
std::uint32_t QibWriter::AddMapLights(std::uint32_t map, const std::vector<MapLightRecord>& lights) {
    // Laid out once to learn the size, then again for its place.
    const std::size_t size = WriteMapLightTables(lights, 0).bytes.size();
    const std::uint32_t at = Alloc(size, 16);
    // Given its final offset, so the links inside the tables are already offsets in the data
    // block.
    const MapLightTables t = WriteMapLightTables(lights, at);
    std::memcpy(&data_[at], t.bytes.data(), t.bytes.size());
    WriteMapLightFields(&data_[map], t);
    auto relocate = [&](std::uint32_t slot) {
        std::uint32_t v;
        std::memcpy(&v, &data_[slot], 4);
        // The slot already holds its offset, so Pointer writes the same value back and only adds
        // the slot to the relocations. A zero link is left out, or it would turn into an address.
        if (v) Pointer(slot, v);
    };
    for (std::uint32_t field : {36u, 44u, 52u, 256u}) relocate(map + field);
    // The tree's node: eight child links to the leaf (tagged with bit 0),
    // and the leaf's index list.
    for (std::uint32_t i = 0; i < 8; ++i) relocate(t.tree + 12 + 4 * i);
    // Any child link leads to the leaf; this takes the first. It carries the tag in bit 0, so the
    // leaf itself is at leaf - 1, and the list's link 4 bytes in.
    std::uint32_t leaf;
    std::memcpy(&leaf, &data_[t.tree + 12], 4);
    relocate(leaf - 1 + 4);
    return at;
}

// Three steps of links: the record points at 12 to a count and a list, and the list points to the
// frames' texture records in playing order. It is catalogued among the textures, so it is found by
// name like one.
std::uint32_t QibWriter::AddTextureAnimation(const std::string& name, const std::vector<std::uint32_t>& frames) {
    const std::uint32_t list = Alloc(4 * (frames.empty() ? 1 : frames.size()), 4);
    for (std::size_t i = 0; i < frames.size(); ++i) Pointer(list + 4 * static_cast<std::uint32_t>(i), frames[i]);
    const std::uint32_t anim = Alloc(8, 16);
    Put32(anim, static_cast<std::uint32_t>(frames.size()));
    Pointer(anim + 4, list);
    const std::uint32_t rec = Alloc(16, 16);
    Pointer(rec + 12, anim);
    Bind(7, rec);
    textures_.push_back({name, rec});
    return rec;
}

std::uint32_t QibWriter::AddComposition(const std::string& name, std::uint32_t width, std::uint32_t height,
                                        const std::vector<CompositionLayer>& layers) {
    auto PutF = [&](std::uint32_t off, float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        Put32(off, v);
    };
    // 24 bytes a layer, in the order given: the texture, two scroll values and a spin as floats,
    // then colour and blend.
    const std::uint32_t list = Alloc(24 * (layers.empty() ? 1 : layers.size()), 16);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const CompositionLayer& l = layers[i];
        const std::uint32_t at = list + 24 * static_cast<std::uint32_t>(i);
        Pointer(at, l.texture);
        PutF(at + 4, l.scrollU);
        PutF(at + 8, l.scrollV);
        PutF(at + 12, l.spin);
        Put32(at + 16, l.colour);
        Put32(at + 20, static_cast<std::uint32_t>(l.blend));
    }
    const std::uint32_t rec = Alloc(28, 16);
    Put32(rec + 4, static_cast<std::uint32_t>(layers.size()));
    // With no layers the count and the link are both 0, though one slot was allocated.
    if (!layers.empty()) Pointer(rec + 8, list);
    Put32(rec + 12, width);
    Put32(rec + 16, height);
    Bind(8, rec);
    textures_.push_back({name, rec});
    return rec;
}

std::uint32_t QibWriter::AddHeap(std::uint32_t size) {
    // The size itself travels in the file's header, where Finish puts it; the record here is 12
    // zero bytes that the loader is told of. A later call replaces the size.
    heapSize_ = size;
    std::uint32_t off = Alloc(12, 16);
    Special(0x8000010Eu, off);
    return off;
}

// `samples` holds the channels interleaved, so its length is frames times channels.
Bytes WavPcm16(const std::vector<std::int16_t>& samples, unsigned rate, unsigned channels) {
    Bytes out;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](unsigned v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    tag("RIFF");
    // What follows this field: 36 bytes of the 44-byte header, then the samples. A hundred samples
    // give 200 bytes of data and 236 here.
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    // Bytes a second, then bytes a frame: mono at 22,050 gives 44,100 and 2.
    put32(rate * channels * 2);
    put16(channels * 2);
    put16(16);
    tag("data");
    put32(dataBytes);
    for (std::int16_t v : samples) put16(static_cast<std::uint16_t>(v));
    return out;
}

namespace {
std::uint32_t QibLe32At(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
} // namespace

// Turns a RIFF file into the form stored in the data block, with waves' samples moved to
// soundBlock or streamedArea. Bank containers are walked by calling itself on the RIFF chunks
// within. On false, `error` says why and `form` is not to be used.
bool QibWriter::PackageForm(const std::uint8_t* wav, std::size_t size, bool stream, Bytes& form) {
    auto le32 = [&](std::size_t at) { return QibLe32At(wav + at); };
    if (size < 12 || std::memcmp(wav, "RIFF", 4) != 0) {
        error = "not a RIFF file";
        return false;
    }
    auto type = [&](const char* t) { return std::memcmp(wav + 8, t, 4) == 0; };
    // Reverb presets, effects and effects images have no samples: their
    // forms go in whole. A stream's form ("WAVS") has its samples moved to
    // the streamed area. Control tables and bank containers keep their
    // chunks; their embedded waves' samples go to the sound block.
    const bool whole = type("XSSR") || type("DSPF") || type("XFXI");
    const bool bank = type("AMPC") || type("agcl");
    const bool streamForm = type("WAVS");
    if (streamForm) stream = true;
    if (!whole && !bank && !streamForm && !type("WAVE")) {
        error = "neither a RIFF WAVE, WAVS, XSSR, DSPF, XFXI, AMPC nor agcl form";
        return false;
    }
    // At least 4, for the form type. The size is known to be 12 or more here, so the subtraction
    // cannot wrap.
    if (le32(4) < 4 || le32(4) > size - 8) {
        error = "the RIFF size passes the end of the file";
        return false;
    }
    // Bytes after the RIFF form are ignored.
    const std::size_t end = 8 + le32(4);
    form.clear();
    if (whole) {
        form.assign(wav, wav + end);
        return true;
    }
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) form.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const std::uint8_t* t) { form.insert(form.end(), t, t + 4); };
    form.insert(form.end(), wav, wav + 12);
    if (bank) {
        for (std::size_t at = 12; at + 8 <= end;) {
            const std::uint32_t chunk = le32(at + 4);
            // Compared with the room left rather than added to `at`, so that a huge chunk size
            // cannot wrap past the test.
            if (chunk > end - at - 8) {
                error = "a chunk runs past the end of the file";
                return false;
            }
            const std::uint8_t* p = wav + at;
            Bytes nested;
            if (!std::memcmp(p, "RIFF", 4) && chunk >= 4 &&
                (!std::memcmp(p + 8, "WAVE", 4) || !std::memcmp(p + 8, "AMPC", 4))) {
                // Passes false, so a nested wave's samples go to the sound block even if the bank
                // was added as a stream.
                if (!PackageForm(p, 8 + chunk, false, nested)) return false;
            } else {
                nested.assign(p, p + 8 + chunk);
            }
            form.insert(form.end(), nested.begin(), nested.end());
            // Chunks start on even offsets. The form may differ in length from its source, so the
            // pad byte is worked out afresh.
            if (nested.size() & 1) form.push_back(0);
            // Steps by the source's own length and padding, whatever length was written.
            at += 8 + chunk + (chunk & 1);
        }
    } else {
        // Every chunk but the samples is kept (format, loop, name); the
        // samples move to the sound block or the streamed area.
        Bytes chunks;
        bool haveFormat = false;
        const std::uint8_t* samples = nullptr;
        std::uint32_t sampleBytes = 0;
        for (std::size_t at = 12; at + 8 <= end;) {
            std::uint32_t chunk = le32(at + 4);
            if (chunk > end - at - 8) {
                error = "a chunk runs past the end of the file";
                return false;
            }
            if (!std::memcmp(wav + at, "data", 4)) {
                // Only noted here: the copy waits until the whole file has been checked, so a
                // refused wave adds no samples. Of several "data" chunks the last counts.
                samples = wav + at + 8;
                sampleBytes = chunk;
            } else {
                haveFormat = haveFormat || !std::memcmp(wav + at, "fmt ", 4);
                chunks.insert(chunks.end(), wav + at, wav + at + 8 + chunk);
                if (chunk & 1) chunks.push_back(0);
            }
            at += 8 + chunk + (chunk & 1);
        }
        if (!haveFormat || !samples) {
            error = "no \"fmt \" or \"data\" chunk";
            return false;
        }
        Bytes& area = stream ? streamedArea : soundBlock;
        // Samples start on 64-byte bounds: an area of 100 bytes grows to 128 first. The offset
        // stored is within the area, not the file.
        area.resize((area.size() + 63) & ~std::size_t(63), 0);
        std::uint32_t offset = static_cast<std::uint32_t>(area.size());
        area.insert(area.end(), samples, samples + sampleBytes);
        if (stream) form[11] = 'S'; // "WAVS"
        form.insert(form.end(), chunks.begin(), chunks.end());
        // No "data" chunk: the samples are where "strm" says.
        tag(reinterpret_cast<const std::uint8_t*>("strm"));
        put32(8);
        put32(offset);
        put32(sampleBytes);
    }
    // The form has changed length since its header was copied, so the size is written again,
    // without the 8 bytes of tag and size.
    std::uint32_t riffSize = static_cast<std::uint32_t>(form.size() - 8);
    std::memcpy(form.data() + 4, &riffSize, 4);
    return true;
}

std::uint32_t QibWriter::AddSound(const std::string& name, const Bytes& wav, bool stream) {
    Bytes form;
    // Nothing is added to the data block or the catalog for a form that was refused.
    if (!PackageForm(wav.data(), wav.size(), stream, form)) return ~0u;
    std::uint32_t off = AddBytes(form, 16);
    // Tells the loader of the form by its offset, the same one the catalog entry links to.
    // QibWithoutEntry pairs the two by that.
    Special(0x80000113u, off);
    sounds_.push_back({name, off});
    return off;
}

// Lays the strings first, then the array of name and object pairs, then the 12-byte header that
// links to both, and returns the header's offset. Entries keep the order in which they were added.
std::uint32_t QibWriter::Catalog(const char* name, const std::vector<Entry>& entries) {
    std::uint32_t n = AddString(name);
    std::vector<std::uint32_t> names;
    for (const Entry& e : entries) names.push_back(AddString(e.name));
    std::uint32_t arr = Alloc(8 * entries.size(), 4);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Pointer(arr + 8 * std::uint32_t(i), names[i]);
        Pointer(arr + 8 * std::uint32_t(i) + 4, entries[i].object);
    }
    std::uint32_t h = Alloc(12, 4);
    Pointer(h, n);
    Put32(h + 4, static_cast<std::uint32_t>(entries.size()));
    Pointer(h + 8, arr);
    return h;
}

// Comes last and once: it appends the catalogs to data_, so a second call would add them again.
// Empty catalogs are left out.
Bytes QibWriter::Finish() {
    std::vector<std::uint32_t> catalogs;
    if (!textures_.empty()) catalogs.push_back(Catalog("textures", textures_));
    if (!models_.empty()) catalogs.push_back(Catalog("models", models_));
    if (!multimodels_.empty()) catalogs.push_back(Catalog("multimodels", multimodels_));
    // Sounds are named after the entries that load them.
    if (!sounds_.empty()) catalogs.push_back(Catalog("sounds", sounds_));
    data_.resize((data_.size() + 15) & ~std::size_t(15), 0);
    // Plain entries first, so that every special finds its record relocated.
    std::vector<std::uint32_t> words = plain_;
    words.insert(words.end(), specials_.begin(), specials_.end());
    for (std::uint32_t c : catalogs) {
        // The catalogs' specials follow those of the objects they list.
        words.push_back(0x80000110u);
        words.push_back(c);
    }
    words.insert(words.end(), raw_.begin(), raw_.end());
    relocBytes_.clear();
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) relocBytes_.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    // Copies, so that the hook changes what is packed and leaves the writer's own bytes alone. The
    // sizes below are taken after it ran.
    Bytes data = data_, reloc = relocBytes_;
    if (corruptStreams) corruptStreams(data, reloc);
    // Packed apart, as the loader decodes them apart: matches cannot reach from one stream into
    // the other.
    Bytes pd = QibEncode(data), pr = QibEncode(reloc);
    Bytes file(400, 0);
    auto put = [&](std::size_t off, std::uint32_t v) { std::memcpy(&file[off], &v, 4); };
    put(0, 0x42474942u);
    put(8, version);
    put(48, heapSize_);
    put(128, static_cast<std::uint32_t>(data.size()));
    put(132, static_cast<std::uint32_t>(reloc.size()));
    put(136, static_cast<std::uint32_t>(pd.size()));
    put(140, static_cast<std::uint32_t>(pr.size()));
    file.insert(file.end(), pd.begin(), pd.end());
    file.insert(file.end(), pr.begin(), pr.end());
    // The sound block and the streamed area each start on a sector.
    if (!soundBlock.empty() || !streamedArea.empty()) {
        put(120, static_cast<std::uint32_t>(soundBlock.size()));
        // A flag, not a size: the area runs from its sector to the end of the file.
        put(124, streamedArea.empty() ? 0u : 1u);
        // Rounded up to 2,048: a file of 5,000 bytes is filled to 6,144. With an empty sound block
        // the streamed area starts on this same sector.
        file.resize((file.size() + 2047) & ~std::size_t(2047), 0);
        file.insert(file.end(), soundBlock.begin(), soundBlock.end());
        if (!streamedArea.empty()) {
            file.resize((file.size() + 2047) & ~std::size_t(2047), 0);
            file.insert(file.end(), streamedArea.begin(), streamedArea.end());
        }
    }
    if (corruptFile) corruptFile(file);
    return file;
}

// ---------------------------------------------------------------------------
// Dump

// Calls fn(name, object) for each entry of a loaded catalog record (name
// pointer, entry count, entry array of name and object words).
template <typename Fn>
void ForEachCatalogEntry(std::uint32_t catalog, Fn fn) {
    // The record has been relocated by now, so its links are addresses on the bus and not offsets
    // in the block.
    const std::uint8_t* h = platform::hw::BusPointer(catalog, 12);
    std::uint32_t count, entries;
    std::memcpy(&count, h + 4, 4);
    std::memcpy(&entries, h + 8, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = platform::hw::BusPointer(entries + 8 * i, 8);
        std::uint32_t nameAt, object;
        std::memcpy(&nameAt, e, 4);
        std::memcpy(&object, e + 4, 4);
        fn(reinterpret_cast<const char*>(platform::hw::BusPointer(nameAt, 1)), object);
    }
}

// Writes the header's fields and both streams as words, then loads the package to report what the
// loader makes of it. On false `why` is set and `out` keeps the lines written so far.
bool QibDump(const Bytes& file, std::string& out, std::string& why) {
    char line[256];
    auto add = [&](const char* fmt, auto... a) {
        std::snprintf(line, sizeof line, fmt, a...);
        out += line;
    };
    QibHeader h;
    if (!QibReadHeader(file.data(), file.size(), h)) {
        why = "header refused";
        return false;
    }
    auto le = [&](std::size_t off) {
        std::uint32_t v;
        std::memcpy(&v, &file[off], 4);
        return v;
    };
    add("id %08X version %u heap %u\n", le(0), le(8), h.mHeapSize);
    add("sound block %u streamed %u\n", h.mSoundBlockSize, h.mStreamedSound);
    add("data %u bytes (packed %d), relocations %u bytes (packed %d)\n", h.mDataSize, h.mDataPacked, h.mRelocSize,
        h.mRelocPacked);
    // Summed in 64 bits, so that two large packed sizes cannot wrap and pass.
    if (400 + std::uint64_t(h.mDataPacked) + std::uint64_t(h.mRelocPacked) > file.size()) {
        why = "packed streams past the end of the file";
        return false;
    }
    Bytes data(h.mDataSize), reloc(h.mRelocSize);
    if (!QibDecode(file.data() + 400, std::size_t(h.mDataPacked), data.data(), data.size())) {
        why = "damaged data stream";
        return false;
    }
    if (!QibDecode(file.data() + 400 + h.mDataPacked, std::size_t(h.mRelocPacked), reloc.data(), reloc.size())) {
        why = "damaged relocation stream";
        return false;
    }
    for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
        std::uint32_t v;
        std::memcpy(&v, &data[i], 4);
        add("data %06zX: %08X\n", i, v);
    }
    for (std::size_t i = 0; i + 4 <= reloc.size(); i += 4) {
        std::uint32_t v;
        std::memcpy(&v, &reloc[i], 4);
        // Listed by word number, where the data words above go by byte offset; a plain slot's
        // value can so be looked up among them directly.
        add("reloc %06zX: %08X\n", i / 4, v);
    }
    // The loader's verdict, on a scratch arena.
    CMemoryManager arena(h.mDataSize + QibHeapSize(h) + 64);
    // Put back after the load, so that GameData is not left pointing to the scratch arena, which
    // ends with this call.
    CMemoryManager* saved = GameData ? GameData->mArena : nullptr;
    QibLayerRecords layer;
    // The same number is passed to QibReleaseLayer below, so that just this load is released.
    layer.mLayer = 99;
    bool ok = QibLoadPackage("dump", file.data(), file.size(), arena, layer);
    if (GameData) GameData->mArena = saved;
    if (ok) {
        add("catalogs: %zu textures, %zu models, %zu multimodels, %zu sounds\n", layer.mTextures.size(),
            layer.mModels.size(), layer.mMultiModels.size(), layer.mSounds.size());
        add("objects bound: %zu, map %s, heap record %s\n", layer.mHandles.size(), layer.mMap ? "yes" : "no",
            layer.mHeapRecord ? "yes" : "no");
        // Each sound the catalogs name.
        for (std::uint32_t c : layer.mSounds)
            ForEachCatalogEntry(c, [&](const char* nm, std::uint32_t) { add("sound entry %s\n", nm); });
        // Each model record as the game binds it (or refuses it).
        for (std::uint32_t c : layer.mModels) {
            ForEachCatalogEntry(c, [&](const char* nm, std::uint32_t record) {
                const model* m = record ? model::At(record) : nullptr;
                if (!m) {
                    add("model %s: refused\n", nm);
                    return;
                }
                // The lists share one array of 16-byte mesh records, so a list's length is the
                // distance to the start of the next.
                const int immediate = int((m->DeferredList() - m->ImmediateList()) / 16);
                const int deferred = int((m->ShadowList() - m->DeferredList()) / 16);
                const int shadow = int((m->ListEnd() - m->ShadowList()) / 16);
                add("model %s: sphere (%g, %g, %g) radius %g, meshes %d immediate %d deferred %d shadow, "
                    "copy %u, matrices %d, skin %s\n",
                    nm, double(m->Sphere(0)), double(m->Sphere(1)), double(m->Sphere(2)), double(m->Sphere(3)),
                    immediate, deferred, shadow, m->CopySize(), m->MatrixCount(), m->SkinAddress() ? "yes" : "no");
                for (int k = 0; k < m->MeshCount(); ++k) {
                    const meshrecord* r = m->Mesh(k);
                    // Addresses as offsets from the record (the arena's place varies).
                    add("  mesh %d: entry %d bone %d material +%X packet +%X\n", k, r->ProgramEntry(), r->Bone(),
                        r->Material() ? r->Material() - record : 0u, r->Packet() ? r->Packet() - record : 0u);
                }
            });
        }
        // Before the layer is released, and both before the arena they came from goes out of
        // scope.
        if (layer.mHeap) layer.mHeap->Destroy();
        QibReleaseLayer(99, nullptr);
    } else {
        why = "the loader refuses the package";
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Without an entry

bool QibWithoutEntry(const Bytes& file, const std::string& name, Bytes& out, std::string& why) {
    // Unpacks both streams, takes the named entries out of every catalog and packs them again. The
    // data block keeps its length and the removed object's bytes, so no other offset has to
    // change.
    QibHeader h;
    if (!QibReadHeader(file.data(), file.size(), h)) {
        why = "header refused";
        return false;
    }
    const std::uint64_t packedEnd = 400 + std::uint64_t(h.mDataPacked) + std::uint64_t(h.mRelocPacked);
    if (packedEnd > file.size()) {
        why = "packed streams past the end of the file";
        return false;
    }
    Bytes data(h.mDataSize), reloc(h.mRelocSize);
    if (!QibDecode(file.data() + 400, std::size_t(h.mDataPacked), data.data(), data.size()) ||
        !QibDecode(file.data() + 400 + h.mDataPacked, std::size_t(h.mRelocPacked), reloc.data(), reloc.size())) {
        why = "damaged data or relocation stream";
        return false;
    }
    auto get = [](const Bytes& b, std::uint64_t off, std::uint32_t& v) {
        // 64-bit offsets, so a damaged link near the top of the range fails this test instead of
        // wrapping.
        if (off + 4 > b.size()) return false;
        std::memcpy(&v, &b[off], 4);
        return true;
    };
    auto put = [](Bytes& b, std::size_t off, std::uint32_t v) { std::memcpy(&b[off], &v, 4); };
    // The relocation table's words: plain slots, and specials each with
    // their operand.
    std::vector<std::uint32_t> words(reloc.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) get(reloc, 4 * i, words[i]);
    std::vector<std::uint32_t> removed; // the objects whose entries left their catalogs
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] < 0x80000000u) continue;
        // Steps over the operand of any special, so that it is not read as a word of its own.
        const std::uint32_t catalog = words[++i];
        if (words[i - 1] != 0x80000110u) continue;
        // Catalog: name, count, entries; an entry is a name and an object,
        // all offsets in the block before relocation.
        std::uint32_t count = 0, entries = 0;
        if (!get(data, catalog + 4ull, count) || !get(data, catalog + 8ull, entries) ||
            entries + 8ull * count > data.size())
            continue;
        for (std::uint32_t k = 0; k < count;) {
            const std::size_t e = entries + 8ull * k;
            std::uint32_t at = 0, object = 0;
            get(data, e, at);
            get(data, e + 4, object);
            // The name must end within the block, or the comparison would read past it.
            const bool named = at < data.size() && std::memchr(&data[at], 0, data.size() - at) &&
                               name == reinterpret_cast<const char*>(&data[at]);
            if (!named) {
                ++k;
                continue;
            }
            // Closes the gap: with 4 entries and k = 1, two move down. The last slot keeps its old
            // words, so the relocations that name it still find offsets within the block. k stays
            // put, as the next entry is now there.
            std::memmove(data.data() + e, data.data() + e + 8, 8ull * (count - k - 1));
            put(data, catalog + 4, --count);
            removed.push_back(object);
        }
    }
    // `out` has not been touched yet when nothing matched.
    if (removed.empty()) {
        why = "no catalog names \"" + name + "\"";
        return false;
    }
    // A sound's form is registered by its own entry: that goes too.
    std::vector<std::uint32_t> kept;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const bool special = words[i] >= 0x80000000u && i + 1 < words.size();
        if (special && words[i] == 0x80000113u &&
            std::find(removed.begin(), removed.end(), words[i + 1]) != removed.end()) {
            ++i;
            continue;
        }
        kept.push_back(words[i]);
        // A special is copied with its operand in one step, which keeps the pairs aligned for the
        // next turn.
        if (special) kept.push_back(words[++i]);
    }
    Bytes table;
    for (std::uint32_t w : kept)
        for (int b = 0; b < 4; ++b) table.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
    const Bytes pd = QibEncode(data), pr = QibEncode(table);
    // The header is carried over and only three sizes change. The data block's unpacked size at
    // 128 stays right, as entries were moved within it.
    out.assign(file.begin(), file.begin() + 400);
    put(out, 132, static_cast<std::uint32_t>(table.size()));
    put(out, 136, static_cast<std::uint32_t>(pd.size()));
    put(out, 140, static_cast<std::uint32_t>(pr.size()));
    out.insert(out.end(), pd.begin(), pd.end());
    out.insert(out.end(), pr.begin(), pr.end());
    // The sound block and the streamed area start on the sector after the
    // packed streams, wherever those now end: what follows them is moved
    // whole, its layout from that sector on unchanged.
    if (h.mSoundBlockSize || h.mStreamedSound) {
        // The sector where the sound starts in the source: packed streams ending at 5,000 put it
        // at 6,144. A file may end before that, hence the test below.
        const std::size_t from = std::size_t((packedEnd + 2047) & ~std::uint64_t(2047));
        out.resize((out.size() + 2047) & ~std::size_t(2047), 0);
        if (from < file.size()) out.insert(out.end(), file.begin() + std::ptrdiff_t(from), file.end());
    } else {
        out.insert(out.end(), file.begin() + std::ptrdiff_t(packedEnd), file.end());
    }
    return true;
}

} // namespace tools
