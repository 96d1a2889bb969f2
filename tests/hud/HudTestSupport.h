// What the HUD tests share: a triangle renderer that records the quads it
// is sent, test fonts and text tables in memory, and a text manager made
// over them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Vorn/Render.h"
#include "core/ResourceManager.h"
#include "hud/UniCode.h"
#include "tests/common/MemoryFiles.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/TextWriter.h"

namespace hudtest {

// Records each strip of four vertices as a quad; materials are numbered by
// the shader names asked for (1 upward), unknown names (in `missing`) -1.
struct RecordingTriangles : Vorn::ITriangleRenderer {
    struct Quad {
        unsigned material;
        Vorn::TriangleVertex v[4];
        int n = 0;
        float X() const { return v[0].position.x; }
        float Y() const { return v[0].position.y; }
        float W() const { return v[2].position.x - v[0].position.x; }
        float H() const { return v[1].position.y - v[0].position.y; }
        unsigned Colour() const { return v[0].colour.Word(); }
    };
    std::vector<Quad> quads;
    std::map<std::string, int> materials;
    std::vector<std::string> missing;
    int FindMaterial(const RsrcManager::ResourceHandle& h) override {
        const std::string name = h.name ? h.name : "";
        for (const std::string& m : missing)
            if (m == name) return -1;
        auto it = materials.find(name);
        if (it != materials.end()) return it->second;
        const int n = int(materials.size()) + 1;
        materials[name] = n;
        return n;
    }
    std::string MaterialName(unsigned m) const {
        for (const auto& [name, n] : materials)
            if (unsigned(n) == m) return name;
        return "";
    }
    void BeginTriangleList(unsigned, bool) override { ADD_FAILURE() << "a list where a strip was expected"; }
    void BeginTriangleStrip(unsigned m, bool) override { quads.push_back(Quad{m, {}}); }
    void RegisterVertex(const Vorn::TriangleVertex& v) override {
        Quad& q = quads.back();
        if (q.n < 4) q.v[q.n] = v;
        ++q.n;
    }
    void End() override {}
    void Reset() override { quads.clear(); }
    Vorn::IMaterial* GetMaterial(int) override { return nullptr; }
    void DrawScreenQuad(const Vorn::ScreenQuad&) override {}
};

// A test font: every code advance 10, height 12, its u the code / 256.
inline std::vector<tools::DialogueGlyph> TestGlyphs(std::size_t count = 256) {
    std::vector<tools::DialogueGlyph> g(count);
    for (std::size_t c = 0; c < count; ++c) {
        g[c].advance = 10;
        g[c].height = 12;
        g[c].uLeft = float(c) / 256.0f;
        g[c].uRight = float(c + 1) / 256.0f;
        g[c].vTop = 1.0f;
        g[c].vBottom = 0.5f;
    }
    return g;
}

inline std::u16string U(const std::string& s) { return tools::Widen(s); }

// The global texts of the tests (English and German), one level "1-01".
constexpr TextId kGlobalOnly = 0x100, kShared = 0x101, kLevelOnly = 0x102, kGeneric = 0x103;

inline testing_files::MemoryFileManager StandardFiles() {
    testing_files::MemoryFileManager files;
    auto& global = files.archives["GlobalLanguage.LST"];
    global["ENGLISH\\Global.txt"] = tools::WriteTextTable({{kGlobalOnly, U("Global")}, {kShared, U("Shared global")}},
                                                          {{kGlobalOnly, "Speech\\global.wav"}});
    global["GERMAN\\Global.txt"] = tools::WriteTextTable({{kShared, U("[DE] Shared")}});
    auto& level = files.archives["1-01Language.lst"];
    level["ENGLISH\\01-01.txt"] = tools::WriteTextTable(
        {{kLevelOnly, U("Level")}, {kShared, U("Shared level")}, {kGeneric, U("Level line")}}, {{kLevelOnly, "lvl.wav"}});
    level["ENGLISH\\00-00_GENERIC_DIALOGUES.txt"] = tools::WriteTextTable({{kGeneric, U("Generic line")}});
    auto& fonts = files.archives["DialogueFonts.LST"];
    for (const char* f : UniCode::FontNames)
        fonts[std::string("FRONTENDGUI\\") + f + ".BIN"] = tools::WriteDialogueFontBin(TestGlyphs());
    return files;
}

// Installs the files and the recorder for a text manager made over them;
// restores the overrides and pUniCode afterwards.
struct TextFixture : ::testing::Test {
    testing_files::MemoryFileManager files = StandardFiles();
    RecordingTriangles triangles;
    std::unique_ptr<UniCode> text;
    UniCode* savedUniCode = pUniCode;

    void Make() {
        UniCode::filesOverride = &files;
        UniCode::rendererOverride = &triangles;
        text = std::make_unique<UniCode>();
        text->SetColours(0xFF112233u, 0xFF445566u, 0x80000000u, 0xFF778899u);
        text->SetMargin(0, 640, 0, 480);
    }
    void SetUp() override { Make(); }
    void TearDown() override {
        text.reset();
        UniCode::filesOverride = nullptr;
        UniCode::rendererOverride = nullptr;
        pUniCode = savedUniCode;
    }
};

} // namespace hudtest
