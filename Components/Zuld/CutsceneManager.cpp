/*
 * Plays a cutscene by stepping its stream into an array of matrices. In model mode that array is
 * the given model's own; in entity mode the manager owns it and Remap copies it into the models
 * found by entity name. All state sits in one internal struct, where a non-null stream means
 * playing and a non-null model means model mode. Start begins with Stop, and once the stream is
 * accepted it ends with Update(0), so the first pose stands at once. Update first drops models the
 * renderer no longer lists, since the later steps write into them through raw pointers. The camera
 * methods read what the last Update left.
 */
#include "Components/Zuld/CutsceneManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/Zuld/Zuld.h"
#include "Vorn/ModelResource.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/World.h"
#include "platform/host/GameWarnings.h"

// With row vectors this turns (x, y, z) into (x, z, y), so the point (1, 2, 3) becomes (1, 3, 2).
// Applying it twice gives the identity, and its determinant is -1, so it also mirrors.
const MathLib::Matrix kCutsceneAxisSwap(MathLib::Vec4f{1, 0, 0, 0}, MathLib::Vec4f{0, 0, 1, 0},
                                        MathLib::Vec4f{0, 1, 0, 0}, MathLib::Vec4f{0, 0, 0, 1});

namespace {

constexpr unsigned int kCutsceneFlag = 0x40;
constexpr float kPi = 3.14159265358979323846f;

bool Tracing() { return platform::TraceOn("anim"); }

// Touches only its own bit and leaves the world's other flags as they are. Without a world it does
// nothing, so Start and Stop can also run while none is loaded.
void SetCutsceneFlag(bool on) {
    if (!theWorld) return;
    if (on)
        theWorld->flags |= kCutsceneFlag;
    else
        theWorld->flags &= ~kCutsceneFlag;
}

Vorn::IRenderable* FindInstance(char const* name) {
    return theVorn && name ? theVorn->GetInstance(name) : nullptr;
}

// Gives null at each step that can fail: no renderer, no name, no instance of that name, or an
// instance without an editable model. Callers need only the one test.
Vorn::IModelEditable* EditableOf(char const* name) {
    Vorn::IRenderable* r = FindInstance(name);
    return r ? r->GetModelEditableInterface() : nullptr;
}

// The matrix index a camera point carries (its first word).
int CameraPointMatrix(CameraPoint const& p) {
    // Puts the word together from its lowest byte up, whatever the alignment of the bytes. 05 01
    // 00 00 gives 261, and FF FF FF FF gives -1, which the callers refuse as a matrix index.
    return static_cast<int>(static_cast<std::uint32_t>(p.bytes[0]) | static_cast<std::uint32_t>(p.bytes[1]) << 8 |
                            static_cast<std::uint32_t>(p.bytes[2]) << 16 |
                            static_cast<std::uint32_t>(p.bytes[3]) << 24);
}

// Both ends are excluded: tan(fov / 2) is 0 at 0 and has no finite value at pi, and SetParameters
// divides by it. A NaN fails both comparisons and counts as out of range.
bool FieldOfViewInRange(double fov) { return fov > 0.0 && fov < static_cast<double>(kPi); }

} // namespace

// ---------------------------------------------------------------- camera

CutsceneCameraWrapper::CutsceneCameraWrapper() {
    projection.nearPlane = kNear;
    projection.farPlane = kFar;
    projection.minDepth = 0.0f;
    projection.maxDepth = 1.0f;
    projection.depthScaled = 1;
    projection.orthographic = 0;
}

// Sets all matrices together so that the view stays the inverse of the camera matrix. The viewport
// is fetched anew on each call, and may be null when there is no renderer.
void CutsceneCameraWrapper::SetParameters(MathLib::Matrix const& world, float fieldOfView) {
    viewport = theVorn ? theVorn->GetDisplayViewport() : nullptr;
    cameraMatrix = world;
    viewMatrix = world;
    viewMatrix.SelfInvert();
    float aspect = viewport ? viewport->GetPhysicalAspectRatio() : 4.0f / 3.0f;
    // Written as a negated comparison so that a NaN ratio is caught along with zero and negative
    // ones; the ratio is a divisor below.
    if (!(aspect > 0.0f) || std::isinf(aspect)) aspect = 4.0f / 3.0f;
    if (!FieldOfViewInRange(fieldOfView)) fieldOfView = kDefaultFieldOfView;
    // Scale of y for the vertical angle; x is divided further by the aspect. At 90 degrees k is 1,
    // and with a 4:3 viewport x is scaled by 0.75.
    const float k = 1.0f / std::tan(fieldOfView / 2.0f);
    // The depth terms of the near and far planes: f / (f - n), -n·f / (f - n).
    const float depth = kFar / (kFar - kNear);
    // With these planes depth is about 1.0002 and offset about -10.002. The 1 in the third row
    // copies z into w, so after the division by w a point at z = 10 lands on depth 0 and one at z
    // = 50000 on depth 1.
    const float offset = -kNear * kFar / (kFar - kNear);
    perspectiveMatrix = MathLib::Matrix(MathLib::Vec4f{k / aspect, 0, 0, 0}, MathLib::Vec4f{0, k, 0, 0},
                                        MathLib::Vec4f{0, 0, depth, 1}, MathLib::Vec4f{0, 0, offset, 0});
    projection.nearPlane = kNear;
    projection.farPlane = kFar;
    projection.minDepth = 0.0f;
    projection.maxDepth = 1.0f;
    projection.depthScaled = 1;
    projection.orthographic = 0;
}

// ---------------------------------------------------------------- bone names

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Tries the exact name first, then the looser rules, so argument order matters: a is the model's
// bone and b the stream's. Stream names under three characters match only exactly, which also
// keeps the index lb - 2 in range.
bool MatchingBoneName(char const* a, char const* b) {
    if (!a || !b) return false;
    if (std::strcmp(a, b) == 0) return true;
    const size_t la = std::strlen(a), lb = std::strlen(b);
    if (lb < 3) return false;
    // Numbered bones of the same name: "Arm01" and "Arm02".
    if (IsDigit(b[lb - 1]) && IsDigit(b[lb - 2]) && la == lb && std::strncmp(a, b, lb - 2) == 0) return true;
    // A numbered model bone against the stream's plain name: "Arm01" and "Arm".
    if (la == lb + 2 && std::strncmp(a, b, lb) == 0 && IsDigit(a[la - 1]) && IsDigit(a[la - 2])) return true;
    // Guards the reads of characters 3 and 4 in both names and the comparison from position 5 on.
    if (la < 5 || lb < 6) return false;
    // Two-digit biped rigs: "Bip01 Spine" and "Bip02 Spine".
    return std::strncmp(a, "Bip", 3) == 0 && std::strncmp(b, "Bip", 3) == 0 && IsDigit(a[3]) && IsDigit(a[4]) &&
           IsDigit(b[3]) && IsDigit(b[4]) && std::strcmp(a + 5, b + 5) == 0;
}

// Returns the transform index of the first matching stream bone, or -1. Since the matching is
// loose, the order of the stream's names decides when several would fit.
int FindBone(ZULD::BoneTranslator* t, char const* name) {
    if (!t || !name) return -1;
    // The stated count and both lists may differ in length; the smallest limits the walk, and a
    // negative count gives none.
    const size_t n = std::min({static_cast<size_t>(std::max(t->count, 0)), t->boneNames.size(), t->indices.size()});
    for (size_t j = 0; j < n; ++j)
        if (MatchingBoneName(name, t->boneNames[j])) return t->indices[j];
    return -1;
}

void Remap(ZULD::SAFEntityTranslator* table, MathLib::Matrix* matrices, CutsceneModelSet& models,
           MathLib::Matrix const* origin) {
    if (!table) return;
    const int bindings = static_cast<int>(table->binding.size());
    auto bind = [&](int index, MathLib::Matrix* target) {
        // A transform index outside the stream's transforms stays unbound.
        if (index >= 0 && index < bindings && target) table->binding[static_cast<size_t>(index)] = target;
    };
    // Binding runs once per table. An entity whose model does not exist at that moment stays
    // unbound until mapped is cleared, as DropDeletedModels does.
    if (!table->mapped) {
        for (ZULD::BoneTranslator& e : table->translators) {
            if (e.count < 1 || e.indices.empty()) continue;
            Vorn::IModelEditable* m = EditableOf(e.name);
            if (!m) continue;
            models.insert(m);
            const int count = m->GetNumMatrices();
            if (count < 1) continue;
            // The root is bound by position, not by name: the entity's first index drives matrix
            // 0. The loop then looks up the remaining bones by name, and a -1 from FindBone is
            // turned away in bind.
            bind(e.indices[0], m->GetMatrixPointer(0));
            for (int b = 1; b < count; ++b) bind(FindBone(&e, m->GetBoneName(b)), m->GetMatrixPointer(b));
        }
        table->mapped = true;
    }
    const int n = std::min(bindings, static_cast<int>(table->numTransforms));
    if (matrices)
        for (int i = 0; i < n; ++i)
            if (MathLib::Matrix* target = table->binding[static_cast<size_t>(i)]) *target = matrices[i];
    const MathLib::Matrix& o = origin ? *origin : MathLib::Matrix::_identity;
    for (Vorn::IModelEditable* m : models) {
        // Must follow the copy above, because the fresh root transform is read from matrix 0. It
        // moves into the model's position, and matrix 0 then becomes the identity; otherwise the
        // root would act twice. A root at (1, 2, 3) with an identity origin places the model at
        // (1, 3, 2).
        const MathLib::Matrix root = m->GetNumMatrices() > 0 ? m->GetMatrix(0) : MathLib::Matrix::_identity;
        m->SetPosition(root * kCutsceneAxisSwap * o);
        if (m->GetNumMatrices() > 0) m->SetMatrix(MathLib::Matrix::_identity, 0);
        m->UpdateMatrices();
    }
}

// ---------------------------------------------------------------- manager

CutsceneManager::CutsceneManager() : in(new CutsceneManagerInternal) {}

// Stop has to come first: it frees the stream, the arrays and the file that the internal struct
// only points to.
CutsceneManager::~CutsceneManager() {
    Stop();
    delete in;
}

// Failure after the opening Stop leaves the manager idle: the previous cutscene has ended and no
// new one runs. The given model and model info are kept as pointers until Stop, so they are not
// owned here.
void CutsceneManager::Start(char const* name, MathLib::Matrix const* origin, Vorn::IRenderable* model,
                            EntityModelInfo const* modelInfo) {
    Stop();
    if (!name) return;
    in->origin = origin ? *origin : MathLib::Matrix::_identity;
    in->file = ZULD::ZULDFile::OpenFile(name);
    if (!in->file) {
        platform::Report(platform::LineKind::MissingData, "ZULD: cutscene %s does not open; nothing plays\n", name);
        return;
    }
    // Names over 63 characters are cut; strncpy does not terminate them, so the next line does.
    // This copy serves the trace lines.
    std::strncpy(in->name, name, sizeof in->name - 1);
    in->name[sizeof in->name - 1] = '\0';
    SetCutsceneFlag(true);
    in->stream = new ZULD::AnimationStream(in->file);
    if (!in->stream->IsValid()) {
        Stop();
        return;
    }
    const ZULD::SAFHeader& h = in->stream->GetHeader();
    const int e = h.NumTransforms();
    // A renderable without an editable model plays as if none was given.
    Vorn::IModelEditable* editable = model ? model->GetModelEditableInterface() : nullptr;
    if (editable) {
        // The stream writes its transforms straight into the model's matrix array, so a model with
        // fewer matrices than transforms would be written past its end. 40 transforms on a
        // 32-matrix model are refused.
        if (e > editable->GetNumMatrices()) {
            platform::Report(platform::LineKind::RefusedData,
                             "ZULD: cutscene %s moves %d transforms, its model has %d matrices; nothing plays\n", name,
                             e, editable->GetNumMatrices());
            Stop();
            return;
        }
        in->model = editable;
        in->modelInfo = modelInfo;
        in->matrices = editable->GetNumMatrices() > 0 ? editable->GetMatrixPointer(0) : nullptr;
        in->models.insert(editable);
        in->vertices = editable->GetVertexBufferPointer(0, 0);
        in->ownMatrices = false;
    } else {
        // At least one element, so the pointer is non-null even for a stream without transforms.
        // The identity fill gives each transform a defined value before the first step.
        in->matrices = new MathLib::Matrix[static_cast<size_t>(std::max(e, 1))];
        std::fill(in->matrices, in->matrices + std::max(e, 1), MathLib::Matrix::_identity);
        in->vertices = nullptr;
        in->ownMatrices = true;
    }
    const int c = h.NumCameras();
    in->currentCamera = c > 0 ? 0 : -1;
    // The trailing parentheses zero the values. A 0 is outside the valid field of view, so a
    // camera that has received no value yet gets the default angle.
    in->cameraValues = new float[static_cast<size_t>(std::max(c, 1))]();
    // 300 frames at 30 frames per second give 10 seconds.
    in->length = static_cast<float>(h.NumFrames()) / static_cast<float>(h.FramesPerSecond());
    if (Tracing())
        scePrintf("anim: cutscene %s started (%s mode): %d transforms, %d cameras, %g s\n", name,
                  in->model ? "model" : "entity", e, c, static_cast<double>(in->length));
    Update(0.0f);
}

// May be called at any time, also when idle, since the pointers are null then. The origin, the
// name and the camera wrapper's matrices are kept, so GetOrigin still answers afterwards.
void CutsceneManager::Stop() {
    const bool playing = in->stream != nullptr;
    // Read before the stream is deleted, for the trace at the end.
    const float played = playing ? in->stream->GetPlayTime() : 0.0f;
    if (in->file) ZULD::ZULDFile::CloseFile(in->file);
    in->file = nullptr;
    delete in->stream;
    in->stream = nullptr;
    // In model mode the matrices belong to the model and must not be freed. The flag is tested
    // here and cleared only further down.
    if (in->ownMatrices) delete[] in->matrices;
    in->matrices = nullptr;
    in->vertices = nullptr;
    in->modelInfo = nullptr;
    in->model = nullptr;
    delete[] in->cameraValues;
    in->cameraValues = nullptr;
    in->ownMatrices = false;
    in->currentCamera = -1;
    in->models.clear();
    in->length = -666.0f;
    SetCutsceneFlag(false);
    if (playing && Tracing()) scePrintf("anim: cutscene %s stopped at %g s\n", in->name, static_cast<double>(played));
}

// Compares the stored pointers with the interfaces of the live instances and never follows them,
// since a deleted model's pointer must not be used.
void CutsceneManager::DropDeletedModels() {
    if (in->models.empty()) return;
    const std::vector<Vorn::IRenderable*>& live = Vorn::GetModelInstanceList();
    auto alive = [&live](Vorn::IModelEditable* m) {
        for (Vorn::IRenderable* r : live)
            if (r && r->GetModelEditableInterface() == m) return true;
        return false;
    };
    for (auto it = in->models.begin(); it != in->models.end();) {
        if (alive(*it)) {
            ++it;
            continue;
        }
        if (Tracing()) scePrintf("anim: cutscene %s: a model it moved was deleted\n", in->name);
        if (*it == in->model) {
            // Model mode writes into the model itself: nothing left to play.
            Stop();
            return;
        }
        it = in->models.erase(it);
        // The bindings into the deleted model go; the table binds again.
        if (ZULD::SAFEntityTranslator* t = in->stream ? in->stream->GetEntityTable() : nullptr) {
            std::fill(t->binding.begin(), t->binding.end(), nullptr);
            t->mapped = false;
            // Clearing the set ends the iterator, hence the return. The Remap later in the same
            // Update binds again and refills the set with the models that still exist.
            in->models.clear();
            return;
        }
    }
}

void CutsceneManager::Update(float dt) {
    if (!in->stream) return;
    DropDeletedModels();
    // DropDeletedModels may have called Stop, which frees the stream, so it is tested a second
    // time.
    if (!in->stream) return;
    const bool more = in->stream->Process(dt, in->matrices, in->vertices, in->cameraValues);
    if (in->model) {
        in->model->UpdateMatrices();
        if (in->stream->GetHeader().NumVertices() > 0) in->model->UpdateVertices(0, 0);
    } else {
        Remap(in->stream->GetEntityTable(), in->matrices, in->models, &in->origin);
    }
    // Stopping comes last so that the final pose still reaches the models. They keep it, as Stop
    // only forgets them.
    if (!more) Stop();
}

int CutsceneManager::GetNumCameras() const { return in->stream ? in->stream->GetHeader().NumCameras() : 0; }

// A camera needs both a value in the stream and an entry in the table, so the smaller count holds:
// 3 in the stream and 2 entries make 2. A result above 0 in entity mode also proves that the
// camera table exists, on which the callers rely.
int CutsceneManager::UsableCameras() const {
    if (!in->stream) return 0;
    int table = 0;
    if (in->model) {
        table = in->modelInfo ? in->modelInfo->GetNumCameraPoints(0) : 0;
    } else if (ZULD::SAFCameraTable* t = in->stream->GetCameraTable()) {
        table = static_cast<int>(t->entries.size());
    }
    return std::min(GetNumCameras(), table);
}

// An index outside the stream's count is ignored and the present camera stays. The test uses the
// stream's count, so an index without a table entry is accepted here and GetCameraParameters then
// gives no camera for it.
void CutsceneManager::SetCurrentCamera(int index) {
    if (index >= 0 && index < GetNumCameras()) in->currentCamera = index;
}

char const* CutsceneManager::GetCameraName(int index) const {
    if (index < 0 || index >= UsableCameras()) return nullptr;
    if (!in->model) return in->stream->GetCameraTable()->entries[static_cast<size_t>(index)].name;
    CameraPoint point;
    if (!in->modelInfo || !in->modelInfo->GetCameraPoint(0, index, point)) return nullptr;
    const int m = CameraPointMatrix(point);
    if (m < 0 || m >= in->model->GetNumMatrices()) return nullptr;
    return in->model->GetBoneName(m);
}

int CutsceneManager::GetCameraIndex(char const* name) const {
    if (!name) return -1;
    for (int i = 0; i < UsableCameras(); ++i)
        if (char const* n = GetCameraName(i); n && std::strcmp(n, name) == 0) return i;
    return -1;
}

void CutsceneManager::GetCameraParameters(MathLib::Matrix& world, float& fieldOfView, Vorn::IViewport* viewport) {
    const int c = in->currentCamera;
    if (c < 0 || c >= UsableCameras()) return;
    const ZULD::SAFHeader& h = in->stream->GetHeader();
    MathLib::Matrix camera;
    if (in->model) {
        CameraPoint point;
        if (!in->modelInfo || !in->modelInfo->GetCameraPoint(0, c, point)) return;
        const int m = CameraPointMatrix(point);
        if (m < 0 || m >= in->model->GetNumMatrices()) return;
        camera = in->model->GetMatrix(m);
    } else {
        const int t = in->stream->GetCameraTable()->entries[static_cast<size_t>(c)].index;
        // A camera on a transform the stream does not have gives no camera.
        if (t < 0 || t >= h.NumTransforms() || !in->matrices) return;
        camera = in->matrices[t];
    }
    // The same swap and origin as in Remap, so camera and models share one space. Negating the z
    // row turns the view towards the camera's negative z, because the projection counts depth
    // along positive z, and it undoes the mirroring of the swap.
    MathLib::Matrix w = camera * kCutsceneAxisSwap * in->origin;
    w.row[2] = MathLib::Vec4f{-w.row[2].x, -w.row[2].y, -w.row[2].z, -w.row[2].w};
    world = w;

    const double horizontal = static_cast<double>(in->cameraValues[c]);
    if (!viewport && theVorn) viewport = theVorn->GetDisplayViewport();
    const float aspect = viewport ? viewport->GetPhysicalAspectRatio() : 4.0f / 3.0f;
    // The larger ratio is used, so a viewport wider than the stream's picture keeps the horizontal
    // angle and loses height. A horizontal 90 degrees at 4:3 gives 2 * atan(1 / 1.333), about 73.7
    // degrees vertical.
    const double a = static_cast<double>(std::max(aspect, h.AspectRatio()));
    const double vertical = 2.0 * std::atan(std::tan(horizontal / 2.0) / a);
    fieldOfView = FieldOfViewInRange(horizontal) && FieldOfViewInRange(vertical)
                      ? static_cast<float>(vertical)
                      : CutsceneCameraWrapper::kDefaultFieldOfView;
}

Vorn::ICamera* CutsceneManager::GetCamera() {
    // Starts from the last camera matrix, so without a usable camera the view stays where it was,
    // with the default field of view. The returned pointer is to the manager's own camera, which
    // the next call changes.
    MathLib::Matrix world = in->camera.GetCameraMatrix();
    float fov = CutsceneCameraWrapper::kDefaultFieldOfView;
    GetCameraParameters(world, fov, nullptr);
    in->camera.SetParameters(world, fov);
    return &in->camera;
}

char const* CutsceneManager::GetEntityName(int& index) {
    ZULD::SAFEntityTranslator* t = in->stream && !in->model ? in->stream->GetEntityTable() : nullptr;
    if (!t || index < 0 || index >= static_cast<int>(t->translators.size())) {
        index = -1;
        return nullptr;
    }
    // Skips entities without an editable model and leaves index one past the hit. If entity 0 has
    // none and entity 1 has one, a call with 0 returns entity 1's name and sets index to 2.
    for (size_t i = static_cast<size_t>(index); i < t->translators.size(); ++i) {
        char const* name = t->translators[i].name;
        if (EditableOf(name)) {
            index = static_cast<int>(i) + 1;
            return name;
        }
    }
    index = -1;
    return nullptr;
}
