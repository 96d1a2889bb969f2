// The panel layer.
#include "backend/panel.h"

#include <cstring>

#include "backend/baseobj.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/renderer.h"
#include "backend/view.h"

CPanel::CPanel() {
    mPanelRoot = new baseobjrootnode;
    mPanelCamera = new TCamera;
    mPanelCamera->mUseOrthographic = 1.0f;
    mPanelCamera->Setup();
    mPanelCamera->Setup();
    mPanelCamera->mCameraMatrix = MathLib::Matrix::_identity;
    mPanelCamera->mCameraMatrix.row[3].z += -10.0f;
    mPanelCamera->Update();
    mPanelView = new TView;
    TRenderer* r = GameData ? GameData->mRenderer : nullptr;
    mPanelView->Create(r ? r->mDisplay : nullptr, mPanelCamera);
}

CPanel::~CPanel() {
    if (mPanelView) delete[] mPanelView->mBuckets; // the view never frees its bucket table
    delete mPanelView;
    delete mPanelCamera;
    delete mPanelRoot;
    mPanelCamera = nullptr;
    mPanelView = nullptr;
    mPanelRoot = nullptr;
}

void CPanel::Draw(TRenderer* r) {
    if (!r) return;
    mPanelCamera->Setup();
    mPanelView->Begin(r, false);
    mPanelView->Select(r);
    r->ClearZBuffer();
    // The Z clear leaves the drawing offset at 0 and the scissor over the
    // whole 640 x 448 area; the panel objects are placed for the view's
    // buffer set (at an offset of 2048 - width / 2), so without selecting
    // it again every one of them lands off the picture.
    if (mPanelView->mBufferSet) mPanelView->mBufferSet->Select(r);
    std::uint64_t zbuf = 0;
    if (r->mDrawEnv) std::memcpy(&zbuf, &r->mDrawEnv->zbuf1, 8);
    zbuf |= std::uint64_t(unsigned(Display.mZFormat) & 0xF) << 24;
    DmaStream& s = r->mStream;
    if (s.Reserve(16 * 4)) {
        s.OpenGsPacket(2, r->mAPlusDTag);
        s.AD(gs::TEST_1, 0x50802);
        s.AD(gs::ZBUF_1, zbuf);
        s.ClosePacket();
    }
    mPanelRoot->Draw(r, gIdentMatrix);
    mPanelView->End(r);
}
