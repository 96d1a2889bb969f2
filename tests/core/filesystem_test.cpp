// The disc file layer over "GAME.DIR"/"GAME.WAD" and the development host,
// and archives opened through the file manager on both media.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/WADFileManager.h"
#include "core/DbgPrint.h"
#include "core/FileSystem.h"
#include "core/WadArchive.h"
#include "platform/ee/cd.h"
#include "platform/ee/fileio.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "tests/core/disc_fixture.h"
#include "tools/lib/WadWriter.h"

namespace {

using testdisc::Pattern;

// Exercises file access from the disc archive and from the development host, first through the
// plain Open, Read and Close calls and then through the WAD file manager on top of them. Each test
// builds a scratch folder, mounts it as disc or host, and compares the bytes read with the
// generated ones. Mounting has to follow the writing of the folder, and a console hook has to be
// set before the step whose messages are checked. The mounted file system is global, so one file
// or archive is worked with at a time.
class ScopedConsole {
public:
    ScopedConsole() {
        platform::SetConsoleHook([this](int, const std::string& t) { text += t; });
    }
    ~ScopedConsole() { platform::SetConsoleHook(nullptr); }
    std::string text;
};

// Reads the open file in pieces until total bytes have arrived. A result of zero or less ends the
// loop, so a failed read gives a short vector and a failed comparison, not an endless loop.
std::vector<unsigned char> ReadOpen(int total, int request) {
    std::vector<unsigned char> out;
    std::vector<unsigned char> buf(static_cast<std::size_t>(request));
    while (static_cast<int>(out.size()) < total) {
        // The last request is cut to what is left: 70,000 bytes in steps of 3,000 take 23 full
        // requests if each is filled, then one of 1,000.
        int want = std::min(request, total - static_cast<int>(out.size()));
        int got = Read(buf.data(), want);
        if (got <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
    return out;
}

TEST(DiscFileSystem, DirectoryLookups) {
    std::string dir = testdisc::Scratch("lookups");
    testdisc::MakeDisc(dir,
                       {{"levels/a.wad", Pattern(100, 1)}, {"other/a.wad", Pattern(100, 2)}, {"b.bin", Pattern(5, 3)}});
    // Hooked before mounting, because the file count is printed during the mount.
    ScopedConsole console;
    testdisc::MountDisc();
    EXPECT_NE(std::string::npos, console.text.find(" Files 3\n"));
    sceCdlFILE wad{};
    // The positions below count from the first sector of GAME.WAD. Each file here is smaller than
    // a 2,048-byte sector and takes one, which gives offsets 0, 1 and 2.
    ASSERT_EQ(1, sceCdSearchFile(&wad, "\\GAME.WAD;1"));
    // Entries are laid out in path order: b.bin, levels/a.wad, other/a.wad.
    EXPECT_EQ(wad.lsn + 1, FileGetLSN("levels/a.wad"));
    EXPECT_EQ(wad.lsn + 1, FileGetLSN("LEVELS/A.WAD"));
    EXPECT_EQ(wad.lsn + 1, FileGetLSN("a.wad")); // bare name: first entry of that name
    EXPECT_EQ(wad.lsn + 2, FileGetLSN("other/a.wad"));
    EXPECT_EQ(wad.lsn, FileGetLSN("/b.bin"));
    // Zero means not found. The 40-character file and folder names below end the same way.
    EXPECT_EQ(0u, FileGetLSN("levels/none.wad"));
    EXPECT_EQ(0u, FileGetLSN(("levels/" + std::string(40, 'x') + ".wad").c_str()));
    EXPECT_EQ(0u, FileGetLSN((std::string(40, 'd') + "/a.wad").c_str()));
    EXPECT_NE(std::string::npos, console.text.find("File not found none.wad\n"));
    EXPECT_EQ(-2, Open("levels/none.wad", false));
    EXPECT_EQ(-1, Close());
}

TEST(DiscFileSystem, ReadsWholeSectorsAndRefills) {
    std::string dir = testdisc::Scratch("reads");
    testdisc::MakeDisc(dir, {{"data/small.bin", Pattern(1000, 4)}, {"data/big.bin", Pattern(70000, 5)}});
    // A few failed searches and sector reads are retried, one vertical blank apart.
    platform::CdFailNextSearches(3);
    // Taken before the mount, since the failing searches happen there: three failures cost three
    // blanks.
    std::uint64_t before = platform::VBlankCount();
    testdisc::MountDisc();
    EXPECT_EQ(3u, platform::VBlankCount() - before);
    platform::CdFailNextReads(2);
    ASSERT_EQ(0, Open("data/small.bin", true));
    EXPECT_EQ(Pattern(1000, 4), ReadOpen(1000, 1000));
    ASSERT_EQ(0, Open("data/big.bin", true)); // second open without a close: warned, then read
    // 3,000 is not a multiple of the 2,048-byte sector, so requests start and end inside sectors
    // and the buffer has to be refilled between them.
    EXPECT_EQ(Pattern(70000, 5), ReadOpen(70000, 3000));
    Close();
    // Opening again starts from the first byte; this time a single request asks for the whole
    // file.
    ASSERT_EQ(0, Open("data/big.bin", true));
    EXPECT_EQ(Pattern(70000, 5), ReadOpen(70000, 70000));
    Close();
}

TEST(HostFileSystem, ReadsLooseFilesThroughThePrefix) {
    std::string host = testdisc::Scratch("hostfs");
    tools::WriteFileBytes(host + "/data/big.bin", Pattern(150000, 6));
    testdisc::UseHost(host);
    // The host gives back a handle of zero or more, where the disc tests expect exactly 0.
    ASSERT_GE(Open("data/big.bin", false), 0);
    // The host layer delivers what it has fetched so far; callers read again.
    EXPECT_EQ(Pattern(150000, 6), ReadOpen(150000, 100000));
    unsigned char extra[16];
    EXPECT_EQ(0, Read(extra, 16)); // nothing more: the refill loop stops
    Close();
    EXPECT_LT(Open("data/none.bin", false), 0);
    // A name that already carries the host prefix is accepted as well.
    EXPECT_GE(Open("host0:data/big.bin", false), 0);
    Close();
}

class TestFileManager : public Vorn::WADFileManager {
public:
    // 1 in the disc tests; the host test sets it to 3 before opening anything.
    int media = 1;
    int GetMediaType() const override { return media; }
    const char* GetTitleName() const override { return "Brondels"; }
};

tools::Bytes Archive(const std::vector<tools::WadEntry>& entries) {
    tools::Bytes out;
    std::string error;
    EXPECT_TRUE(tools::PackWad(entries, out, error)) << error;
    return out;
}

// Gives an empty vector when the entry does not open and the single byte 0xEE when reading fails,
// so the two can be told apart in a failed comparison. The file is released on return, before the
// next entry is opened.
std::vector<unsigned char> ReadEntry(Vorn::IFileManager& fm, const char* name) {
    std::unique_ptr<Vorn::IFile> f(fm.OpenFile(name, Vorn::kResourceFile));
    if (!f) return {};
    std::vector<unsigned char> data(f->GetSize());
    if (!data.empty() && !f->Read(data.data(), static_cast<int>(data.size()))) return {0xEE};
    return data;
}

TEST(WadFileManager, OpensArchivesFromTheDisc) {
    std::vector<tools::WadEntry> entries;
    // Sizes grow from 3,000 to 22,500 bytes, so a read from the wrong entry shows in the length as
    // well as in the bytes.
    for (int i = 0; i < 40; ++i)
        entries.push_back({std::string("e").append(std::to_string(i)),
                           Pattern(3000 + static_cast<std::size_t>(i) * 500, static_cast<unsigned>(i)), false});
    std::string dir = testdisc::Scratch("wadcd");
    tools::Bytes far = Archive({{"x", Pattern(10, 0), false}});
    far[10] = 0x70; // top byte of the only record's offset word: 0x70000000 and up
    testdisc::MakeDisc(
        dir, {{"levels/l1.wad", Archive(entries)}, {"levels/l1.qib", Pattern(10, 0)}, {"levels/far.wad", far}});
    testdisc::MountDisc();
    TestFileManager fm;
    // With no archive open there is nothing to look in, so the result is null.
    EXPECT_EQ(nullptr, fm.OpenFile("e0", Vorn::kResourceFile));
    ASSERT_NE(nullptr, fm.OpenWAD("levels/l1", Vorn::kResourceMap, Vorn::kOpenWadWithPackage));
    // Opening with the package flag also asks for the .qib file of the same name.
    EXPECT_STREQ("levels/l1.qib", Vorn::QIBLastPackage());
    EXPECT_EQ(0xF00u, Vorn::QIBLastFlags());
    EXPECT_EQ(entries[3].data, ReadEntry(fm, "e3"));
    // Still forward from e3, so the entries between are passed over; the capital letter shows that
    // case is ignored.
    EXPECT_EQ(entries[39].data, ReadEntry(fm, "E39"));
    std::string warnings;
    GamePrint::SetCaptureHook([&](const std::string& t) { warnings += t; });
    EXPECT_EQ(entries[1].data, ReadEntry(fm, "e1")); // behind the position: reread from the start
    // The hook refers to a local string, so it is removed as soon as the one backward read is
    // done.
    GamePrint::SetCaptureHook(nullptr);
    EXPECT_NE(std::string::npos, warnings.find("[warn] Seeking backwards from 0x"));
    EXPECT_EQ(entries[2].data, ReadEntry(fm, "e2"));
    fm.CloseWAD();
    EXPECT_EQ(nullptr, fm.GetCurWAD());
    // An entry whose offset lies far beyond the archive is refused at once
    // (reading on through the disc's zeros would take minutes).
    ASSERT_NE(nullptr, fm.OpenWAD("levels/far", Vorn::kResourceMap, Vorn::kOpenWadNoPackage));
    EXPECT_EQ(nullptr, fm.OpenFile("x", Vorn::kResourceFile));
    fm.CloseWAD();
    EXPECT_EQ(nullptr, fm.OpenWAD("levels/none", Vorn::kResourceMap, Vorn::kOpenWadNoPackage));
    // The disc reader keeps a 256-character name: a longer one is refused.
    EXPECT_FALSE(Vorn::ps2PlatSpecCD.OpenWAD(std::string(300, 'x').c_str()));
}

TEST(WadFileManager, HostArchivesAndTheFileServerHandshake) {
    std::string host = testdisc::Scratch("wadhost");
    // Host archives are found under the title's ps2 folder, so "levels/l2" becomes
    // Brondels/ps2/levels/l2.wad.
    tools::WriteFileBytes(host + "/Brondels/ps2/levels/l2.wad", Archive({{"a.mdl", Pattern(10, 1), false}}));
    testdisc::UseHost(host);
    TestFileManager fm;
    fm.media = 3;
    ASSERT_NE(nullptr, fm.OpenWAD("levels/l2", Vorn::kResourceMap, Vorn::kOpenWadNoPackage));
    EXPECT_EQ(Pattern(10, 1), ReadEntry(fm, "a.mdl"));

    // An active file server answers "DONE" at the next vertical blank.
    tools::WriteFileBytes(host + "/fileserv", tools::BytesOf("ACTIVE"));
    std::string request;
    int server = platform::AddVBlankHandler([&] {
        tools::Bytes b;
        // The handler runs at each blank, so its own "DONE" is skipped; otherwise the next run
        // would store that as the request.
        if (tools::ReadFileBytes(host + "/ps2_to_pc", b) && std::string(b.begin(), b.end()) != "DONE") {
            request.assign(b.begin(), b.end());
            tools::WriteFileBytes(host + "/ps2_to_pc", tools::BytesOf("DONE"));
        }
    });
    ScopedConsole console;
    ASSERT_NE(nullptr, fm.OpenWAD("levels/l2", Vorn::kResourceMap, Vorn::kOpenWadNoPackage));
    // Removed before the strings it refers to go away, and so that the last part of the test has
    // no server to answer.
    platform::RemoveVBlankHandler(server);
    // The request names the .qib file even though the archive is opened without its package.
    EXPECT_EQ("#levels/l2.qib#Brondels#PS2", request);
    EXPECT_NE(std::string::npos, console.text.find("Done signal recieved"));

    // A server that never answers: the wait gives up and the archive opens.
    console.text.clear();
    std::uint64_t before = platform::VBlankCount();
    ASSERT_NE(nullptr, fm.OpenWAD("levels/l2", Vorn::kResourceMap, Vorn::kOpenWadNoPackage));
    // The fileserv file still says ACTIVE, so the open waits the full limit, one blank for each
    // poll.
    EXPECT_EQ(static_cast<std::uint64_t>(Vorn::kFileServerPollLimit), platform::VBlankCount() - before);
    EXPECT_NE(std::string::npos, console.text.find("no answer from the file server"));
    EXPECT_EQ(Pattern(10, 1), ReadEntry(fm, "a.mdl"));
    fm.CloseWAD();
}

TEST(WadFileManager, DirectorySizesBeyondTheDiscFileAreRefused) {
    // The archive's catalogue claims 0x10000000 records.
    tools::Bytes big = Archive({{"x", Pattern(100, 3), false}});
    // The count is stored low byte first, so 00 00 00 10 reads as 0x10000000.
    big[0] = 0x00, big[1] = 0x00, big[2] = 0x00, big[3] = 0x10;
    std::string dir = testdisc::Scratch("hostiledir");
    testdisc::MakeDisc(dir, {{"levels/big.wad", big}, {"levels/small.wad", Archive({{"y", Pattern(50, 4), false}})}});
    // Our writer's directory, then the size of "big.wad" raised to 2 GiB.
    tools::Bytes gameDir;
    ASSERT_TRUE(tools::ReadFileBytes(dir + "/GAME.DIR", gameDir));
    bool patched = false;
    // Entries start after the first 4 bytes and have a fixed size; the bound makes sure a whole
    // entry fits before it is looked at.
    for (std::size_t at = 4; at + FileSystem::kDirEntrySize <= gameDir.size(); at += FileSystem::kDirEntrySize) {
        // The name stands at the start of the entry and ends at its zero byte, which is where the
        // string stops.
        if (std::string(reinterpret_cast<const char*>(gameDir.data() + at)) != "big.wad") continue;
        // The size is at offset 64, low byte first: 00 00 00 80 is 0x80000000.
        gameDir[at + 64] = 0, gameDir[at + 65] = 0, gameDir[at + 66] = 0, gameDir[at + 67] = 0x80;
        patched = true;
    }
    // Without this check, a change in the directory layout would leave the size untouched and the
    // refusal below untested.
    ASSERT_TRUE(patched);
    ASSERT_TRUE(tools::WriteFileBytes(dir + "/GAME.DIR", gameDir));
    testdisc::MountDisc();
    std::string printed;
    platform::SetConsoleHook([&](int, const std::string& t) { printed += t; });
    TestFileManager fm;
    EXPECT_EQ(nullptr, fm.OpenWAD("levels/big", Vorn::kResourceMap, Vorn::kOpenWadNoPackage));
    EXPECT_NE(std::string::npos, printed.find("beyond GAME.WAD")) << printed;
    // The other archive still opens and reads.
    ASSERT_NE(nullptr, fm.OpenWAD("levels/small", Vorn::kResourceMap, Vorn::kOpenWadNoPackage));
    EXPECT_EQ(Pattern(50, 4), ReadEntry(fm, "y"));
    fm.CloseWAD();
    platform::SetConsoleHook(nullptr);

    // With a true size, the count is clipped to what the file holds.
    testdisc::MakeDisc(dir, {{"levels/big.wad", big}});
    // The folder was written again with an unpatched directory, and the new mount makes the file
    // layer read it.
    testdisc::MountDisc();
    ASSERT_NE(nullptr, fm.OpenWAD("levels/big", Vorn::kResourceMap, Vorn::kOpenWadNoPackage));
    // The bound allows one record for every 7 bytes of the archive, far below the 0x10000000
    // claimed.
    EXPECT_LE(static_cast<Vorn::IWadInternal*>(fm.GetCurWAD())->GetNumDependantResources(),
              static_cast<int>(big.size() / 7));
    fm.CloseWAD();
}

TEST(HostOpen, MapsNamesIntoTheDevelopmentFolder) {
    std::string host = testdisc::Scratch("hostopen");
    tools::WriteFileBytes(host + "/Brondels/ps2/x.bin", tools::BytesOf("x"));
    tools::WriteFileBytes(host + "/flag", tools::BytesOf("f"));
    testdisc::UseHost(host);
    // Plain and "host:" names are looked up in Brondels/ps2, while a leading dot picks the host
    // folder itself, so ".flag" opens "flag". From Brondels/ps2, "../../flag" would lead to that
    // same existing file, so its failure comes from the form of the name and not from a missing
    // file.
    struct Case {
        const char* name;
        bool opens;
    } cases[] = {{"host:x.bin", true},  {"x.bin", true},     {".flag", true},        {"host:.flag", true},
                 {"../../flag", false}, {".../flag", false}, {"host:missing", false}};
    for (const Case& c : cases) {
        int fd = hostOpen(c.name, SCE_RDONLY);
        EXPECT_EQ(c.opens, fd >= 0) << c.name;
        if (fd >= 0) sceClose(fd);
    }
}

} // namespace
