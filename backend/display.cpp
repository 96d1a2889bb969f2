// Display settings, debug-line store and the hardware start-up functions.
#include "backend/display.h"

#include <cstdlib>
#include <cstring>

#include "backend/VUCodeMgr.h"
#include "backend/camera.h"
#include "backend/gamedata.h"
#include "backend/gsport.h"
#include "platform/ee/libgraph.h"
#include "backend/renderer.h"
#include "backend/view.h"

// Keeps the display settings, counts vertical blanks and sets up the vector-unit code managers,
// the view and the camera. Init makes the line renderer, so DrawEndRegion draws nothing before it
// has run. VTimer starts to move once InitVBlank has registered VFunc as the vertical-blank
// callback.
display_data Display;
MathLib::Matrix gIdentMatrix = MathLib::Matrix::_identity;
volatile std::uint32_t VTimer = 0;

void display_data::Init(bool accumulation, bool frameMode, bool z32, int debugLineBytes) {
    mAccumulation = accumulation;
    mFrameMode = frameMode;
    mZFormat = z32 ? 48 : 58;
    // Init may run again: the former line renderer is freed first, and deleting the initial null
    // does nothing.
    delete mLineRender;
    mLineRender = new DbgLineRender(debugLineBytes);
}

void display_data::DrawWait() { sceGsSyncPath(0, 0); }

void display_data::DrawEndRegion() {
    if (mLineRender && GameData && GameData->mRenderer) mLineRender->RenderLines(GameData->mRenderer);
}

int VFunc(int) {
    VTimer = VTimer + 1;
    return 0;
}

void InitVBlank() { sceGsSyncVCallback(&VFunc); }

void InitCamera(TRenderer* renderer) {
    TView* view = new TView;
    TCamera* camera = new TCamera;
    if (GameData) {
        // Stored before Create and SetView run, so code reached from them finds the new pair in
        // GameData.
        GameData->mView = view;
        GameData->mCamera = camera;
    }
    view->Create(renderer->mDisplay, camera);
    renderer->SetView(view);
}

// One microcode manager per vector unit, made once.
void InitCoProcessors() {
    if (!gVU0CodeMgr) gVU0CodeMgr = new VUCodeMgr(0);
    if (!gVU1CodeMgr) gVU1CodeMgr = new VUCodeMgr(1);
}

void DebugCoProcessors() { gsport::DebugBits(); }
