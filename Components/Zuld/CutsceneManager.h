// The world's cutscene manager: plays one cutscene stream at a time, moves
// the models of the scene's entities and their bones, and offers the scene's
// cameras to the renderer while the world's cutscene flag is set.
#pragma once

#include <set>

#include "Components/MathLib/matrix.h"
#include "Components/Zuld/AnimationStream.h"
#include "Vorn/Render.h"

class EntityModelInfo;

namespace Vorn {
class IRenderable;
class IModelEditable;
class IViewport;
} // namespace Vorn

// The camera the renderer draws a cutscene from.
class CutsceneCameraWrapper : public Vorn::ICamera {
public:
    static constexpr float kNear = 10.0f;
    static constexpr float kFar = 50000.0f;
    // Used for a field of view outside (0, pi), as the world does for its
    // cameras.
    static constexpr float kDefaultFieldOfView = 1.2217305f; // 70 degrees

    CutsceneCameraWrapper();
    ~CutsceneCameraWrapper() override {}
    Vorn::Colour GetBackgroundColour() override { return Vorn::Colour(0, 0, 0, 255); }
    int GetSceneRequest() override { return -1; } // the whole scene
    Vorn::IViewport* GetViewport() override { return viewport; }
    const MathLib::Matrix& GetCameraMatrix() override { return cameraMatrix; }
    const MathLib::Matrix& GetViewMatrix() override { return viewMatrix; }
    const MathLib::Matrix& GetPerspectiveMatrix() override { return perspectiveMatrix; }
    const Vorn::VornProjectionData& GetProjectionData() override { return projection; }

    // Places the camera at the world matrix with that vertical field of
    // view (radians) on the display viewport.
    void SetParameters(MathLib::Matrix const& world, float fieldOfView);

private:
    Vorn::IViewport* viewport = nullptr;
    MathLib::Matrix cameraMatrix = MathLib::Matrix::_identity;
    MathLib::Matrix viewMatrix = MathLib::Matrix::_identity;
    MathLib::Matrix perspectiveMatrix = MathLib::Matrix::_identity;
    Vorn::VornProjectionData projection;
};

typedef std::set<Vorn::IModelEditable*> CutsceneModelSet;

struct CutsceneManagerInternal {
    ZULD::AnimationStream* stream = nullptr;
    MathLib::Matrix* matrices = nullptr;
    void* vertices = nullptr;
    EntityModelInfo const* modelInfo = nullptr;
    CutsceneModelSet models;
    CutsceneCameraWrapper camera;
    float* cameraValues = nullptr;
    bool ownMatrices = false;
    int currentCamera = -1;
    MathLib::Matrix origin = MathLib::Matrix::_identity;
    ZULD::ZULDFile* file = nullptr;
    float length = -666.0f;
    // Model mode: the model the stream writes into.
    Vorn::IModelEditable* model = nullptr;
    char name[64] = {};
};

class CutsceneManager {
public:
    CutsceneManager();
    ~CutsceneManager();
    CutsceneManager(const CutsceneManager&) = delete;
    CutsceneManager& operator=(const CutsceneManager&) = delete;

    // Plays the stream file `name` placed at origin (the identity when null).
    // With a model, the stream writes its transforms into the model's
    // matrices (model mode) and the model info's camera points name the
    // cameras; without one, the stream's entities are bound by name to the
    // renderer's instances (entity mode).
    void Start(char const* name, MathLib::Matrix const* origin, Vorn::IRenderable* model = nullptr,
               EntityModelInfo const* modelInfo = nullptr);
    void Stop();
    void Update(float dt);

    bool IsPlaying() const { return in->stream != nullptr; }
    int GetNumCameras() const;
    void SetCurrentCamera(int index);
    int GetCurrentCamera() const { return in->currentCamera; }
    char const* GetCameraName(int index) const;
    int GetCameraIndex(char const* name) const;
    // The current camera's world matrix and vertical field of view; both
    // unchanged when there is no such camera.
    void GetCameraParameters(MathLib::Matrix& world, float& fieldOfView, Vorn::IViewport* viewport);
    Vorn::ICamera* GetCamera();
    // Enumerates the stream entities that move a model: start with index 0
    // and call until it comes back -1.
    char const* GetEntityName(int& index);
    float GetCurrentLength() const { return in->length; }
    // The stream's play time in seconds (0 when none plays).
    float GetTime() const { return in->stream ? in->stream->GetPlayTime() : 0.0f; }
    // Where the scene is placed (kept from the last Start).
    MathLib::Matrix const& GetOrigin() const { return in->origin; }
    // The playing stream (null when none).
    ZULD::AnimationStream* GetStream() const { return in->stream; }
    // The models the playing cutscene moves.
    CutsceneModelSet const& GetModels() const { return in->models; }

private:
    // The cameras that exist: the stream's count and the camera table's.
    int UsableCameras() const;
    void DropDeletedModels();

    CutsceneManagerInternal* in;
};

// The axis swap S (y and z exchanged).
extern const MathLib::Matrix kCutsceneAxisSwap;

bool IsDigit(char c);
bool MatchingBoneName(char const* modelBone, char const* streamBone);
int FindBone(ZULD::BoneTranslator* translator, char const* name);
// Binds the table's entities to the renderer's instances of their names on
// its first call, then copies the bound transforms into the models and
// places each model by its root transform, the axis swap and the origin.
void Remap(ZULD::SAFEntityTranslator* table, MathLib::Matrix* matrices, CutsceneModelSet& models,
           MathLib::Matrix const* origin);
