// Scene views, world cameras and the world's rendering and debug drawing.
#include "world/SceneView.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/SpawnData.h"
#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "hud/ScreenManager.h"
#include "world/PersistData.h"
#include "world/World.h"

namespace {

// Rows go by view count less one, entries by view index, with fields in the order top, left,
// bottom, right. View 1 of 3 is top 0, left 320, bottom 240, right 640: the upper right quarter.
// With three views the lower right quarter stays unused.
const RenderViewPort kLayouts[4][4] = {
    {{0xFF00FF00u, 0, 0, 480, 640, nullptr}},
    {{0xFF00FF00u, 0, 0, 240, 640, nullptr}, {0xFF0000FFu, 240, 0, 480, 640, nullptr}},
    {{0xFF00FF00u, 0, 0, 240, 320, nullptr},
     {0xFFFF0000u, 0, 320, 240, 640, nullptr},
     {0xFF0000FFu, 240, 0, 480, 320, nullptr}},
    {{0xFF00FF00u, 0, 0, 240, 320, nullptr},
     {0xFFFF0000u, 0, 320, 240, 640, nullptr},
     {0xFF0000FFu, 240, 0, 480, 320, nullptr},
     {0xFF80FF80u, 240, 320, 480, 640, nullptr}},
};

Vorn::IViewport* DisplayViewport() {
    return theVorn ? theVorn->GetDisplayViewport() : nullptr;
}

Vorn::Colour FromARGB(unsigned int c) {
    // Alpha is the top byte but goes last: 0xFF0000FF becomes (0, 0, 255, 255).
    return Vorn::Colour(static_cast<int>((c >> 16) & 0xff), static_cast<int>((c >> 8) & 0xff),
                        static_cast<int>(c & 0xff), static_cast<int>(c >> 24));
}

constexpr float kTwoPi = 6.28318530717958647692f;

// Sine and cosine of an angle from the 8,192-entry table.
void TableSinCos(float a, float& s, float& c) {
    // The cast goes through int because converting a negative float straight to unsigned is
    // undefined. The mask then wraps the index, so -1 reads entry 8191. Cosine is sine a quarter
    // turn on, and a quarter of 8192 is 2048.
    unsigned index = static_cast<unsigned>(static_cast<int>(a * 8192.0f / kTwoPi));
    s = MathLib::Sine_Table[index & 8191u];
    c = MathLib::Sine_Table[(index + 2048u) & 8191u];
}

} // namespace

// ---- views ----------------------------------------------------------------------------

WorldSceneView::WorldSceneView(Entity* o) : owner(o) {}

WorldSceneView::~WorldSceneView() {
    cameras.clear();
    // The view owns its sub-viewport but not its cameras, whose pointers are merely dropped.
    delete viewport.viewport;
    viewport.viewport = nullptr;
}

RenderViewPort WorldSceneView::GetNextRenderViewPort(int index, int count) {
    if (count < 1 || count > 4) count = 1;
    // This follows the count check on purpose: with five views the count becomes 1, so each index
    // falls back to 0 and each view gets the full screen.
    if (index < 0 || index >= count) index = 0;
    return kLayouts[count - 1][index];
}

void WorldSceneView::SetMyRenderViewPort(RenderViewPort port) {
    // The view takes ownership of the new sub-viewport. The comparison keeps it from deleting the
    // one it is about to store.
    if (viewport.viewport && viewport.viewport != port.viewport) delete viewport.viewport;
    viewport = port;
}

WorldSceneView* World::WORLDGiveMeASceneView(int entityId) {
    Entity* e = GetEntityFromWorld(entityId);
    auto* view = new WorldSceneView(e);
    if (e) e->flagsB |= ENTITYB_HAS_SCENE_VIEW;
    // The view is listed before the layout runs so that the count includes it. An unknown entity
    // id still yields a view, with a null owner.
    sceneViews.push_back(view);
    LayOutSceneViews();
    return view;
}

// Rectangles depend on the number of views, so all are assigned again: when a second view joins,
// the first shrinks from bottom 480 to bottom 240.
void World::LayOutSceneViews() {
    const int count = GetNumSceneViews();
    Vorn::IViewport* display = DisplayViewport();
    for (int i = 0; i < count; ++i) {
        RenderViewPort port = WorldSceneView::GetNextRenderViewPort(i, count);
        port.viewport = display ? display->CreateSubViewport(port.top, port.left, port.bottom, port.right) : nullptr;
        sceneViews[static_cast<size_t>(i)]->SetMyRenderViewPort(port);
    }
}

void World::WORLDUnRegisterMySceneView(int entityId) {
    Entity* e = GetEntityFromWorld(entityId);
    if (!e) return;
    e->flagsB &= ~ENTITYB_HAS_SCENE_VIEW;
    for (auto it = sceneViews.begin(); it != sceneViews.end(); ++it) {
        if ((*it)->owner != e) continue;
        delete *it;
        sceneViews.erase(it);
        // The erase invalidates the iterator, so the loop must end here.
        return;
    }
}

WorldSceneView* World::GetSceneView(int index) const {
    return index >= 0 && index < GetNumSceneViews() ? sceneViews[static_cast<size_t>(index)] : nullptr;
}

WorldSceneView* World::GetSceneViewByEntity(Entity* e) {
    if (!e) return nullptr;
    for (WorldSceneView* v : sceneViews)
        if (v->owner == e) return v;
    return nullptr;
}

WorldCamera* World::WORLDGetRenderCam(int view) const {
    WorldSceneView* v = GetSceneView(view);
    return v ? v->GetRenderCam() : nullptr;
}

void World::MakeWorldCameraFocus(int entityId, WorldCamera* camera) {
    if (!camera) return;
    Entity* e = GetEntityFromWorld(entityId);
    WorldSceneView* view = e ? e->GetMyWorldSceneView() : nullptr;
    // The entity's own view comes first, then the first view of the list, and a new view is made
    // only when there is none. The camera goes on top of the stack and so becomes the render
    // camera at once.
    if (!view && !sceneViews.empty()) view = sceneViews.front();
    if (!view) view = WORLDGiveMeASceneView(entityId);
    view->cameras.push_back(camera);
}

void World::DeleteFromWorldCameraList(WorldCamera* camera) {
    // Removes each occurrence, since a camera can be pushed more than once. The camera below it,
    // if there is one, takes over rendering.
    for (WorldSceneView* v : sceneViews) std::erase(v->cameras, camera);
}

void World::DestroySceneViews() {
    for (WorldSceneView* v : sceneViews) delete v;
    sceneViews.clear();
}

void World::ForgetViewOwner(Entity* e) {
    // The view outlives its owner; RenderSceneView checks for a null owner before using it.
    for (WorldSceneView* v : sceneViews)
        if (v->owner == e) v->owner = nullptr;
    // The cast succeeds only while the entity is still a whole WorldCamera. Once destruction has
    // reached its base classes it gives null, so ~WorldCamera takes itself off the stacks.
    if (auto* camera = dynamic_cast<WorldCamera*>(e)) DeleteFromWorldCameraList(camera);
}

// ---- camera data ----------------------------------------------------------------------------

CameraModel::CameraModel() : viewport(DisplayViewport()) {}

float CameraModel::MyAspectRatio() {
    if (!viewport) return 4.0f / 3.0f;
    float a = viewport->GetPhysicalAspectRatio();
    return a > 0.0f ? a : 4.0f / 3.0f; // NaN too
}

void CameraModel::GetPerspectiveMatrix(MathLib::Matrix* m) {
    if (!m) return;
    *m = MathLib::Matrix::_identity;
    // The field of view is the vertical one, in degrees. At 70 the y scale is 1 / tan(35 degrees),
    // about 1.43, and at an aspect of 4/3 the x scale is about 1.07.
    const float t = 1.0f / std::tan(fieldOfView * 3.14159265358979323846f / 180.0f * 0.5f);
    m->row[1].y = t;
    m->row[0].x = t / MyAspectRatio();
    // Vectors are rows here, and row[2].w copies view z into w for the divide. Depth then runs
    // from 0 at kNear (25) to 1 at kFar (50000).
    m->row[2].z = kFar / (kFar - kNear);
    m->row[2].w = 1.0f;
    m->row[3].z = -kNear * kFar / (kFar - kNear);
    m->row[3].w = 0.0f;
    m->row[2].x = 0.0f;
    m->row[2].y = 0.0f;
    // GetProjectionData returns this stored copy, so it is up to date only after a call to this
    // method.
    projection = Vorn::VornProjectionData{kNear, kFar, 0.0f, 1.0f, 1, 0};
}

void CameraModel::GetProjectionData(Vorn::VornProjectionData* out) const {
    if (out) *out = projection;
}

void CameraModel::FromSpawn(int, SpawnData* block) {
    if (block) {
        // The int must be read before the float, matching the order in which the block was
        // written.
        cameraValue = block->ReadSpawnBlockINT();
        fieldOfView = block->ReadSpawnBlockFLOAT();
    }
    viewport = DisplayViewport();
}

void CameraModel::SetViewport(Vorn::IViewport* v) {
    viewport = v ? v : DisplayViewport();
}

// The record's leading bytes are the camera value (4) and the field of view
// (4); a shorter record leaves what it does not cover as it was.
void CameraModel::Persist(PersistData* record) {
    // Reads straight from the start of the instance data and leaves the record's cursor alone, so
    // it does not matter how much other readers have consumed.
    if (record && record->instanceData) {
        const int size = record->instanceDataLength;
        const unsigned char* d = record->instanceData;
        if (size >= 4) std::memcpy(&cameraValue, d, 4);
        if (size >= 8) std::memcpy(&fieldOfView, d + 4, 4);
    }
    // A field of view of a few denormals passes "above 0" but gives an
    // infinite projection: below a thousandth of a degree counts as out of
    // range too.
    constexpr float kMinFieldOfView = 1e-3f;
    // Written as a negated range so that NaN, which fails both comparisons, also gets the default.
    if (!(fieldOfView >= kMinFieldOfView && fieldOfView < 180.0f)) {
        DbgPrint("WARNING: camera field of view %f out of range, using 70\n", static_cast<double>(fieldOfView));
        fieldOfView = kDefaultFieldOfView;
    }
    viewport = DisplayViewport();
}

// ---- camera entities ---------------------------------------------------------------------------

WorldCamera::~WorldCamera() {
    if (theWorld) theWorld->DeleteFromWorldCameraList(this);
}

void WorldCamera::FromSpawn(int parentId, SpawnData* block) {
    // The camera part takes its int and float from the block before the base class gets it;
    // swapping the calls would change who reads first.
    CameraModel::FromSpawn(parentId, block);
    ENTITYanimatedsentient::FromSpawn(parentId, block);
}

void WorldCamera::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
    Persist(record);
}

void WorldCamera::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    // Set after the base call so that the base's own initialisation cannot come later and undo it.
    SetGravity(false);
}

void WorldCamera::RemoveMeFromWorld(bool fromOwnThread) {
    // Leaves the stacks before the base removes the entity, so no view goes on rendering through
    // it.
    if (theWorld) theWorld->DeleteFromWorldCameraList(this);
    ENTITYanimatedsentient::RemoveMeFromWorld(fromOwnThread);
}

void WorldCamera::MakeCameraFocus(int entityId) {
    if (theWorld) theWorld->MakeWorldCameraFocus(entityId, this);
}

void WorldCamera::DeleteCameraFocus() {
    if (theWorld) theWorld->DeleteFromWorldCameraList(this);
}

// ---- rendering ------------------------------------------------------------------------------------

namespace {
void FillWrapper(CameraWrapper& w, WorldCamera* camera) {
    if (camera) {
        w.viewport = camera->GetViewport() ? camera->GetViewport() : DisplayViewport();
        w.cameraMatrix = camera->matrix;
        // The view matrix is a cheap inverse that holds only for a rotation plus translation; a
        // scaled camera matrix would give a wrong view.
        w.viewMatrix = camera->matrix.OrthonormalInverse();
        // Must precede GetProjectionData, which returns the values this call stores.
        camera->GetPerspectiveMatrix(&w.perspectiveMatrix);
        camera->GetProjectionData(&w.projection);
    } else {
        w.viewport = DisplayViewport();
        w.cameraMatrix = w.viewMatrix = w.perspectiveMatrix = MathLib::Matrix::_identity;
    }
}
} // namespace

void World::Render(bool frozen) {
    // A paused or frozen world is still drawn, but the renderer's time advances by 0.
    const float step = ((flags & WORLD_FLAG_PAUSED) || frozen) ? 0.0f : frameStep;
    DebugText_Render();
    const bool cutscene = (flags & WORLD_FLAG_CUTSCENE) != 0;
    std::vector<Entity*> entities;
    GetActiveEntitiesFromWorld(entities);
    for (Entity* e : entities) {
        if (e->flagsB & ENTITYB_FROZEN) continue;
        if (!e->model) continue;
        // During a cutscene only entities that run in cutscenes follow their matrix; the others
        // keep the last one given to their model.
        if (!(cutscene && !(e->flagsB & ENTITYB_RUNS_IN_CUTSCENES))) e->model->UpdateMatrix(e->GetRenderMatrix());
        Vorn::IRenderable* r = e->model->renderable;
        if (!r) continue;
        // Cutscenes hide whatever neither runs in them nor is marked as overlay. Outside that case
        // the invisible flag decides, except for entities with a scene view, whose renderable is
        // left as it is.
        if (cutscene && !(e->flagsB & (ENTITYB_RUNS_IN_CUTSCENES | ENTITYB_CUTSCENE_OVERLAY)))
            r->Enable(false);
        else if (!(e->flagsB & ENTITYB_HAS_SCENE_VIEW))
            r->Enable(!(e->flagsA & ENTITY_INVISIBLE));
    }
    if (theVorn) theVorn->Begin(step);
    for (int i = 0; i < GetNumSceneViews(); ++i) RenderSceneView(sceneViews[static_cast<size_t>(i)], i);
    WORLDClientCallbackRender();
    if (theVorn) theVorn->End();
}

void World::RenderSceneView(WorldSceneView* view, int index) {
    WorldCamera* camera = WORLDGetRenderCam(index);
    // Comes before FillWrapper, which copies the camera's viewport and takes the aspect ratio from
    // it.
    if (view->viewport.viewport && camera) camera->SetViewport(view->viewport.viewport);

    CameraWrapper main;
    FillWrapper(main, camera);
    main.background = Vorn::Colour(0.0f, 0.0f, 0.0f, 1.0f);
    main.sceneRequest = -1;
    // The owner's hooks enclose the main pass only, so what they change does not reach the overlay
    // pass.
    if (view->owner) view->owner->PreFirstPersonRender();
    RenderFromCameraView(&main);
    if (view->owner) view->owner->PostFirstPersonRender();

    CameraWrapper overlay;
    FillWrapper(overlay, camera);
    // Zero alpha marks this as the overlay pass: RenderFromCameraView swaps in the cutscene camera
    // only when alpha is not 0.
    overlay.background = Vorn::Colour(0.0f, 0.0f, 0.0f, 0.0f);
    overlay.sceneRequest = 0x70;
    Vorn::IGammaManager* gamma = theVorn ? theVorn->GetGammaManager() : nullptr;
    float savedScale = 1.0f;
    if (gamma) {
        savedScale = gamma->GetScale();
        // The overlay is drawn at gamma scale 1, whatever the scene uses; the saved scale is put
        // back at the end.
        gamma->SetScale(1.0f);
    }
    if (view->hud && camera) view->hud->PreRender(camera);
    if (view->owner && fadeManager) {
        // Two fades are prepared, the owner's and the one under id -1, and a single PostRender
        // closes both.
        fadeManager->PreRender(view->owner->id);
        fadeManager->PreRender(-1);
    }
    RenderFromCameraView(&overlay);
    if (view->owner && fadeManager) fadeManager->PostRender();
    if (view->hud) view->hud->PostRender();
    if (gamma) gamma->SetScale(savedScale);
}

void World::RenderFromCameraView(Vorn::ICamera* camera) {
    if (!theVorn) return;
    // In a cutscene its camera replaces the given one, provided that the manager has cameras and
    // returns one; otherwise the given camera is used.
    if ((flags & WORLD_FLAG_CUTSCENE) && cutsceneManager && cutsceneManager->GetNumCameras() > 0 && camera &&
        camera->GetBackgroundColour().Alpha() != 0)
        if (Vorn::ICamera* cut = cutsceneManager->GetCamera()) {
            theVorn->Render(cut);
            return;
        }
    theVorn->Render(camera);
}

// ---- debug drawing ------------------------------------------------------------------------------------

void World::DrawBBOX(const MathLib::BBox3& box, const MathLib::Matrix& m, const MathLib::Vec4f& colour) {
    if (!theVorn) return;
    if (Vorn::IWorldManager* wm = theVorn->GetWorldManager())
        wm->DebugDrawBounds(box, m, Vorn::Colour(colour.x, colour.y, colour.z, colour.w));
}

void World::DrawLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned int colour) {
    if (!theVorn) return;
    if (Vorn::IWorldManager* wm = theVorn->GetWorldManager()) wm->DebugLine(from, to, FromARGB(colour));
}

void World::WORLDDrawText(const char* text, float x, float y, int, int, unsigned int colour, unsigned int) {
    if (!theVorn || !text) return;
    if (Vorn::IWorldManager* wm = theVorn->GetWorldManager()) wm->DebugText(text, x, y, FromARGB(colour));
}

void World::DrawCircle(const MathLib::Vec3f& centre, float radius, unsigned int colour) {
    MathLib::Vec3f points[32];
    for (int i = 0; i < 32; ++i) {
        float s, c;
        TableSinCos(static_cast<float>(i) * kTwoPi / 32.0f, s, c);
        // The circle lies flat at the centre's height. Point 0 is at z - radius and point 8, a
        // quarter turn on, at x + radius.
        points[i] = MathLib::Vec3f{centre.x + radius * s, centre.y, centre.z - radius * c};
    }
    // The remainder closes the ring by joining point 31 to point 0.
    for (int i = 0; i < 32; ++i) DrawLine(points[i], points[(i + 1) % 32], colour);
}

void World::DrawSphere(const MathLib::Vec3f& centre, float radius, unsigned int colour) {
    // The ring lies in the plane facing the render camera of view 0.
    MathLib::Vec3f a{1, 0, 0}, b{0, 1, 0};
    if (WorldCamera* camera = theWorld ? theWorld->WORLDGetRenderCam(0) : nullptr) {
        MathLib::Vec3f eye = camera->Position();
        MathLib::Vec3f toCentre = centre - eye;
        if (toCentre.Magnitude() > 0.0f) {
            MathLib::Vec3f forward = Normalised(toCentre);
            MathLib::Vec3f up{camera->matrix.row[1].x, camera->matrix.row[1].y, camera->matrix.row[1].z};
            MathLib::Vec3f side = Cross(up, forward);
            // Looking along the camera's up axis makes the cross product vanish. The part of the
            // right axis perpendicular to the line of sight then serves as the side.
            if (!(side.Magnitude() > 1e-6f)) {
                MathLib::Vec3f right{camera->matrix.row[0].x, camera->matrix.row[0].y, camera->matrix.row[0].z};
                side = Cross(forward, Cross(right, forward));
            }
            if (side.Magnitude() > 1e-6f) {
                // Both axes are unit length and perpendicular to the line of sight, so the ring is
                // a true circle of the given radius.
                a = Normalised(side);
                b = Normalised(Cross(forward, a));
            }
        }
        // A centre on the camera itself: the identity orientation.
    }
    MathLib::Vec3f points[32];
    for (int i = 0; i < 32; ++i) {
        float s, c;
        TableSinCos(static_cast<float>(i) * kTwoPi / 32.0f, s, c);
        points[i] = centre + a * (radius * s) + b * (radius * c);
    }
    for (int i = 0; i < 32; ++i) DrawLine(points[i], points[(i + 1) % 32], colour);
}
