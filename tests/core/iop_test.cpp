// Hardware reset, module loading and the CD-arbiter client.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/CDArbiter.h"
#include "core/FileSystem.h"
#include "core/IOPModules.h"
#include "platform/ee/cd.h"
#include "platform/ee/devreset.h"
#include "platform/ee/sif.h"
#include "platform/host/Frame.h"
#include "tests/core/disc_fixture.h"

namespace {

using testdisc::Pattern;

// The prefix is put straight before each name, so a folder prefix must end in a slash and "" puts
// the files in the root. The contents are filler words: the tests need the files to exist, not to
// hold real modules.
std::map<std::string, tools::Bytes> ModuleFiles(const std::string& prefix) {
    std::map<std::string, tools::Bytes> files;
    for (const char* m : IOPModules::kModules) files[prefix + m] = tools::BytesOf("module");
    files[prefix + "IOPRP243.IMG"] = tools::BytesOf("image");
    return files;
}

// Copies the path out of the local buffer, so a test compares text by value and holds no pointer
// into a finished call.
std::string PathOf(const char* name) {
    char path[IOPModules::kPathSize];
    GetModulePath(path, name);
    return path;
}

TEST(IOPModules, ModulePathsFollowTheBoot) {
    use_cd = 1;
    EXPECT_EQ("cdrom0:\\PADMAN.IRX;1", PathOf("PADMAN.IRX"));
    use_cd = 0;
    const char* saved = gFilePrefix;
    // A prefix that does not start with "atfile" is not copied into the path: "host:" still gives
    // "host0:".
    gFilePrefix = "host:";
    EXPECT_EQ("host0:/usr/local/sce/iop/modules/PADMAN.IRX", PathOf("PADMAN.IRX"));
    gFilePrefix = "atfile0:/x/y:";
    EXPECT_EQ("atfile0:/x/y:/usr/local/sce/iop/modules/PADMAN.IRX", PathOf("PADMAN.IRX"));
    // The word is matched in either case, and the prefix is cut after its last ':', not its first:
    // "ATFILE1:a:b" keeps "ATFILE1:a:" and drops "b".
    gFilePrefix = "ATFILE1:a:b";
    EXPECT_EQ("ATFILE1:a:/usr/local/sce/iop/modules/PADMAN.IRX", PathOf("PADMAN.IRX"));
    gFilePrefix = saved;
}

// An "atfile" prefix without ':' is kept whole. The prefix is placed where
// its address ends in 0xFFFFFFF0, so a length taken from a missing ':' would
// come out as 16 and cut it.
TEST(IOPModules, AtfilePrefixWithoutColonIsKeptWhole) {
    void* area = MAP_FAILED;
    // Each candidate's low 32 bits are 0xFFFFF000, so adding 0xFF0 gives 0xFFFFFFF0, and 0 minus
    // that is 16 in 32 bits. Two pages are mapped because the string takes 23 bytes with its
    // terminator: 16 fit in the first page and 7 run into the second.
    for (std::uintptr_t pages : {0x3FFFFFFFF000u, 0x4FFFFFFFF000u, 0x1FFFFFFFF000u}) {
        area = mmap(reinterpret_cast<void*>(pages), 8192, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        // A kernel that does not know MAP_FIXED_NOREPLACE takes the address as a hint and may map
        // elsewhere. Such a mapping is given back and the next address tried.
        if (area == reinterpret_cast<void*>(pages)) break;
        if (area != MAP_FAILED) munmap(area, 8192);
        area = MAP_FAILED;
    }
    if (area == MAP_FAILED) GTEST_SKIP() << "no memory at the chosen addresses";
    char* prefix = static_cast<char*>(area) + 0xFF0;
    std::strcpy(prefix, "atfile-without-a-colon");
    use_cd = 0;
    const char* saved = gFilePrefix;
    gFilePrefix = prefix;
    EXPECT_EQ("atfile-without-a-colon:/usr/local/sce/iop/modules/PADMAN.IRX", PathOf("PADMAN.IRX"));
    // Must come before the munmap, or the global would point into unmapped memory.
    gFilePrefix = saved;
    munmap(area, 8192);
}

TEST(IOPModules, DiscBootResetsLoadsAndStartsTheArbiter) {
    std::string dir = testdisc::Scratch("modules-disc");
    testdisc::MakeDisc(dir, {{"x.bin", Pattern(10, 1)}}, ModuleFiles(""));
    platform::SifResetIop();
    use_cd = big_file = 1;
    disk_boot = 0;
    // The counter runs on across resets, so the test checks the difference and not an absolute
    // value.
    int resets = platform::DeviceResetCount();
    ResetHardware();
    EXPECT_EQ(resets + 6, platform::DeviceResetCount());
    disk_boot = 1;
    ResetHardware(); // reboots with the disc's image
    testdisc::MountDisc();
    // The order matters: the reboot comes first, then the disc is mounted, the modules are loaded
    // from it, and only then is the arbiter client started.
    IOPLoadModules();
    for (const char* m : IOPModules::kModules) EXPECT_TRUE(platform::IopModuleLoaded(m)) << m;
    CFileCDA cda;
    EXPECT_TRUE(cda.Init(1));
}

TEST(IOPModulesDeathTest, MissingModulesEndTheProgram) {
    std::string host = testdisc::Scratch("modules-host");
    auto files = ModuleFiles("usr/local/sce/iop/modules/");
    // Just one module is missing, so the message has to name this one. The boot runs in a child
    // process, where exit code 0 would mean that loading went through and would fail the test.
    files.erase("usr/local/sce/iop/modules/USBMIC.IRX");
    for (const auto& [p, d] : files) tools::WriteFileBytes(host + "/" + p, d);
    testdisc::UseHost(host);
    disk_boot = 1;
    // The console's host path ended with exit code 0; a failed start is an error here.
    EXPECT_EXIT(
        {
            ResetHardware();
            IOPLoadModules();
            std::exit(0);
        },
        testing::ExitedWithCode(1), "Can't load module .*USBMIC.IRX .*the host folder is .*modules-host.* \\(BRONDELS_HOST\\)");
    // From the disc the load is retried a bounded number of times, then the
    // program ends with a message.
    std::string dir = testdisc::Scratch("modules-bad-disc");
    // No third argument, so this disc carries neither modules nor the reboot image. Both the load
    // and the reset below fail on it.
    testdisc::MakeDisc(dir, {{"x.bin", Pattern(10, 1)}});
    use_cd = big_file = 1;
    EXPECT_EXIT(LoadModule("SIO2MAN.IRX"), testing::ExitedWithCode(1), "");
    disk_boot = 1;
    EXPECT_EXIT(ResetHardware(), testing::ExitedWithCode(1), "");
    platform::GetSettings().discDir = testdisc::Scratch("no-disc");
    EXPECT_EXIT(testdisc::MountDisc(), testing::ExitedWithCode(1), "");
    // These globals outlive the test, and later tests in the same process would otherwise start as
    // a disc boot.
    use_cd = big_file = 0;
}

// What the last callback delivered. The status starts at 99 because 0 is a real result (a closed
// tray), so a callback that never ran cannot pass for one.
struct Completion {
    int calls = 0;
    unsigned status = 99;
    void* user = nullptr;
};
// Global because the callback is a plain function and its user pointer is not the test's to
// choose: a read passes back its own request.
Completion g_completion;
void OnComplete(unsigned status, void* user) {
    ++g_completion.calls;
    g_completion.status = status;
    g_completion.user = user;
}

TEST(CDArbiter, OverlappedReadsCompleteAtTheVerticalBlank) {
    std::string dir = testdisc::Scratch("arbiter");
    testdisc::MakeDisc(dir, {{"movies/intro.pss", Pattern(40000, 7)}}, ModuleFiles(""));
    platform::SifResetIop();
    use_cd = big_file = 1;
    testdisc::MountDisc();
    LoadModule("CDARB.IRX");
    CFileCDA cda;
    ASSERT_TRUE(cda.Init(2));
    _cdaHandle* h = cda.OpenFile("movies/intro.pss");
    // On a disc the handle carries no file number. The read finds its data through the disc sector
    // in ov.position, unlike a host file, where the position counts from the file's start.
    EXPECT_EQ(0, CDArbiter::ValueOf(h));
    // 16 sectors are 32768 bytes, less than the file's 40000, so the read is full and needs no
    // padding. The 0x11 fill shows whether the buffer has been touched.
    std::vector<unsigned char> buffer(16 * 2048, 0x11);
    _OverlappedData ov;
    ov.position = FileGetLSN("movies/intro.pss");
    ov.count = 16;
    ov.buffer = buffer.data();
    g_completion = {};
    // The request and its buffer must stay alive until the vertical blank, since the data and the
    // callback arrive only then.
    ASSERT_TRUE(cda.ReadFile(h, &ov, &OnComplete));
    EXPECT_GT(ov.pending, 0);
    EXPECT_EQ(0, g_completion.calls); // nothing before the vertical blank
    EXPECT_EQ(0x11, buffer[0]);
    platform::VBlank();
    EXPECT_EQ(1, g_completion.calls);
    EXPECT_EQ(16u * 2048, g_completion.status); // the bytes moved
    EXPECT_EQ(&ov, g_completion.user);
    tools::Bytes expect = Pattern(40000, 7);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), expect.begin()));
    EXPECT_EQ(0, CDArbiter::PendingCompletions());
    EXPECT_FALSE(cda.ReadFile(CDArbiter::HandleOf(-1), &ov, &OnComplete));

    // The tray: closed, then open through the test hook.
    g_completion = {};
    ASSERT_TRUE(cda.RequestDoorStatusCheck(&OnComplete));
    platform::VBlank();
    EXPECT_EQ(0u, g_completion.status);
    EXPECT_EQ(nullptr, g_completion.user);
    platform::GetSettings().trayOpen = true;
    // g_completion is not cleared here: its status is still 0 from the closed tray, so a nonzero
    // value below proves that this second callback ran.
    ASSERT_TRUE(cda.RequestDoorStatusCheck(&OnComplete));
    platform::VBlank();
    platform::GetSettings().trayOpen = false;
    EXPECT_NE(0u, g_completion.status);
    use_cd = big_file = 0;
}

TEST(CDArbiter, HostFilesOpenThroughTheModule) {
    std::string host = testdisc::Scratch("arbiter-host");
    tools::WriteFileBytes(host + "/movies/intro.pss", Pattern(5000, 8));
    platform::SifResetIop();
    testdisc::UseHost(host);
    platform::GetSettings().discDir = host;
    // The module file itself must exist for the load.
    tools::WriteFileBytes(host + "/usr/local/sce/iop/modules/CDARB.IRX", tools::BytesOf("m"));
    LoadModule("CDARB.IRX");
    CFileCDA cda;
    ASSERT_TRUE(cda.Init(0));
    _cdaHandle* h = cda.OpenFile("movies/intro.pss");
    ASSERT_GT(CDArbiter::ValueOf(h), 0);
    EXPECT_EQ(-1, CDArbiter::ValueOf(cda.OpenFile("movies/none.pss")));
    EXPECT_EQ(-1, CDArbiter::ValueOf(cda.OpenFile(std::string(300, 'p').c_str()))); // beyond the 256-byte message
    std::vector<unsigned char> buffer(4 * 2048, 0x11);
    _OverlappedData ov;
    ov.count = 4;
    ov.buffer = buffer.data();
    g_completion = {};
    ASSERT_TRUE(cda.ReadFile(h, &ov, &OnComplete));
    platform::VBlank();
    EXPECT_EQ(1, g_completion.calls);
    // 5000 bytes fill two sectors (4096) and 904 bytes of a third, so 3 of the 4 requested sectors
    // count: 6144 bytes.
    EXPECT_EQ(3u * 2048, g_completion.status); // the sectors the file held, the last padded
    tools::Bytes expect = Pattern(5000, 8);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), buffer.begin()));
    // The first byte past the file's end is 0 and no longer 0x11, so the padding was really
    // written.
    EXPECT_EQ(0, buffer[5000]);
    // A host-file read starts at the request's sector.
    ov.position = 2;
    ov.count = 1;
    g_completion = {};
    ASSERT_TRUE(cda.ReadFile(h, &ov, &OnComplete));
    platform::VBlank();
    EXPECT_EQ(2048u, g_completion.status);
    // Sector 2 starts at byte 4096, which leaves 904 bytes of the file to compare, while the
    // status still reports the whole sector.
    EXPECT_TRUE(std::equal(expect.begin() + 4096, expect.end(), buffer.begin()));
    cda.CloseFile(h);
    EXPECT_FALSE(cda.ReadFile(h, &ov, &OnComplete)); // closed: the module refuses
}

} // namespace
