// Host paths of development files.
#include <gtest/gtest.h>

#include <string>

#include "backend/gamedata.h"
#include "core/FileSystem.h"

TEST(QibPrefix, HostDiscAndLongNames) {
    // qibPrefix reads both globals; the EXPECT checks carry on after a failure, so the restore at
    // the end is still reached.
    const char* savedTitle = gVornTitleName;
    unsigned char savedCd = use_cd;
    gVornTitleName = "Brondels";
    use_cd = 0;
    EXPECT_STREQ("Brondels/ps2/font.bin", qibPrefix("font.bin"));
    // A leading dot is dropped and suppresses the title prefix, even with use_cd at 0.
    EXPECT_STREQ("fileserv", qibPrefix(".fileserv"));
    std::string longName(500, 'x');
    EXPECT_EQ(nullptr, qibPrefix(longName.c_str())); // 513 characters with the prefix
    use_cd = 1;
    EXPECT_STREQ("font.bin", qibPrefix("font.bin"));
    // Without a prefix, 511 characters still fit and 512 give null.
    EXPECT_NE(nullptr, qibPrefix(std::string(511, 'y').c_str()));
    EXPECT_EQ(nullptr, qibPrefix(std::string(512, 'y').c_str()));
    use_cd = savedCd;
    gVornTitleName = savedTitle;
}
