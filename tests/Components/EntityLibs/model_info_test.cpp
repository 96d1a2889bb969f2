// Entity support files: reading, queries, bad input, and the dependency
// handler's type test and cache.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "Components/EntityLibs/EntityModelInfo.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "core/WadArchive.h"
#include "tests/Vorn/MemoryFiles.h"
#include "tests/Vorn/TestEngines.h"
#include "tools/lib/EntSuppWriter.h"
#include "tools/lib/WadWriter.h"

using MathLib::Vec3f;

namespace {

// The first block has three targets, two of which share a name except for case, plus two feet and
// one camera point; the second has a single foot. The tests below rely on these counts and on the
// order of the targets.
std::vector<std::uint8_t> TwoBlockFile() {
    tools::EntSuppBlock a, b;
    a.targets = {{{1, 2, 3}, "Head"}, {{4, 5, 6}, "chest"}, {{7, 8, 9}, "HEAD"}};
    a.feet = {{-10, 0, 0}, {10, 0, 0}};
    a.cameras = {{1, 2, 3, 4, 5, 6, 7, 8}};
    b.feet = {{0, 0, 5}};
    return tools::WriteEntSupp({a, b});
}

TEST(ModelInfo, QueriesPerSubModel) {
    auto bytes = TwoBlockFile();
    InternalEntityModelInfo info;
    ASSERT_TRUE(info.Load(bytes.data(), bytes.size()));
    EXPECT_EQ(info.GetNumTargetPoints(0), 3);
    EXPECT_EQ(info.GetNumFootPoints(0), 2);
    EXPECT_EQ(info.GetNumCameraPoints(0), 1);
    EXPECT_EQ(info.GetNumFootPoints(1), 1);
    Vec3f out{0, 0, 0};
    // "head" matches both "Head" at index 0 and "HEAD" at index 2, so the expected point shows
    // which of the two the search returns.
    ASSERT_TRUE(info.GetTargetPoint(0, "head", out));
    EXPECT_EQ(out, (Vec3f{1, 2, 3})) << "case ignored, first of equal names wins";
    ASSERT_TRUE(info.GetTargetPoint(0, "CHEST", out));
    EXPECT_EQ(out, (Vec3f{4, 5, 6}));
    EXPECT_FALSE(info.GetTargetPoint(1, "head", out)) << "no targets in block 1";
    ASSERT_TRUE(info.GetFootPoint(1, 0, out));
    EXPECT_EQ(out, (Vec3f{0, 0, 5}));
    CameraPoint cam{};
    ASSERT_TRUE(info.GetCameraPoint(0, 0, cam));
    EXPECT_EQ(cam.bytes[7], 8);

    // Out-of-range indices and sub-models answer false or 0 and leave out.
    const Vec3f marker{-1, -1, -1};
    // Each pair is just outside a limit: block 0 has feet 0 and 1, block 1 has only foot 0, and
    // the valid sub-models are 0 and 1.
    struct {
        int sub, index;
    } bad[] = {{0, 2}, {0, -1}, {1, 1}, {2, 0}, {-1, 0}};
    for (auto& c : bad) {
        // Resetting before each pair means that a write by either call below shows up in the
        // comparison with the marker.
        out = marker;
        EXPECT_FALSE(info.GetFootPoint(c.sub, c.index, out)) << c.sub << "," << c.index;
        // Block 0 has one more target than it has feet, so index 2 would be valid here. Adding 3
        // turns it into 5, past the end, while a negative index is passed on unchanged.
        EXPECT_FALSE(info.GetTargetPoint(c.sub, c.index < 0 ? c.index : c.index + 3, out));
        EXPECT_EQ(out, marker);
    }
    EXPECT_EQ(info.GetNumFootPoints(-1), 0);
    EXPECT_EQ(info.GetNumTargetPoints(7), 0);
}

TEST(ModelInfo, TruncatedOrOversizedFilesAreRefused) {
    auto bytes = TwoBlockFile();
    // Every proper prefix is tried, including those that cut the file after a complete first
    // block. Blocks already read must not remain after a failed load.
    for (size_t n = 0; n < bytes.size(); ++n) {
        InternalEntityModelInfo info;
        EXPECT_FALSE(info.Load(bytes.data(), n)) << n;
        EXPECT_TRUE(info.blocks.empty());
    }
    // The leading word is the block count, here at its maximum with no data behind it.
    std::vector<std::uint8_t> huge = {0xff, 0xff, 0xff, 0xff};
    InternalEntityModelInfo info;
    EXPECT_FALSE(info.Load(huge.data(), huge.size()));
    // A name length beyond the file.
    std::vector<std::uint8_t> name = tools::WriteEntSupp({tools::EntSuppBlock{{{{0, 0, 0}, "x"}}, {}, {}}});
    // Offset 20 skips the block count (4 bytes), the target count (4) and the point's three floats
    // (12), landing on the name length. 0xf0 makes it at least 240, far more than this small file
    // holds.
    name[4 + 4 + 12] = 0xf0;
    EXPECT_FALSE(info.Load(name.data(), name.size()));
    // No blocks at all is a valid, empty file.
    std::vector<std::uint8_t> empty = {0, 0, 0, 0};
    // The same object has just refused two files, so this also shows that a failed load does not
    // prevent a later good one.
    EXPECT_TRUE(info.Load(empty.data(), empty.size()));
    EXPECT_EQ(info.GetNumFootPoints(0), 0);
}

// ---- the dependency handler, with an engine whose files live in memory ----------

using testfiles::MemoryFile;
using testfiles::MemoryFiles;

struct Handler : testengine::EngineTest<testengine::MemoryEngine> {
    void SetUp() override {
        EngineTest::SetUp();
        InitEntityModelInfoDependencyHandler();
    }
    void TearDown() override {
        // The handler is removed and the cache emptied while the engine is still up. The test body
        // may already have made both calls, so they have to tolerate being repeated.
        FinalEntityModelInfoDependencyHandler();
        ClearEntityModelInfoData();
        EngineTest::TearDown();
    }
};

TEST_F(Handler, TypeTestAndCacheByFileName) {
    auto bytes = TwoBlockFile();
    engine.files.files["models\\guard.ENTSupp"] = bytes;
    // Two bytes are too few even for the four-byte block count, so this file opens but cannot be
    // parsed.
    engine.files.files["models\\bad.ENTSupp"] = {1, 0};
    auto& deps = engine.dependencies;
    EXPECT_FALSE(deps.HandleDependency("models\\guard.ENTSupp", ".wav", 4)) << "another type";
    EXPECT_FALSE(deps.HandleDependency("models\\missing.ENTSupp", ".ENTSupp", 8)) << "cannot be opened";
    // The first 8 characters are ".ENTSUPP", which equals the type once case is ignored; "xyz"
    // lies beyond the given length.
    EXPECT_TRUE(deps.HandleDependency("models\\guard.ENTSupp", ".ENTSUPPxyz", 8)) << "only typeLength characters";
    ASSERT_NE(EntityModelInfo::Find("MODELS/Guard.entsupp"), nullptr) << "case and separators";
    EXPECT_NE(EntityModelInfo::Find("models//guard.ENTSupp"), nullptr);
    EXPECT_EQ(EntityModelInfo::Find("models\\other.ENTSupp"), nullptr);
    EXPECT_EQ(EntityModelInfo::Find("models\\guard.ENTSupp")->GetNumFootPoints(0), 2);

    // A second load under the same name replaces the first.
    engine.files.files["MODELS/GUARD.ENTSUPP"] = tools::WriteEntSupp({tools::EntSuppBlock{}});
    // The type passed in decides, not the name's own extension: all 12 characters of
    // ".mtxtentsupp" are compared. The new file's empty block has no feet, so a count of 0 instead
    // of 2 proves the replacement.
    EXPECT_TRUE(deps.HandleDependency("MODELS/GUARD.ENTSUPP", ".mtxtentsupp", 12));
    EXPECT_EQ(theInfoHandler.cache.size(), 1u);
    EXPECT_EQ(EntityModelInfo::Find("models\\guard.ENTSupp")->GetNumFootPoints(0), 0);

    // A prefix of the type is taken; a bad file is taken but cached nowhere.
    EXPECT_TRUE(deps.HandleDependency("models\\bad.ENTSupp", ".ent", 4));
    EXPECT_EQ(EntityModelInfo::Find("models\\bad.ENTSupp"), nullptr);

    // Removing the handler stops further files from being taken; emptying the cache is a separate
    // call, after which Find returns null.
    FinalEntityModelInfoDependencyHandler();
    EXPECT_FALSE(deps.HandleDependency("models\\guard.ENTSupp", ".ENTSupp", 8));
    ClearEntityModelInfoData();
    EXPECT_EQ(EntityModelInfo::Find("models\\guard.ENTSupp"), nullptr);
}

// The file manager of an open archive, as the level load has it.
class ArchiveFiles : public Vorn::IFileManager {
public:
    // The archive is borrowed: the test owns it and must keep it alive for as long as the engine
    // may open files through this object.
    explicit ArchiveFiles(Vorn::IWadInternal* w) : wad(w) {}
    Vorn::IWad* OpenWAD(const char*, Vorn::ResourceType, Vorn::OpenWadFlag) override { return nullptr; }
    Vorn::IWad* GetCurWAD() override { return wad; }
    void CloseWAD() override {}
    // The resource type is ignored, and each name is looked up in the one open archive.
    Vorn::IFile* OpenFile(const char* name, Vorn::ResourceType) override { return wad->OpenFile(name); }
    Vorn::IWadInternal* wad;
};

TEST(ModelInfoArchive, SupportFilesInAnArchiveLoadAtRegistration) {
    // One good support file and one whose unpacked-size word claims
    // 0xFFFFFFF0 bytes: refused before anything is allocated for it.
    std::vector<tools::WadEntry> entries = {{"models\\guard.ENTSupp", TwoBlockFile(), false},
                                            {"models\\huge.ENTSupp", TwoBlockFile(), false},
                                            {"models\\last.MTxtENTSupp", TwoBlockFile(), false}};
    tools::Bytes bytes;
    std::string error;
    ASSERT_TRUE(tools::PackWad(entries, bytes, error)) << error;
    // This first opening only serves to find where the second entry's data starts, so that its
    // size word can be overwritten in the packed bytes.
    tools::MemoryWadReader probe(bytes);
    std::unique_ptr<Vorn::IWadInternal> index(Vorn::IWadInternal::Create("a.wad", &probe));
    ASSERT_NE(nullptr, index);
    std::unique_ptr<Vorn::IDependantResource> huge(index->GetDependantResource(1));
    const unsigned hugeAt = huge->GetPosition();
    index.reset();
    // The word is stored low byte first, so F0 FF FF FF reads as 0xFFFFFFF0.
    bytes[hugeAt] = 0xF0, bytes[hugeAt + 1] = 0xFF, bytes[hugeAt + 2] = 0xFF, bytes[hugeAt + 3] = 0xFF;

    // A new reader and index are made after the change, so the archive under test is read with the
    // altered word.
    tools::MemoryWadReader reader(bytes);
    std::unique_ptr<Vorn::IWadInternal> wad(Vorn::IWadInternal::Create("a.wad", &reader));
    ASSERT_NE(nullptr, wad);
    ArchiveFiles files(wad.get());
    Vorn::VornInitBlock block;
    block.fileManager = &files;
    Vorn::IVorn* engine = Vorn::InitialiseVorn(block);
    Vorn::IVorn* saved = theVorn;
    // The global engine is switched before the handler is installed, and the old pointer is kept
    // so that it can be put back at the end.
    theVorn = engine;
    InitEntityModelInfoDependencyHandler();
    RsrcManager::ResourcePool pool;
    // Nothing here calls the handler directly; registering the archive's resources is what brings
    // the support files into the cache.
    wad->RegisterResources(engine, &pool, false);
    ASSERT_NE(EntityModelInfo::Find("models\\guard.ENTSupp"), nullptr);
    EXPECT_EQ(EntityModelInfo::Find("models\\guard.ENTSupp")->GetNumFootPoints(0), 2);
    EXPECT_EQ(EntityModelInfo::Find("models\\huge.ENTSupp"), nullptr);
    // This entry comes after the refused one, so finding it shows that a bad file does not stop
    // the rest from loading.
    ASSERT_NE(EntityModelInfo::Find("models\\last.MTxtENTSupp"), nullptr);
    EXPECT_EQ(EntityModelInfo::Find("models\\last.MTxtENTSupp")->GetNumTargetPoints(0), 3);
    FinalEntityModelInfoDependencyHandler();
    ClearEntityModelInfoData();
    // The global is restored before the local engine is finalised, so it does not point to an
    // engine that has been shut down.
    theVorn = saved;
    engine->Finalise();
}

} // namespace
