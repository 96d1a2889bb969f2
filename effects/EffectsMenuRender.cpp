// The particle editor's drawing: the line renderer with its panel, the text
// output through the text manager, and the visitors that write a menu tree
// into lines and number its focusable nodes.
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "effects/ParticleMenu.h"
#include "hud/UniCode.h"
#include "Vorn/Render.h"
#include "Vorn/Vorn.h"

namespace EffectsUtil {

Renderer::~Renderer() {
    delete textRenderer;
}

void Renderer::Begin() {
    indent = 0;
    Newline();
}

void Renderer::Write(std::string const& text, Style style) {
    if (lines.empty()) Newline();
    lines.back().indent = indent;
    lines.back().chunks.push_back({text, style});
}

void Renderer::Newline() {
    lines.emplace_back();
}

std::uint32_t Renderer::StyleColour(Style style) {
    switch (style) {
    case STYLE_VALUE: return 0xFFCCCCCCu;
    case STYLE_LABEL: return 0xFF66AACCu;
    case STYLE_CHOSEN: return 0xFFAAFFAAu;
    case STYLE_INACTIVE: return 0xFF666666u;
    }
    return 0xFFCCCCCCu;
}

void Renderer::End() {
    if (textRenderer) {
        const float h = textRenderer->GetFontHeight();
        float top = y;
        int previousIndent = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (line.indent != previousIndent) {
                top += kIndentGap;
                previousIndent = line.indent;
            }
            float left = x + float(line.indent) * kIndentWidth;
            const std::uint32_t alpha = int(i) == highlightedLine ? 0xFFu : 0x66u;
            for (const Chunk& chunk : line.chunks) {
                const std::uint32_t colour = (StyleColour(chunk.style) & 0x00FFFFFFu) | (alpha << 24);
                textRenderer->Render(chunk.text.c_str(), left, top, Vorn::Colour::FromWord(colour));
                left += textRenderer->GetTextWidth(chunk.text.c_str()) + kChunkGap;
            }
            top += h;
        }
    }
    // The panel behind the lines: black at alpha 0xEE over the left 450
    // pixels, the full height. The screen triangles of a frame are drawn
    // from the last registered back to the first, so the panel is
    // registered after the text to lie beneath it.
    Vorn::ITriangleRenderer* tr = theVorn ? theVorn->GetTriangleRenderer() : nullptr;
    if (tr) {
        RsrcManager::ResourceMgr* resources = RsrcManager::ResourceMgr::GetSingleton();
        RsrcManager::ResourcePool* pool = resources ? resources->GetDefaultResourcePool() : nullptr;
        const int material = tr->FindMaterial(RsrcManager::ResourceHandle(kPanelShader, pool));
        const Vorn::Colour panel = Vorn::Colour::FromWord(0xEE000000u);
        tr->BeginTriangleStrip(static_cast<unsigned int>(material), true);
        const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 480.0f}, {kPanelWidth, 0.0f}, {kPanelWidth, 480.0f}};
        for (const auto& c : corners)
            tr->RegisterVertex(Vorn::TriangleVertex{MathLib::Vec3f{c[0], c[1], 0.5f}, 0.0f, 0.0f, panel});
        tr->End();
    }
    lines.clear();
}

void UnicodeTextRenderer::Render(char const* text, float x, float y, Vorn::Colour colour) {
    if (!pUniCode) return;
    pUniCode->SetMargin(0.0f, 640.0f, 0.0f, 480.0f);
    pUniCode->SetFont(0);
    pUniCode->SetColours(colour.value);
    pUniCode->Print(text, x, y, 0, 0.0f);
}

float UnicodeTextRenderer::GetTextWidth(char const* text) {
    if (!pUniCode) return 0.0f;
    pUniCode->SetFont(0);
    return pUniCode->StringWidth(text, 1.0f);
}

void ParticleMenu::RenderVisitor::EnterNode(IMenu* menu) {
    if (menu->IsBlock()) {
        renderer->IndentUp();
        renderer->Newline();
    }
}

void ParticleMenu::RenderVisitor::ExitNode(IMenu* menu) {
    if (menu->IsBlock()) renderer->IndentDown();
}

void ParticleMenu::RenderVisitor::Leaf(IMenu* menu) {
    EnterNode(menu);
    if (IMenu::IRenderable* r = menu->GetRenderableInterface()) r->Render(renderer);
    ExitNode(menu);
}

void ParticleMenu::LeafVisitor::EnterNode(IMenu* menu) {
    if (menu->IsBlock()) ++line;
}

void ParticleMenu::LeafVisitor::Leaf(IMenu* menu) {
    EnterNode(menu);
    if (menu->IsFocusable()) leaves->emplace(line, menu);
    ExitNode(menu);
}

} // namespace EffectsUtil
