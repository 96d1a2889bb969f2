// Base objects through the bridge: bounds from sub-object boxes, the
// skinning-matrix update (in the scratchpad and past its 256 matrices),
// skeleton set-up without a usable template, bone queries, switches and
// the background model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Vorn/PS2/QIBBaseObj.h"
#include "Vorn/PS2/QIBFrame.h"
#include "backend/baseobj.h"
#include "backend/models.h"
#include "core/ResourceManager.h"
#include "platform/host/Console.h"
#include "platform/hw/Bus.h"
#include "tests/Vorn/FrameCount.h"

namespace {

using MathLib::Matrix;
using MathLib::Vec4f;

Matrix Translation(float x, float y, float z) {
    Matrix m = Matrix::_identity;
    m.row[3] = Vec4f{x, y, z, 1};
    return m;
}

// A model record with `n` bones in one bus block: the record, the bone
// records (a chain: bone i under bone i - 1, each 1 unit up its parent's y,
// offset = the inverse of its rest position), the base matrices and, when
// asked, one sub-object box per bone.
struct BoneModel {
    explicit BoneModel(int count, bool withBoxes = false, const char* skeleton = nullptr) : n(count) {
        const std::size_t bytes = 256 + std::size_t(n) * (MatInfo::kBytes + 64 + 32) + 64;
        block = static_cast<std::uint8_t*>(platform::hw::BusAlloc(bytes, 64));
        std::memset(block, 0, bytes);
        m = model::At(platform::hw::BusAddress(block));
        const std::uint32_t a = m->Address();
        m->SetLists(a + 144, a + 144, a + 144, a + 144);
        m->SetMatrixCount(n);
        m->SetBox(0, Vec4f{-5, -6, -7, 0});
        m->SetBox(1, Vec4f{5, 6, 7, 0});
        const std::uint32_t table = a + 256, base = table + std::uint32_t(n) * MatInfo::kBytes,
                            boxes = base + 64u * std::uint32_t(n);
        bones = reinterpret_cast<MatInfo*>(block + 256);
        for (int i = 0; i < n; ++i) {
            MatInfo& b = bones[i];
            b.SetLocal(i == 0 ? Matrix::_identity : Translation(0, 1, 0));
            b.SetOffset(Translation(0, -float(i), 0));
            b.SetLinks(std::uint16_t(i == 0 ? 0 : i - 1), std::uint16_t(i + 1 < n ? i + 1 : 0), 0);
            b.SetName(("Bone" + std::to_string(i)).c_str());
            const Matrix local = b.Local();
            std::memcpy(block + (base - a) + 64 * std::size_t(i), &local, 64);
        }
        // The bone table: the records at its second word, their count at its fifth.
        const std::uint32_t header[5] = {0, table, 0, 0, std::uint32_t(n)};
        std::memcpy(block + 160, header, sizeof header);
        m->SetBoneTable(a + 160);
        m->SetDefaultLocalMatrices(base);
        if (withBoxes) m->SetBoneBoxes(boxes);
        boxBytes = block + (boxes - a);
        if (skeleton) {
            std::strcpy(reinterpret_cast<char*>(block + 200), skeleton);
            const std::uint32_t nameAddress = a + 200;
            std::memcpy(block + 108, &nameAddress, 4);
        }
    }
    ~BoneModel() { platform::hw::BusFree(block); }
    void SetBox(int i, Vec4f lo, Vec4f hi) {
        std::memcpy(boxBytes + 32 * i, &lo, 16);
        std::memcpy(boxBytes + 32 * i + 16, &hi, 16);
    }
    int n;
    std::uint8_t* block;
    std::uint8_t* boxBytes;
    model* m;
    MatInfo* bones;
};

bool Near(Matrix const& a, Matrix const& b, float tol) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs((&a.row[r].x)[c] - (&b.row[r].x)[c]) > tol) return false;
    return true;
}

TEST(QIBBaseObj, BoundsFromSubObjectBoxes) {
    struct Case {
        const char* what;
        bool boxes;
        std::vector<std::pair<Vec4f, Vec4f>> perBone;
        Vec4f lo, hi;
        float radius;
    };
    const Case cases[] = {
        {"no boxes keeps the model's box", false, {}, {-5, -6, -7, 0}, {5, 6, 7, 0}, 0.5f * std::sqrt(100.f + 144.f + 196.f)},
        {"all boxes empty gives the origin", true, {}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f},
        {"equal x adds nothing", true, {{{3, -9, -9, 0}, {3, 9, 9, 0}}}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f},
        // Bone 1's rest matrix (identity bone matrices at first) leaves the
        // box where it is; the origin stays inside.
        {"one box", true, {{{1, 1, 1, 0}, {3, 2, 5, 0}}}, {0, 0, 0, 0}, {3, 2, 5, 0}, 0.5f * std::sqrt(38.0f)},
    };
    for (const Case& c : cases) {
        BoneModel bm(2, c.boxes);
        if (c.boxes) bm.SetBox(0, Vec4f{0, 0, 0, 0}, Vec4f{0, 5, 5, 0}); // empty: equal x
        for (std::size_t i = 0; i < c.perBone.size(); ++i)
            bm.SetBox(int(i) + 1, c.perBone[i].first, c.perBone[i].second);
        baseobj* o = Vorn::QIBCreateBaseObj(bm.m);
        const Vec4f* box = Vorn::QIBGetBounds(o);
        ASSERT_NE(nullptr, box);
        EXPECT_EQ(c.lo.x, box[0].x) << c.what;
        EXPECT_EQ(c.lo.z, box[0].z) << c.what;
        EXPECT_EQ(c.hi.x, box[1].x) << c.what;
        EXPECT_EQ(c.hi.z, box[1].z) << c.what;
        EXPECT_NEAR(c.radius, o->mBoundSphere.w, 1e-5f) << c.what;
        Vorn::QIBDestroyBaseObj(o);
    }
}

// A box moved and turned by its bone matrix: centre transformed, half
// extents through the absolute rows.
TEST(QIBBaseObj, BoxUnderATurnedBone) {
    BoneModel bm(1, true);
    bm.SetBox(0, Vec4f{-1, -2, -3, 0}, Vec4f{1, 2, 3, 0});
    baseobj* o = Vorn::QIBCreateBaseObj(bm.m);
    Matrix* bone = static_cast<Matrix*>(platform::hw::BusAlloc(64, 64));
    // 90 degrees about y (x -> -z, z -> x), then up 10.
    *bone = Matrix(Vec4f{0, 0, -1, 0}, Vec4f{0, 1, 0, 0}, Vec4f{1, 0, 0, 0}, Vec4f{0, 10, 0, 1});
    o->mBoneMatrices = bone;
    const Vec4f* box = Vorn::QIBGetBounds(o);
    EXPECT_EQ(-3.0f, box[0].x);
    EXPECT_EQ(3.0f, box[1].x);
    EXPECT_EQ(0.0f, box[0].y); // the origin stays inside
    EXPECT_EQ(12.0f, box[1].y);
    EXPECT_EQ(-1.0f, box[0].z);
    EXPECT_EQ(1.0f, box[1].z);
    EXPECT_EQ(6.0f, box[2].y);
    Vorn::QIBDestroyBaseObj(o);
}

// The box of bone boxes bit for bit against the scalar form: each corner's
// centre summed row by row, the half extents through the absolute rows,
// the bounds moved by fmin/fmax (equal values keep the bounds, a NaN
// corner leaves them).
TEST(QIBBaseObj, BoundsMatchTheScalarFormBitForBit) {
    std::uint32_t seed = 4242;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(std::int32_t(seed >> 8) - (1 << 23)) / float(1 << 19); // about -16 .. 16
    };
    struct Case {
        const char* what;
        std::vector<Vec4f> lo, hi;
        std::vector<Matrix> bones;
    };
    std::vector<Case> cases(3);
    cases[0].what = "seeded turned bones";
    for (int i = 0; i < 40; ++i) {
        const Vec4f l{next(), next(), next(), 0};
        cases[0].lo.push_back(l);
        cases[0].hi.push_back(Vec4f{l.x + 1 + std::fabs(next()), l.y + std::fabs(next()), l.z + std::fabs(next()), 0});
        Matrix m;
        for (Vec4f& r : m.row) r = Vec4f{next() / 8, next() / 8, next() / 8, 0};
        cases[0].bones.push_back(m);
    }
    cases[1] = cases[0];
    cases[1].what = "a bone holding a NaN";
    cases[1].bones[7].row[1].y = std::nanf("");
    // y of the corner: 2 x -0 + 1 x -0 + 1 x -0 + -0 = -0, extent 0; the
    // start is +0, which the low bound keeps (fmin keeps its first of equals).
    cases[2].what = "a corner at negative zero";
    cases[2].lo = {Vec4f{1, 1, 1, 0}};
    cases[2].hi = {Vec4f{3, 1, 1, 0}};
    cases[2].bones = {Matrix(Vec4f{1, -0.0f, 0, 0}, Vec4f{0, -0.0f, 0, 0}, Vec4f{0, -0.0f, 0, 0}, Vec4f{0, -0.0f, 0, 1})};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = int(c.bones.size());
        BoneModel bm(n, true);
        for (int i = 0; i < n; ++i) bm.SetBox(i, c.lo[std::size_t(i)], c.hi[std::size_t(i)]);
        baseobj* o = Vorn::QIBCreateBaseObj(bm.m);
        Matrix* bones = static_cast<Matrix*>(platform::hw::BusAlloc(sizeof(Matrix) * std::size_t(n), 64));
        for (int i = 0; i < n; ++i) bones[i] = c.bones[std::size_t(i)];
        o->mBoneMatrices = bones;
        const Vec4f* box = Vorn::QIBGetBounds(o);
        ASSERT_NE(nullptr, box);
        float rlo[3] = {0, 0, 0}, rhi[3] = {0, 0, 0};
        for (int i = 0; i < n; ++i) {
            const float* bmin = &c.lo[std::size_t(i)].x;
            const float* bmax = &c.hi[std::size_t(i)].x;
            const float* r = &bones[i].row[0].x;
            const float ctr[3] = {(bmin[0] + bmax[0]) * 0.5f, (bmin[1] + bmax[1]) * 0.5f, (bmin[2] + bmax[2]) * 0.5f};
            const float e[3] = {(bmax[0] - bmin[0]) * 0.5f, (bmax[1] - bmin[1]) * 0.5f, (bmax[2] - bmin[2]) * 0.5f};
            for (int k = 0; k < 3; ++k) {
                const float ck = ctr[0] * r[k] + ctr[1] * r[4 + k] + ctr[2] * r[8 + k] + r[12 + k];
                const float ek = std::fabs(r[k] * e[0]) + std::fabs(r[4 + k] * e[1]) + std::fabs(r[8 + k] * e[2]);
                rlo[k] = std::fmin(rlo[k], ck - ek);
                rhi[k] = std::fmax(rhi[k], ck + ek);
            }
        }
        EXPECT_EQ(0, std::memcmp(rlo, &box[0].x, 12)) << box[0].x << " " << box[0].y << " " << box[0].z;
        EXPECT_EQ(0, std::memcmp(rhi, &box[1].x, 12)) << box[1].x << " " << box[1].y << " " << box[1].z;
        EXPECT_EQ(0.0f, box[0].w);
        EXPECT_EQ(0.0f, box[1].w);
        o->mBoneMatrices = nullptr;
        platform::hw::BusFree(bones);
        Vorn::QIBDestroyBaseObj(o);
    }
}

// The accumulated matrices are the chain's products and each bone matrix
// is offset x accumulated; the same through the scratchpad (up to 256
// bones) and past it, where the scratchpad would overflow.
TEST(QIBBaseObj, UpdateMatricesAccumulatesTheChain) {
    for (int n : {3, 256, 300}) {
        BoneModel bm(n);
        baseobj* o = Vorn::QIBCreateBaseObj(bm.m);
        ZULD::Skeleton* sk = nullptr;
        Skin* skin = nullptr;
        Matrix *animated = nullptr, *accumulated = nullptr;
        int count = 0;
        Vorn::QIBGetNewSkeletonAndSkin(sk, skin, o, animated, accumulated, count, nullptr);
        ASSERT_EQ(n, count);
        EXPECT_EQ(nullptr, sk);
        ASSERT_NE(nullptr, animated);
        // Bend every joint: bone i rises 2 units over its parent.
        for (int i = 1; i < n; ++i) animated[i] = Translation(0, 2, 0);
        o->mFlags = 0;
        Vorn::QIBUpdateMatrices(sk, skin, o, animated, accumulated);
        EXPECT_TRUE(o->mFlags & baseobj::kChanged);
        for (int i : {0, 1, n / 2, n - 1}) {
            EXPECT_TRUE(Near(Translation(0, 2.0f * float(i), 0), accumulated[i], 1e-3f)) << n << " bone " << i;
            EXPECT_TRUE(Near(Translation(0, float(i), 0), o->mBoneMatrices[i], 1e-3f)) << n << " bone " << i;
        }
        Vorn::QIBFreeMatrices(animated);
        Vorn::QIBFreeMatrices(accumulated);
        Vorn::QIBDestroyBaseObj(o);
    }
}

// Without a skeleton name the rest pose is accumulated into both arrays; a
// skeleton that does not load gives no skeleton, with a message, and the
// same rest pose.
TEST(QIBBaseObj, SetUpWithoutAUsableSkeleton) {
    std::string console;
    platform::SetConsoleHook([&](int, const std::string& s) { console += s; });
    RsrcManager::ResourcePool pool;
    for (const char* name : {static_cast<const char*>(nullptr), "Missing.skt"}) {
        BoneModel bm(4, false, name);
        baseobj* o = Vorn::QIBCreateBaseObj(bm.m);
        ZULD::Skeleton* sk = reinterpret_cast<ZULD::Skeleton*>(1);
        Skin* skin = reinterpret_cast<Skin*>(1);
        Matrix *animated = nullptr, *accumulated = nullptr;
        int count = -1;
        Vorn::QIBGetNewSkeletonAndSkin(sk, skin, o, animated, accumulated, count, &pool);
        EXPECT_EQ(nullptr, sk);
        EXPECT_EQ(nullptr, skin);
        ASSERT_EQ(4, count);
        EXPECT_TRUE(Near(Translation(0, 3, 0), accumulated[3], 1e-5f));
        // Without skinning the sub-objects' matrices are the accumulated ones.
        EXPECT_TRUE(Near(Translation(0, 3, 0), o->mBoneMatrices[3], 1e-5f));
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(o->mBoneMatrices) % 64);
        Vorn::QIBFreeMatrices(animated);
        Vorn::QIBFreeMatrices(accumulated);
        Vorn::QIBDestroyBaseObj(o);
    }
    EXPECT_NE(std::string::npos, console.find("Missing.skt")) << console;
    platform::SetConsoleHook(nullptr);
    pool.EmptyAsynchronously(); // the empty template the missing name left

    // A model without bones gets no arrays.
    BoneModel none(0);
    baseobj* o = Vorn::QIBCreateBaseObj(none.m);
    ZULD::Skeleton* sk = nullptr;
    Skin* skin = nullptr;
    Matrix *animated = nullptr, *accumulated = nullptr;
    int count = -1;
    Vorn::QIBGetNewSkeletonAndSkin(sk, skin, o, animated, accumulated, count, &pool);
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, animated);
    EXPECT_EQ(nullptr, o->mBoneMatrices);
    Vorn::QIBDestroyBaseObj(o);
}

TEST(QIBBaseObj, BoneQueries) {
    BoneModel bm(3);
    bm.bones[2].SetName("ABCDEFGHIJKLMNOPQRST"); // longer than the 16-character field
    baseobj* o = Vorn::QIBCreateBaseObj(bm.m);
    EXPECT_STREQ("Bone1", Vorn::QIBGetBoneName(o, 1));
    EXPECT_STREQ("ABCDEFGHIJKLMNOP", Vorn::QIBGetBoneName(o, 2)); // terminated at 16
    EXPECT_EQ(1, Vorn::QIBGetBoneParentID(o, 2));
    EXPECT_EQ(0, Vorn::QIBGetBoneParentID(o, 0)); // a root is its own parent
    ASSERT_NE(nullptr, Vorn::QIBGetBoneOffsetMatrix(o, nullptr, 2));
    EXPECT_TRUE(Near(Translation(0, -2, 0), *Vorn::QIBGetBoneOffsetMatrix(o, nullptr, 2), 0.0f));
    EXPECT_EQ(1, Vorn::QIBFindNamedSubObjectID(o, "bone1"));
    EXPECT_EQ(2, Vorn::QIBFindNamedSubObjectID(o, "abcdefghijklmnop"));
    EXPECT_EQ(-1, Vorn::QIBFindNamedSubObjectID(o, "Bone9"));
    // Index = count, negative, a null object, an object without a model.
    baseobj* empty = Vorn::QIBCreateBaseObj(nullptr);
    for (baseobj* who : {o, empty, static_cast<baseobj*>(nullptr)})
        for (int bone : {-1, 3}) {
            EXPECT_EQ(nullptr, Vorn::QIBGetBoneName(who, bone));
            EXPECT_EQ(nullptr, Vorn::QIBGetBoneOffsetMatrix(who, nullptr, bone));
            EXPECT_EQ(-1, Vorn::QIBGetBoneParentID(who, bone));
        }
    EXPECT_EQ(-1, Vorn::QIBFindNamedSubObjectID(empty, "Bone1"));
    EXPECT_EQ(-1, Vorn::QIBFindNamedSubObjectID(nullptr, "Bone1"));
    Vorn::QIBDestroyBaseObj(empty);
    Vorn::QIBDestroyBaseObj(o);
    Vorn::QIBDestroyBaseObj(nullptr); // nothing
}

TEST(QIBBaseObj, Switches) {
    baseobj* o = Vorn::QIBCreateBaseObj(nullptr);
    Vorn::QIBSetBaseObjSelfIllumination(o, 10, 20, 30);
    int r = 0, g = 0, b = 0;
    Vorn::QIBGetBaseObjSelfIllumination(o, r, g, b);
    EXPECT_EQ(30, r);
    EXPECT_EQ(30, g);
    EXPECT_EQ(30, b);
    Vorn::QIBSetBaseObjFade(o, 0.25f);
    EXPECT_EQ(0.25f, Vorn::QIBGetBaseObjFade(o));
    Vorn::QIBSetBaseObjVisibility(o, false);
    EXPECT_EQ(0, o->mVisible);
    Vorn::QIBSetPVSVisibility(o, false);
    EXPECT_EQ(0, o->mPvsVisible);
    EXPECT_FALSE(testframe::DrawnLastFrameOneFrameOn([&] { return Vorn::QIBWasDrawnLastFrame(o); }));
    Vorn::QIBSetBaseObjLightInfo(o, 2, 7, 0.5f);
    Vorn::QIBSetBaseObjLightInfo(o, 3, 9, 0.5f); // no slot 3
    EXPECT_EQ(7, o->mLightIndex[2]);
    EXPECT_EQ(0.5f, o->mLightIntensity[2]);
    o->mFlags = 0;
    Vorn::QIBSetBaseObjMatrix(o, Translation(1, 2, 3));
    EXPECT_EQ(2.0f, Vorn::QIBGetBaseObjMatrix(o).row[3].y);
    EXPECT_TRUE(o->mFlags & baseobj::kChanged);
    Vorn::QIBDestroyBaseObj(o);
}

TEST(QIBBaseObj, BackgroundModel) {
    BoneModel bm(0);
    baseobj* o = Vorn::QIBCreateBaseObj(bm.m);
    baseobj* none = Vorn::QIBCreateBaseObj(nullptr);
    Vorn::QIBSetBackgroundModel(none); // no sub-model: nothing
    EXPECT_EQ(nullptr, Vorn::QIBBackgroundModel());
    Vorn::QIBSetBackgroundModel(o);
    ASSERT_NE(nullptr, Vorn::QIBBackgroundModel());
    EXPECT_EQ(bm.m, Vorn::QIBBackgroundModel()->mModel);
    EXPECT_EQ(Vorn::QIBBackgroundModel(), Vorn::QIBBackground());
    Vorn::QIBSetBackgroundModel(nullptr);
    EXPECT_EQ(nullptr, Vorn::QIBBackgroundModel());
    Vorn::QIBDestroyBaseObj(none);
    Vorn::QIBDestroyBaseObj(o);
}

} // namespace
