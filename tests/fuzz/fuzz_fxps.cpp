// An effect description in its text form. Parsing must never crash, leak or
// read past the text; a description of a particle system must build, run
// five updates on a small heap and be destroyed cleanly.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Heap.h"
#include "effects/EffectsFxps.h"
#include "effects/EffectsUtil.h"
#include "tools/lib/DemoEffects.h"
#include "tools/lib/FxpsWriter.h"

namespace {

// The description with one parameter of one member replaced.
tools::FxNode Edited(tools::FxNode tree, const char* member, const char* param, tools::FxNode value) {
    for (auto& [name, m] : tree.members)
        if (name == member)
            for (auto& [p, v] : m.members)
                if (p == param) v = value;
    return tree;
}

void RegisterAll() {
    static bool done = false;
    if (done) return;
    done = true;
    EffectsUtil::ConstructRegistry();
    EffectsUtil::Register_SimpleParticleSystem();
    EffectsUtil::Register_Effects_VornPointSpriteParticleRenderer();
    EffectsUtil::Register_Effects_VornLimitedSizePointSpriteParticleRenderer();
    EffectsUtil::RegisterParticleConstructors();
    EffectsUtil::Register_Matrix();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterAll();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<EffectsUtil::IValue> root(EffectsUtil::Parse(text.c_str()));
    if (!root) return 0;
    const EffectsUtil::TypeName* type = EffectsUtil::ValueTypeName(root.get());
    if (!type || *type != "Effects::IParticleSystem*") return 0;
    using namespace EffectsUtil;
    IValue* m = ReverseInstantiate(Registry().GetType("Matrix"), &MathLib::Matrix::_identity);
    Registry().BindValue("Transform", m);
    Effects::IParticleSystem* system = nullptr;
    Instantiate(root.get(), &system);
    Registry().UnbindValue("Transform");
    if (!system) return 0;
    // The system's particle memory comes from a 64 KB heap of its own.
    if (auto* ps = dynamic_cast<Effects::ParticleSystem*>(system)) {
        static CHeap heap(65536);
        ps->allocator = &heap;
    }
    if (system->Initialise() && system->Start(0.0f))
        for (int i = 1; i <= 5; ++i) system->Update(float(i) / 30.0f);
    delete system;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    for (tools::DemoEffect const& e : tools::DemoEffects()) {
        const std::string text = tools::WriteFxps(e.tree);
        seeds.emplace_back(text.begin(), text.end());
    }
    // Emitters faster than the float step of their emission time: the smoke
    // column at 1 GHz with particles fading in 0.5 us (500 of them), and at
    // 10 MHz fading in 0.1 ms; then 10 MHz for a millisecond only (a step
    // that holds, 1,000 particles an update at most).
    const tools::FxNode smoke = tools::DemoEffectNamed("particles\\smoke_column.particlesystem").tree;
    const struct {
        float hertz;
        const char* fade;
        float period;
    } fast[] = {{1e9f, "5e-7", 0.0f}, {1e7f, "1e-4", 0.0f}, {1e7f, "1e-4", 0.001f}};
    for (const auto& f : fast) {
        // A hand-written time: the writer's six decimals cannot hold it.
        tools::FxNode fadeTime;
        fadeTime.type = "Seconds";
        fadeTime.text = f.fade;
        tools::FxNode tree = Edited(smoke, "emitter", "emissionFrequency", tools::FxFloat(f.hertz, "Hertz"));
        tree = Edited(tree, "emitter", "emissionPeriod", tools::FxFloat(f.period, "Hertz"));
        tree = Edited(tree, "colour", "fadeTime", fadeTime);
        const std::string text = tools::WriteFxps(tree);
        seeds.emplace_back(text.begin(), text.end());
    }
    // Effects refused as they are built: the smoke column fading in -3 s
    // (a capacity of -60), and emitting for -5 s.
    for (const tools::FxNode& tree : {Edited(smoke, "colour", "fadeTime", tools::FxFloat(-3.0f, "Seconds")),
                                      Edited(smoke, "emitter", "emissionPeriod", tools::FxFloat(-5.0f, "Hertz"))}) {
        const std::string text = tools::WriteFxps(tree);
        seeds.emplace_back(text.begin(), text.end());
    }
    const std::string example = "FXPS\n0\nConstantColourAttribute object-make !\ncolour Rgba struct-make !\n"
                                "red float 1.000000 raw-make ! struct-set !\n"
                                "green float 0.500000 raw-make ! struct-set !\n"
                                "blue float 0.000000 raw-make ! struct-set !\n"
                                "alpha float 1.000000 raw-make ! struct-set !\n object-set !\n";
    seeds.emplace_back(example.begin(), example.end());
}
