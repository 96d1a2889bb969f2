// The sky dome.
#include "backend/skydome.h"

#include <cstdio>
#include <cstring>

#include "backend/camera.h"
#include "backend/gamedata.h"
#include "backend/models.h"
#include "backend/renderer.h"
#include "platform/hw/Bus.h"
#include "platform/host/GameWarnings.h"

namespace {
void CopyBounds(baseobj& o, const model& m) {
    o.mBoundSphere = MathLib::Vec4f{m.Sphere(0), m.Sphere(1), m.Sphere(2), m.Sphere(3)};
    for (int i = 0; i < 3; ++i) o.mBounds[i] = m.Box(i);
}
} // namespace

skydome::skydome(baseobjrootnode* parent, model* m) : baseobj(parent) { TakeModel(m); }

// Reads the visibility byte at 320 and the model's address at 324 of a 432-byte record. When the
// record can't be reached, TakeModel still runs, with a null model.
skydome::skydome(std::uint32_t record) : baseobj(nullptr), mRecord(record) {
    model* m = nullptr;
    if (const std::uint8_t* p = platform::hw::BusPointer(record, 432)) {
        std::uint32_t address;
        std::memcpy(&address, p + 324, 4);
        m = model::At(address);
        mVisible = p[320];
    }
    TakeModel(m);
}

// A refused model is stored as null, so Draw needs only a null test. The list change is written
// into the model itself, not a copy.
void skydome::TakeModel(model* m) {
    if (m && !m->ListsValid()) {
        platform::ReportToUser(platform::LineKind::RefusedData, "Sky dome: model at %X has malformed mesh lists; drawn without it\n", m->Address());
        m = nullptr;
    }
    mModel = m;
    if (m) {
        CopyBounds(*this, *m);
        // Every record becomes immediate. The shadow list start moves with
        // the deferred one so that the three lists stay in order and no
        // record is also drawn as a shadow.
        m->SetLists(m->ImmediateList(), m->ListEnd(), m->ListEnd(), m->ListEnd());
    }
    mPvsVisible = 1;
}

void skydome::Draw(TRenderer* renderer, MathLib::Matrix const& parent) {
    // The rows map model (1, 2, 3) to (-1, 3, -2) before the eye position is added; rebuilding
    // them per draw keeps the dome centred on the viewer.
    mMatrix.row[0] = MathLib::Vec4f{-1, 0, 0, 0};
    mMatrix.row[1] = MathLib::Vec4f{0, 0, -1, 0};
    mMatrix.row[2] = MathLib::Vec4f{0, 1, 0, 0};
    MathLib::Vec4f eye = renderer ? renderer->mView.mEyePosition : MathLib::Vec4f{0, 0, 0, 1};
    mMatrix.row[3] = MathLib::Vec4f{eye.x, eye.y, eye.z, 1};
    if (mModel) CopyBounds(*this, *mModel);
    // With scale 0 only the offset remains: the camera's near distance, or 1 without a camera. Set
    // before baseobj::Draw, which runs with kDepthRange on.
    mDepthScale = 0.0f;
    mDepthOffset = (GameData && GameData->mCamera) ? GameData->mCamera->mProjectionData.mNear : 1.0f;
    mFlags = static_cast<std::uint16_t>(mFlags | kDepthRange);
    baseobj::Draw(renderer, parent);
}
