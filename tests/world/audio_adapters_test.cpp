// The audio library's clock, sound files over archive entries and the
// registration callback.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "backend/display.h"
#include "tests/world/WorldScene.h"
#include "world/AudioAdapters.h"

using namespace worldtest;

namespace {

// An archive entry of some bytes, read forward only.
struct Entry : Vorn::IFile {
    std::string bytes;
    std::size_t pos = 0;
    // Points at a flag outside the entry, so a test can still see that the entry was deleted once
    // the object itself no longer exists.
    bool* gone;
    Entry(std::string b, bool* g) : bytes(std::move(b)), gone(g) {}
    ~Entry() override { *gone = true; }
    bool Read(void* buffer, int count) override {
        // A read larger than what is left fails whole: nothing is copied and pos stays. The
        // subtraction cannot wrap, because pos is never past the end.
        if (count < 0 || static_cast<std::size_t>(count) > bytes.size() - pos) return false;
        std::memcpy(buffer, bytes.data() + pos, static_cast<std::size_t>(count));
        pos += static_cast<std::size_t>(count);
        return true;
    }
    void Skip(int count) override { pos = std::min(bytes.size(), pos + static_cast<std::size_t>(count)); }
    bool AtEOF() override { return pos >= bytes.size(); }
    unsigned int GetSize() override { return static_cast<unsigned>(bytes.size()); }
};

struct Files : Vorn::IFileManager {
    bool gone = false;
    int opened = 0;
    Vorn::IWad* OpenWAD(const char*, Vorn::ResourceType, Vorn::OpenWadFlag) override { return nullptr; }
    Vorn::IWad* GetCurWAD() override { return nullptr; }
    void CloseWAD() override {}
    // Knows one name. Each successful open gives a new entry starting at byte 0 and is counted,
    // which is how the test below sees a reopen.
    Vorn::IFile* OpenFile(const char* name, Vorn::ResourceType) override {
        if (std::strcmp(name, "a.wav") != 0) return nullptr;
        ++opened;
        return new Entry("0123456789", &gone);
    }
};

struct FileEngine : SceneEngine {
    Files files;
    Vorn::IFileManager* GetFileManager() override { return &files; }
};

using Adapters = testengine::EngineTest<FileEngine>;

TEST(GameTimer, MillisecondsOfSixtyHertzWithoutWrapping) {
    const std::uint32_t savedTimer = VTimer;
    // The time is blanks * 1000 / 60, rounded down: 1 blank is 16.67 ms and reads 16. 2147483 is
    // the last count whose product with 1000 fits a signed 32-bit int; the largest count needs
    // more than 32 bits for the result as well.
    const std::pair<std::uint32_t, std::int64_t> cases[] = {
        {60, 1000}, {1, 16}, {0, 0}, {2147483, 35791383}, {0xFFFFFFFFu, 71582788250LL}};
    for (auto [blanks, ms] : cases) {
        VTimer = blanks;
        EXPECT_EQ(kavGameTimer.GetTime(), ms) << blanks;
    }
    VTimer = savedTimer;
}

TEST(KAVRsrcCallback, NamedDescriptorsAreNormalised) {
    KAV::_OBJECTDESC named;
    named.flags = KAV::OBJDESC_NAME;
    // In memory the name has runs of two and three backslashes. Each run becomes one and the
    // letters become lower case.
    std::snprintf(named.name, sizeof named.name, "Sfx\\\\Guns\\\\\\Shot_01.WAV");
    kavRsrcCallback.OnPreRegister(&named);
    EXPECT_STREQ(named.name, "sfx\\guns\\shot_01.wav");
    // Without OBJDESC_NAME the name is left as it is, doubled backslashes and capitals included.
    KAV::_OBJECTDESC plain;
    std::snprintf(plain.name, sizeof plain.name, "Sfx\\\\A.WAV");
    kavRsrcCallback.OnPreRegister(&plain);
    EXPECT_STREQ(plain.name, "Sfx\\\\A.WAV");
}

TEST_F(Adapters, FileReadsSeeksAndReferences) {
    EXPECT_EQ(bfs.OpenFile(nullptr), nullptr);
    KAV::_OBJECTDESC desc;
    std::snprintf(desc.name, sizeof desc.name, "missing.wav");
    EXPECT_EQ(bfs.OpenFile(&desc), nullptr);
    std::snprintf(desc.name, sizeof desc.name, "a.wav");
    KAV::ISndFile* f = bfs.OpenFile(&desc);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fsize(), 10u);
    EXPECT_STREQ(f->name(), "a.wav"); // no local name from the file manager
    char buf[16] = {};
    EXPECT_EQ(f->fread(buf, 4, 2), 2u);
    EXPECT_EQ(std::string(buf, 8), "01234567");
    // 12 bytes are asked for with 2 left, so no item is read, yet the position goes from 8 to 20,
    // past the size of 10.
    EXPECT_EQ(f->fread(buf, 4, 3), 0u); // fewer bytes left than asked
    EXPECT_EQ(f->ftell(), 20u);         // the position moves by what was asked
    EXPECT_TRUE(f->eof());
    // 0x10000 * 0x10000 is 2^32, which would come out as 0 in 32-bit arithmetic.
    EXPECT_EQ(f->fread(buf, 0x10000, 0x10000), 0u); // beyond an int: refused, position kept
    EXPECT_EQ(f->ftell(), 20u);

    f->fseek(-1, 1); // a negative target keeps the position
    EXPECT_EQ(f->ftell(), 20u);
    f->fseek(-30, 2);
    EXPECT_EQ(f->ftell(), 20u);
    // An entry only reads forward, so going from 20 to 3 takes a new one, moved on 3 bytes; the
    // next two are "34".
    f->fseek(3, 0); // back: the entry is opened again
    EXPECT_EQ(engine.files.opened, 2);
    EXPECT_EQ(f->fread(buf, 1, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "34");
    // 10 - 2 = 8, ahead of the current 5. Reading "89" then leaves the position at 10.
    f->fseek(-2, 2); // the size plus the offset
    EXPECT_EQ(f->fread(buf, 1, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "89");
    f->fseek(1, 7); // other origins keep the position
    EXPECT_EQ(f->ftell(), 10u);

    // Entries from this manager share the flag, so it is cleared to report only on the one now
    // open. The file starts with one reference; the Release that returns 0 frees the entry, and f
    // must not be used after it.
    engine.files.gone = false;
    EXPECT_EQ(f->AddRef(), 2u);
    EXPECT_EQ(f->Release(), 1u);
    EXPECT_FALSE(engine.files.gone);
    EXPECT_EQ(f->Release(), 0u);
    EXPECT_TRUE(engine.files.gone);
}

} // namespace
