// A renderer on the game data with the drawing programs bound on VU1, the
// default camera's view and the frame's target and depth values a frame's
// begin leaves; everything it sends goes through DMA, VIF1, VU1 and the GS.
// Shared by the full-screen pass and depth-of-haze tests and the fx benchmark.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/camera.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "backend/vu1setup.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "platform/hw/Vu.h"

namespace fxrig {

struct FxRig {
    FxRig() {
        namespace hw = platform::hw;
        hw::gs::Reset();
        hw::vif::Reset(1);
        hw::vu::Reset(1);
        hw::gif::Reset();
        Display.Init(false, true, false, 16384);
        r = new TRenderer(32768, 16384, 4, 65536);
        r->Init(false);
        const Vu1SetupBlock& b = Vu1Setup();
        programsBound =
            hw::vif::Feed(1, reinterpret_cast<const std::uint32_t*>(b.data), std::size_t(b.qwords) * 4);
        saved = GameData;
        camera.mCameraMatrix = MathLib::Matrix::_identity;
        view.Create(r->mDisplay, &camera);
        r->mView = view;
        g.mRenderer = r;
        g.mCamera = &camera;
        g.mView = &view;
        GameData = &g;
        // The frame's target, as the screen's select leaves it.
        hw::gs::WriteReg(gs::FRAME_1, gs::Frame(0, 10, gs::PSMCT32));
        // The depth buffer values a frame's begin sets.
        r->mZBuf = gs::Zbuf(140, unsigned(Display.mZFormat) & 0xF, 0);
        r->mZBufNoWrite = gs::Zbuf(140, unsigned(Display.mZFormat) & 0xF, 1);
    }
    ~FxRig() {
        namespace hw = platform::hw;
        GameData = saved;
        delete[] view.mBuckets;
        delete r;
        hw::vif::Reset(1);
        hw::vu::Reset(1);
        hw::gif::Reset();
        hw::gs::Reset();
    }
    FxRig(const FxRig&) = delete;
    FxRig& operator=(const FxRig&) = delete;

    // Sends what the stream holds and waits for it.
    void Flush() {
        r->mStream.Kick();
        r->mStream.BlockUntilIdle();
    }

    TRenderer* r = nullptr;
    bool programsBound = false;
    TCamera camera;
    TView view;
    gamedata g;
    gamedata* saved = nullptr;
};

} // namespace fxrig
