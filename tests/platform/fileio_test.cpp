// The file devices and the disc library over the scratch folders.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/ee/cd.h"
#include "platform/ee/fileio.h"
#include "platform/host/Settings.h"
#include "tests/core/disc_fixture.h"
#include "tools/lib/DemoBuilder.h"

namespace {

// Checks the emulated file calls and the disc library against real folders. Each test makes empty
// folders with the helper here, fills them, and points the shared settings at them before the
// first open or search. Those settings outlive a test, so each test sets the folders it needs
// itself. One test compares whole reads or error codes by path, one follows a descriptor from
// write to close, and one checks sector numbers against raw sector reads.
std::string Scratch(const std::string& name) {
    // One folder a process: copies of this program run side by side.
    std::string dir = testdisc::ProcessScratchRoot() + "/fileio/" + name;
    // Emptying the folder first keeps files left by an earlier call with the same name out of the
    // results.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A failed open comes back as its code in angle brackets, such as "<-2>", so one expected string
// covers both contents and errors. It reads at most 256 bytes, and a failed read gives an empty
// string.
std::string ReadAll(const char* path) {
    int fd = sceOpen(path, SCE_RDONLY);
    if (fd < 0) return std::string("<").append(std::to_string(fd)).append(">");
    char buf[256];
    int n = sceRead(fd, buf, sizeof buf);
    sceClose(fd);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TEST(FileDevices, PathsResolveInsideTheirFolders) {
    std::string disc = Scratch("disc"), host = Scratch("host");
    tools::WriteFileBytes(disc + "/Levels/Level1.WAD", tools::BytesOf("disc data"));
    tools::WriteFileBytes(host + "/ps2/data/Levels.txt", tools::BytesOf("host data"));
    // This folder sits beside host, so "../outside/secret" leads to a file that exists: the
    // expected -2 shows the path was refused, not that nothing was there.
    tools::WriteFileBytes(Scratch("outside") + "/secret", tools::BytesOf("secret"));
    platform::GetSettings().discDir = disc;
    platform::GetSettings().hostDir = host;

    struct Case {
        const char* path;
        const char* expect;
    } cases[] = {
        {"cdrom0:\\LEVELS\\LEVEL1.WAD;1", "disc data"},
        {"cdrom:levels/level1.wad", "disc data"},
        {"cdrom0:\\levels\\\\level1.wad", "disc data"},
        {"host0:ps2/data/levels.txt", "host data"},
        {"host:PS2\\DATA\\LEVELS.TXT", "host data"},
        {"cdrom0:\\LEVELS\\MISSING.WAD;1", "<-2>"},
        {"host0:../outside/secret", "<-2>"},
        {"host0:ps2/../../outside/secret", "<-2>"},
        {"cdrom0:\\..\\host\\ps2\\data\\levels.txt", "<-2>"},
        {"mc0:x", "<-19>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expect, ReadAll(c.path)) << c.path;
}

TEST(FileDevices, HostFilesAreWritableAndTheDiscIsNot) {
    std::string disc = Scratch("disc-ro"), host = Scratch("host-rw");
    platform::GetSettings().discDir = disc;
    platform::GetSettings().hostDir = host;
    EXPECT_LT(sceOpen("cdrom0:\\NEW.TXT;1", SCE_WRONLY | SCE_CREAT), 0);
    int fd = sceOpen("host0:.ps2_to_pc", SCE_WRONLY | SCE_CREAT | SCE_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(5, sceWrite(fd, "hello", 5));
    sceClose(fd);
    fd = sceOpen("host0:.PS2_TO_PC", SCE_RDONLY);
    ASSERT_GE(fd, 0);
    // Seeks return the new offset from the start: 5 at the end, then 1, which leaves four of the
    // eight bytes asked for. The zeroed buffer ends the string.
    EXPECT_EQ(5, sceLseek(fd, 0, SCE_SEEK_END));
    EXPECT_EQ(1, sceLseek(fd, 1, SCE_SEEK_SET));
    char buf[8] = {};
    EXPECT_EQ(4, sceRead(fd, buf, 8));
    EXPECT_STREQ("ello", buf);
    sceClose(fd);
    EXPECT_LT(sceRead(fd, buf, 1), 0);
}

TEST(DiscLibrary, SearchAndReadShareOneSectorMap) {
    std::string disc = Scratch("sectors");
    tools::Bytes a(3000, 0xAA), b(10, 0xBB);
    tools::WriteFileBytes(disc + "/A.BIN", a);
    tools::WriteFileBytes(disc + "/GAME.WAD", b);
    platform::GetSettings().discDir = disc;
    ASSERT_EQ(1, sceCdInit(SCECdINIT));
    sceCdlFILE fa{}, fw{};
    ASSERT_EQ(1, sceCdSearchFile(&fa, "\\A.BIN;1"));
    ASSERT_EQ(1, sceCdSearchFile(&fw, "\\game.wad;1"));
    // The miss is given fw on purpose or not, its lsn is compared below, so a failed search must
    // leave that field alone.
    EXPECT_EQ(0, sceCdSearchFile(&fw, "\\NONE.BIN;1") == 1);
    EXPECT_EQ(3000u, fa.size);
    EXPECT_EQ(fa.lsn + 2, fw.lsn); // 3,000 bytes take two sectors
    // Two sectors from GAME.WAD's start run past the end of the image: the
    // file's bytes, then zeros.
    std::vector<unsigned char> buf(2 * platform::kCdSectorSize, 0x55);
    ASSERT_EQ(1, sceCdRead(fw.lsn, 2, buf.data(), nullptr));
    EXPECT_EQ(0xBB, buf[9]);
    for (std::size_t i = 10; i < buf.size(); ++i) ASSERT_EQ(0, buf[i]) << i;
    // The second sector holds the last 3000 - 2048 = 952 bytes, so index 951 is data and 952 is
    // padding.
    ASSERT_EQ(1, sceCdRead(fa.lsn + 1, 1, buf.data(), nullptr));
    EXPECT_EQ(0xAA, buf[3000 - 2048 - 1]);
    EXPECT_EQ(0, buf[3000 - 2048]);
}

} // namespace
