// Preview mode: a development start-up that shows a level's geometry (or one
// model playing an animation) without the game's rules, with a frame-time
// overlay measured against a budget.
#pragma once

#include <string>
#include <vector>

#include "Components/EntityLibs/Entity.h"
#include "game/flow/Game.h"

namespace Vorn {
class IRenderable;
class ISpritePlottable;
class ILight;
} // namespace Vorn

// The frame-time overlay; the frame loop polls it every frame while the
// global previewSupt is set.
class IPreviewSupport {
public:
    virtual ~IPreviewSupport() {}
    virtual void Poll(float dt) = 0;
    // A new PreviewSupport: budget of one frame in seconds, frame budgets the
    // bar spans.
    static IPreviewSupport* Create(float frameTime, int frames);
};

class PreviewSupport : public IPreviewSupport {
public:
    // The preview archive and its two shaders (the warning icon and the
    // speed bar).
    static constexpr const char* kArchive = "PreviewSupport.lst";
    static constexpr const char* kIconShader = "preview_warning.shader";
    static constexpr const char* kSpeedBarShader = "preview_speedbar.shader";
    static constexpr int kWarningFrames = 20;

    PreviewSupport(float frameTime, int frames);
    ~PreviewSupport() override;
    PreviewSupport(const PreviewSupport&) = delete;
    PreviewSupport& operator=(const PreviewSupport&) = delete;

    void Poll(float dt) override;
    // Corner colours that undo the gamma scale, so the overlay keeps its brightness.
    void UpdateColours(Vorn::ISpritePlottable* sprite);

    // For tests and tools: the parts of the overlay (null when their shader
    // did not load).
    Vorn::ISpritePlottable* Icon() const;
    Vorn::ISpritePlottable* Bar() const;
    Vorn::ISpritePlottable* PeakPointer() const;
    Vorn::IRenderable* IconInstance() const { return warningIcon; }
    const std::vector<Vorn::IRenderable*>& Ticks() const { return ticks; }
    float Peak() const { return peak; }
    int WarningFrames() const { return warningFrames; }

private:
    float frameTime;
    int frames;
    Vorn::IRenderable* warningIcon = nullptr;
    Vorn::IRenderable* bar = nullptr;
    std::vector<Vorn::IRenderable*> ticks;
    float peak = 0.0f;
    Vorn::IRenderable* peakPointer = nullptr;
    int warningFrames = 0;
};

// The game object of preview: no rules of its own.
class PreviewGame : public Game {
public:
    PreviewGame() {}
    ~PreviewGame() override {}
    bool IsMultiplayer() const override { return false; }
};

// A model standing at the origin playing an animation ("daftentity",
// "animation"); player 0's controls start the model's "test1" and "test2"
// animations and change the animation speed.
class DaftEntity : public Entity {
public:
    // World controls read (player 0): mode 1 starts "test1" / "test2", mode 0
    // speeds up / slows down (both: back to 1).
    enum : int { kControlTest1 = 24, kControlTest2 = 25, kControlFaster = 26, kControlSlower = 27 };
    static constexpr float kFasterStep = 1.003f;
    static constexpr float kSlowerStep = 0.997009f;
    static constexpr int kTestPlayState = 5;

    explicit DaftEntity(const char* modelName);
    ~DaftEntity() override {}
    void Run() override;

    const std::string& ModelName() const { return modelName; }
    float SpeedFactor() const { return speedFactor; }

private:
    // The first call: loads the model from its archive and starts the animation.
    void LoadModel();
    // Starts the model's named simple controller with the test play state.
    void PlayTest(const char* name);

    std::string modelName;
    float speedFactor = 1.0f;
    bool modelTried = false;
};

// Class id of the world's camera entity ("Camera").
constexpr int kCameraClassId = 1079;

// Starts the level (or the model) for preview.
void LoadLevelForPreview();
// The light a model preview lights its model with (null until one loads).
extern Vorn::ILight* gPreviewLight;
