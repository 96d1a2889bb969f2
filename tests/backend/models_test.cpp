// Models: run-time records, per-instance copies, bone matrices, GIF tags.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "backend/memorymanager.h"
#include "backend/models.h"
#include "backend/qibobjects.h"
#include "backend/texture.h"
#include "platform/hw/Bus.h"

namespace {

// Checks model records held in bus memory: their layout, sharing and copying between instances,
// release, bone matrices, materials, GIF tags and mesh packets. Records refer to one another by
// 32-bit bus addresses, so the tests turn pointers into addresses with Addr before storing or
// comparing them. Heap supplies a manager for copies and PackageModel a hand-laid record. Several
// tests compare the manager's mFreeBytes before and after, which shows both leaks and allocations
// that should not happen.
std::uint32_t Addr(const void* p) { return platform::hw::BusAddress(p); }

struct Heap {
    explicit Heap(unsigned size)
        : memory(platform::hw::BusAlloc(size)), m(TDynamicMemoryManager::Create(memory, size)) {}
    // The manager works inside memory, so it goes first. Create may have given null, hence the
    // check.
    ~Heap() {
        if (m) m->Destroy();
        platform::hw::BusFree(memory);
    }
    // Must stay declared before m: members are initialised in declaration order, and m is created
    // from memory.
    void* memory;
    TDynamicMemoryManager* m;
};

// A package-style model block: the record at 0, three mesh records at 144
// (bone -1, bone 3, bone -1 without a packet), the per-instance packet at
// 192 and a shared packet outside the block.
struct PackageModel {
    // Covers the 144-byte record, three 16-byte mesh records up to 192 and 64 bytes of
    // per-instance packet. The shared packet at 320 lies beyond it and is not copied.
    static constexpr std::uint32_t kCopy = 256;
    PackageModel() : block(static_cast<std::uint8_t*>(platform::hw::BusAlloc(512, 64))) {
        std::memset(block, 0, 512);
        shared = block + 320;
        m = model::At(Addr(block));
        std::uint32_t base = Addr(block);
        // The four addresses are the starts of the immediate, deferred and shadow lists and the
        // common end. Each list runs to the next start, so each holds one mesh, and Mesh(i) counts
        // through all three.
        m->SetLists(base + 144, base + 160, base + 176, base + 192);
        m->SetCopySize(kCopy);
        m->Mesh(0)->SetBone(-1);
        m->Mesh(0)->SetPacket(base + 192);
        m->Mesh(1)->SetBone(3);
        m->Mesh(1)->SetPacket(Addr(shared));
        // Its packet stays 0 from the memset, which means no packet.
        m->Mesh(2)->SetBone(-1);
    }
    ~PackageModel() { platform::hw::BusFree(block); }
    std::uint8_t* block;
    std::uint8_t* shared;
    model* m;
};

} // namespace

TEST(Models, RunTimeModelLayout) {
    Heap h(4096);
    std::int32_t before = h.m->mFreeBytes;
    model* m = new (h.m) model(h.m, 1, 0, 0);
    EXPECT_EQ(0u, m->InstanceFlags());
    EXPECT_EQ(m->ImmediateList() + 16, m->DeferredList());
    EXPECT_EQ(m->DeferredList(), m->ShadowList());
    EXPECT_EQ(m->ShadowList(), m->ListEnd());
    ASSERT_EQ(1, m->MeshCount());
    meshrecord* r = m->Mesh(0);
    EXPECT_EQ(0u, r->Material());
    EXPECT_EQ(0u, r->Packet());
    EXPECT_EQ(-1, r->Bone());
    EXPECT_EQ(model::kNoLod, r->LevelOfDetail());
    EXPECT_EQ(1u, models_detail::Get32(platform::hw::BusPointer(m->ImmediateList() - 16, 4), 0));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(0.0f, m->Sphere(i));
    delete m; // frees the record block and the model
    // The bytes are back at once, without an Update, unlike the deferred release of a copy by
    // DeleteSkinModel.
    EXPECT_EQ(before, h.m->mFreeBytes);

    // Two immediate, one deferred and three shadow meshes: 6 records of 16 bytes, with the
    // deferred list at 2 * 16 = 32 and the shadow list at 3 * 16 = 48 from the start.
    model* lists = new (h.m) model(h.m, 2, 1, 3);
    EXPECT_EQ(6, lists->MeshCount());
    EXPECT_EQ(lists->ImmediateList() + 32, lists->DeferredList());
    EXPECT_EQ(lists->ImmediateList() + 48, lists->ShadowList());
    delete lists;
    EXPECT_EQ(before, h.m->mFreeBytes);
}

TEST(Models, FirstInstanceSharesLaterOnesCopy) {
    Heap h(8192);
    PackageModel p;
    std::uint32_t base = p.m->Address();

    // The first request takes no copy; it marks the package's record as used, and that mark makes
    // the next request copy.
    model* first = GetSkinModel(h.m, p.m);
    EXPECT_EQ(p.m, first);
    EXPECT_EQ(model::kInstanceUsed, p.m->InstanceFlags());

    model* copy = GetSkinModel(h.m, p.m);
    ASSERT_NE(p.m, copy);
    EXPECT_EQ(model::kInstanceUsed | model::kInstanceCopy, copy->InstanceFlags());
    // The difference is unsigned and wraps, so adding it gives the right address even if the copy
    // lies below the original.
    std::uint32_t delta = copy->Address() - base;
    EXPECT_EQ(p.m->ImmediateList() + delta, copy->ImmediateList());
    EXPECT_EQ(p.m->ListEnd() + delta, copy->ListEnd());
    EXPECT_EQ(copy->Address() + 192, copy->Mesh(0)->Packet()); // bone -1: inside the copy
    EXPECT_EQ(Addr(p.shared), copy->Mesh(1)->Packet());        // bone 3: the shared packet
    EXPECT_EQ(0u, copy->Mesh(2)->Packet());                    // no packet stays none
    EXPECT_EQ(base + 192, p.m->Mesh(0)->Packet());             // the shared record is untouched

    // Measured while the copy is still allocated, to show that releasing the shared record returns
    // nothing to the heap.
    std::int32_t withCopy = h.m->mFreeBytes;
    DeleteSkinModel(first);
    EXPECT_EQ(0u, p.m->InstanceFlags());
    EXPECT_EQ(withCopy, h.m->mFreeBytes);
    DeleteSkinModel(copy); // deferred: back in the heap after the third update
    for (int i = 0; i < 3; ++i) h.m->Update();
    EXPECT_GT(h.m->mFreeBytes, withCopy);
    DeleteSkinModel(nullptr);
}

TEST(Models, CopyThatCannotHoldItsPointersShares) {
    struct Case {
        const char* what;
        std::uint32_t copySize;
        bool packetOutside;
    };
    // The record ends at 144 and its mesh lists at 192, so sizes 100 and 180 would cut them off.
    // In the last case the size is enough, but the bone -1 packet at 320 lies past the 256 copied
    // bytes and could not be moved with the copy.
    const Case cases[] = {
        {"copy size 0", 0, false},
        {"below the record", 100, false},
        {"below the mesh lists", 180, false},
        {"bone -1 packet outside", PackageModel::kCopy, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heap h(8192);
        PackageModel p;
        p.m->SetCopySize(c.copySize);
        if (c.packetOutside) p.m->Mesh(0)->SetPacket(Addr(p.shared));
        std::int32_t before = h.m->mFreeBytes;
        EXPECT_EQ(p.m, GetSkinModel(h.m, p.m));
        // The second request is the telling one: the record is already in use, yet it is shared
        // again and no heap is taken.
        EXPECT_EQ(p.m, GetSkinModel(h.m, p.m));
        EXPECT_EQ(before, h.m->mFreeBytes);
    }
}

TEST(Models, BoneMatricesAccumulate) {
    using MathLib::Matrix;
    using MathLib::Vec4f;
    std::array<MatInfo, 4> bones{};
    std::array<Matrix, 4> local, out;
    for (auto& m : local) m = Matrix::_identity;
    // Starting from zero, a bone the recursion missed would fail the comparison with identity.
    for (auto& m : out) m = Matrix::_zero;
    // root -> 1 -> 2, and 3 a sibling of 1.
    bones[0].SetLinks(0, 1, 0);
    // The arguments are parent, child and sibling. A link of 0 means none, which works because
    // bone 0 is the root.
    bones[1].SetLinks(0, 2, 3);
    bones[2].SetLinks(1, 0, 0);
    bones[3].SetLinks(0, 0, 0);

    RecurseAccMatrices(out.data(), 0, Matrix::_identity, local.data(), bones.data(), 4);
    for (int i = 0; i < 4; ++i)
        for (int r = 0; r < 4; ++r) {
            const Vec4f& a = out[i].row[r];
            const Vec4f& b = Matrix::_identity.row[r];
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) << i << " " << r;
        }

    local[1].row[3] = Vec4f{1, 2, 3, 1};
    local[2].row[3] = Vec4f{10, 0, 0, 1};
    RecurseAccMatrices(out.data(), 0, Matrix::_identity, local.data(), bones.data(), 4);
    // Bone 2 adds its own x of 10 to its parent's 1, and takes y 2 and z 3 from the parent alone.
    EXPECT_EQ(11.0f, out[2].row[3].x);
    EXPECT_EQ(2.0f, out[2].row[3].y);
    EXPECT_EQ(3.0f, out[2].row[3].z);
    EXPECT_EQ(0.0f, out[3].row[3].x); // the sibling keeps the root's space
}

TEST(Models, BadBoneTablesEndAndStayInBounds) {
    using MathLib::Matrix;
    struct Case {
        const char* what;
        std::array<std::array<std::uint16_t, 2>, 3> links; // child, sibling
        // Which bones the walk should still reach. In the first case 0 leads to 1, whose child is
        // 1 again, so the walk stops there and bone 2 stays unfilled.
        std::array<bool, 3> filled;
    };
    const Case cases[] = {
        {"child loops to itself", {{{1, 0}, {1, 0}, {0, 0}}}, {true, true, false}},
        {"sibling cycle", {{{1, 0}, {0, 2}, {0, 1}}}, {true, true, true}},
        {"child past the count", {{{1, 0}, {7, 0}, {0, 0}}}, {true, true, false}},
        {"sibling past the count", {{{0, 900}, {0, 0}, {0, 0}}}, {true, false, false}},
        {"every bone names a child and a sibling", {{{1, 2}, {2, 1}, {1, 2}}}, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<MatInfo, 3> bones{};
        std::array<Matrix, 3> local, out;
        for (int i = 0; i < 3; ++i) {
            bones[i].SetLinks(0, c.links[i][0], c.links[i][1]);
            local[i] = Matrix::_identity;
            // The zero matrix marks an unvisited bone: row 0 x reads 1 once an identity has been
            // accumulated and 0 otherwise.
            out[i] = Matrix::_zero;
        }
        RecurseAccMatrices(out.data(), 0, Matrix::_identity, local.data(), bones.data(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c.filled[i] ? 1.0f : 0.0f, out[i].row[0].x) << i;
    }
    // A start index out of range touches nothing.
    std::array<MatInfo, 1> one{};
    std::array<Matrix, 1> local{Matrix::_identity}, out{Matrix::_zero};
    RecurseAccMatrices(out.data(), 5, Matrix::_identity, local.data(), one.data(), 1);
    // With a count of 0 even bone 0 is out of range.
    RecurseAccMatrices(out.data(), 0, Matrix::_identity, local.data(), one.data(), 0);
    EXPECT_EQ(0.0f, out[0].row[0].x);
}

TEST(Models, BoneNamesCompareWithoutCase) {
    MatInfo b{};
    b.SetName("Pelvis");
    EXPECT_TRUE(b.NameIs("pELVIS"));
    // The name is shorter than 16 characters, so the extra character still counts.
    EXPECT_FALSE(b.NameIs("Pelvis2"));
    b.SetName("AVeryLongBoneNameIndeed");
    EXPECT_TRUE(b.NameIs("averylongbonenamXXX")); // only 16 characters count
    // Room for 16 characters and the terminator.
    char name[17];
    b.Name(name);
    EXPECT_STREQ("AVeryLongBoneNam", name);
}

namespace {
struct CountedTexture : TTextureNone {
    // Shared by all instances, so each case has to reset it before making its texture.
    static inline int deleted = 0;
    ~CountedTexture() override { ++deleted; }
};
} // namespace

TEST(Models, MaterialDestroysOnlyItsOwnOpaqueTexture) {
    Heap h(4096);
    struct Case {
        const char* what;
        std::uint32_t flags;
        bool layerOwned;
        int deleted;
    };
    const Case cases[] = {
        {"opaque run-time texture", material::kOpaque, false, 1},
        {"translucent", 0, false, 0},
        {"opaque package texture", material::kOpaque, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedTexture::deleted = 0;
        auto* t = new CountedTexture;
        // The material does not point at the texture itself: it holds the address of this record,
        // whose first word is the registered object's handle.
        auto* rec = static_cast<std::uint8_t*>(platform::hw::BusAlloc(16));
        QibDeleter deleter = nullptr;
        // A deleter marks the texture as belonging to its layer. The material must then leave it
        // alone, even when opaque.
        if (c.layerOwned) deleter = [](void* o) { delete static_cast<TTextureBase*>(o); };
        std::uint32_t handle = QibRegisterObject(t, QibFamily::Texture, 77, deleter);
        models_detail::Put32(rec, 0, handle);
        auto* raw = static_cast<std::uint8_t*>(h.m->Allocate(material::kBytes));
        std::memset(raw, 0, material::kBytes);
        material* mat = material::At(Addr(raw));
        mat->SetFlags(c.flags);
        mat->SetTexture(Addr(rec));
        delete mat;
        // Checked before the cleanup below, which deletes the surviving textures and would raise
        // the count.
        EXPECT_EQ(c.deleted, CountedTexture::deleted);
        if (c.deleted == 0) {
            if (c.layerOwned) QibReleaseLayer(77, nullptr);
            else {
                // The handle is dropped first, so the registry doesn't name a deleted object. The
                // layer-owned texture is instead destroyed by its deleter when layer 77 is
                // released.
                QibUnregisterObject(handle);
                delete t;
            }
        }
        platform::hw::BusFree(rec);
    }
}

TEST(Models, GifTagTemplates) {
    models::Init();
    struct Case {
        const models::GifTag* tag;
        std::uint64_t lo;
    };
    // The low 32 bits are zero in every template, so the vertex count in the low 15 bits is still
    // blank. The textured fog and no-fog variants are equal, while the two untextured triangle
    // tags differ.
    const Case cases[] = {
        {&models::Tri_GifTag, 0x302DC00000000000ull},
        {&models::Tri_NoFog_GifTag, 0x302DC00000000000ull},
        {&models::TriStrip_GifTag, 0x302E400000000000ull},
        {&models::TriStrip_NoFog_GifTag, 0x302E400000000000ull},
        {&models::TriFan_NoFog_GifTag, 0x302EC00000000000ull},
        {&models::Tri_Untextured_GifTag, 0x3035C00000000000ull},
        {&models::Tri_Untextured_NoFog_GifTag, 0x3025C00000000000ull},
        {&models::TriStrip_Untextured_GifTag, 0x3026400000000000ull},
        {&models::TriStrip_Untextured_NoFog_GifTag, 0x3026400000000000ull},
        {&models::TriFan_Untextured_NoFog_GifTag, 0x3026C00000000000ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.lo, c.tag->lo);
        EXPECT_EQ(0x412u, c.tag->hi);
    }
    // The clipper constants are the upper 32 bits of the strip and fan templates above, and must
    // change together with them.
    EXPECT_EQ(0x302E4000u, models::ClipperGifTag_Y_Textured);
    EXPECT_EQ(0x302EC000u, models::ClipperGifTag_Y_Textured_Fan);
    EXPECT_EQ(0x30264000u, models::ClipperGifTag_Y_Untextured);
    EXPECT_EQ(0x3026C000u, models::ClipperGifTag_Y_Untextured_Fan);
}

TEST(Models, RecordsOutsideBusMemoryAreRefused) {
    EXPECT_EQ(nullptr, model::At(0));
    // Eight bytes before the end of bus memory the address itself is valid, but a whole record no
    // longer fits.
    EXPECT_EQ(nullptr, model::At(platform::hw::kBusMemorySize - 8));
    EXPECT_EQ(nullptr, material::At(platform::hw::kBusMemorySize - 8));
    // A list end before its start gives no meshes.
    auto* block = static_cast<std::uint8_t*>(platform::hw::BusAlloc(256, 64));
    std::memset(block, 0, 256);
    model* m = model::At(Addr(block));
    // The immediate list starts at 160, after the deferred list at 144. The overall range of 160
    // to 176 would fit one mesh, but a single list out of order makes the count 0.
    m->SetLists(Addr(block) + 160, Addr(block) + 144, Addr(block) + 176, Addr(block) + 176);
    EXPECT_EQ(0, m->MeshCount());
    EXPECT_EQ(nullptr, m->Mesh(0));
    // Here the order is right, but 144 to 150 is not a whole number of 16-byte records, so the
    // count is 0 again although the overall range is 16 bytes.
    m->SetLists(Addr(block) + 144, Addr(block) + 150, Addr(block) + 160, Addr(block) + 160);
    EXPECT_EQ(0, m->MeshCount());
    platform::hw::BusFree(block);
}

TEST(Models, CopyTheHeapCannotHoldSharesTheRecord) {
    PackageModel pm;
    Heap h(1024);
    ASSERT_NE(nullptr, h.m->Allocate(700)); // what is left cannot hold the 256-byte copy
    EXPECT_EQ(pm.m, GetSkinModel(h.m, pm.m));
    // Capture starts after the first request, which shares without allocating, so the message
    // found belongs to the failed copy.
    testing::internal::CaptureStderr();
    EXPECT_EQ(pm.m, GetSkinModel(h.m, pm.m));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("no room"));
    DeleteSkinModel(pm.m);
}

TEST(Models, DeleteOfARecordFalselyMarkedAsACopyKeepsIt) {
    PackageModel pm;
    pm.m->SetInstanceFlags(model::kInstanceUsed | model::kInstanceCopy);
    testing::internal::CaptureStderr();
    // The block belongs to PackageModel, whose destructor frees it; releasing it here as well
    // would free it twice. The used flag is cleared and the copy flag stays.
    DeleteSkinModel(pm.m); // not from a heap: never released
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("not one"));
    EXPECT_EQ(model::kInstanceCopy, pm.m->InstanceFlags());
}

#include "tools/lib/MeshWriter.h"

TEST(Models, MeshPacketBatchesEndInReturn) {
    // 30 triangles: a batch of 24 and one of 6, each a CNT packet whose GIF
    // tag counts its vertices, then a RET tag; lit batches carry signed normals.
    std::vector<tools::MeshVertex> tris(90);
    for (std::size_t i = 0; i < tris.size(); ++i) tris[i].x = float(i);
    for (bool lit : {false, true}) {
        SCOPED_TRACE(lit ? "lit" : "unlit");
        const tools::Bytes p = tools::MeshPacket(tris, lit);
        std::vector<std::uint32_t> counts;
        std::size_t at = 0;
        std::uint32_t id = 0;
        while (at + 16 <= p.size()) {
            std::uint32_t tag, unpackColour = 0;
            std::memcpy(&tag, &p[at], 4);
            id = (tag >> 28) & 7;
            // Id 1 is CNT, where the next tag follows the data directly. Any other id ends the
            // walk with at still on that tag, which the checks below expect to be RET.
            if (id != 1) break;
            const std::uint32_t qwc = tag & 0xFFFF;
            std::uint32_t gif;
            std::memcpy(&gif, &p[at + 16], 4);
            counts.push_back(gif & 0x7FFF);
            // The colour or normal unpack sits right before the n data words and MSCNT.
            const std::uint32_t n = gif & 0x7FFF;
            std::size_t end = at + 16 + 16 * std::size_t(qwc);
            // Searches backwards from the packet's last word, because padding may follow the MSCNT
            // code.
            std::size_t mscnt = end - 4;
            while (mscnt > at) {
                std::uint32_t w;
                std::memcpy(&w, &p[mscnt], 4);
                if (w == 0x17000000u) break;
                mscnt -= 4;
            }
            // Each colour or normal takes one word, so the unpack code is n + 1 words before
            // MSCNT: 76 bytes for n = 18.
            std::memcpy(&unpackColour, &p[mscnt - 4 * (n + 1)], 4);
            // The mask hides the count byte, which varies with the batch. The two expected codes
            // differ in bit 14, set for unsigned data and clear for signed normals.
            EXPECT_EQ(lit ? 0x6E008003u : 0x6E00C003u, unpackColour & 0xFF00FFFFu);
            at = end;
        }
        EXPECT_EQ((std::vector<std::uint32_t>{72, 18}), counts);
        EXPECT_EQ(6u, id); // RET
        // The RET tag is the packet's last 16 bytes, with nothing after it.
        EXPECT_EQ(p.size(), at + 16);
    }
}
