// The particle editor's menus: the particle-system tree the editor opens,
// edited by the input as the pad would (and with any float a value may be
// set to), drawn, written out and read back, and built into a system that
// runs five updates on a small heap. Each edit is three bytes: which
// focusable node (in drawing order), what to do (step, press, set a float
// from the next four bytes, slide a float), and the step. A tree the writer
// can give whole must read back as the same text.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Heap.h"
#include "effects/EffectsFxps.h"
#include "effects/EffectsMenus.h"
#include "effects/EffectsUtil.h"
#include "effects/ParticleMenu.h"
#include "tests/fuzz/writable_tree.h"

namespace {

using namespace EffectsUtil;

void RegisterAll() {
    static bool done = false;
    if (done) return;
    done = true;
    ConstructRegistry();
    Register_SimpleParticleSystem();
    Register_Effects_VornPointSpriteParticleRenderer();
    Register_Effects_VornLimitedSizePointSpriteParticleRenderer();
    RegisterParticleConstructors();
    Register_Matrix();
    // The texture menus choose among the registered resources.
    for (const char* t : {"particles\\smoke.tga", "particles\\spark.tga"}) Registry().RegisterResource(Resource(t));
}

// The focusable nodes in drawing order.
class Focusable : public IMenu::IVisitor {
public:
    void EnterNode(IMenu*) override {}
    void Leaf(IMenu* menu) override {
        if (menu->IsFocusable()) nodes.push_back(menu);
    }
    void ExitNode(IMenu*) override {}
    std::vector<IMenu*> nodes;
};

class NoText : public ITextRenderer {
public:
    void Render(char const*, float, float, Vorn::Colour) override {}
    float GetFontHeight() override { return 16.0f; }
    float GetTextWidth(char const* text) override { return 10.0f * float(std::strlen(text)); }
};

// What a raw value must be for the writer to give it back.
bool RawWritable(IRawValue* r) {
    float f = 0.0f;
    if (r->GetType() && r->GetType()->GetSize() == 4) r->Write(&f);
    return r->GetType() && (r->GetType()->GetName() == "int" || r->GetType()->GetName() == "bool" || std::isfinite(f));
}

// Whether the writer gives the whole tree in a form the reader takes back.
bool Writable(IValue* v) { return fuzzfx::Writable(v, RawWritable); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterAll();
    std::unique_ptr<IMenu> root(IMenu::Create(TypeName("Effects::IParticleSystem*"), nullptr));
    if (!root) std::abort();
    for (size_t i = 0; i + 3 <= size;) {
        Focusable focus;
        root->Traverse(&focus);
        if (focus.nodes.empty()) break;
        IMenu* node = focus.nodes[data[i] % focus.nodes.size()];
        const int op = data[i + 1] % 4;
        const int step = static_cast<int8_t>(data[i + 2]);
        i += 3;
        switch (op) {
        case 0:
            if (IMenu::IIntAdjustable* a = node->GetIntAdjustableInterface()) a->IntAdjust(step);
            break;
        case 1:
            if (IMenu::IPressable* p = node->GetPressableInterface()) p->Press();
            break;
        case 2: {
            if (i + 4 > size) break;
            float f;
            std::memcpy(&f, data + i, 4);
            i += 4;
            IValue* v = node->GetValueInterface();
            IRawValue* r = v ? v->GetRawValueInterface() : nullptr;
            if (r && node->GetFloatAdjustableInterface() && std::isfinite(f)) r->Read(&f);
            break;
        }
        default:
            if (IMenu::IFloatAdjustable* a = node->GetFloatAdjustableInterface()) a->FloatAdjust(float(step));
            break;
        }
    }
    // Drawn as the editor draws it.
    {
        Renderer renderer(100.0f, 100.0f, new NoText, 0);
        renderer.Begin();
        ParticleMenu::RenderVisitor draw(&renderer);
        root->Traverse(&draw);
        renderer.End();
    }
    IValue* value = root->GetValueInterface();
    if (!value) std::abort();
    // Written out and read back.
    const std::string text = ToString(value);
    std::string reason;
    std::unique_ptr<IValue> parsed(Parse(MakeParsable(text).c_str(), &reason));
    if (Writable(value)) {
        if (!parsed) {
            std::fprintf(stderr, "the editor's text does not read back: %s\n%s\n", reason.c_str(), text.c_str());
            std::abort();
        }
        if (ToString(parsed.get()) != text) {
            std::fprintf(stderr, "the editor's text reads back as another:\n%s\n", text.c_str());
            std::abort();
        }
    }
    // Built as the editor builds it, at a transform.
    IValue* m = ReverseInstantiate(Registry().GetType("Matrix"), &MathLib::Matrix::_identity);
    Registry().BindValue("Transform", m);
    Effects::IParticleSystem* system = nullptr;
    Instantiate(value, &system);
    Registry().UnbindValue("Transform");
    if (!system) return 0;
    if (auto* ps = dynamic_cast<Effects::ParticleSystem*>(system)) {
        static CHeap heap(65536);
        ps->allocator = &heap;
    }
    if (system->Initialise() && system->Start(0.0f))
        for (int k = 1; k <= 5; ++k) system->Update(float(k) / 30.0f);
    delete system;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    RegisterAll();
    // The tree as it opens; every toggle pressed; every stepper stepped once
    // both ways; and the first float (the emitter's frequency) set to one
    // whose step is lost in rounding (1 GHz), the others to 0.5 us.
    seeds.push_back({});
    std::unique_ptr<IMenu> root(IMenu::Create(TypeName("Effects::IParticleSystem*"), nullptr));
    Focusable focus;
    if (root) root->Traverse(&focus);
    const size_t n = focus.nodes.size();
    std::vector<uint8_t> presses, steps, fast;
    for (size_t k = 0; k < n && k < 256; ++k) {
        presses.insert(presses.end(), {static_cast<uint8_t>(k), 1, 0});
        steps.insert(steps.end(), {static_cast<uint8_t>(k), 0, 1, static_cast<uint8_t>(k), 0, 0xFF});
        if (focus.nodes[k]->GetFloatAdjustableInterface()) {
            const float f = fast.empty() ? 1e9f : 5e-7f;
            uint8_t bytes[4];
            std::memcpy(bytes, &f, 4);
            fast.insert(fast.end(), {static_cast<uint8_t>(k), 2, 0});
            fast.insert(fast.end(), bytes, bytes + 4);
        }
    }
    seeds.push_back(presses);
    seeds.push_back(steps);
    seeds.push_back(fast);
}
