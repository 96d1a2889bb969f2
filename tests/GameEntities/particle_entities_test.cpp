// Placed particle effects: loaded from the map record's model name (or the
// test effect), switched by the entity's switched-on flag, and gone when
// the effect has finished or was never there.
#include <gtest/gtest.h>

#include "GameEntities/HEADERS/ParticleSystems.h"
#include "effects/EffectsFxps.h"
#include "effects/EffectsUtil.h"
#include "tests/GameEntities/MissionScene.h"
#include "tools/lib/DemoEffects.h"
#include "tools/lib/FxpsWriter.h"

namespace {

using namespace missiontest;

constexpr unsigned kSwitchedOn = 0x10000000u;

struct PlacedEffects : MissionScene {
    std::vector<EntityFactory*> Factories() override { return {&ParticleSystemFactoryBase}; }
    void SetUp() override {
        MissionScene::SetUp();
        platform::GetSettings().trace = {"effects"};
        // The errors for the user come here too while the hook is in place.
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("effects: entity ", 0) == 0) trace.push_back(s.substr(9, s.size() - 10));
            if (s.rfind("effect ", 0) == 0) said += s;
        });
        for (const char* name : {"particles\\sparks.particlesystem", "particles\\muzzle_flash.particlesystem",
                                 ParticleSystem::kTestEffect}) {
            EffectsUtil::IValue* tree = EffectsUtil::Parse(tools::DemoEffectText(name).c_str());
            ASSERT_NE(tree, nullptr) << name;
            EffectsUtil::dependencyHandler.cache[name] = tree;
        }
    }
    ParticleSystem* Place(const char* model) {
        const int index = Add("ParticleSystem", "p", {}, {100, 0, 100}, model);
        LoadMap();
        return Make<ParticleSystem>(index);
    }
    bool Alive(int id) { return world->GetEntityFromWorld(id) != nullptr; }
    std::string said; // the errors for the user
};

TEST_F(PlacedEffects, AMapNamedEffectLoadsWithTheRecordAndFollowsItsSwitch) {
    ParticleSystem* p = Place("particles\\sparks.particlesystem");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->system, nullptr); // loaded while the record was read
    const int id = p->id;
    EXPECT_TRUE(p->system->IsStarted());
    p->flagsA |= kSwitchedOn;
    Frames(2);
    p->flagsA &= ~kSwitchedOn;
    Frames(2);
    EXPECT_FALSE(p->system->IsEmitting());
    p->flagsA |= kSwitchedOn;
    Frames(1);
    EXPECT_TRUE(p->system->IsEmitting());
    EXPECT_TRUE(Alive(id));
    const std::string who = "entity " + std::to_string(id) + " particles\\sparks.particlesystem: ";
    EXPECT_EQ(trace, std::vector<std::string>({who + "started", who + "suspended", who + "continued"}));
}

TEST_F(PlacedEffects, WithoutAModelTheTestEffectPlays) {
    ParticleSystem* p = Place(nullptr);
    ASSERT_NE(p, nullptr);
    Frames(1);
    EXPECT_EQ(p->effectName, ParticleSystem::kTestEffect);
    ASSERT_NE(p->system, nullptr);
    EXPECT_TRUE(p->system->IsStarted());
}

TEST_F(PlacedEffects, AnUnknownEffectOrAFinishedOneLeavesTheWorld) {
    const int a = Add("ParticleSystem", "u", {}, {100, 0, 100}, "particles\\nothing.particlesystem");
    // The flash emits for 0.05 s; its particles live 0.1 s.
    const int b = Add("ParticleSystem", "f", {}, {0, 0, 0}, "particles\\muzzle_flash.particlesystem");
    LoadMap();
    ParticleSystem* unknown = Make<ParticleSystem>(a);
    ParticleSystem* flash = Make<ParticleSystem>(b);
    ASSERT_TRUE(unknown && flash);
    EXPECT_EQ(unknown->system, nullptr);
    const int unknownId = unknown->id;
    const int flashId = flash->id;
    flash->flagsA |= kSwitchedOn;
    Frames(6);
    EXPECT_FALSE(Alive(unknownId));
    EXPECT_FALSE(Alive(flashId));
    EXPECT_EQ(Count("particles\\nothing.particlesystem: no effect"), 1);
    EXPECT_EQ(Count("particles\\muzzle_flash.particlesystem: finished"), 1);
}

// An effect that is built but cannot start (the smoke column coloured
// without a fade and given no lifetime: nothing sizes it) is dropped with
// the reason on the trace and on standard error, and its entity leaves the
// world as one without an effect; one whose fade time is negative is
// refused when built and never runs.
TEST_F(PlacedEffects, AnEffectThatCannotStartIsRefusedAndLeavesTheWorld) {
    const char* smoke = "particles\\smoke_column.particlesystem";
    auto cache = [&](const char* name, const char* member, tools::FxNode node) {
        tools::FxNode tree = tools::DemoEffectNamed(smoke).tree;
        for (auto& [n, m] : tree.members)
            if (n == member) m = node;
        EffectsUtil::IValue* value = EffectsUtil::Parse(tools::WriteFxps(tree).c_str());
        ASSERT_NE(value, nullptr) << name;
        EffectsUtil::dependencyHandler.cache[name] = value;
    };
    cache("particles\\endless.particlesystem", "colour",
          tools::FxObject("ConstantColourAttribute", {{"colour", tools::FxRgba(0.6f, 0.6f, 0.6f, 0.5f)}}));
    tools::FxNode fade = tools::DemoEffectNamed(smoke).tree;
    for (auto& [n, m] : fade.members)
        if (n == "colour")
            for (auto& [param, value] : m.members)
                if (param == "fadeTime") value = tools::FxFloat(-3.0f, "Seconds");
    EffectsUtil::IValue* faded = EffectsUtil::Parse(tools::WriteFxps(fade).c_str());
    ASSERT_NE(faded, nullptr);
    EffectsUtil::dependencyHandler.cache["particles\\faded.particlesystem"] = faded;

    const int a = Add("ParticleSystem", "e", {}, {100, 0, 100}, "particles\\endless.particlesystem");
    const int b = Add("ParticleSystem", "n", {}, {0, 0, 0}, "particles\\faded.particlesystem");
    LoadMap();
    said.clear();
    ParticleSystem* endless = Make<ParticleSystem>(a);
    ParticleSystem* negative = Make<ParticleSystem>(b);
    const std::string errors = said;
    ASSERT_TRUE(endless && negative);
    EXPECT_EQ(endless->system, nullptr);
    EXPECT_EQ(negative->system, nullptr);
    const int endlessId = endless->id, negativeId = negative->id;
    EXPECT_NE(errors.find("effect particles\\endless.particlesystem: it cannot be started (nothing sizes it: no "
                          "attribute limits its particles' lifetime); the effect is not shown\n"),
              std::string::npos)
        << errors;
    Frames(2);
    EXPECT_FALSE(Alive(endlessId));
    EXPECT_FALSE(Alive(negativeId));
    EXPECT_EQ(Count("particles\\endless.particlesystem: refused: it cannot start"), 1);
    EXPECT_EQ(Count("particles\\endless.particlesystem: started"), 0);
    EXPECT_EQ(Count("particles\\faded.particlesystem: no effect"), 1);
    EXPECT_EQ(Count("particles\\faded.particlesystem: started"), 0);
}

} // namespace
