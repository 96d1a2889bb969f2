// The development file-server handshake of the archive file manager.
#include <gtest/gtest.h>

#include <string>

#include "Vorn/Vorn.h"
#include "Vorn/WADFileManager.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "tests/core/disc_fixture.h"
#include "tools/lib/WadWriter.h"

namespace {

class HostFileManager : public Vorn::WADFileManager {
public:
    int GetMediaType() const override { return 3; }
    const char* GetTitleName() const override { return "Brondels"; }
};

TEST(FileServerHandshake, AnswersEndAtTheirTerminator) {
    std::string host = testdisc::Scratch("fileserver");
    tools::Bytes wad;
    std::string error;
    ASSERT_TRUE(tools::PackWad({{"a.mdl", testdisc::Pattern(10), false}}, wad, error)) << error;
    HostFileManager fm;
    testdisc::UseHost(host);
    // The host paths take the file system's title (the file manager's), or a
    // running engine's when an earlier test left one started.
    tools::WriteFileBytes(host + "/" + Vorn::EngineTitleName() + "/ps2/l.wad", wad);
    // Both files written by a server that keeps each text's terminator.
    tools::WriteFileBytes(host + "/fileserv", tools::Bytes{'A', 'C', 'T', 'I', 'V', 'E', 0});
    bool answered = false;
    int server = platform::AddVBlankHandler([&] {
        if (!answered) tools::WriteFileBytes(host + "/ps2_to_pc", tools::Bytes{'D', 'O', 'N', 'E', 0});
        answered = true;
    });
    std::string out;
    platform::SetConsoleHook([&](int, const std::string& t) { out += t; });
    const std::uint64_t before = platform::VBlankCount();
    Vorn::IWad* opened = fm.OpenWAD("l", Vorn::kResourceMap, Vorn::kOpenWadNoPackage);
    const std::uint64_t polls = platform::VBlankCount() - before;
    platform::SetConsoleHook(nullptr);
    platform::RemoveVBlankHandler(server);
    EXPECT_NE(nullptr, opened) << out;
    EXPECT_NE(std::string::npos, out.find("PrepareBinaryWAD(l)\n"));
    EXPECT_NE(std::string::npos, out.find("Done signal recieved"));
    EXPECT_EQ(1u, polls);
    fm.CloseWAD();
}

} // namespace
