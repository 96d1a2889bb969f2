// The package codec, relocation table, catalogs, heap record and whole loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "tests/common/CaptureOutput.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "backend/memorymanager.h"
#include "backend/models.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "backend/texture.h"
#include "backend/textureanim.h"
#include "platform/host/Png.h"
#include "platform/hw/Bus.h"
#include "tests/core/tool_shell.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/QibWriterDemo.h"

using tools::Bytes;

namespace {

// The buffer starts as 0xEE, so places the decoder did not write stand out in a comparison. It
// comes back even when the decode is refused; a caller that needs to know passes ok.
Bytes Decode(const Bytes& in, std::size_t outSize, bool* ok = nullptr) {
    Bytes out(outSize, 0xEE);
    bool r = QibDecode(in.data(), in.size(), out.data(), out.size());
    if (ok) *ok = r;
    return out;
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Loads a package into a fresh arena, capturing the console.
struct Load {
    // Layer 6 by default: a back end an earlier test started keeps its font
    // in layer 0, and the objects of a layer are one table for all.
    static constexpr int kLayer = 6;
    // The whole load runs in the constructor. The layer number has to be set before the package is
    // loaded, because the bound objects are counted and released by layer. A refused package only
    // leaves ok false, so the refusal tests can go on to read out and the arena.
    explicit Load(const Bytes& file, int layerNumber = kLayer, unsigned arenaBytes = 1 << 20) : arena(arenaBytes) {
        layer.mLayer = layerNumber;
        testout::Begin();
        ok = QibLoadPackage("test.qib", file.data(), file.size(), arena, layer);
        out = testout::End();
    }
    // The body runs before the members are destroyed, so the heap and the layer's objects go while
    // the arena still exists. A load may leave mHeap null, hence the check. Tests that release the
    // layer themselves get a second release here.
    ~Load() {
        if (layer.mHeap) layer.mHeap->Destroy();
        QibReleaseLayer(layer.mLayer, nullptr);
    }
    // Declared before the layer records, so it outlives them: the addresses they hold, such as the
    // map's, lie inside this arena.
    CMemoryManager arena;
    QibLayerRecords layer;
    bool ok = false;
    std::string out;
};

// Takes a bus address, as relocated records hold them, not a host pointer. The word is copied out
// instead of read through a cast, so alignment and aliasing rules do not matter.
std::uint32_t Word(std::uint32_t address) {
    std::uint32_t v;
    std::memcpy(&v, platform::hw::BusPointer(address, 4), 4);
    return v;
}

} // namespace

// The first byte picks the token. 0x00 to 0x3F is a literal of that value plus one bytes; 0x40 to
// 0x7F is a run of that value minus 62. From 0x80 on it is a two-byte reference: the low four bits
// are the length minus 2, the twelve above them 1 minus the distance. So 0x02 takes three bytes,
// 0x40 repeats one byte twice, and 0xFFF0 copies two bytes from two back.
TEST(QibCodec, ExamplesAndLongestTokens) {
    EXPECT_EQ("ABC", Str(Decode({0x02, 'A', 'B', 'C'}, 3)));
    EXPECT_EQ("XX", Str(Decode({0x40, 'X'}, 2)));
    EXPECT_EQ("ABAB", Str(Decode({0x01, 'A', 'B', 0xFF, 0xF0}, 4)));
    // Literal of 64 bytes, run of 65.
    Bytes lit{0x3F};
    // The 64 bytes all differ, so a literal copied one place off cannot pass.
    for (int i = 0; i < 64; ++i) lit.push_back(std::uint8_t(i));
    Bytes out = Decode(lit, 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(i, out[i]);
    // 0x7F is 127, and 127 - 62 = 65, the longest run one token can hold.
    EXPECT_EQ(Bytes(65, 7), Decode({0x7F, 7}, 65));
    // Distance 2, length 17 repeats a two-byte pattern.
    Bytes rep = Decode({0x01, 'x', 'y', 0xFF, 0xFF}, 19);
    // 0xFFFF has length 15 + 2 = 17 and the field 0xFFF, which is -1, so distance 2. The copy soon
    // reads bytes it has just written itself; moving the 17 bytes as one block would break the
    // pattern.
    for (int i = 0; i < 19; ++i) EXPECT_EQ(i % 2 ? 'y' : 'x', rep[i]);
    // Longest distance: 2049 bytes back (d = -2048).
    Bytes far;
    // 32 literals would write 2,048 bytes, one too few for the longest distance, so there are 33.
    // The reference 0x8000 then has length 2 and field -2048: output byte 2,112 must repeat byte
    // 63.
    for (int i = 0; i < 33; ++i) {
        far.push_back(0x3F);
        for (int k = 0; k < 64; ++k) far.push_back(std::uint8_t(i * 64 + k));
    }
    far.push_back(0x80);
    far.push_back(0x00);
    bool ok;
    Bytes f = Decode(far, 33 * 64 + 2, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(f[33 * 64 - 2049], f[33 * 64]);
    // Size 0 decodes to nothing.
    EXPECT_TRUE(QibDecode(nullptr, 0, nullptr, 0));
}

TEST(QibCodec, DamagedStreamsAreRefused) {
    // out is the unpacked size stated for the stream. The output must end exactly there, so too
    // little counts as damage just as too much does.
    struct Case { Bytes in; std::size_t out; };
    const Case cases[] = {
        {{0x02, 'A', 'B'}, 3},        // literal past the packed end
        {{0x40}, 2},                  // run missing its byte
        {{0x02, 'A', 'B', 'C'}, 2},   // output past the unpacked size
        {{0x40, 'X', 0xFF, 0xF0}, 3}, // reference output past the end
        {{0xFF, 0xF0}, 2},            // reference before the block
        {{0x00, 'A', 0xFF, 0xF0}, 3}, // distance 2 with one byte written
        {{0x02, 'A', 'B', 'C'}, 4},   // short output
    };
    for (const Case& c : cases) {
        // Starts as true, so the check passes only if the decoder really reports the refusal.
        bool ok = true;
        Decode(c.in, c.out, &ok);
        EXPECT_FALSE(ok) << c.in.size() << " -> " << c.out;
    }
}

TEST(QibCodec, SeededRoundTripsWholeAndSliced) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        // The first four rounds take the lengths 0, 1, 2 and 3; later ones go up to 19,999.
        std::size_t n = round < 4 ? std::size_t(round) : rng() % 20000;
        Bytes data(n);
        int kind = round % 4;
        for (std::size_t i = 0; i < n; ++i) {
            // Which kind of data a round gets decides the tokens it favours. In the second kind
            // the value changes every 97 bytes, so a full stretch is longer than the 65 bytes of
            // one run token and has to be split.
            if (kind == 0) data[i] = std::uint8_t(rng());                  // random
            else if (kind == 1) data[i] = std::uint8_t((i / 97) * 13);    // runs
            else if (kind == 2) data[i] = 0;                              // zeros
            else data[i] = std::uint8_t(i % 7 == 0 ? rng() : i % 5);      // patterns
        }
        Bytes packed = tools::QibEncode(data);
        // The densest token turns 2 packed bytes into 65, so n can be at most packed / 2 x 65.
        // Both sides are doubled to stay in whole numbers.
        EXPECT_LE(n * 2, packed.size() * 65 + 0) << "expansion bound";
        Bytes out(n);
        ASSERT_TRUE(QibDecode(packed.data(), packed.size(), out.data(), n)) << round;
        ASSERT_EQ(data, out) << round;
        // Slices of every small size split tokens anywhere.
        std::size_t slice = 1 + rng() % 37;
        // The decoder must remember a half-read token between calls: with a slice of 1 the two
        // bytes of a reference arrive in separate Feed calls. Begin comes first, since it gives
        // the output and its size; End must then accept the finished stream.
        QibDecoder d;
        Bytes sliced(n);
        d.Begin(sliced.data(), n);
        for (std::size_t i = 0; i < packed.size(); i += slice)
            ASSERT_TRUE(d.Feed(packed.data() + i, std::min(slice, packed.size() - i)));
        ASSERT_TRUE(d.End());
        ASSERT_EQ(data, sliced);
    }
}

// Copies near the output's end have less room than the fixed-size paths
// use: matches of every length and distance (overlapping or not) followed by
// 0 to 40 bytes, so each kind ends every distance from the end.
TEST(QibCodec, MatchesNearTheEnd) {
    std::mt19937 rng(11);
    for (std::size_t distance : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u, 15u, 16u, 17u, 40u}) {
        for (std::size_t length = 2; length <= 17; ++length) {
            for (std::size_t tail = 0; tail <= 40; ++tail) {
                // 64 random bytes come first, so that even the longest distance tried, 40, has
                // bytes to copy from.
                Bytes data(64);
                for (auto& b : data) b = std::uint8_t(rng());
                // The size is read again for each byte, so the source moves along with the output:
                // after "abc", distance 3 and length 5 append "abcab". Distance 1 repeats a single
                // byte, which no reference can express, since their shortest distance is 2.
                for (std::size_t i = 0; i < length; ++i) data.push_back(data[data.size() - distance]);
                for (std::size_t i = 0; i < tail; ++i) data.push_back(std::uint8_t(rng()));
                Bytes packed = tools::QibEncode(data);
                Bytes out(data.size(), 0xEE);
                ASSERT_TRUE(QibDecode(packed.data(), packed.size(), out.data(), out.size()))
                    << distance << " " << length << " " << tail;
                ASSERT_EQ(data, out) << distance << " " << length << " " << tail;
            }
        }
    }
}

// The writer's parse at the token limits, round-tripped; where the best
// parse is plain, its packed size too (longest literals and runs, matches
// reaching 2 and 2,049 back).
TEST(QibCodec, ParseAtTheTokenLimits) {
    std::mt19937 rng(31);
    auto random = [&](std::size_t n) {
        Bytes b(n);
        for (auto& v : b) v = std::uint8_t(rng());
        return b;
    };
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Exactly as many bytes as the longest distance, so repeating its start right after it needs a
    // match at the limit. 2,049 literal bytes take 33 tokens, 2,082 bytes in all, and the
    // reference adds 2: 2,084.
    const Bytes far = random(2049);
    const Bytes head = random(20);
    struct Case {
        const char* what;
        Bytes data;
        std::size_t packed; // 0: any
    };
    // A literal costs one byte more than it holds; a run or a reference costs two. So 65 literal
    // bytes need two tokens, 65 + 2 = 67, and a run of 66 needs a second token, 4 bytes, as much
    // as a run of 130 = 2 x 65.
    const Case cases[] = {
        {"one byte", random(1), 2},
        {"literal of 64", random(64), 65},
        {"literal of 65", random(65), 67},
        {"run of 65", Bytes(65, 9), 2},
        {"run of 66", Bytes(66, 9), 4},
        {"run of 130", Bytes(130, 0), 4},
        {"match 2 back", [] {
             Bytes b;
             // Of the 36 bytes the first two are a literal, 3 bytes packed. The 34 left are two
             // references of the longest length, 17, at 2 bytes each: 7 in all.
             for (int i = 0; i < 36; ++i) b.push_back(i % 2 ? 'y' : 'x');
             return b;
         }(), 3 + 2 * 2},
        {"match 2,049 back", cat(far, Bytes(far.begin(), far.begin() + 17)), 33 * 65 - 64 + 1 + 2},
        {"run then match", cat(cat(head, Bytes(30, 0)), Bytes(head.begin(), head.begin() + 17)), 21 + 2 + 2},
        {"input ends inside a match", cat(head, Bytes(head.begin(), head.begin() + 9)), 21 + 2},
    };
    for (const Case& c : cases) {
        const Bytes packed = tools::QibEncode(c.data);
        // Starts as false, so a decode that never reports success fails the check below.
        bool ok = false;
        EXPECT_EQ(c.data, Decode(packed, c.data.size(), &ok)) << c.what;
        EXPECT_TRUE(ok) << c.what;
        if (c.packed) {
            EXPECT_EQ(c.packed, packed.size()) << c.what;
        }
    }
}

// Token streams made by hand (the writer picks one token for each place;
// these hold every kind, length and distance class in any order), decoded
// whole and sliced, against a byte-at-a-time reading of the token rules.
namespace {

// Both are filled side by side, token by token, so expected comes from the token rules alone and
// not from the writer or the decoder under test.
struct TokenStream {
    Bytes packed, expected;
};

// Opens with a literal, because a reference needs bytes behind it. The stream can end up with
// fewer tokens than asked for, since a reference that has no valid distance yet is skipped.
TokenStream RandomTokens(std::mt19937& rng, std::size_t tokens) {
    TokenStream t;
    auto literal = [&](std::size_t len) {
        t.packed.push_back(std::uint8_t(len - 1));
        for (std::size_t i = 0; i < len; ++i) {
            std::uint8_t b = std::uint8_t(rng());
            t.packed.push_back(b);
            t.expected.push_back(b);
        }
    };
    literal(1 + rng() % 64);
    for (std::size_t k = 0; k < tokens; ++k) {
        unsigned kind = rng() % 8;
        if (kind < 3) {
            // One kind in eight gives literals of 1 to 64 bytes and two give short ones of 1 to 4,
            // so that other tokens often begin close after each other.
            literal(kind == 0 ? 1 + rng() % 64 : 1 + rng() % 4);
        } else if (kind == 3) {
            std::size_t n = 2 + rng() % 64;
            std::uint8_t b = std::uint8_t(rng());
            // n is 2 to 65, so the byte is 0x40 to 0x7F, the range of the run tokens.
            t.packed.push_back(std::uint8_t(n + 62));
            t.packed.push_back(b);
            t.expected.insert(t.expected.end(), n, b);
        } else {
            // Distances: short (overlapping), around 16, or anywhere back.
            std::size_t written = t.expected.size();
            std::size_t limit = std::min<std::size_t>(written, 2049);
            // With a single byte written there is no valid distance, as the shortest is 2. Without
            // this skip, limit - 1 would be 0 and the remainders below would divide by zero.
            if (limit < 2) continue;
            // Kind 4 gives 2 to 15, kind 5 gives 14 to 19, and the rest 2 up to limit. In each
            // case the distance stays within what has been written and within the 2,049 a
            // reference can reach.
            std::size_t distance = kind == 4   ? 2 + rng() % std::min<std::size_t>(limit - 1, 14)
                                   : kind == 5 ? std::min<std::size_t>(limit, 14 + rng() % 6)
                                               : 2 + rng() % (limit - 1);
            std::size_t n = 2 + rng() % 16;
            // Distance 18 and length 5 give 1 - 18 = -17, field 0xFEF, and the low bits 3: 0xFEF3.
            // For distances 2 to 2,049 the top bit of the field is set anyway and coincides with
            // the bit that marks a reference.
            unsigned w = 0x8000u | ((unsigned(1 - int(distance)) & 0xFFFu) << 4) | unsigned(n - 2);
            // The high byte goes first, because it carries the bit that tells a reference from a
            // literal or a run.
            t.packed.push_back(std::uint8_t(w >> 8));
            t.packed.push_back(std::uint8_t(w));
            // Appended one byte at a time, so a copy longer than its distance picks up the bytes
            // it has just added.
            for (std::size_t i = 0; i < n; ++i) t.expected.push_back(t.expected[t.expected.size() - distance]);
        }
    }
    return t;
}

} // namespace

TEST(QibCodec, HandMadeTokenStreamsWholeAndSliced) {
    std::mt19937 rng(23);
    for (int round = 0; round < 60; ++round) {
        // The first twenty rounds have 0 to 19 tokens after the opening literal, so their ends
        // come early; the rest have 200 to 2,199.
        TokenStream t = RandomTokens(rng, round < 20 ? std::size_t(round) : 200 + rng() % 2000);
        bool ok = false;
        ASSERT_EQ(t.expected, Decode(t.packed, t.expected.size(), &ok)) << round;
        ASSERT_TRUE(ok) << round;
        QibDecoder d;
        Bytes sliced(t.expected.size(), 0xEE);
        d.Begin(sliced.data(), sliced.size());
        std::size_t slice = 1 + rng() % 200;
        for (std::size_t i = 0; i < t.packed.size(); i += slice)
            ASSERT_TRUE(d.Feed(t.packed.data() + i, std::min(slice, t.packed.size() - i))) << round;
        ASSERT_TRUE(d.End()) << round;
        ASSERT_EQ(t.expected, sliced) << round;
        // One byte less room: refused, with nothing written past the end
        // (the buffer ends at a guard region the decoder must not touch).
        if (t.expected.size() > 1) {
            Bytes guarded(t.expected.size() + 96, 0xEE);
            EXPECT_FALSE(QibDecode(t.packed.data(), t.packed.size(), guarded.data(), t.expected.size() - 1));
            // Begins at size - 1, the first byte past the room the decoder was given, so a write
            // just one byte too far is caught.
            for (std::size_t i = t.expected.size() - 1; i < guarded.size(); ++i)
                ASSERT_EQ(0xEE, guarded[i]) << round << " at " << i;
        }
    }
}

// A reference before the block in the middle of a long stream (where the
// decoder copies in fixed-size blocks) is refused as at the start.
TEST(QibCodec, ReferenceBeforeTheBlockInALongStream) {
    for (std::size_t before : {0u, 100u, 300u}) {
        Bytes packed;
        std::size_t written = 0;
        while (written < before) {
            packed.push_back(0x3F);
            for (int i = 0; i < 64; ++i) packed.push_back(std::uint8_t(i));
            written += 64;
        }
        // If 100 bytes are asked for, two literals write 128. Distance 129 is then field -128,
        // 0xF80, and the word 0xF80F: 17 bytes starting one before the block. With nothing written
        // the field is 0, which reads as 2,049 back and so lies before the block too.
        unsigned w = 0x8000u | ((unsigned(1 - int(written + 1)) & 0xFFFu) << 4) | 15u;
        packed.push_back(std::uint8_t(w >> 8));
        packed.push_back(std::uint8_t(w));
        // These literals keep both input and output well away from their ends when the reference
        // is met. The output size below counts them and the reference's 17 bytes, so the distance
        // is the one thing wrong.
        for (int k = 0; k < 4; ++k) {
            packed.push_back(0x3F);
            for (int i = 0; i < 64; ++i) packed.push_back(std::uint8_t(i));
        }
        bool ok = true;
        Decode(packed, written + 17 + 4 * 64, &ok);
        EXPECT_FALSE(ok) << before;
    }
}

TEST(QibHeader, IdVersionAndSizes) {
    tools::QibWriter w;
    w.AddModel("m", Bytes(16, 1));
    Bytes good = w.Finish();
    QibHeader h;
    EXPECT_TRUE(QibReadHeader(good.data(), good.size(), h));
    struct Case { std::size_t off; std::uint32_t value; const char* message; };
    // Each row overwrites one word of a good header. The id is stored low byte first, so
    // 0x44434241 shows as ABCD. The last two make a size far larger than the file could supply.
    const Case cases[] = {
        {0, 0x44434241, "\nInvalid wad id (ABCD).\n"},
        {8, 99, "\nWad version 99 wad not supported by this engine build,version 100 expected.\n"},
        {128, 0x7FFFFFFF, "do not fit packed sizes"},
        {140, 0xFFFFFFFF, "do not fit packed sizes"},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        std::memcpy(&bad[c.off], &c.value, 4);
        Load l(bad);
        EXPECT_FALSE(l.ok);
        EXPECT_NE(std::string::npos, l.out.find(c.message)) << l.out;
        EXPECT_NE(std::string::npos, l.out.find("Package test.qib not loaded\n"));
        // A refused package must hand its memory back: the arena's bottom is at its base again.
        EXPECT_EQ(l.arena.mBase, l.arena.mBottom);
    }
}

// The writer hands out offsets into the data block. Pointer, Bind and Special each add entries to
// the relocation table, which the load works through in order, turning offsets into addresses or
// objects.
TEST(QibRelocation, EachKind) {
    // A block whose slots each take one kind of entry.
    tools::QibWriter w;
    std::uint32_t target = w.Alloc(16);
    std::uint32_t plain = w.Alloc(4, 4);
    w.Pointer(plain, target);
    std::uint32_t none = w.Alloc(4, 4);
    w.Bind(3, none);
    std::uint32_t white = w.Alloc(4, 4);
    w.Bind(6, white);
    std::uint32_t sky = w.Alloc(16);
    w.Bind(4, sky);
    std::uint32_t anim = w.Alloc(16);
    w.Bind(5, anim);
    std::uint32_t frames = w.Alloc(4, 4);
    std::uint32_t animRecord = w.Alloc(8, 4);
    // The animation record holds a count of 1 and a pointer to its frame slot, and the instance
    // points to the record at +12. These pointers are entered before the Bind that needs them,
    // because entries take effect in the table's order.
    w.Put32(animRecord, 1);
    w.Pointer(animRecord + 4, frames);
    std::uint32_t instance = w.Alloc(16);
    w.Pointer(instance + 12, animRecord);
    w.Bind(7, instance);
    std::uint32_t comp = w.Alloc(28);
    // The composition's width and height, read back below through GetWidthHeight.
    w.Put32(comp + 12, 128);
    w.Put32(comp + 16, 64);
    w.Bind(8, comp);
    std::uint32_t indirect = w.Alloc(4, 4);
    w.Put32(target, 0x12345678);
    // The slot first holds the offset of target. The special then replaces it with the word stored
    // there, so after the load it reads 0x12345678 and not an address.
    w.Put32(indirect, target);
    w.Special(0x80000115u, indirect);
    // Neither operand is a multiple of 4, so as plain entries both would be refused as misaligned
    // slots. The load can succeed only if these two specials take the operand word along with
    // them.
    w.Special(0x8000010Au, 0xDEAD);
    w.Special(0x8000010Bu, 0xBEEF);
    std::uint32_t map = w.AddMap(Bytes(16, 0));
    w.SetPackageObject(sky);
    std::uint32_t heap = w.AddHeap(4096);
    std::uint32_t sound = w.Alloc(16);
    w.Special(0x80000113u, sound);
    Bytes file = w.Finish();

    // Kind 6 takes its address from this global table. A recognisable value is set for the load,
    // and the old one is put back at the end so that later tests see it.
    std::uint32_t savedWhite = gPointerTable[6].mAddress;
    gPointerTable[6].mAddress = 0x1230;
    gamedata g;
    gamedata* saved = GameData;
    // The load passes the package object's handle on through GameData, so this has to be set
    // before Load is constructed.
    GameData = &g;
    {
        Load l(file, -2);
        ASSERT_TRUE(l.ok) << l.out;
        std::uint32_t D = l.arena.mTop; // layer below 0 in a top-down arena? no: default direction
        // The data block starts at the arena's base, so an offset the writer gave out is found at
        // D plus that offset.
        D = l.arena.mBase;
        EXPECT_EQ(D + target, Word(D + plain));
        EXPECT_EQ(TextureNoneRecord(), Word(D + none));
        EXPECT_EQ(&gTextureNone, TextureAt(Word(D + none)));
        EXPECT_EQ(0x1230u, Word(D + white));
        EXPECT_NE(nullptr, ObjectAt(D + sky, QibFamily::Skydome));
        EXPECT_NE(nullptr, ObjectAt(D + anim, QibFamily::Animation));
        TTextureBase* c = TextureAt(D + comp);
        ASSERT_NE(nullptr, c);
        unsigned cw = 0, ch = 0;
        c->GetWidthHeight(&cw, &ch);
        EXPECT_EQ(128u, cw);
        EXPECT_EQ(64u, ch);
        EXPECT_NE(nullptr, TextureAt(D + instance));
        EXPECT_EQ(nullptr, ObjectAt(D + sky, QibFamily::Texture)); // wrong family
        EXPECT_EQ(0x12345678u, Word(D + indirect));
        EXPECT_EQ(D + map, l.layer.mMap);
        EXPECT_EQ(D + sky, l.layer.mPackageObject);
        // Binding writes the object's handle into the first word of its record, and the game data
        // receives that handle, while the layer record keeps the address.
        EXPECT_EQ(Word(D + sky), g.mPackageObject); // the object's handle
        ASSERT_EQ(D + heap, l.layer.mHeapRecord);
        ASSERT_NE(nullptr, l.layer.mHeap);
        EXPECT_EQ(l.layer.mHeap->Address(), Word(D + heap));
        EXPECT_EQ(D + map, Word(D + heap + 4));
        // The layer number sits in the low 16 bits, so -2 reads as 0xFFFE.
        EXPECT_EQ(0xFFFEu, Word(D + heap + 8) & 0xFFFF);
        EXPECT_EQ(1u << 14, Word(D + heap + 8) >> 16);
        ASSERT_EQ(1u, l.layer.mSoundResources.size());
        // The sky dome, the animation, the animation instance and the composition. Kinds 3 and 6
        // point at shared records and add no object to the layer.
        EXPECT_EQ(4u, l.layer.mHandles.size());
        // Read before the release, so the lookup afterwards uses a handle that was valid a moment
        // ago.
        std::uint32_t handle = Word(D + sky);
        QibReleaseLayer(-2, nullptr);
        EXPECT_EQ(nullptr, QibObject(handle, QibFamily::Skydome)); // stale after removal
    }
    GameData = saved;
    gPointerTable[6].mAddress = savedWhite;
}

TEST(QibRelocation, RefusedTables) {
    // build adds the faulty entries to a package that is otherwise ordinary; message is a part of
    // the console text that names the reason for the refusal.
    struct Case {
        const char* what;
        std::function<void(tools::QibWriter&)> build;
        const char* message;
    };
    const Case cases[] = {
        {"unhandled special", [](tools::QibWriter& w) { w.RawRelocation(0x80000009u); w.RawRelocation(0); },
         "Unhandled relocation special 80000009\n"},
        {"missing operand", [](tools::QibWriter& w) { w.RawRelocation(0x80000110u); }, "without its operand"},
        {"slot outside", [](tools::QibWriter& w) { w.RawRelocation(0x1000); }, "slot outside"},
        {"slot misaligned", [](tools::QibWriter& w) { w.RawRelocation(2); }, "slot outside"},
        {"twice", [](tools::QibWriter& w) { w.RawRelocation(0); w.RawRelocation(0); }, "relocated twice"},
        {"value past block",
         [](tools::QibWriter& w) { std::uint32_t s = w.Alloc(4, 4); w.Put32(s, 0x100000); w.RawRelocation(s); },
         "pointer past the data block"},
        {"catalog name",
         [](tools::QibWriter& w) {
             std::uint32_t n = w.AddString("maps");
             std::uint32_t h = w.Alloc(12, 4);
             // The name is relocated properly here, so the refusal is about the name itself:
             // "maps" is not a catalog the loader knows.
             w.Pointer(h, n);
             w.Special(0x80000110u, h);
         },
         "Unhandled catalog!\n"},
        {"catalog before its name is relocated",
         [](tools::QibWriter& w) {
             std::uint32_t n = w.AddString("models");
             std::uint32_t h = w.Alloc(12, 4);
             // Stores the name's offset without a Pointer entry. The plain entry for this slot
             // follows only after the catalog special and its operand, too late for the catalog to
             // read a real address.
             w.Put32(h, n);
             w.RawRelocation(0x80000110u);
             w.RawRelocation(h);
             w.RawRelocation(h);
         },
         "not relocated"},
        {"texture packet not relocated",
         [](tools::QibWriter& w) { std::uint32_t r = w.Alloc(64); w.Put16(r + 60, 1); w.Bind(1, r); },
         "not relocated"},
        {"mip level count",
         [](tools::QibWriter& w) { std::uint32_t r = w.Alloc(64); w.Put16(r + 56, 8); w.Bind(2, r); },
         "level count"},
        {"record outside", [](tools::QibWriter& w) { w.Bind(0, 0xFFF0); }, "outside the data block"},
        {"short map record",
         [](tools::QibWriter& w) { w.Special(0x8000010Cu, w.Alloc(16)); },
         "map record outside the data block"},
    };
    for (const Case& c : cases) {
        tools::QibWriter w;
        w.AddModel("m", Bytes(16, 0));
        c.build(w);
        Load l(w.Finish());
        EXPECT_FALSE(l.ok) << c.what;
        EXPECT_NE(std::string::npos, l.out.find(c.message)) << c.what << ": " << l.out;
        EXPECT_NE(std::string::npos, l.out.find("Package test.qib not loaded\n")) << c.what;
        // A failure part way through must leave nothing behind: the arena is back at its base and
        // no object bound earlier stays in the layer.
        EXPECT_EQ(l.arena.mBase, l.arena.mBottom) << c.what;
        EXPECT_EQ(0, QibLayerObjectCount(Load::kLayer)) << c.what;
    }
}

TEST(QibRelocation, OrderMattersAndEmptyTable) {
    // A catalog entry before the plain entries of its record is refused; the
    // same entries in the writer's order load.
    tools::QibWriter w;
    w.AddModelRecord("crate", {});
    w.AddModel("opaque", Bytes(16, 3)); // too short for a model record: refused at binding
    Bytes good = w.Finish();
    Bytes reloc = w.Relocations();
    {
        Load l(good);
        // One model that cannot be bound does not fail the package. The lookup gives 0 for it, the
        // same as for a name the catalog does not hold.
        ASSERT_TRUE(l.ok) << l.out;
        EXPECT_NE(std::string::npos, l.out.find("found wad catalog for models\n"));
        ASSERT_EQ(1u, l.layer.mModels.size());
        EXPECT_NE(0u, QibFindInCatalogs(l.layer.mModels, "crate"));
        EXPECT_EQ(0u, QibFindInCatalogs(l.layer.mModels, "barrel"));
        EXPECT_EQ(0u, QibFindInCatalogs(l.layer.mModels, "opaque"));
        EXPECT_NE(std::string::npos, l.out.find("model \"opaque\" refused"));
    }
    tools::QibWriter w2;
    w2.AddModelRecord("crate", {});
    // The hook changes the relocation words that Finish goes on to pack, so the file itself stays
    // well formed.
    w2.corruptStreams = [](Bytes&, Bytes& r) {
        // Move the catalog special (last two words) to the front.
        Bytes tail(r.end() - 8, r.end());
        r.resize(r.size() - 8);
        r.insert(r.begin(), tail.begin(), tail.end());
    };
    Load bad(w2.Finish());
    // The entries are the same as before and only their order differs. The catalog is now read
    // while its pointers still hold offsets.
    EXPECT_FALSE(bad.ok);
    // No relocation at all: packed size 0.
    tools::QibWriter empty;
    empty.Alloc(32);
    Load e(empty.Finish());
    EXPECT_TRUE(e.ok) << e.out;
    (void)reloc;
}

// The demo level's map carries its light tables: after relocation the
// record's counts and pointers name the sun, both lamps (in the order of
// their rooms) and the spot inside the data block, and the light tree's
// leaf lists both lamps.
TEST(QibLoad, DemoRoomMapCarriesItsLightTables) {
    // The level needs a larger arena than the default of 1 MB, so it gets 4 MB.
    Load l(tools::WriteGeoPackage(1, false, true, true), Load::kLayer, 4 << 20);
    ASSERT_TRUE(l.ok) << l.out;
    ASSERT_NE(0u, l.layer.mMap);
    const TMap map(l.layer.mMap);
    auto name = [](std::uint32_t at) { return std::string(reinterpret_cast<const char*>(platform::hw::BusPointer(at, 36))); };
    EXPECT_EQ(1u, map.Read32(TMap::kDirectionalLightCountAt));
    EXPECT_EQ(2u, map.Read32(TMap::kPointLightCountAt));
    EXPECT_EQ(1u, map.Read32(TMap::kSpotLightCountAt));
    EXPECT_EQ("Sun", name(map.Read32(TMap::kDirectionalLightsAt) + 40));
    const std::uint32_t points = map.Read32(TMap::kPointLightsAt);
    EXPECT_EQ("LampA", name(points + 40));
    // Point light records are 96 bytes apart, so the second lamp's fields are at the first one's
    // offsets plus 96.
    EXPECT_EQ("LampB", name(points + 96 + 40));
    EXPECT_EQ(1u, Word(points + 36));      // room A's floor colour entry
    EXPECT_EQ(2u, Word(points + 96 + 36)); // room B's
    EXPECT_EQ("SpotB", name(map.Read32(TMap::kSpotLightsAt) + 72));
    // Every child of the tree's node is the tagged leaf: two lamps, 0 and 1.
    const std::uint32_t tree = map.Read32(TMap::kLightTreeAt);
    const std::uint32_t leaf = Word(tree + 12);
    // Bit 0 marks a child as a leaf, and the record itself is at the address minus 1, as the reads
    // below take it.
    ASSERT_EQ(1u, leaf & 1u);
    for (std::uint32_t i = 1; i < 8; ++i) EXPECT_EQ(leaf, Word(tree + 12 + 4 * i));
    // The leaf starts with its count, followed by a pointer to the list.
    EXPECT_EQ(2u, Word(leaf - 1));
    // The list holds 16-bit light numbers, low half first: 0x00010000 is lamp 0, then lamp 1.
    EXPECT_EQ(0x00010000u, Word(Word(leaf - 1 + 4)));
    const char* why = nullptr;
    // Checked against the part of the arena the load has filled, from its base up to its bottom
    // mark, so a pointer to anything beyond that would be refused.
    EXPECT_TRUE(map.Validate(l.arena.mBase, l.arena.mBottom, &why)) << (why ? why : "");
}

TEST(QibLoad, DemoPackageMutantsLoadOrRefuseCleanly) {
    Bytes file = tools::WriteGeoPackage();
    {
        Load l(file);
        ASSERT_TRUE(l.ok) << l.out;
        EXPECT_EQ(1u, l.layer.mTextures.size());
        EXPECT_EQ(1u, l.layer.mModels.size());
        EXPECT_EQ(1u, l.layer.mMultiModels.size());
        EXPECT_NE(0u, l.layer.mMap);
        EXPECT_NE(nullptr, l.layer.mHeap);
    }
    std::mt19937 rng(99);
    const int kMutants = 20000;
    // The arena holds the package's working copies with room to spare (the
    // level package with its people and the five first-person weapons is
    // about 130 KB).
    ASSERT_LT(file.size() * 33 + 65536, 6u << 20);
    // A token yields at most 65 bytes from 2, or 32.5 to 1, so 33 times the file is more than a
    // mutant's streams can unpack to. One arena serves all the rounds and is reset by hand after
    // each.
    CMemoryManager arena(6 << 20);
    int refused = 0;
    testout::Begin();
    for (int i = 0; i < kMutants; ++i) {
        Bytes m = file;
        int flips = 1 + int(rng() % 4);
        for (int k = 0; k < flips; ++k) {
            std::size_t at = rng() % m.size();
            // About a quarter of the changes go to bytes 120 to 143 of the header. Spread evenly
            // over the file, they would seldom hit the sizes.
            if (rng() % 4 == 0) at = 120 + rng() % 24; // header sizes
            m[at] = std::uint8_t(rng());
        }
        // One mutant in eight is also cut short, possibly to nothing or to less than a header.
        if (rng() % 8 == 0) m.resize(rng() % m.size());
        // The heap size is taken as asked: an arena too small for it is an
        // exhausted arena, not a bad package.
        if (m.size() >= 52) std::memcpy(&m[48], &file[48], 4);
        QibLayerRecords layer;
        layer.mLayer = 5;
        // Marks the arena before the load, so that a refusal can be checked to have put its bottom
        // back.
        CMemoryState s{arena.mBottom, arena.mTop};
        bool ok = QibLoadPackage("mutant", m.data(), m.size(), arena, layer);
        if (!ok) {
            ++refused;
            ASSERT_EQ(s.mBottom, arena.mBottom);
            ASSERT_EQ(0, QibLayerObjectCount(5));
        } else {
            // The same order as in Load's destructor: the heap and the objects go before the arena
            // is wound back and their memory is used again.
            if (layer.mHeap) layer.mHeap->Destroy();
            QibReleaseLayer(5, nullptr);
        }
        arena.mBottom = arena.mBase;
        arena.mTop = arena.mEnd;
    }
    std::string out = testout::End();
    // A lower bound on refusals, so the test cannot pass with mutants that hardly ever reach the
    // checks.
    EXPECT_GT(refused, kMutants / 4);
    EXPECT_NE(std::string::npos, out.find("not loaded"));
}

TEST(QibLoad, FontPackageNamesItsTextureAsThePackageObject) {
    gamedata g;
    gamedata* saved = GameData;
    GameData = &g;
    {
        Load l(tools::WriteFontPackage(tools::BlockFont()), 2);
        ASSERT_TRUE(l.ok) << l.out;
        // Goes through the handle in the game data, not through an address, and has to arrive at
        // the same texture object that the catalog names "font".
        auto* font = static_cast<TTexture*>(QibObject(g.mPackageObject, QibFamily::Texture));
        ASSERT_NE(nullptr, font);
        EXPECT_EQ(font, TextureAt(QibFindInCatalogs(l.layer.mTextures, "font")));
        unsigned w, h;
        font->GetWidthHeight(&w, &h);
        EXPECT_EQ(128u, w); // the block font's own size
        EXPECT_EQ(64u, h);
        EXPECT_EQ(0x13u, font->PixelFormat());
        QibReleaseLayer(2, nullptr);
        // The holder's handle goes stale with the layer.
        EXPECT_EQ(nullptr, QibObject(g.mPackageObject, QibFamily::Texture));
    }
    GameData = saved;
}

using testtool::Shell;

TEST(Qibtool, PacksFromAManifestAndDumps) {
    std::string dir = std::string(BRONDELS_TEST_TMP) + "/qibtool";
    std::filesystem::create_directories(dir);
    std::string tool = std::string(BRONDELS_TOOLS_DIR) + "/qibtool";
    std::vector<std::uint8_t> rgba(32 * 32 * 4);
    // Opaque pixels in seven greys, 0 to 180 in steps of 30, so the picture has few enough colours
    // for the 8-bit texture's palette.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i % 4 == 3 ? 255 : (i / 4) % 7 * 30);
    ASSERT_TRUE(platform::WritePng(dir + "/p.png", rgba.data(), 32, 32));
    tools::WriteFileBytes(dir + "/m.txt", tools::BytesOf("texture a p.png ct32 mips=3\n"
                                                         "texture b p.png t8-ct16 flipped\n"
                                                         "model m1 32\nmodel m2 16\nmultimodel mm m1 m2\n"
                                                         "object b\nmap 16\nheap 8192\n"));
    int st = 0;
    Shell(tool + " pack " + dir + "/o.qib " + dir + "/m.txt", st);
    ASSERT_EQ(0, st);
    std::string dump = Shell(tool + " dump " + dir + "/o.qib", st);
    EXPECT_EQ(0, st);
    EXPECT_NE(std::string::npos, dump.find("id 42474942 version 100 heap 8192\n"));
    EXPECT_NE(std::string::npos, dump.find("catalogs: 1 textures, 1 models, 1 multimodels, 0 sounds\n"));
    EXPECT_NE(std::string::npos, dump.find("objects bound: 3, map yes, heap record yes\n"));
    // Opaque model records are refused when bound.
    EXPECT_NE(std::string::npos, dump.find("model m1: refused\n"));
    // Drawable meshes and a sky dome: the dump shows each model's meshes.
    tools::WriteFileBytes(dir + "/s.txt",
                          tools::BytesOf("mesh box box lit\nmesh sky dome\nskydome sky\nskinned w walker\n"));
    Shell(tool + " pack " + dir + "/s.qib " + dir + "/s.txt", st);
    ASSERT_EQ(0, st);
    dump = Shell(tool + " dump " + dir + "/s.qib", st);
    EXPECT_EQ(0, st);
    // The corners of a box reaching 20 each way from its centre lie at the square root of 3 x 400
    // = 1,200, which is 34.641.
    EXPECT_NE(std::string::npos, dump.find("model box: sphere (0, 0, 0) radius 34.641")) << dump.substr(dump.find("catalogs"));
    EXPECT_NE(std::string::npos, dump.find("meshes 1 immediate 0 deferred 0 shadow"));
    EXPECT_NE(std::string::npos, dump.find("  mesh 0: entry 24 bone -1"));
    EXPECT_NE(std::string::npos, dump.find("objects bound: 1,")); // the sky dome
    EXPECT_NE(std::string::npos, dump.find("matrices 40, skin yes")); // the skinned walker
    // In turn: an unknown shape, a dome without its mesh, an unknown option, an unknown figure,
    // and a missing argument.
    for (const char* bad : {"mesh a cone\n", "skydome none\n", "mesh a box shiny\n", "skinned a horse\n", "skinned a\n"}) {
        tools::WriteFileBytes(dir + "/bad.txt", tools::BytesOf(bad));
        Shell(tool + " pack " + dir + "/x.qib " + dir + "/bad.txt 2>/dev/null", st);
        EXPECT_NE(0, st) << bad;
    }
    // The package loads here too: "b" is flipped T8 with a palette.
    tools::Bytes file;
    ASSERT_TRUE(tools::ReadFileBytes(dir + "/o.qib", file));
    {
        Load l(file, 4);
        ASSERT_TRUE(l.ok) << l.out;
        auto* b = static_cast<TTexture*>(TextureAt(QibFindInCatalogs(l.layer.mTextures, "b")));
        ASSERT_NE(nullptr, b);
        EXPECT_TRUE(b->Flipped());
        EXPECT_NE(nullptr, PaletteAt(b->PaletteAddress()));
        EXPECT_NE(nullptr, dynamic_cast<TTextureMipMapped*>(TextureAt(QibFindInCatalogs(l.layer.mTextures, "a"))));
    }
    // A static map from a text file, an animation and a composition.
    tools::WriteFileBytes(dir + "/map.txt", tools::BytesOf("# two rooms\nregions 1\nambient 0.25 0.5 0.75 1\n"
                                                           "region 0 1000 0 1000\nvisible 0 1\nplace m1 500 0 500\n"
                                                           "region 1000 2000 0 1000\nvisible 1 0\n"
                                                           "place m2 1500 0 500 portal=1\n"));
    tools::WriteFileBytes(dir + "/n.txt", tools::BytesOf("texture a p.png ct32\ntexture b p.png ct16\n"
                                                         "mesh m1 box\nmesh m2 cylinder\nmap map.txt\n"
                                                         "anim flick a b a b\ncomposition poster 128 128 a,0.25,0,0,3 b\n"));
    Shell(tool + " pack " + dir + "/n.qib " + dir + "/n.txt", st);
    ASSERT_EQ(0, st);
    ASSERT_TRUE(tools::ReadFileBytes(dir + "/n.qib", file));
    {
        Load l(file, 4);
        ASSERT_TRUE(l.ok) << l.out;
        EXPECT_NE(nullptr, dynamic_cast<TTextureAnimationInstance*>(TextureAt(QibFindInCatalogs(l.layer.mTextures, "flick"))));
        EXPECT_NE(nullptr, dynamic_cast<TTextureComposition*>(TextureAt(QibFindInCatalogs(l.layer.mTextures, "poster"))));
        const TMap map(l.layer.mMap);
        EXPECT_TRUE(map.UseRegions());
        ASSERT_EQ(2u, map.RegionCount());
        EXPECT_EQ(0.75f, map.AmbientColour().z);
        // Region records lie one after the other, so this is the second room.
        const TRegion b(map.Regions() + TRegion::kBytes);
        // The second room's line "visible 1 0" names itself first and then room 0, so entry 1 must
        // be the address of the first record.
        EXPECT_EQ(map.Regions(), b.VisibleRegion(1));
        TMapModel placed;
        ASSERT_TRUE(b.Model(0, placed));
        // Positions are kept as whole numbers in steps of 1/256: 1,500 becomes 384,000.
        EXPECT_EQ(1500 * 256, placed.mX);
        EXPECT_EQ(1, placed.mPortal);
        EXPECT_EQ(QibFindInCatalogs(l.layer.mModels, "m2"), placed.mModel);
        // x = 1,000 is the edge both rooms share; a region counts its lower edge as inside.
        EXPECT_TRUE(b.Contains(MathLib::Vec4f{1000, 0, 500, 1}));
    }
    for (const char* text : {"region 0 1000\n", "place m1 0 0 0\n", "region 0 1 0 1\nplace nothing 0 0 0\n",
                             "region 0 1 0 1\nvisible 3\n", "region 0 1 0 1\nplace m1 0 0 0 portal=x\n",
                             "regions 2\n", "wall 1\n"}) {
        tools::WriteFileBytes(dir + "/badmap.txt", tools::BytesOf(text));
        tools::WriteFileBytes(dir + "/bad.txt", tools::BytesOf("mesh m1 box\nmap badmap.txt\n"));
        Shell(tool + " pack " + dir + "/x.qib " + dir + "/bad.txt 2>/dev/null", st);
        EXPECT_NE(0, st) << text;
    }

    // What the loader refuses, and bad manifests, exit non-zero.
    ASSERT_TRUE(tools::ReadFileBytes(dir + "/o.qib", file));
    // The low byte of the version word: 100 becomes 99, and the rest of the file stays good.
    file[8] = 99;
    tools::WriteFileBytes(dir + "/bad.qib", file);
    Shell(tool + " dump " + dir + "/bad.qib 2>/dev/null", st);
    EXPECT_NE(0, st);
    for (const char* line : {"texture a p.png t4\n", "texture a missing.png ct32\n", "multimodel x nothing\n",
                             "texture a p.png ct32 mips=9\n", "texture a p.png ct32 mips=x\n", "frobnicate\n",
                             "model M -5\n", "model M 4294967295\n", "model M 0\n", "model M 12x\n", "map -1\n",
                             "map 4000000000\n", "heap -1\n", "heap 4000000000\n", "heap\n", "anim x nothing\n", "anim x\n",
                             "composition x 0 128\n", "composition x 128 128 nothing\n", "map no-such-map.txt\n"}) {
        // The numbers in the list include negative ones and ones near or past 32 bits, which must
        // be refused and not wrap into a size that looks usable.
        tools::WriteFileBytes(dir + "/bad.txt", tools::BytesOf(line));
        Shell(tool + " pack " + dir + "/x.qib " + dir + "/bad.txt 2>/dev/null", st);
        EXPECT_NE(0, st) << line;
    }
}

// "without" repacks a package so that the game finds no entry of the name:
// its catalog no longer names it (a sound is no longer registered either),
// every other entry stays found, and the sound block and streamed area are
// the same bytes from their sector on. A name no catalog holds fails.
TEST(Qibtool, RepacksAPackageWithoutOneEntry) {
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/qibtool_without";
    std::filesystem::create_directories(dir);
    const std::string tool = std::string(BRONDELS_TOOLS_DIR) + "/qibtool";
    std::vector<std::uint8_t> rgba(16 * 16 * 4, 0x80);
    ASSERT_TRUE(platform::WritePng(dir + "/p.png", rgba.data(), 16, 16));
    std::vector<std::int16_t> samples(4000);
    // A repeating ramp between -1,000 and 999, so that sound data moved or cut by the repacking
    // would differ.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t((i * 97) % 2000 - 1000);
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/s.wav", tools::WavPcm16(samples, 22050, 1)));
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/m.txt", tools::BytesOf("texture a p.png ct32\ntexture b p.png ct16\n"
                                                                     "sound one s.wav\nsound two s.wav stream\n"
                                                                     "sound three s.wav\n")));
    int st = 0;
    Shell(tool + " pack " + dir + "/o.qib " + dir + "/m.txt", st);
    ASSERT_EQ(0, st);
    tools::Bytes original;
    ASSERT_TRUE(tools::ReadFileBytes(dir + "/o.qib", original));
    // The bytes from the sound block's sector to the end.
    auto soundTail = [](const tools::Bytes& f) {
        std::uint32_t pd, pr;
        std::memcpy(&pd, &f[136], 4);
        std::memcpy(&pr, &f[140], 4);
        // The sizes of the two packed streams follow the 400-byte header, and the sound block
        // begins at the next multiple of 2,048. A sum of 3,000 gives 4,096, while a sum of exactly
        // 4,096 stays as it is.
        const std::size_t from = (400 + pd + pr + 2047) & ~std::size_t(2047);
        // A file without sound may end before that sector; the smaller of the two then gives an
        // empty tail instead of a range past the end.
        return tools::Bytes(f.begin() + std::ptrdiff_t(std::min(from, f.size())), f.end());
    };
    const struct {
        const char* entry;
        std::vector<const char*> textures, sounds; // the entries still found
    } cases[] = {
        {"a", {"b"}, {"one", "two", "three"}},
        {"one", {"a", "b"}, {"two", "three"}},
        {"two", {"a", "b"}, {"one", "three"}}, // a streamed sound
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string out = dir + "/without-" + c.entry + ".qib";
        Shell(tool + " without " + dir + "/o.qib " + c.entry + " " + out, st);
        ASSERT_EQ(0, st);
        tools::Bytes file;
        ASSERT_TRUE(tools::ReadFileBytes(out, file));
        EXPECT_EQ(soundTail(original), soundTail(file));
        Load l(file, 4);
        ASSERT_TRUE(l.ok) << l.out;
        for (const char* name : {"a", "b", "one", "two", "three"}) {
            // The textures have one-letter names and the sounds longer ones, so the second
            // character tells which catalog to search.
            const bool texture = name[1] == 0;
            const auto& kept = texture ? c.textures : c.sounds;
            const bool found = QibFindInCatalogs(texture ? l.layer.mTextures : l.layer.mSounds, name) != 0;
            // Checks both directions at once: a name in the kept list must be found, and one
            // outside it must not be.
            EXPECT_EQ(std::find_if(kept.begin(), kept.end(), [&](const char* k) { return !std::strcmp(k, name); }) !=
                          kept.end(),
                      found)
                << name;
        }
        // Apart from the catalog, the number of registered sounds must drop too when a sound is
        // removed, and stay at three when a texture is.
        EXPECT_EQ(c.sounds.size(), l.layer.mSoundResources.size());
    }
    const std::string err = Shell(tool + " without " + dir + "/o.qib nothing " + dir + "/x.qib 2>&1", st);
    EXPECT_EQ(1, WEXITSTATUS(st));
    EXPECT_NE(std::string::npos, err.find("no catalog names \"nothing\"")) << err;
}

// The command line: --help prints the usage and succeeds, a bad argument is
// named with exit code 2, a failure exits 1.
TEST(Qibtool, CommandLineExitCodes) {
    const std::string tool = std::string(BRONDELS_TOOLS_DIR) + "/qibtool";
    const std::string dir = std::string(BRONDELS_TEST_TMP);
    struct Case {
        std::string args;
        int code;
        const char* shown; // in what the tool printed (both streams)
    };
    const Case cases[] = {
        {"--help", 0, "usage: qibtool"},
        {"", 2, "usage: qibtool"},
        {"frobnicate", 2, "\"frobnicate\""},
        {"pack " + dir + "/x.qib", 2, "usage: qibtool"},
        {"dump a b", 2, "\"dump\""},
        {"dump " + dir + "/no-such-file.qib", 1, "cannot read"},
        {"without " + dir + "/no-such-file.qib a " + dir + "/x.qib", 1, "cannot read"},
        {"without a b", 2, "\"without\""},
        {"pack " + dir + "/x.qib " + dir + "/no-such-manifest.txt", 1, "cannot read"},
    };
    for (const Case& c : cases) {
        int st = 0;
        // Both streams are joined, so the expected text is found whether the tool prints it as
        // output or as an error.
        std::string out = Shell(tool + " " + c.args + " 2>&1", st);
        ASSERT_TRUE(WIFEXITED(st)) << c.args;
        EXPECT_EQ(c.code, WEXITSTATUS(st)) << c.args;
        EXPECT_NE(std::string::npos, out.find(c.shown)) << c.args << ": " << out;
    }
}

TEST(QibModels, WrittenModelRecordsReadAndCopyPerInstance) {
    tools::QibWriter w;
    tools::QibWriter::ModelContent content;
    content.sphere[3] = 2.5f;
    // Makes the loaded model usable by one holder at a time, which is what GetSkinModel is tested
    // for further down.
    content.perInstance = true;
    content.matrixCount = 4;
    tools::QibWriter::MeshContent skinned;
    skinned.packet = Bytes(32, 0x11);
    // Unlike the skinned mesh, this one hangs on a single bone, so its packet can be shared
    // between copies and is placed outside the part that gets copied.
    tools::QibWriter::MeshContent rigid;
    rigid.bone = 3;
    rigid.entry = 24;
    rigid.colour = 0x80402010u;
    rigid.materialFlags = material::kOpaque;
    rigid.packet = Bytes(16, 0x22);
    content.immediate = {skinned};
    content.deferred = {rigid};
    w.AddModelRecord("crate.mdl", content);
    Load l(w.Finish());
    ASSERT_TRUE(l.ok) << l.out;
    model* m = model::At(QibFindInCatalogs(l.layer.mModels, "crate.mdl"));
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(2.5f, m->Sphere(3));
    EXPECT_EQ(4, m->MatrixCount());
    ASSERT_EQ(2, m->MeshCount());
    // A list entry is 16 bytes, so with one immediate mesh the deferred list starts 16 bytes on.
    // The shadow list is empty and starts where the lists end.
    EXPECT_EQ(m->ImmediateList() + 16, m->DeferredList());
    EXPECT_EQ(m->ListEnd(), m->ShadowList());
    // Meshes are numbered across the lists in order, so the deferred one comes after the single
    // immediate one.
    meshrecord* r = m->Mesh(1);
    EXPECT_EQ(24, r->ProgramEntry());
    EXPECT_EQ(3, r->Bone());
    material* mat = material::At(r->Material());
    ASSERT_NE(nullptr, mat);
    EXPECT_EQ(0x80402010u, mat->Colour());
    EXPECT_EQ(material::kOpaque, mat->Flags());
    // The bone -1 packet lies inside the copy, the rigid one outside it.
    EXPECT_LT(m->Mesh(0)->Packet(), m->Address() + m->CopySize());
    EXPECT_GE(r->Packet(), m->Address() + m->CopySize());

    void* memory = platform::hw::BusAlloc(4096);
    TDynamicMemoryManager* heap = TDynamicMemoryManager::Create(memory, 4096);
    // The first request gets the loaded model itself. While that is in use, the second gets a copy
    // from the heap.
    EXPECT_EQ(m, GetSkinModel(heap, m));
    model* copy = GetSkinModel(heap, m);
    ASSERT_NE(m, copy);
    // The copy keeps the layout of the original, so an address inside the copied part has to move
    // by this same distance. The rigid packet lies outside it and keeps its address.
    const std::uint32_t delta = copy->Address() - m->Address();
    EXPECT_EQ(m->Mesh(0)->Packet() + delta, copy->Mesh(0)->Packet());
    EXPECT_EQ(0x11, platform::hw::BusPointer(copy->Mesh(0)->Packet())[0]);
    EXPECT_EQ(r->Packet(), copy->Mesh(1)->Packet());
    // Both holders are given back before the heap is destroyed, because the copy lives in it. Once
    // the original is returned too, its flags are 0 and it can be handed out again.
    DeleteSkinModel(copy);
    DeleteSkinModel(m);
    EXPECT_EQ(0u, m->InstanceFlags());
    heap->Destroy();
    platform::hw::BusFree(memory);
}
