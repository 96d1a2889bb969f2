// Skinned model records as the package writer makes them, read back by the
// loader, the model accessors and the skin: the walker of the demo's level
// package, its bone table and its packet deformed by its bones; the light
// fittings' looks with their spark points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "backend/Skin.h"
#include "backend/VUCodeMgr.h"
#include "backend/memorymanager.h"
#include "backend/models.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "platform/hw/Bus.h"
#include "tests/common/CaptureOutput.h"
#include "tools/lib/BlastModels.h"
#include "tools/lib/QibWriterDemo.h"
#include "tools/lib/QibWriterSkin.h"
#include "tools/lib/ZuldWriter.h"

using tools::Bytes;

namespace {

// Loads a package image into an arena of 1 MiB as layer 6 and keeps the loader's result and its
// printed text, so a failed load can show its messages in the assertion. Teardown destroys the
// layer's heap, if one was made, and then releases the records registered for the layer.
struct Load {
    explicit Load(const Bytes& file) : arena(1 << 20) {
        layer.mLayer = 6;
        // Capture brackets only the load and ends whether or not it succeeded, so out holds
        // nothing from the test's own checks.
        testout::Begin();
        ok = QibLoadPackage("test.qib", file.data(), file.size(), arena, layer);
        out = testout::End();
    }
    ~Load() {
        if (layer.mHeap) layer.mHeap->Destroy();
        QibReleaseLayer(layer.mLayer, nullptr);
    }
    CMemoryManager arena;
    QibLayerRecords layer;
    bool ok = false;
    std::string out;
};

// Skin::Init runs after the global manager has been switched to vu0, so the program goes to this
// local manager. The destructor body puts the old manager and id back before the member vu0 is
// destroyed, which leaves no global pointing at a dead object.
struct SkinProgram {
    SkinProgram() : saved(gVU0CodeMgr), savedId(Skin::fSkinMicrocodeID) {
        gVU0CodeMgr = &vu0;
        Skin::Init();
    }
    ~SkinProgram() {
        gVU0CodeMgr = saved;
        Skin::fSkinMicrocodeID = savedId;
    }
    VUCodeMgr vu0{0};
    VUCodeMgr* saved;
    int savedId;
};

// The positions (V3-32 at 1) and normals (V3-8 at 3) of a skinned packet,
// batch after batch, as the VIF would unpack them.
struct Streams {
    std::vector<float> positions;
    std::vector<std::int8_t> normals;
};
// Follows the DMA chain tag by tag, taking each next tag from directly behind the current payload,
// and ends at a RET tag or at an address the bus does not resolve. The values are copied out, so a
// result stays valid when the skin later overwrites the packet.
Streams ReadStreams(std::uint32_t packet) {
    Streams s;
    for (std::uint32_t at = packet;;) {
        const std::uint8_t* tag = platform::hw::BusPointer(at, 16);
        if (!tag) break;
        std::uint32_t t;
        std::memcpy(&t, tag, 4);
        if ((t >> 28) == 6) break; // RET
        const std::uint32_t qwc = t & 0xFFFF;
        const std::uint8_t* p = platform::hw::BusPointer(at + 16, 16 * qwc);
        // A payload that does not resolve is passed over, and a code is read only while a whole
        // word of it is left.
        for (std::uint32_t i = 0; p && i + 4 <= 16 * qwc;) {
            std::uint32_t code;
            std::memcpy(&code, p + i, 4);
            i += 4;
            const std::uint32_t cmd = code >> 24, num = (code >> 16) & 0xFF;
            // Codes other than UNPACK advance by their own word alone, so the walk counts on them
            // carrying no data.
            if ((cmd & 0x60) != 0x60) continue;
            const std::uint32_t vn = (cmd >> 2) & 3, vl = cmd & 3;
            // An element has vn + 1 components of 32 >> vl bits, and the data is padded to a whole
            // word. Five V3-8 normals take 15 bytes and advance 16; five V3-32 positions take 60.
            // Without the rounding the next code would be read from the padding.
            const std::uint32_t bytes = ((32u >> vl) * (vn + 1) * num / 8 + 3) & ~3u;
            if (cmd == 0x68)
                for (std::uint32_t k = 0; k < 3 * num; ++k) {
                    float f;
                    std::memcpy(&f, p + i + 4 * k, 4);
                    s.positions.push_back(f);
                }
            if (cmd == 0x6A)
                for (std::uint32_t k = 0; k < 3 * num; ++k) s.normals.push_back(std::int8_t(p[i + k]));
            i += bytes;
        }
        at += 16 + 16 * qwc;
    }
    return s;
}

} // namespace

TEST(SkinnedRecord, WalkerReadsBackWithItsBonesAndSkin) {
    Load l(tools::WriteGeoPackage(1));
    ASSERT_TRUE(l.ok) << l.out;
    model* m = model::At(QibFindInCatalogs(l.layer.mModels, "Walker.amf"));
    ASSERT_NE(nullptr, m);
    const char* why = nullptr;
    EXPECT_TRUE(ModelRecordBindable(m->Address(), m->Address(), m->Address() + (1u << 20), why)) << why;
    EXPECT_EQ(tools::WalkerRig::kBones, m->MatrixCount());
    EXPECT_EQ(tools::WalkerRig::kBones, m->BoneRecordCount());
    EXPECT_STREQ("Walker.skt", reinterpret_cast<const char*>(platform::hw::BusPointer(m->SkeletonName(), 11)));
    ASSERT_EQ(1, m->MeshCount());
    EXPECT_EQ(24, m->Mesh(0)->ProgramEntry());
    EXPECT_EQ(-1, m->Mesh(0)->Bone());
    EXPECT_LT(m->Mesh(0)->Packet(), m->Address() + m->CopySize());
    // Runs that reach past the copy size make Skin::Update write nothing, so the deformation
    // checks below depend on this.
    EXPECT_TRUE(TSkinUpdater::RunsInside(m));

    // Bone records: names, parents, children and siblings, local and offset
    // matrices; offset x model-space rest = identity.
    const auto* bones = reinterpret_cast<MatInfo*>(
        platform::hw::BusPointer(m->BoneRecords(), std::size_t(m->MatrixCount()) * MatInfo::kBytes));
    ASSERT_NE(nullptr, bones);
    const tools::ZSkeleton rig = tools::WalkerRig::Skeleton();
    const auto parents = tools::WalkerRig::Parents();
    std::vector<MathLib::Matrix> acc(std::size_t(m->MatrixCount()));
    std::vector<MathLib::Matrix> local(std::size_t(m->MatrixCount()));
    // The local matrices are copied into an array of their own because the accumulation takes them
    // apart from the bone records; it starts at bone 0 under an identity parent.
    for (int i = 0; i < m->MatrixCount(); ++i) local[std::size_t(i)] = bones[i].Local();
    RecurseAccMatrices(acc.data(), 0, MathLib::Matrix::_identity, local.data(), const_cast<MatInfo*>(bones),
                       m->MatrixCount());
    for (int i = 0; i < m->MatrixCount(); ++i) {
        SCOPED_TRACE(i);
        // Sixteen characters and a terminator; longer rig names are compared by their first
        // sixteen.
        char name[17];
        bones[i].Name(name);
        EXPECT_EQ(rig.boneNames[std::size_t(i)].substr(0, 16), name);
        // The root's record is expected to name bone 0 as its parent, whatever the rig's list
        // holds for it.
        EXPECT_EQ(i == 0 ? 0 : parents[std::size_t(i)], bones[i].Parent());
        const MathLib::Matrix id = bones[i].Offset() * acc[std::size_t(i)];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(r == c ? 1.0f : 0.0f, (&id.row[r].x)[c], 1e-4f) << r << "," << c;
    }

    // The skin: identity bone matrices leave the packet as written; bones
    // turned a quarter about y and raised 10 move every position and normal.
    SkinProgram program;
    // Taken before the first update, since the skin writes its results into this same packet.
    const Streams before = ReadStreams(m->Mesh(0)->Packet());
    ASSERT_EQ(before.positions.size(), before.normals.size());
    // With no vertices the loops below would pass without checking anything.
    ASSERT_FALSE(before.positions.empty());
    std::vector<MathLib::Matrix> identity(std::size_t(m->MatrixCount()), MathLib::Matrix::_identity);
    Skin::Update(m, identity.data());
    const Streams same = ReadStreams(m->Mesh(0)->Packet());
    for (std::size_t k = 0; k < before.positions.size(); ++k) {
        ASSERT_NEAR(before.positions[k], same.positions[k], 1e-4f) << k;
        // The program truncates packed normals to integers, so a component may land one step off.
        ASSERT_NEAR(before.normals[k], same.normals[k], 1) << k;
    }
    MathLib::Matrix turn(MathLib::Vec4f{0, 0, -1, 0}, MathLib::Vec4f{0, 1, 0, 0}, MathLib::Vec4f{1, 0, 0, 0},
                         MathLib::Vec4f{0, 10, 0, 1});
    // Every bone gets the same matrix, so the blend gives that matrix for any weights that sum to
    // one. The position (1, 2, 3) must become (3, 12, -1).
    std::vector<MathLib::Matrix> turned(std::size_t(m->MatrixCount()), turn);
    Skin::Update(m, turned.data());
    const Streams moved = ReadStreams(m->Mesh(0)->Packet());
    for (std::size_t v = 0; v < before.positions.size() / 3; ++v) {
        const float* p = &before.positions[3 * v];
        // (x, y, z) x turn = (z, y + 10, -x)
        ASSERT_NEAR(p[2], moved.positions[3 * v], 1e-3f) << v;
        ASSERT_NEAR(p[1] + 10.0f, moved.positions[3 * v + 1], 1e-3f) << v;
        ASSERT_NEAR(-p[0], moved.positions[3 * v + 2], 1e-3f) << v;
        // Normals take the turn but not the translation, hence no 10 on y.
        const std::int8_t* n = &before.normals[3 * v];
        ASSERT_NEAR(n[2], moved.normals[3 * v], 1) << v;
        ASSERT_NEAR(n[1], moved.normals[3 * v + 1], 1) << v;
        ASSERT_NEAR(-n[0], moved.normals[3 * v + 2], 1) << v;
    }
}

// The fittings of one, two and three looks: multi-models whose looks each
// hold the root and 2, 4 or 6 spark points on a
// ring under the lamp, with no skeleton (they are never animated).
TEST(SkinnedRecord, FittingLooksCarryTheirSparkPoints) {
    tools::QibWriter w;
    tools::AddBlastModels(w);
    Load l(w.Finish());
    ASSERT_TRUE(l.ok) << l.out;
    static const char* const kPoints[6] = {"sparkpoint",   "sparkpoint01", "sparkpoint02",
                                           "sparkpoint03", "sparkpoint04", "sparkpoint05"};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::uint32_t multi = QibFindInCatalogs(l.layer.mMultiModels, tools::kFittingModels[n - 1]);
        ASSERT_NE(0u, multi);
        // The multi-model record begins with its number of looks.
        std::uint32_t count = 0;
        std::memcpy(&count, platform::hw::BusPointer(multi, 4), 4);
        EXPECT_EQ(static_cast<std::uint32_t>(n), count);
        std::vector<std::string> looks;
        // Look names end in the look count and the index: for n = 3 they are LampLook30,
        // LampLook31 and LampLook32.
        for (int i = 0; i < n; ++i) looks.push_back("LampLook" + std::to_string(n) + std::to_string(i));
        const int points = tools::FittingSparkPoints(n);
        for (const std::string& look : looks) {
            SCOPED_TRACE(look);
            model* m = model::At(QibFindInCatalogs(l.layer.mModels, look.c_str()));
            ASSERT_NE(nullptr, m);
            EXPECT_EQ(0u, m->SkeletonName());
            // Record 0 is the root, so spark point i sits in record i + 1. The point count must
            // stay within the six names of kPoints.
            ASSERT_EQ(1 + points, m->BoneRecordCount());
            const auto* bones =
                reinterpret_cast<MatInfo*>(platform::hw::BusPointer(m->BoneRecords(), std::size_t(1 + points) * MatInfo::kBytes));
            ASSERT_NE(nullptr, bones);
            for (int i = 0; i < points; ++i) {
                char name[17];
                bones[i + 1].Name(name);
                EXPECT_STREQ(kPoints[i], name);
                EXPECT_EQ(0, bones[i + 1].Parent());
                // Each point hangs directly from the root, so row 3 of its local matrix is its
                // offset from the root. Only the radius in x and z is checked, not the angle
                // around the ring.
                const MathLib::Vec4f at = bones[i + 1].Local().row[3];
                EXPECT_NEAR(-tools::kFittingDepth, at.y, 1e-4f);
                EXPECT_NEAR(tools::kFittingSparkRing, std::hypot(at.x, at.z), 1e-3f);
            }
        }
    }
}

TEST(SkinnedRecord, WriterRefusesWhatTheSkinCannotDraw) {
    // Builds n bones in a line: bone 0 has parent -1 and sits at the origin, and each later bone
    // stands 1 above the one before, so bone 2 rests at height 2.
    auto chain = [](int n) {
        std::vector<tools::SkinnedBone> bones(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            bones[std::size_t(i)].name = "B" + std::to_string(i);
            bones[std::size_t(i)].parent = i - 1;
            bones[std::size_t(i)].local = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, i ? 1.0f : 0.0f, 0, 1};
        }
        return bones;
    };
    struct Case {
        const char* what;
        tools::SkinnedModelContent content;
        bool made;
    };
    tools::SkinnedModelContent good = tools::BoneBoxBody("Chain.skt", chain(3), 0.5f, 0x80808080u);
    tools::SkinnedModelContent laterParent = good;
    // Bone 2 still names bone 1 as its parent, so this edit also closes a loop between the two.
    laterParent.bones[1].parent = 2;
    tools::SkinnedModelContent badBone = good;
    // Three bones have indices 0 to 2, so 3 is the first one past the count.
    badBone.triangles[0].bones[0] = 3;
    // The first batch's 72 vertices weighting three bones each over 70.
    tools::SkinnedModelContent wide = tools::BoneBoxBody("Wide.skt", chain(70), 0.5f, 0x80808080u);
    // The first slot alone runs through all 70 bones. The steps of 23 and 47 keep a vertex's three
    // bones distinct: vertex 69 gets 69, 22 and 46.
    for (std::size_t v = 0; v < 72; ++v) {
        wide.triangles[v].bones = {int(v % 70), int((v + 23) % 70), int((v + 47) % 70)};
        wide.triangles[v].weights = {0.5f, 0.25f, 0.25f};
    }
    const Case cases[] = {
        {"three-bone chain", good, true},
        {"a parent after its child", laterParent, false},
        {"a vertex on a bone past the count", badBone, false},
        {"a batch over 64 bones", wide, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh writer for each case keeps one refusal's error text out of the next. The
        // returned record and the error must agree: ~0u comes with a message, a real record with
        // none.
        tools::QibWriter w;
        const std::uint32_t rec = tools::AddSkinnedModel(w, "m.amf", c.content);
        EXPECT_EQ(c.made, rec != ~0u) << w.error;
        EXPECT_EQ(c.made, w.error.empty()) << w.error;
    }
}
