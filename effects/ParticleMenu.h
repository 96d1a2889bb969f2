// The in-game particle editor: the menu tree of "Effects::IParticleSystem*"
// drawn over the game as indented lines on a dark panel, walked and edited
// with pad 0, and rebuilt into a live particle system attached to the test
// entity on request. At most one editor is open; the test entity opens it,
// runs it each frame and closes it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Components/MathLib/MathLib"
#include "Vorn/Render.h"
#include "core/InSys.h"
#include "core/InSysConfig.h"
#include "effects/EffectsMenus.h"

namespace Effects {
class IParticleSystem;
}

namespace EffectsUtil {

class ITextRenderer {
public:
    virtual ~ITextRenderer() = default;
    // Draws text with its top-left corner at (x, y).
    virtual void Render(char const* text, float x, float y, Vorn::Colour colour) = 0;
    virtual float GetFontHeight() = 0;
    virtual float GetTextWidth(char const* text) = 0;
};

// The line renderer: collects the written lines between Begin and End, then
// draws the panel (when there is a triangle renderer) and every line, the
// highlighted one opaque and the others faded.
class Renderer : public IRenderer {
public:
    struct Chunk {
        std::string text;
        Style style;
    };
    struct Line {
        std::vector<Chunk> chunks;
        int indent = 0;
    };
    // Takes ownership of the text renderer.
    Renderer(float x, float y, ITextRenderer* text, int highlighted)
        : x(x), y(y), textRenderer(text), highlightedLine(highlighted) {}
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    void Begin() override;
    void Write(std::string const& text, Style style) override;
    void Newline() override;
    void IndentUp() override { ++indent; }
    void IndentDown() override { --indent; }
    void End() override;

    // The style's colour with full alpha (0xAARRGGBB).
    static std::uint32_t StyleColour(Style style);
    static constexpr const char* kPanelShader = "hud\\autogen\\blend_alpha\\plain_white.shader";
    static constexpr float kPanelWidth = 450.0f;
    static constexpr float kIndentWidth = 30.0f;
    static constexpr float kIndentGap = 2.0f;
    static constexpr float kChunkGap = 8.0f;

    float x, y;
    std::vector<Line> lines;
    ITextRenderer* textRenderer;
    int highlightedLine;
    int indent = 0;
};

// Text through the game's text manager: font 0, the whole 640 x 480 screen
// as margins, 16 pixels a line.
class UnicodeTextRenderer : public ITextRenderer {
public:
    void Render(char const* text, float x, float y, Vorn::Colour colour) override;
    float GetFontHeight() override { return 16.0f; }
    float GetTextWidth(char const* text) override;
};

class ParticleMenu {
public:
    // Writes a tree into a renderer: a block starts a new, deeper line.
    class RenderVisitor : public IMenu::IVisitor {
    public:
        explicit RenderVisitor(IRenderer* r) : renderer(r) {}
        void EnterNode(IMenu* menu) override;
        void Leaf(IMenu* menu) override;
        void ExitNode(IMenu* menu) override;
        IRenderer* renderer;
    };
    // Numbers the focusable nodes by the line they are drawn on (the first
    // of a line wins).
    class LeafVisitor : public IMenu::IVisitor {
    public:
        explicit LeafVisitor(std::map<int, IMenu*>* table) : leaves(table) {}
        void EnterNode(IMenu* menu) override;
        void Leaf(IMenu* menu) override;
        void ExitNode(IMenu*) override {}
        std::map<int, IMenu*>* leaves;
        int line = 0;
    };

    // Fires on a press, then 0.4 s later, then every 0.1 s while held (at
    // most once a frame), by the world clock.
    class RepeatingControl {
    public:
        RepeatingControl(InSys::Client* c, unsigned control) : client(c), control(control) {}
        bool Fire(float now);
        InSys::Client* client;
        unsigned control;
        float pressTime = 0.0f;
        float repeatTime = 0.0f;
    };

    struct InputMenu {
        static const InSys::Control controls[8];
        static const InSys::SimpleControlSet controlSet;
        static const InSys::ControlSet* const controlMapInputSets[1];
        static const InSys::ControlMap::Element controlMapElements[8];
        static const InSys::ControlMap controlMap;
    };
    struct InputToggle {
        static const InSys::Control controls[2];
        static const InSys::SimpleControlSet controlSet;
        static const InSys::ControlSet* const controlMapInputSets[1];
        static const InSys::ControlMap::Element controlMapElements[2];
        static const InSys::ControlMap controlMap;
    };

    struct Editor {
        IMenu* root = nullptr;
        InSys::Client* menuClient = nullptr;
        InSys::Client* toggleClient = nullptr;
        RepeatingControl* moveUp = nullptr;
        RepeatingControl* moveDown = nullptr;
        RepeatingControl* intIncrease = nullptr;
        RepeatingControl* intDecrease = nullptr;
        RepeatingControl* press = nullptr;
        RepeatingControl* build = nullptr;
        int firstVisibleLine = 0;
        bool visible = false;
        bool rebuildPending = true;
        IMenu* selected = nullptr;
        Effects::IParticleSystem* system = nullptr;
        // The trace's state: the cursor's line last said, and whether a
        // float is being changed (said once the change stops).
        int tracedLine = -1;
        bool floatMoving = false;
    };

    static void Open();
    // One frame: binds "EntityId", toggles, moves, edits and draws the menu,
    // rebuilds when asked, and advances the system. The transform is not
    // used (the system follows the entity by its id).
    static void Run(MathLib::Matrix const& transform, int entityId);
    static void Close();

    static Editor* menu;
};

} // namespace EffectsUtil
