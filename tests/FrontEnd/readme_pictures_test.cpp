// The README's pictures: each is a picture of its own (no two the same), and
// those of the front end are the front end's chain test's snapshots
// (brondels_front_end_chain_reaches_level_one, a disc boot with
// tests/FrontEnd/data/new_profile.pads): the committed pictures must be
// what the game draws now. The test brondels_front_end_readme_pictures runs
// this over that run's folder (BRONDELS_FRONT_END_CHAIN_SNAPSHOTS); without
// it that test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/common/BootSnapshot.h"
#include "tests/common/ReadmePictures.h"

namespace {

TEST(ReadmePictures, EachPictureIsItsOwn) {
    std::map<std::string, std::string> seen; // bytes -> file
    const std::filesystem::path dir = std::filesystem::path(BRONDELS_SOURCE_DIR) / "doc" / "pictures";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".png") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto [at, added] = seen.emplace(bytes, entry.path().filename().string());
        EXPECT_TRUE(added) << entry.path().filename().string() << " is the same picture as " << at->second;
    }
    EXPECT_GT(seen.size(), 1u);
}

TEST(ReadmePictures, FrontEndScreensAreWhatTheGameDrawsNow) {
    const char* dir = std::getenv("BRONDELS_FRONT_END_CHAIN_SNAPSHOTS");
    if (!dir) GTEST_SKIP() << "no front-end chain snapshots named";
    const struct {
        long long frame;
        const char* name;
    } pictures[] = {{100, "frontend-title"}, {240, "frontend-profiles"}, {280, "frontend-keyboard"}};
    for (const auto& p : pictures) ExpectReadmePicture(ReadBootPicture(BootSnapshotPath(dir, p.frame)), p.name);
}

} // namespace
