// A world with the host renderer's scene services behind theVorn, for tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Vorn/DecalManager.h"
#include "Vorn/GammaManager.h"
#include "Vorn/PostEffects.h"
#include "Vorn/Transform.h"
#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "hud/FullScreenEffect.h"
#include "tests/world/RecordingFrame.h"
#include "tests/Vorn/TestEngines.h"
#include "world/World.h"

namespace worldtest {

// What one Render call drew: the viewport rectangle, the camera, what was
// asked for and the amount of each overlay among the post effects, in the
// order they are applied.
struct RenderRecord {
    float top = 0, left = 0, bottom = 0, right = 0;
    MathLib::Matrix cameraMatrix = MathLib::Matrix::_identity;
    int sceneRequest = 0;
    Vorn::Colour background;
    std::vector<float> effectOpacity;
};

// The display, decal store and post effects of an engine that keeps a log
// of its Render calls instead of drawing: Begin starts a new log.
class SceneLog {
public:
    static constexpr size_t kMaxRecords = 256;
    void Begin(float step) {
        beginStep = step;
        renders.clear();
    }
    void Render(Vorn::ICamera* camera) {
        if (!camera || renders.size() >= kMaxRecords) return;
        RenderRecord r;
        Vorn::IViewport* v = camera->GetViewport();
        if (v) {
            r.top = v->GetTop();
            r.left = v->GetLeft();
            r.bottom = v->GetBottom();
            r.right = v->GetRight();
        }
        r.cameraMatrix = camera->GetCameraMatrix();
        r.sceneRequest = camera->GetSceneRequest();
        r.background = camera->GetBackgroundColour();
        postEffects.Render(v);
        for (const auto& e : postEffects.GetRecords())
            if (auto* overlay = dynamic_cast<Vorn::IFullScreenEffect*>(e.effect))
                r.effectOpacity.push_back(float(overlay->GetColour().Alpha()) / 255.0f);
        renders.push_back(std::move(r));
    }
    // The 640 x 480 display, square units.
    Vorn::Viewport display{nullptr, 0.0f, 0.0f, 480.0f, 640.0f, 4.0f / 3.0f};
    Vorn::DecalManager decals{12288};
    Vorn::PostEffectManager postEffects;
    float beginStep = 0.0f;
    std::vector<RenderRecord> renders;
};

// An engine that only draws: viewports, decals, post effects, the world
// manager's debug drawing and the log of Render calls.
class SceneEngine : public testengine::BareEngine {
public:
    void Begin(float step) override { scene.Begin(step); }
    void Render(Vorn::ICamera* camera) override { scene.Render(camera); }
    void End() override { frame.EndFrame(); }
    Vorn::IWorldManager* GetWorldManager() override { return &frame; }
    Vorn::IGammaManager* GetGammaManager() override { return &gamma; }
    Vorn::IDecalManager* GetDecalManager() override { return &scene.decals; }
    Vorn::IPostEffectManager* GetPostEffectManager() override { return &scene.postEffects; }
    Vorn::IViewport* GetDisplayViewport() override { return &scene.display; }
    // The renderer's own full-screen effects (their textures are looked up
    // only when they draw).
    Vorn::IFullScreenEffect* GetFullScreenEffect(const RsrcManager::ResourceHandle& handle) override {
        return Vorn::CreateFullScreenEffect(handle);
    }
    SceneLog scene;
    RecordingWorldManager frame;
    Vorn::GammaManagerPlatform gamma;
};

// Records its turns in a shared log.
struct Actor : Entity {
    explicit Actor(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void Run() override {
        if (log) log->push_back(name);
        if (onRun) onRun(this);
    }
    void UpdatePosition() override {
        if (log) log->push_back(name + ".move");
    }
    void PollWorldMessage() override {
        if (log) log->push_back(name + ".mail");
    }
    ~Actor() override {
        if (log) log->push_back(name + ".gone");
    }
    std::string name;
    std::vector<std::string>* log;
    std::function<void(Actor*)> onRun;
};

// `engine` behind theVorn and a started world, with the game's printed
// lines captured; the fixtures below build on it.
template <class Engine> struct EngineWorld : ::testing::Test {
    Engine engine;
    Vorn::IVorn* savedVorn = nullptr;
    BrondelsWorld* world = nullptr;
    std::vector<std::string> prints;

    // Points theVorn at the engine, starts a world (creating its post effects
    // when asked) and captures printed lines.
    void StartWorld(bool postEffects) {
        savedVorn = theVorn;
        theVorn = &engine;
        world = new BrondelsWorld;
        theWorld = world;
        world->WorldStart();
        if (postEffects) world->PostEffectsCreate();
        GamePrint::SetCaptureHook([this](const std::string& s) { prints.push_back(s); });
    }
    void StopWorld() {
        GamePrint::SetCaptureHook(nullptr);
        delete world;
        theWorld = nullptr;
        theVorn = savedVorn;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& p : prints) n += p == text;
        return n;
    }
};

struct WorldScene : EngineWorld<SceneEngine> {
    std::vector<std::string> log;

    void SetUp() override { StartWorld(true); }
    void TearDown() override { StopWorld(); }
    Actor* Add(const std::string& name) {
        auto* a = new Actor(name, &log);
        world->AddEntityToWorld(a, 0);
        return a;
    }
};

} // namespace worldtest
