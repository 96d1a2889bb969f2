// A renderer with the default camera's view begun, a bus block to lay model,
// mesh and material records in, and a reader of the packets written to the
// push buffer: shared by the draw-later, map and composed-texture tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backend/camera.h"
#include "backend/display.h"
#include "backend/models.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vu.h"

namespace drawtest {

inline std::uint32_t Addr(const void* p) { return platform::hw::BusAddress(p); }

// One DMA packet of the push buffer: tag fields, the two VIF words and the
// quadwords that follow the tag.
struct Pkt {
    std::uint32_t id, qwc, addr, vif1, vif2;
    const std::uint8_t* data;
    std::uint32_t Word(int i) const {
        std::uint32_t v;
        std::memcpy(&v, data + 4 * i, 4);
        return v;
    }
    std::uint64_t Q64(int i) const {
        std::uint64_t v;
        std::memcpy(&v, data + 8 * i, 8);
        return v;
    }
    float Float(int i) const {
        float v;
        std::memcpy(&v, data + 4 * i, 4);
        return v;
    }
};

inline std::vector<Pkt> Packets(const std::uint8_t* from, const std::uint8_t* to) {
    std::vector<Pkt> out;
    while (from + 16 <= to) {
        std::uint64_t lo;
        std::memcpy(&lo, from, 8);
        Pkt p;
        p.qwc = std::uint32_t(lo & 0xFFFF);
        p.id = std::uint32_t((lo >> 28) & 7);
        p.addr = std::uint32_t(lo >> 32);
        std::memcpy(&p.vif1, from + 8, 4);
        std::memcpy(&p.vif2, from + 12, 4);
        p.data = from + 16;
        out.push_back(p);
        from += 16 * (1 + p.qwc);
    }
    return out;
}

// The values written to a GS register by the A+D packets among pkts.
inline std::vector<std::uint64_t> RegisterWrites(const std::vector<Pkt>& pkts, std::uint8_t reg) {
    std::vector<std::uint64_t> v;
    for (const Pkt& p : pkts) {
        if (p.vif1 != 0x13000000u || p.qwc < 1) continue;
        const std::uint64_t tagHi = p.Q64(1);
        if (tagHi != 0xE) continue; // A+D
        for (std::uint32_t q = 1; q < p.qwc; ++q)
            if ((p.Q64(2 * q + 1) & 0xFF) == reg) v.push_back(p.Q64(2 * q));
    }
    return v;
}

struct DrawFixture : ::testing::Test {
    static constexpr std::uint32_t kBlockBytes = 16384;
    void SetUp() override {
        // Each test starts from power-on VU1 and GS: drawing microcode an
        // earlier test's renderer uploaded would otherwise stay bound, so
        // this test's packets would run it and rasterise, and what the test
        // does (and costs) would depend on the tests run before it.
        platform::hw::vu::Reset(1);
        platform::hw::vu::ResetMicro(1);
        platform::hw::gs::Reset();
        Display.Init(true, true, false, 16384);
        r = new TRenderer(32768, 16384, 4, 65536);
        r->Init(true);
        view.Create(r->mDisplay, &cam);
        view.Begin(r, false);
        block = static_cast<std::uint8_t*>(platform::hw::BusAlloc(kBlockBytes, 64));
        std::memset(block, 0, kBlockBytes);
        next = 0;
    }
    void TearDown() override {
        Display.mLineRender->mClipPlanes = nullptr;
        delete r;
        delete[] view.mBuckets;
        platform::hw::BusFree(block);
    }

    // Bytes of the block, 64-aligned.
    std::uint8_t* Take(std::uint32_t bytes) {
        std::uint8_t* p = block + next;
        next += (bytes + 63) & ~63u;
        EXPECT_LE(next, kBlockBytes);
        return p;
    }

    // A model whose lists hold `immediate`, `deferred` and `shadow` meshes;
    // mesh i has material i (colour 0x80402010) and a packet of one RET tag.
    model* MakeModel(int immediate, int deferred, int shadow, float radius = 1.0f) {
        const int n = immediate + deferred + shadow;
        std::uint8_t* rec = Take(model::kBytes);
        std::uint8_t* meshes = Take(16 * std::uint32_t(n ? n : 1));
        model* m = model::At(Addr(rec));
        const std::uint32_t a = Addr(meshes);
        m->SetLists(a, a + 16 * std::uint32_t(immediate), a + 16 * std::uint32_t(immediate + deferred),
                    a + 16 * std::uint32_t(n));
        m->SetSphere(3, radius);
        for (int i = 0; i < n; ++i) {
            material* mat = material::At(Addr(Take(material::kBytes)));
            mat->SetColour(0x80402010u);
            std::uint8_t* packet = Take(16);
            const std::uint64_t ret = std::uint64_t(6) << 28;
            std::memcpy(packet, &ret, 8);
            meshrecord* mesh = m->Mesh(i);
            mesh->SetMaterial(mat->Address());
            mesh->SetPacket(Addr(packet));
            mesh->SetProgramEntry(16);
            mesh->SetBone(-1);
            mesh->SetLevelOfDetail(model::kNoLod);
        }
        return m;
    }
    static material* MaterialOf(model* m, int mesh) { return material::At(m->Mesh(mesh)->Material()); }

    std::vector<Pkt> Since(const std::uint8_t* p) const { return Packets(p, r->mStream.Cursor()); }

    TRenderer* r = nullptr;
    TCamera cam;
    TView view;
    std::uint8_t* block = nullptr;
    std::uint32_t next = 0;
};

} // namespace drawtest
