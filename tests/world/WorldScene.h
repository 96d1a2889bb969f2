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
    Vorn::HostScene* GetHostScene() override { return &scene; }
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

struct WorldScene : ::testing::Test {
    SceneEngine engine;
    Vorn::IVorn* savedVorn = nullptr;
    BrondelsWorld* world = nullptr;
    std::vector<std::string> log;
    std::vector<std::string> prints;

    void SetUp() override {
        savedVorn = theVorn;
        theVorn = &engine;
        world = new BrondelsWorld;
        theWorld = world;
        world->WorldStart();
        world->PostEffectsCreate();
        GamePrint::SetCaptureHook([this](const std::string& s) { prints.push_back(s); });
    }
    void TearDown() override {
        GamePrint::SetCaptureHook(nullptr);
        delete world;
        theWorld = nullptr;
        theVorn = savedVorn;
    }
    Actor* Add(const std::string& name) {
        auto* a = new Actor(name, &log);
        world->AddEntityToWorld(a, 0);
        return a;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& p : prints) n += p == text;
        return n;
    }
};

} // namespace worldtest
