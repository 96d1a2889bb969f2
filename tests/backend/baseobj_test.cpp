// Base-object trees: construction, relinking, drawing order, destruction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend/baseobj.h"

namespace {

// Null outside a LogScope, so probes in tests without one record nothing.
std::vector<std::string>* gLog = nullptr;

// An object that records its draws and destruction.
struct Probe : animatedbaseobj {
    Probe(baseobjrootnode* parent, std::string name) : animatedbaseobj(parent), name(std::move(name)) {}
    // This body runs before the base destructors, so a parent's entry comes before those of
    // children deleted along with it.
    ~Probe() override {
        if (gLog) gLog->push_back("~" + name);
    }
    // The entry is written before the base draw goes on to the children, so a parent precedes its
    // child. The number is the x translation of the matrix passed in, cut to an int, not the
    // probe's own position.
    void Draw(TRenderer* r, MathLib::Matrix const& parent) override {
        if (gLog) gLog->push_back(name + "@" + std::to_string(int(parent.row[3].x)));
        animatedbaseobj::Draw(r, parent);
    }
    std::string name;
};

// Names from first child to last, checking each back link on the way. The cast is valid only while
// every child of the node is a Probe.
std::vector<std::string> Children(const baseobjrootnode& n) {
    std::vector<std::string> out;
    for (baseobj* c = n.mFirstChild; c; c = c->mNextSibling) {
        out.push_back(static_cast<Probe*>(c)->name);
        if (c->mNextSibling) {
            EXPECT_EQ(c, c->mNextSibling->mPrevSibling);
        }
    }
    return out;
}

// Must outlive the trees whose destruction is to be logged. Scopes do not nest, because the
// destructor sets the pointer to null and does not restore an earlier one.
struct LogScope {
    LogScope() { gLog = &log; }
    ~LogScope() { gLog = nullptr; }
    std::vector<std::string> log;
};

} // namespace

TEST(BaseObj, ConstructionLinksFirstAndResets) {
    baseobjrootnode root;
    auto* a = new Probe(&root, "a");
    auto* b = new Probe(&root, "b");
    // A new object is linked in front of its siblings, so the last one built comes first.
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), Children(root));
    EXPECT_EQ(&root, a->mParent);
    EXPECT_EQ(baseobj::kTrackPosition, a->mFlags);
    EXPECT_EQ(3.40282347e38f, a->mLastPosition.x);
    // A fresh object's last row differs from the (0, 0, 0, 1) that UpdateLights leaves there when
    // a map is present.
    EXPECT_EQ(1.0f, a->mLightDirections.row[3].x);
    EXPECT_EQ(0.0f, a->mLightDirections.row[3].w);
    EXPECT_EQ(2, a->mLightIndex[2]);
    EXPECT_EQ(1.0f, a->mFade);
    EXPECT_EQ(1, a->mPvsVisible);
    EXPECT_EQ(&a->mMatrix, a->GetMatrix());
    (void)b;
}

TEST(BaseObj, RelinkCases) {
    struct Case {
        const char* what;
        const char* mover;
        const char* target; // "root", "null" or an object's name
        bool moves;
        std::vector<std::string> rootAfter;
    };
    // Each case starts from the root list c, b, a, with a1 under a. Moving a to the same root
    // unlinks it from the end and puts it in front, giving a, c, b.
    const Case cases[] = {
        {"first child to another parent", "c", "a", true, {"b", "a"}},
        {"middle child to null", "b", "null", true, {"c", "a"}},
        {"to the same root becomes first", "a", "root", true, {"a", "c", "b"}},
        {"to itself", "a", "a", false, {"c", "b", "a"}},
        {"to its own child", "a", "a1", false, {"c", "b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        baseobjrootnode root;
        std::vector<Probe*> all;
        all.push_back(new Probe(&root, "a"));
        all.push_back(new Probe(&root, "b"));
        all.push_back(new Probe(&root, "c"));
        all.push_back(new Probe(all[0], "a1"));
        // An unknown name gives null, so a misspelt target in the table would act like the "null"
        // case.
        auto Find = [&](const std::string& n) -> Probe* {
            for (Probe* p : all)
                if (p->name == n) return p;
            return nullptr;
        };
        baseobjrootnode* target = std::string(c.target) == "root" ? &root
                                  : std::string(c.target) == "null" ? nullptr
                                                                   : Find(c.target);
        Probe* mover = Find(c.mover);
        EXPECT_EQ(c.moves, mover->Relink(target));
        EXPECT_EQ(c.rootAfter, Children(root));
        if (c.moves) {
            EXPECT_EQ(target, mover->mParent);
        }
        // An object moved to null belongs to no tree, so the root's destructor will not reach it.
        if (!target && c.moves) delete mover;
    }
}

TEST(BaseObj, DrawOrderAndDestruction) {
    LogScope scope;
    {
        baseobjrootnode root;
        auto* a = new Probe(&root, "a");
        a->mMatrix.row[3] = MathLib::Vec4f{10, 0, 0, 1};
        new Probe(a, "a1");
        new Probe(&root, "b");
        MathLib::Matrix parent = MathLib::Matrix::_identity;
        parent.row[3] = MathLib::Vec4f{1, 0, 0, 1};
        // The root passes on x = 1, which b and a both log. The world matrix of a is then 1 + 10 =
        // 11, and a1 logs that.
        root.Draw(nullptr, parent);
        EXPECT_EQ(11.0f, a->mWorldMatrix.row[3].x);
        EXPECT_EQ((std::vector<std::string>{"b@1", "a@1", "a1@11"}), scope.log);
        scope.log.clear();
    }
    EXPECT_EQ((std::vector<std::string>{"~b", "~a", "~a1"}), scope.log);
}

#include "backend/models.h"
#include "backend/renderer.h"
#include "backend/skydome.h"
#include "platform/hw/Bus.h"

TEST(SkyDome, FollowsTheEyeAndDrawsAllMeshesImmediately) {
    LogScope scope;
    TRenderer r(32768, 16384, 4, 65536);
    r.mView.mEyePosition = MathLib::Vec4f{100, 5, -40, 1};

    // A model with one record in each list.
    auto* block = static_cast<std::uint8_t*>(platform::hw::BusAlloc(256, 64));
    std::memset(block, 0, 256);
    model* m = model::At(platform::hw::BusAddress(block));
    const std::uint32_t a = m->Address();
    // The four addresses bound three lists of 16-byte records: immediate from 144, deferred from
    // 160, shadow from 176, with the end at 192.
    m->SetLists(a + 144, a + 160, a + 176, a + 192);
    m->SetSphere(3, 50.0f);

    {
        // The constructor changes the lists of the model itself, so the checks below read the
        // result through m.
        skydome dome(nullptr, m);
        EXPECT_EQ(a + 192, m->DeferredList()); // two deferred records now immediate
        EXPECT_EQ(a + 192, m->ShadowList());
        EXPECT_EQ(3, m->MeshCount());
        EXPECT_EQ(50.0f, dome.mBoundSphere.w);
        auto* child = new Probe(&dome, "c");
        dome.Draw(&r, MathLib::Matrix::_identity);
        const MathLib::Matrix& M = dome.mMatrix;
        EXPECT_TRUE(M.row[3].x == 100 && M.row[3].y == 5 && M.row[3].z == -40 && M.row[3].w == 1);
        // Model (0, 0, 10) lands 10 units above the eye.
        MathLib::Vec4f up{10 * M.row[2].x + M.row[3].x, 10 * M.row[2].y + M.row[3].y, 10 * M.row[2].z + M.row[3].z, 1};
        // Height 15 is the eye's 5 plus 10, so the model's z axis has become the world's y axis.
        EXPECT_TRUE(up.x == 100 && up.y == 15 && up.z == -40);
        EXPECT_EQ(0.0f, dome.mDepthScale);
        EXPECT_TRUE(dome.mFlags & baseobj::kDepthRange);
        EXPECT_EQ((std::vector<std::string>{"c@100"}), scope.log);
        EXPECT_EQ(100.0f, child->mWorldMatrix.row[3].x);
    }
    {
        skydome empty(nullptr, nullptr); // a null model draws only the children
        new Probe(&empty, "d");
        // Destroying the first dome also logged its child's "~c", which must not reach the next
        // comparison.
        scope.log.clear();
        empty.Draw(&r, MathLib::Matrix::_identity);
        // The child still gets x = 100, so the dome follows the eye even without a model.
        EXPECT_EQ((std::vector<std::string>{"d@100"}), scope.log);
    }
    platform::hw::BusFree(block);
}

#include "backend/gamedata.h"

TEST(BaseObj, ColourWords) {
    // Put back at the end, since g and r are locals and the global must not keep pointing at them.
    gamedata* savedGame = GameData;
    gamedata g;
    TRenderer r(32768, 16384, 4, 65536);
    r.mInvBrightness = 1.5f;
    g.mRenderer = &r;
    const float ambient[4] = {0.5f, 0.0f, 1.0f, 1.0f};
    GameData = &g;
    auto* raw = static_cast<std::uint8_t*>(platform::hw::BusAlloc(48));
    std::memset(raw, 0, 48);
    material* t = material::At(platform::hw::BusAddress(raw));
    t->SetColour(0x80'C0'40'20u);          // R 0x20, G 0x40, B 0xC0, A 0x80
    t->SetSelfIllumination(0x40'10'20'30u); // R 0x30, G 0x20, B 0x10, A 0x40
    struct Case {
        const char* what;
        // Offsets for R, G and B, added before the brightness factor: green 0x40 + 16 = 80, times
        // 1.5 is 120 = 0x78.
        std::int16_t self[3];
        float fade;
        bool withAmbient;
        std::uint32_t colour, selfColour, unlit;
    };
    // The unlit word uses the full factor on self-illumination, 0x30 x 1.5 = 72 = 0x48, and
    // ignores offsets and fade. Ambient changes this word alone: red (48 + 127) x 1.5 passes 255
    // and clamps, green 32 x 1.5 stays 0x30, and alpha stays 0x40.
    const Case cases[] = {
        // 0x20 x 1.5 = 48, 0x40 x 1.5 = 96, 0xC0 x 1.5 = 288 -> 255; self x 0.75.
        {"no override", {0, 0, 0}, 1.0f, false, 0x80'FF'60'30u, 0x40'0C'18'24u, 0x40'18'30'48u},
        // Self-illumination -300 clamps to 0; fade 0.5 halves alpha.
        {"offset and fade", {-300, 16, 0}, 0.5f, false, 0x40'FF'78'00u, 0x20'0C'24'00u, 0x40'18'30'48u},
        // Ambient (0.5, 0, 1) x 255 -> (127, 0, 255) added before the factor.
        {"ambient", {0, 0, 0}, 1.0f, true, 0x80'FF'60'30u, 0x40'0C'18'24u, 0x40'FF'30'FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.mAmbientColour = c.withAmbient ? ambient : nullptr;
        baseobj o(nullptr);
        for (int i = 0; i < 3; ++i) o.mSelfIllumination[i] = c.self[i];
        o.mFade = c.fade;
        // The flag is set only when a value differs from its default, so the first and last cases
        // run without an override.
        if (c.self[0] || c.self[1] || c.self[2] || c.fade != 1.0f) o.mFlags |= baseobj::kColourOverride;
        EXPECT_EQ(c.colour, o.ColourOverload(t));
        EXPECT_EQ(c.selfColour, o.SelfIlluminationOverload(t));
        EXPECT_EQ(c.unlit, o.UnlitIllumination(t));
    }
    platform::hw::BusFree(raw);
    GameData = savedGame;
}
