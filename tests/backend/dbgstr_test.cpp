// The back end's path string helpers.
#include <gtest/gtest.h>

#include "backend/dbgstr.h"

TEST(DbgStr, FirstAndLastOccurrence) {
    const char* path = "/DATA/LEVELS/L1.WAD";
    EXPECT_EQ(path, dbgstrchr(path, '/'));
    EXPECT_EQ(path + 12, dbgstrrchr(path, '/'));
    EXPECT_EQ(nullptr, dbgstrchr(path, '\\'));
    EXPECT_EQ(nullptr, dbgstrrchr(path, '\\'));
    // The terminator is never found by the forward search.
    EXPECT_EQ(nullptr, dbgstrchr(path, '\0'));
    // The backward search includes the first character.
    const char* rooted = "/x";
    EXPECT_EQ(rooted, dbgstrrchr(rooted, '/'));
    EXPECT_EQ(rooted + 2, dbgstrrchr(rooted, '\0'));
    EXPECT_EQ(nullptr, dbgstrrchr("", '/'));
    EXPECT_EQ(nullptr, dbgstrchr("", '/'));
    char editable[] = "a/b";
    char* slash = dbgstrchr(editable, '/');
    ASSERT_NE(nullptr, slash);
    *slash = '\0';
    EXPECT_STREQ("a", editable);
}
