// Looking for a level's package beside its archive.
#include <gtest/gtest.h>

#include "backend/gamedata.h"

#include <memory>
#include <string>
#include <vector>

#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/WADFileManager.h"
#include "platform/host/Console.h"
#include "tests/core/disc_fixture.h"
#include "tools/lib/WadWriter.h"

namespace {

class DiscFileManager : public Vorn::WADFileManager {
public:
    int GetMediaType() const override { return 1; }
};

// The disc has one open file at a time: the package look-up must not take it
// from the archive that is already open (the level loader opens the archive,
// then asks for its package).
TEST(QIBPackages, LookingForAPackageOnTheDiscLeavesTheOpenArchiveReadable) {
    // Before the back end runs (another test may have started it).
    struct NoBackEnd {
        gamedata* running = GameData;
        NoBackEnd() { GameData = nullptr; }
        ~NoBackEnd() { GameData = running; }
    } noBackEnd;
    testdisc::KeepFileMode keepFileMode;
    // Entries larger than the archive's read buffer, so reading one goes to the disc.
    const tools::Bytes payload = testdisc::Pattern(100000, 4);
    tools::Bytes wad;
    std::string error;
    ASSERT_TRUE(tools::PackWad({{"a.mdl", testdisc::Pattern(100000, 3), false}, {"b.mdl", payload, false}}, wad, error))
        << error;
    testdisc::MakeDisc(testdisc::Scratch("packages"), {{"levels/l.wad", wad}, {"levels/l.qib", tools::BytesOf("q")}});
    platform::SetConsoleHook([](int, const std::string&) {});
    testdisc::MountDisc();
    DiscFileManager fm;
    ASSERT_NE(nullptr, fm.OpenWAD("levels/l", Vorn::kResourceMap, Vorn::kOpenWadNoPackage));
    EXPECT_TRUE(Vorn::QIBLoadQIBWad("levels/l.qib", 0xF00));
    EXPECT_FALSE(Vorn::QIBLoadQIBWad("levels/none.qib", 0xF00));
    std::unique_ptr<Vorn::IFile> file(fm.OpenFile("b.mdl", Vorn::kResourceFile));
    ASSERT_NE(nullptr, file);
    std::vector<unsigned char> data(file->GetSize());
    ASSERT_EQ(payload.size(), data.size());
    EXPECT_TRUE(file->Read(data.data(), static_cast<int>(data.size())));
    EXPECT_EQ(payload, data);
    file.reset();
    fm.CloseWAD();
    platform::SetConsoleHook(nullptr);
}

} // namespace
