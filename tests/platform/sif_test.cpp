// The remote-call link: buffer handles, binding, module files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ee/sif.h"
#include "platform/host/Settings.h"
#include "platform/iop/Modules.h"
#include "tools/lib/DemoBuilder.h"

namespace {

// Checks that a buffer is reached only through its handle and within its size, and that a server
// can be bound only once its module file is loaded. Four bytes at offset 4 just fill the 8-byte
// buffer; at offset 5 they would end at 9.
TEST(SifLink, BuffersCrossAsBoundedHandles) {
    char buffer[8] = {};
    std::uint32_t h = platform::SifRegisterBuffer(buffer, sizeof buffer);
    EXPECT_TRUE(platform::SifWriteBuffer(h, 4, "abcd", 4));
    EXPECT_EQ(std::string("abcd"), std::string(buffer + 4, 4));
    EXPECT_FALSE(platform::SifWriteBuffer(h, 5, "abcd", 4)); // past its end
    EXPECT_FALSE(platform::SifWriteBuffer(h, 9, "", 0));
    EXPECT_FALSE(platform::SifWriteBuffer(h + 1, 0, "a", 1)); // never registered
    platform::SifReleaseBuffer(h);
    EXPECT_FALSE(platform::SifWriteBuffer(h, 0, "a", 1));
}

TEST(SifLink, ModulesNeedTheirFilesAndStartTheirServers) {
    std::string disc = std::string(BRONDELS_TEST_TMP) + "/sif/disc";
    // Starting from an empty directory makes CDARB.IRX the only module present, so loading
    // PADMAN.IRX has to fail.
    std::filesystem::remove_all(disc);
    tools::WriteFileBytes(disc + "/CDARB.IRX", tools::BytesOf("m"));
    platform::GetSettings().discDir = disc;
    platform::SifResetIop();
    sceSifClientData client;
    ASSERT_EQ(0, sceSifBindRpc(&client, platform::iop::kCdArbiterServer, 0));
    EXPECT_EQ(nullptr, client.serve); // not loaded yet: the caller binds again
    EXPECT_LT(sceSifLoadModule("cdrom0:\\PADMAN.IRX;1", 0, nullptr), 0);
    // The lower-case name with its ";1" still finds the upper-case file.
    EXPECT_GE(sceSifLoadModule("cdrom0:\\cdarb.irx;1", 0, nullptr), 0);
    EXPECT_TRUE(platform::IopModuleLoaded("CDARB.IRX"));
    ASSERT_EQ(0, sceSifBindRpc(&client, platform::iop::kCdArbiterServer, 0));
    EXPECT_NE(nullptr, client.serve);
    EXPECT_EQ(0, sceSifRebootIop("cdrom0:\\IOPRP243.IMG;1")); // no image: refused
    // A refused reboot keeps the modules that were loaded.
    EXPECT_TRUE(platform::IopModuleLoaded("CDARB.IRX"));
    platform::SifResetIop();
}

} // namespace
