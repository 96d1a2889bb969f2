// Resource archives: writer-to-reader round trips, malformed catalogues,
// entry reads and seeks, and the wadtool program.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Vorn/PS2/Ps2PlatSpecHost.h"
#include "Vorn/Vorn.h"
#include "core/WadArchive.h"
#include "tests/core/disc_fixture.h"
#include "platform/host/Console.h"
#include "tests/core/tool_shell.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/DiscWriter.h"
#include "tools/lib/WadWriter.h"

namespace {

using tools::Bytes;

using testdisc::Pattern;
using testtool::Shell;

struct Opened {
    std::unique_ptr<tools::MemoryWadReader> reader;
    std::unique_ptr<Vorn::WadInternal> wad;
};

Opened OpenBytes(const Bytes& bytes) {
    Opened o;
    o.reader = std::make_unique<tools::MemoryWadReader>(bytes);
    o.wad.reset(static_cast<Vorn::WadInternal*>(Vorn::IWadInternal::Create("mem", o.reader.get())));
    return o;
}

Bytes Pack(const std::vector<tools::WadEntry>& entries) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(tools::PackWad(entries, out, error)) << error;
    return out;
}

Bytes ReadEntry(Vorn::WadInternal& wad, const char* name) {
    std::unique_ptr<Vorn::IFile> f(wad.OpenFile(name));
    if (!f) return Bytes{0xEE};
    Bytes data(f->GetSize());
    if (!data.empty()) {
        EXPECT_TRUE(f->Read(data.data(), static_cast<int>(data.size())));
    }
    EXPECT_TRUE(f->AtEOF());
    return data;
}

TEST(Archive, RoundTripKeepsNamesFlagsAndBytes) {
    std::string longName(1023, 'n');
    std::vector<tools::WadEntry> entries = {
        {longName, Pattern(100, 1), false},
        {"tex.dds=2", Pattern(70000, 2), true},
        {"empty.bin", {}, false},
        {"Models/Car.MDL", Pattern(5, 3), true},
    };
    Opened o = OpenBytes(Pack(entries));
    ASSERT_TRUE(o.wad);
    EXPECT_TRUE(o.wad->CatalogOk());
    ASSERT_EQ(4, o.wad->GetNumDependantResources());
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<Vorn::IDependantResource> r(o.wad->GetDependantResource(i));
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].name, r->GetFilename());
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].cache, r->ShouldBeCached());
        EXPECT_LT(r->GetPosition(), 0x80000000u);
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].data,
                  ReadEntry(*o.wad, entries[static_cast<std::size_t>(i)].name.c_str()));
    }
    EXPECT_EQ(nullptr, o.wad->GetDependantResource(-1));
    EXPECT_EQ(nullptr, o.wad->GetDependantResource(4));
    EXPECT_EQ(nullptr, o.wad->OpenFile("missing"));
    // Names match ignoring case; out of order means a backward seek.
    EXPECT_EQ(entries[3].data, ReadEntry(*o.wad, "models/car.mdl"));
    EXPECT_EQ(entries[1].data, ReadEntry(*o.wad, "TEX.DDS=2"));
    EXPECT_EQ(entries[0].data, ReadEntry(*o.wad, longName.c_str()));
}

TEST(Archive, EmptyAndLargeArchives) {
    Opened empty = OpenBytes(Pack({}));
    ASSERT_TRUE(empty.wad);
    EXPECT_TRUE(empty.wad->CatalogOk());
    EXPECT_EQ(0, empty.wad->GetNumDependantResources());
    EXPECT_EQ(nullptr, empty.wad->GetNextDependantResource());

    std::vector<tools::WadEntry> many;
    for (int i = 0; i < 600; ++i)
        many.push_back({std::string("e").append(std::to_string(i)),
                        Pattern(static_cast<std::size_t>(i * 37 % 900), static_cast<unsigned>(i)), i % 3 == 0});
    Opened o = OpenBytes(Pack(many));
    ASSERT_EQ(600, o.wad->GetNumDependantResources());
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(many[static_cast<std::size_t>(i)].data,
                  ReadEntry(*o.wad, many[static_cast<std::size_t>(i)].name.c_str()))
            << i;
    // Reading front to back needs no source seek beyond the buffer's reach.
    EXPECT_LE(o.reader->seeks, 1);
    for (int i = 0; i < 600; ++i)
        ASSERT_STREQ(many[static_cast<std::size_t>(i)].name.c_str(), o.wad->GetNextDependantResource());
}

TEST(Archive, WriterRefusesBadNames) {
    std::string err;
    Bytes out;
    std::vector<std::vector<tools::WadEntry>> bad = {
        {{"", {}, false}},     {{std::string(1024, 'x'), {}, false}},      {{"a\tb", {}, false}},
        {{"a\nb", {}, false}}, {{"Same", {}, false}, {"sAME", {}, false}},
    };
    for (const auto& entries : bad) EXPECT_FALSE(tools::PackWad(entries, out, err)) << entries[0].name.size();
    EXPECT_TRUE(tools::PackWad({{"a=b", {}, false}}, out, err));
}

// A write that fails only when the file is closed (a full disc) is reported.
TEST(ToolsFiles, WriteFailingAtCloseIsReported) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    std::fclose(full);
    EXPECT_FALSE(tools::WriteFileBytes("/dev/full", tools::BytesOf("demo data")));
}

// A folder named where a file is expected is refused (wadtool pack NAME DIR).
TEST(ToolsFiles, ReadingAFolderFails) {
    Bytes out = tools::BytesOf("kept");
    EXPECT_FALSE(tools::ReadFileBytes(BRONDELS_TEST_TMP, out));
    EXPECT_FALSE(tools::ReadFileBytes(std::string(BRONDELS_TEST_TMP) + "/no-such-file", out));
}

void Le32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(Archive, MalformedCataloguesStillOpenWithWhatWasRead) {
    Bytes good = Pack({{"a", Pattern(10, 1), false}, {"b", Pattern(10, 2), false}});
    // Record layout: count(4) | 1 'a' off(4) | 1 'b' off(4) | "WAD>"
    struct Case {
        const char* what;
        Bytes bytes;
        int records;
    };
    Bytes hugeCount = good;
    Le32(hugeCount, 0, 0xffffffffu);
    Bytes longName = good;
    longName[4] = 0x00;
    longName[5] = 0x04; // L = 1,024
    Bytes emptyName = good;
    emptyName[11] = 0; // second record's L = 0
    emptyName[12] = 0;
    Bytes noTrailer = good;
    noTrailer[18] = 'X';
    Bytes truncated(good.begin(), good.begin() + 20);
    Case cases[] = {
        {"count beyond the file", hugeCount, static_cast<int>((good.size() - 8) / 7)},
        {"name of 1,024 bytes", longName, 2},
        {"empty name", emptyName, 2},
        {"bad trailer", noTrailer, 2},
        {"cut in the second record", truncated, 1},
    };
    for (Case& c : cases) {
        std::string said;
        platform::SetConsoleHook([&](int, const std::string& t) { said += t; });
        Opened o = OpenBytes(c.bytes);
        platform::SetConsoleHook(nullptr);
        ASSERT_TRUE(o.wad) << c.what;
        EXPECT_FALSE(o.wad->CatalogOk()) << c.what;
        EXPECT_EQ(c.records, o.wad->GetNumDependantResources()) << c.what;
        // The user is told which archive is damaged.
        EXPECT_NE(std::string::npos, said.find("Archive mem: its catalogue is damaged or cut")) << c.what << said;
    }
    Opened o = OpenBytes(noTrailer);
    EXPECT_EQ(Pattern(10, 2), ReadEntry(*o.wad, "b")); // records before the failure stay usable
}

TEST(Archive, CacheBitAndEntryReads) {
    Bytes bytes = Pack({{"x", Pattern(300, 4), true}, {"short", Pattern(64, 5), false}});
    Opened o = OpenBytes(bytes);
    std::unique_ptr<Vorn::IDependantResource> r(o.wad->GetDependantResource(0));
    EXPECT_TRUE(r->ShouldBeCached());
    std::unique_ptr<Vorn::IFile> f(o.wad->OpenFile("x"));
    ASSERT_TRUE(f);
    unsigned char buf[400];
    EXPECT_FALSE(f->Read(buf, 301)); // more than remains: nothing read
    EXPECT_TRUE(f->Read(buf, 100));
    f->Skip(150);
    EXPECT_TRUE(f->Read(buf, 50));
    EXPECT_EQ(Pattern(300, 4)[299], buf[49]);
    EXPECT_TRUE(f->AtEOF());
    f.reset();

    // An entry whose size word claims more than its stream holds: the short
    // inflate is a failure.
    std::size_t sizeWord = bytes.size() - 4; // last entry: find its size word
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == 64 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 0 && bytes[i + 4] == 0x78)
            sizeWord = i;
    Le32(bytes, sizeWord, 100);
    Opened bad = OpenBytes(bytes);
    std::unique_ptr<Vorn::IFile> g(bad.wad->OpenFile("short"));
    ASSERT_TRUE(g);
    EXPECT_EQ(100u, g->GetSize());
    EXPECT_FALSE(g->Read(buf, 100));
}

// The development host's reader keeps its own position: entries read out of
// order (backwards and forwards past the stream buffer) still get their own
// bytes, and asking the size does not move the reader.
TEST(Archive, HostReaderEntriesInAnyOrder) {
    testdisc::KeepFileMode keep;
    std::string dir = testdisc::Scratch("host_reader");
    std::vector<tools::WadEntry> entries;
    for (int i = 0; i < 6; ++i) // noise entries of 20 KB: two span the 32 KB stream buffer
        entries.push_back({"e" + std::to_string(i), Pattern(20000, static_cast<unsigned>(i + 10)), false});
    testdisc::UseHost(dir); // names the title the host path starts with
    const Bytes packed = Pack(entries);
    tools::WriteFileBytes(dir + "/" + Vorn::EngineTitleName() + "/ps2/host.wad", packed);

    Vorn::Ps2PlatSpecHost reader;
    ASSERT_TRUE(reader.OpenWAD("host:host.wad"));
    unsigned char head[4];
    ASSERT_EQ(4, reader.Read(head, 4));
    const int size = reader.GetSize();
    EXPECT_EQ(static_cast<int>(packed.size()), size);
    EXPECT_EQ(4, reader.Tell());
    ASSERT_EQ(4, reader.Read(head, 4)); // still reading on from offset 4
    EXPECT_EQ(8, reader.Tell());
    EXPECT_TRUE(reader.Seek(size - 4));
    ASSERT_EQ(4, reader.Read(head, 4));
    EXPECT_EQ(0, std::memcmp(head, packed.data() + packed.size() - 4, 4));
    EXPECT_EQ(size, reader.Tell());
    EXPECT_FALSE(reader.Seek(-1));
    reader.CloseWAD();

    ASSERT_TRUE(reader.OpenWAD("host:host.wad"));
    EXPECT_EQ(0, reader.Tell()); // a fresh open starts at the beginning
    std::unique_ptr<Vorn::WadInternal> wad(
        static_cast<Vorn::WadInternal*>(Vorn::IWadInternal::Create("host:host.wad", &reader)));
    ASSERT_FALSE(wad); // the reader is already open: a second open is refused
    reader.CloseWAD();
    wad.reset(static_cast<Vorn::WadInternal*>(Vorn::IWadInternal::Create("host:host.wad", &reader)));
    ASSERT_TRUE(wad);
    for (int i : {5, 0, 3, 1, 4, 2, 2})
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].data, ReadEntry(*wad, entries[static_cast<std::size_t>(i)].name.c_str()))
            << "entry " << i;
}

TEST(Wadtool, PacksListsAndExtracts) {
    std::string dir = std::string(BRONDELS_TEST_TMP) + "/wadtool";
    std::string tool = std::string(BRONDELS_TOOLS_DIR) + "/wadtool";
    tools::WriteFileBytes(dir + "/one.bin", Pattern(5000, 9));
    tools::WriteFileBytes(dir + "/empty.bin", {});
    int st = 0;
    Shell(tool + " pack " + dir + "/t.wad --cache tex.dds=2 " + dir + "/one.bin empty " + dir + "/empty.bin", st);
    ASSERT_EQ(0, st);
    EXPECT_EQ("tex.dds=2\t5000\t1\nempty\t0\t0\n", Shell(tool + " list " + dir + "/t.wad", st));
    EXPECT_EQ(0, st);
    std::string bytes = Shell(tool + " extract " + dir + "/t.wad tex.dds=2", st);
    EXPECT_EQ(0, st);
    Bytes expect = Pattern(5000, 9);
    EXPECT_EQ(std::string(expect.begin(), expect.end()), bytes);
    EXPECT_EQ("", Shell(tool + " extract " + dir + "/t.wad empty", st));
    EXPECT_EQ(0, st);
    Shell(tool + " extract " + dir + "/t.wad nothing 2>/dev/null", st);
    EXPECT_NE(0, st);
    Shell(tool + " extract " + dir + "/t.wad tex.dds=2 >/dev/full 2>/dev/null", st); // output that cannot be written
    EXPECT_NE(0, st);
    Shell(tool + " pack " + dir + "/u.wad A " + dir + "/one.bin a " + dir + "/one.bin 2>/dev/null", st);
    EXPECT_NE(0, st);
    Bytes broken = Pack({{"a", Pattern(10, 1), false}});
    Le32(broken, 0, 1000);
    tools::WriteFileBytes(dir + "/broken.wad", broken);
    Shell(tool + " list " + dir + "/broken.wad 2>/dev/null", st);
    EXPECT_NE(0, st);
}

// The disc's GAME.WAD holds many files: with GAME.DIR beside it every disc
// file is listed, and the entries of each archive among them.
TEST(Wadtool, ListsEveryFileOfTheDiscArchive) {
    std::string dir = std::string(BRONDELS_TEST_TMP) + "/wadtool-disc";
    std::string tool = std::string(BRONDELS_TOOLS_DIR) + "/wadtool";
    Bytes first = Pack({{"x", Pattern(30, 1), true}}), second = Pack({{"y", Pattern(40, 2), false}});
    Bytes gameDir, gameWad;
    std::string error;
    ASSERT_TRUE(tools::BuildDiscArchive({{"a.wad", first}, {"lv/b.wad", second}, {"c.bin", Pattern(7, 3)}}, gameDir,
                                        gameWad, error))
        << error;
    tools::WriteFileBytes(dir + "/GAME.DIR", gameDir);
    tools::WriteFileBytes(dir + "/GAME.WAD", gameWad);
    int st = 0;
    const std::string listed = Shell(tool + " list " + dir + "/GAME.WAD", st);
    EXPECT_EQ(0, st);
    for (const std::string& line : {"a.wad\t" + std::to_string(first.size()) + "\t0\n", std::string("a.wad/x\t30\t1\n"),
                                   "lv/b.wad\t" + std::to_string(second.size()) + "\t0\n", std::string("lv/b.wad/y\t40\t0\n"),
                                   std::string("c.bin\t7\t0\n")})
        EXPECT_NE(std::string::npos, listed.find(line)) << line << listed;
    // A directory that claims more entries than it holds is an error.
    Le32(gameDir, 0, 99);
    tools::WriteFileBytes(dir + "/GAME.DIR", gameDir);
    Shell(tool + " list " + dir + "/GAME.WAD 2>/dev/null", st);
    EXPECT_NE(0, st);
}

} // namespace

// The inflater read in pieces of many sizes (short ones go through its spill
// area and leave bytes there for the next read, long ones straight to the
// caller), then restarted on another stream with bytes still spilled: every
// byte in order, the end reported by a short read, nothing of the first
// stream after the restart; a damaged stream fails where the damage is read.
TEST(Archive, InflaterReadsInAnyPiecesAndRestartsClean) {
    struct Memory : ZLib::IReadable {
        const tools::Bytes* bytes;
        std::size_t at = 0;
        int Read(void* buffer, unsigned int count) override {
            const std::size_t n = std::min<std::size_t>(count, bytes->size() - at);
            std::memcpy(buffer, bytes->data() + at, n);
            at += n;
            return static_cast<int>(n);
        }
    };
    auto pack = [](const tools::Bytes& data) {
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        tools::Bytes z(size);
        compress2(z.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
        z.resize(size);
        return z;
    };
    // Noise with stretches repeated from 300 back: stored, literal and
    // match-heavy blocks alike.
    auto mixed = [](std::size_t n, unsigned seed) {
        tools::Bytes b = Pattern(n, seed);
        for (std::size_t i = 300; i < n; ++i)
            if (i / 2000 % 2) b[i] = b[i - 300];
        return b;
    };
    const tools::Bytes first = mixed(150000, 7), second = mixed(5000, 8);
    const tools::Bytes firstPacked = pack(first), secondPacked = pack(second);
    Memory source;
    source.bytes = &firstPacked;
    ZLib::CompressedReader reader(&source, 4096, nullptr);
    tools::Bytes got;
    const unsigned pieces[] = {1, 7, 258, 4096, 40000, 3, 32767, 32768, 65536};
    for (std::size_t k = 0; got.size() < first.size(); ++k) {
        const unsigned want = pieces[k % (sizeof pieces / sizeof pieces[0])];
        tools::Bytes piece(want);
        const int n = reader.Read(piece.data(), want);
        ASSERT_GE(n, 0);
        const std::size_t left = first.size() - got.size();
        ASSERT_EQ(static_cast<std::size_t>(n), std::min<std::size_t>(want, left)) << k;
        got.insert(got.end(), piece.begin(), piece.begin() + n);
    }
    EXPECT_EQ(first, got);
    unsigned char more[16];
    EXPECT_EQ(0, reader.Read(more, sizeof more));

    // Restarted while the first stream's bytes wait in the spill area.
    Memory again;
    again.bytes = &firstPacked;
    reader.Restart(&again);
    ASSERT_EQ(10, reader.Read(more, 10));
    Memory other;
    other.bytes = &secondPacked;
    reader.Restart(&other);
    tools::Bytes whole(second.size() + 100);
    EXPECT_EQ(static_cast<int>(second.size()), reader.Read(whole.data(), static_cast<unsigned>(whole.size())));
    whole.resize(second.size());
    EXPECT_EQ(second, whole);

    // A stream whose check word is damaged: a short read of its start still
    // succeeds (it ends before the damage), the read reaching the end fails,
    // and so does every read after it.
    tools::Bytes damaged = secondPacked;
    damaged.back() ^= 0x5A;
    Memory bad;
    bad.bytes = &damaged;
    reader.Restart(&bad);
    ASSERT_EQ(10, reader.Read(more, 10));
    EXPECT_EQ(0, std::memcmp(more, second.data(), 10));
    tools::Bytes rest(second.size() - 10);
    EXPECT_EQ(-1, reader.Read(rest.data(), static_cast<unsigned>(rest.size())));
    EXPECT_EQ(-1, reader.Read(more, 1));
}
