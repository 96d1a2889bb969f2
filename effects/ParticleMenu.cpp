// The particle editor: opened by the test entity, run once a frame, closed
// when the entity leaves. It reads pad 0 through two input clients: the
// menu's eight controls (suspended while the menu is hidden) and the toggle
// and Build controls, which work while it is hidden too.
#include "core/MainLoop.h"
#include "effects/ParticleMenu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Vorn/FileManager.h"
#include "Vorn/Vorn.h"
#include "core/Ps2Input.h"
#include "effects/EffectsFxps.h"
#include "effects/EffectsUtil.h"
#include "effects/ParticleSystem.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/World.h"

namespace EffectsUtil {

// ---- the control sets and maps ----

constinit const InSys::Control ParticleMenu::InputMenu::controls[8] = {
    {"Move Up", 0, 0.0f, 1.0f},
    {"Move Down", 0, 0.0f, 1.0f},
    {"Adjust Int Decrease", 0, 0.0f, 1.0f},
    {"Adjust Int Increase", 0, 0.0f, 1.0f},
    {"Press", 0, 0.0f, 1.0f},
    {"Adjust Float", 3, -1.0f, 1.0f},
    {"Adjust Float Magnifier", 3, -1.0f, 1.0f},
    {"Adjust Float Minifier", 3, -1.0f, 1.0f},
};
constinit const InSys::SimpleControlSet ParticleMenu::InputMenu::controlSet("TestParticleSystem", controls, 8);
constinit const InSys::ControlSet* const ParticleMenu::InputMenu::controlMapInputSets[1] = {
    &Ps2Input::dualshock_controlset};
constinit const InSys::ControlMap::Element ParticleMenu::InputMenu::controlMapElements[8] = {
    {0, 0, Ps2Input::DS_PAD_Y, 0},
    {1, 0, Ps2Input::DS_PAD_Y, InSys::MAP_MODE_NEGATE},
    {2, 0, Ps2Input::DS_PAD_X, InSys::MAP_MODE_NEGATE},
    {3, 0, Ps2Input::DS_PAD_X, 0},
    {4, 0, Ps2Input::DS_CROSS, 0},
    {5, 0, Ps2Input::DS_RIGHT_X, 0},
    {6, 0, Ps2Input::DS_R1, 0},
    {7, 0, Ps2Input::DS_L1, 0},
};
constinit const InSys::ControlMap ParticleMenu::InputMenu::controlMap = {&controlSet, controlMapInputSets, 1,
                                                                          controlMapElements, 8};

constinit const InSys::Control ParticleMenu::InputToggle::controls[2] = {
    {"Menu toggle", 0, 0.0f, 1.0f},
    {"Build", 0, 0.0f, 1.0f},
};
constinit const InSys::SimpleControlSet ParticleMenu::InputToggle::controlSet("I wonder what this is for", controls, 2);
constinit const InSys::ControlSet* const ParticleMenu::InputToggle::controlMapInputSets[1] = {
    &Ps2Input::dualshock_controlset};
constinit const InSys::ControlMap::Element ParticleMenu::InputToggle::controlMapElements[2] = {
    {0, 0, Ps2Input::DS_SELECT, 0},
    {1, 0, Ps2Input::DS_SQUARE, 0},
};
constinit const InSys::ControlMap ParticleMenu::InputToggle::controlMap = {&controlSet, controlMapInputSets, 1,
                                                                            controlMapElements, 2};

ParticleMenu::Editor* ParticleMenu::menu = nullptr;

namespace {

constexpr int kMapKey = 1;
// The input library gives a pad control to the first client (lowest
// priority value) whose map reads it, and the players' clients read every
// control the editor uses: at the last place the editor would hear nothing.
// Its clients come first instead; while the menu is hidden only Select and
// square are taken from the player.
constexpr int kEditorClientPriority = -1;
constexpr int kVisibleLines = 10;

bool EditorTracing() {
    return platform::TraceOn("effects");
}

float EditorNow() {
    return theWorld ? theWorld->gameTime : 0.0f;
}

InSys::Manager* InputManager() {
    Vorn::IInputManager* input = theVorn ? theVorn->GetInputManager() : nullptr;
    return static_cast<InSys::Manager*>(input);
}

// Collects the chunks of one line as a renderer writes them.
class LineCollector : public IRenderer {
public:
    explicit LineCollector(int wanted) : wanted(wanted) {}
    void Begin() override {
        line = -1;
        Newline();
    }
    void Write(std::string const& text, Style) override {
        if (line == wanted) out += (out.empty() ? "" : " ") + text;
    }
    void Newline() override { ++line; }
    void IndentUp() override {}
    void IndentDown() override {}
    void End() override {}
    int wanted;
    int line = -1;
    std::string out;
};

// Why a built system did not start: without a maximum particle count its
// particle memory comes from its emitter's frequency and the lifetime its
// attributes bound.
const char* NotStartedReason(Effects::IParticleSystem* system) {
    auto* s = dynamic_cast<Effects::ParticleSystem*>(system);
    if (s && s->maximumParticles <= 0) {
        if (!(s->characteristics & Effects::LIMITS_PARTICLE_LIFETIME)) return "no lifetime bound";
        if (!(s->emitterCharacteristics & Effects::HAS_MAXIMUM_FREQUENCY)) return "no emission frequency bound";
    }
    return "no particle memory";
}

} // namespace

bool ParticleMenu::RepeatingControl::Fire(float now) {
    if (!client || !client->IsControlDown(control)) return false;
    if (client->WasControlPressed(control)) {
        pressTime = repeatTime = now;
        return true;
    }
    if (now - pressTime >= 0.4f && now - repeatTime >= 0.1f) {
        repeatTime = now;
        return true;
    }
    return false;
}

void ParticleMenu::Open() {
    const bool trace = EditorTracing();
    if (menu) {
        // One editor at a time: a second opening would leak the first with
        // its input clients still registered.
        if (trace) scePrintf("effects: editor not opened: one is open\n");
        return;
    }
    InSys::Manager* manager = InputManager();
    if (!manager) {
        if (trace) scePrintf("effects: editor not opened: no input manager\n");
        return;
    }
    if (InSys::ConfigManager* config = manager->GetConfigManager()) {
        config->AddMap(&InputMenu::controlMap, kMapKey);
        config->AddMap(&InputToggle::controlMap, kMapKey);
    }
    Editor* e = new Editor;
    e->menuClient = new InSys::Client(manager, &InputMenu::controlSet, 1, kEditorClientPriority, 0.0f, false);
    e->toggleClient = new InSys::Client(manager, &InputToggle::controlSet, 1, kEditorClientPriority, 0.0f, false);
    // The particle textures the current archive names, lower-cased.
    Vorn::IFileManager* files = theVorn ? theVorn->GetFileManager() : nullptr;
    if (Vorn::IWad* wad = files ? files->GetCurWAD() : nullptr) {
        wad->ResetNextDependantResource();
        const int n = wad->GetNumDependantResources();
        for (int i = 0; i < n; ++i) {
            const char* name = wad->GetNextDependantResource();
            if (!name) continue;
            std::string lower(name);
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            if (lower.find("particles\\") != std::string::npos) globalEnvironment.RegisterResource(Resource(lower));
        }
    }
    e->root = IMenu::Create(TypeName("Effects::IParticleSystem*"), nullptr);
    e->moveUp = new RepeatingControl(e->menuClient, 0);
    e->moveDown = new RepeatingControl(e->menuClient, 1);
    e->intIncrease = new RepeatingControl(e->menuClient, 3);
    e->intDecrease = new RepeatingControl(e->menuClient, 2);
    e->press = new RepeatingControl(e->menuClient, 4);
    e->build = new RepeatingControl(e->toggleClient, 1);
    e->menuClient->Suspend();
    menu = e;
    if (trace)
        scePrintf("effects: editor opened: %d resources\n", int(globalEnvironment.GetResources().size()));
}

void ParticleMenu::Run(MathLib::Matrix const&, int entityId) {
    Editor* e = menu;
    if (!e) return;
    const bool trace = EditorTracing();
    const float now = EditorNow();
    // 1. The entity the rebuilt system attaches to.
    Register_Int();
    globalEnvironment.BindValue("EntityId", ReverseInstantiate(globalEnvironment.GetType("int"), &entityId));
    // 2. Show or hide (no repeat).
    if (e->toggleClient->IsControlDown(0) && e->toggleClient->WasControlPressed(0)) {
        e->visible = !e->visible;
        if (e->visible)
            e->menuClient->Resume();
        else
            e->menuClient->Suspend();
        if (trace) scePrintf("effects: editor %s\n", e->visible ? "shown" : "hidden");
    }
    // 3. Build, shown or hidden.
    if (e->build->Fire(now)) e->rebuildPending = true;
    // 4. The menu.
    if (e->visible && e->root) {
        std::map<int, IMenu*> table;
        LeafVisitor leaves(&table);
        e->root->Traverse(&leaves);
        auto cursor = table.begin();
        for (auto it = table.begin(); it != table.end(); ++it)
            if (it->second == e->selected) cursor = it;
        if (e->moveUp->Fire(now) && !table.empty()) cursor = cursor == table.begin() ? std::prev(table.end()) : std::prev(cursor);
        if (e->moveDown->Fire(now) && !table.empty()) {
            ++cursor;
            if (cursor == table.end()) cursor = table.begin();
        }
        IMenu* node = cursor != table.end() ? cursor->second : nullptr;
        if (node) {
            const int line = cursor->first;
            if (line < e->firstVisibleLine) e->firstVisibleLine = line;
            if (line > e->firstVisibleLine + (kVisibleLines - 1)) e->firstVisibleLine = line - (kVisibleLines - 1);
            bool edited = false;
            if (e->intIncrease->Fire(now))
                if (IMenu::IIntAdjustable* a = node->GetIntAdjustableInterface()) a->IntAdjust(1), edited = true;
            if (e->intDecrease->Fire(now))
                if (IMenu::IIntAdjustable* a = node->GetIntAdjustableInterface()) a->IntAdjust(-1), edited = true;
            if (IMenu::IFloatAdjustable* f = node->GetFloatAdjustableInterface()) {
                const float rate = e->menuClient->GetControlValue(5) * 5.0f *
                                   (e->menuClient->GetControlValue(6) * 100.0f + 1.0f) *
                                   (1.0f - e->menuClient->GetControlValue(7));
                f->FloatAdjust(rate);
                // A running change is said once it stops.
                if (rate != 0.0f)
                    e->floatMoving = true;
                else if (e->floatMoving)
                    e->floatMoving = false, edited = true;
            }
            if (e->press->Fire(now))
                if (IMenu::IPressable* p = node->GetPressableInterface()) p->Press(), edited = true;
            // Draw.
            UnicodeTextRenderer* text = new UnicodeTextRenderer;
            const float h = text->GetFontHeight();
            Renderer renderer(100.0f, 100.0f - float(e->firstVisibleLine) * h, text, line);
            renderer.Begin();
            RenderVisitor draw(&renderer);
            e->root->Traverse(&draw);
            if (trace && (edited || node != e->selected || line != e->tracedLine)) {
                // The cursor's line as drawn (after this frame's edits).
                // An edit may have moved the node (a toggle adds lines above
                // it): the trace says where it is now.
                int now = line;
                if (edited) {
                    std::map<int, IMenu*> after;
                    LeafVisitor renumber(&after);
                    e->root->Traverse(&renumber);
                    for (auto& [at, n] : after)
                        if (n == node) now = at;
                }
                LineCollector collect(now);
                collect.Begin();
                RenderVisitor c(&collect);
                e->root->Traverse(&c);
                scePrintf("effects: editor cursor line %d: %s\n", now, collect.out.c_str());
                e->tracedLine = line;
            }
            renderer.End();
        }
        e->selected = node;
    }
    // 5. Rebuild.
    if (e->rebuildPending) {
        delete e->system;
        e->system = nullptr;
        IValue* value = e->root ? e->root->GetValueInterface() : nullptr;
        if (value) {
            DumpToFile(MakeParsable(ToString(value)));
            Instantiate(value, &e->system);
        }
        e->rebuildPending = false;
        if (e->system) {
            e->system->Initialise();
            const bool started = e->system->Start(now);
            if (trace) {
                if (started)
                    scePrintf("effects: editor rebuilt: started\n");
                else
                    scePrintf("effects: editor rebuilt: not started (%s)\n", NotStartedReason(e->system));
            }
        } else if (trace) {
            scePrintf("effects: editor rebuilt: no system\n");
        }
    }
    // 6. The editor's own system runs on the world clock.
    if (e->system) e->system->Update(now);
    // 7.
    globalEnvironment.UnbindValue("EntityId");
}

void ParticleMenu::Close() {
    if (Editor* e = menu) {
        delete e->root;
        delete e->moveUp;
        delete e->moveDown;
        delete e->intIncrease;
        delete e->intDecrease;
        delete e->press;
        delete e->build;
        delete e->menuClient;
        delete e->toggleClient;
        delete e->system;
        delete e;
        menu = nullptr;
        if (EditorTracing()) scePrintf("effects: editor closed\n");
    }
    if (InSys::Manager* manager = InputManager())
        if (InSys::ConfigManager* config = manager->GetConfigManager()) {
            config->RemoveMap(&InputMenu::controlMap, kMapKey);
            config->RemoveMap(&InputToggle::controlMap, kMapKey);
        }
}

} // namespace EffectsUtil
