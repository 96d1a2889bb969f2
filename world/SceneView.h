// Scene views (one per viewing player: a screen rectangle, a camera stack and
// a HUD), camera entities and the camera the renderer is handed.
#pragma once

#include <vector>

#include "Components/EntityLibs/AnimatedSentient.h"
#include "Components/MathLib/MathLib"
#include "Vorn/Render.h"
#include "Components/EntityLibs/EntityMemory.h"

class BasicDialog;
class Entity;
class PersistData;
class SpawnData;
class WorldCamera;

// A view's rectangle on the 640 x 480 screen and its sub-viewport.
struct RenderViewPort {
    unsigned int colour; // debug colour, 0xAARRGGBB
    float top;
    float left;
    float bottom;
    float right;
    Vorn::IViewport* viewport; // null in the layout tables
};

class WorldSceneView : public EntityPoolAllocated {
public:
    explicit WorldSceneView(Entity* owner);
    virtual ~WorldSceneView();
    WorldSceneView(const WorldSceneView&) = delete;
    WorldSceneView& operator=(const WorldSceneView&) = delete;

    // The layout entry of view `index` of `count` (1 to 4; other counts give
    // the single view).
    static RenderViewPort GetNextRenderViewPort(int index, int count);
    // Stores the rectangle; a previous sub-viewport is destroyed when replaced.
    void SetMyRenderViewPort(RenderViewPort port);
    const RenderViewPort& GetMyRenderViewPort() const { return viewport; }
    // The last camera pushed, or null.
    WorldCamera* GetRenderCam() const { return cameras.empty() ? nullptr : cameras.back(); }

    BasicDialog* hud = nullptr;
    Entity* owner;
    std::vector<WorldCamera*> cameras; // the stack, render camera last
    RenderViewPort viewport{0, 0, 0, 0, 0, nullptr};
    int playerIndex = -1;
};

// The camera data of a camera entity.
class CameraModel {
public:
    static constexpr float kNear = 25.0f;
    static constexpr float kFar = 50000.0f;
    static constexpr float kDefaultFieldOfView = 70.0f;

    CameraModel();
    virtual ~CameraModel() {}
    virtual void GetPerspectiveMatrix(MathLib::Matrix* m);
    virtual void GetProjectionData(Vorn::VornProjectionData* out) const;
    // Reads the camera value (int) and the field of view (float).
    virtual void FromSpawn(int parentId, SpawnData* block);
    // The viewport's physical aspect ratio; 4/3 without a viewport (or when
    // the viewport reports none).
    float MyAspectRatio();
    // The given viewport; the display viewport for null.
    void SetViewport(Vorn::IViewport* v);
    Vorn::IViewport* GetViewport() const { return viewport; }
    // The camera value and the field of view from a map record's instance
    // data, as far as its size covers them.
    void Persist(PersistData* record);

    int cameraValue = 0;
    float fieldOfView = kDefaultFieldOfView;
    Vorn::IViewport* viewport = nullptr;
    Vorn::VornProjectionData projection;
};

// A camera entity.
class WorldCamera : public ENTITYanimatedsentient, public CameraModel {
public:
    WorldCamera() = default;
    ~WorldCamera() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    virtual void MakeCameraFocus(int entityId);
    virtual void DeleteCameraFocus();
    // A camera has no behaviour of its own.
    void Despatch(int, bool) override {}
    MathLib::Vec3f Position() const { return MathLib::Vec3f{matrix.row[3].x, matrix.row[3].y, matrix.row[3].z}; }
};

// The camera handed to the renderer for one pass: stored values only.
class CameraWrapper : public Vorn::ICamera {
public:
    ~CameraWrapper() override {}
    Vorn::Colour GetBackgroundColour() override { return background; }
    int GetSceneRequest() override { return sceneRequest; }
    Vorn::IViewport* GetViewport() override { return viewport; }
    const MathLib::Matrix& GetCameraMatrix() override { return cameraMatrix; }
    const MathLib::Matrix& GetViewMatrix() override { return viewMatrix; }
    const MathLib::Matrix& GetPerspectiveMatrix() override { return perspectiveMatrix; }
    const Vorn::VornProjectionData& GetProjectionData() override { return projection; }

    Vorn::IViewport* viewport = nullptr;
    MathLib::Matrix cameraMatrix = MathLib::Matrix::_identity;
    MathLib::Matrix viewMatrix = MathLib::Matrix::_identity;
    MathLib::Matrix perspectiveMatrix = MathLib::Matrix::_identity;
    Vorn::VornProjectionData projection;
    Vorn::Colour background{0.0f, 0.0f, 0.0f, 1.0f};
    int sceneRequest = -1;
};
