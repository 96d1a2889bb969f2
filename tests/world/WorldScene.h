// A world with the host renderer's scene services behind theVorn, for tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Vorn/HostRender.h"
#include "Vorn/SceneServices.h"
#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "tests/Vorn/TestEngines.h"
#include "world/World.h"

namespace worldtest {

// An engine that only draws: viewports, decals, post effects, the world
// manager's debug drawing and the log of Render calls.
class SceneEngine : public testengine::BareEngine {
public:
    void Begin(float step) override { scene.Begin(step); }
    void Render(Vorn::ICamera* camera) override { scene.Render(camera); }
    void End() override { frame.End(Vorn::Colour()); }
    Vorn::IWorldManager* GetWorldManager() override { return &frame; }
    Vorn::IGammaManager* GetGammaManager() override { return &gamma; }
    Vorn::IDecalManager* GetDecalManager() override { return &scene.decals; }
    Vorn::IPostEffectManager* GetPostEffectManager() override { return &scene.postEffects; }
    Vorn::IViewport* GetDisplayViewport() override { return &scene.display; }
    Vorn::HostScene scene;
    Vorn::HostFrame frame;
    Vorn::HostGammaManager gamma;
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
