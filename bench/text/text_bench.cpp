// Text layout: a wrapped, centred, shadowed paragraph with fill-ins printed
// by the game's text manager at 500 and 2,000 characters, beside the same
// paragraph laid out with FreeType (its cache subsystem giving each glyph's
// hinted advance at the dialogue font's size, as a FreeType text renderer
// does), wrapped and centred by the same rule, and the same quads
// (a shadow and the glyph per character) sent to the same recording
// renderer. Both use DejaVu Sans Bold at 11 pixels: the game through the
// font table mkfont writes from it. Checked before timing: the same number
// of quads and of lines. Also a scale curve of a HUD tree's PreRender at 64
// and 256 elements (layout wrappers over short texts).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Vorn/Render.h"
#include "hud/HudSprites.h"
#include "hud/UniCode.h"
#include "tests/common/MemoryFiles.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/TextWriter.h"

namespace {

// Counts the quads it is sent and keeps their first vertex's height (lines).
struct TextBenchRecorder : Vorn::ITriangleRenderer {
    int quads = 0;
    int vertex = 0;
    std::set<float> lines;
    bool keepLines = false;
    int FindMaterial(const RsrcManager::ResourceHandle&) override { return 1; }
    void BeginTriangleList(unsigned, bool) override {}
    void BeginTriangleStrip(unsigned, bool) override {
        ++quads;
        vertex = 0;
    }
    void RegisterVertex(const Vorn::TriangleVertex& v) override {
        // A quad's first corner: its line's height (the shadow's is 2 lower).
        if (keepLines && vertex++ == 0) lines.insert(v.position.y);
    }
    void End() override {}
    void Reset() override { quads = 0; }
    Vorn::IMaterial* GetMaterial(int) override { return nullptr; }
    void DrawScreenQuad(const Vorn::ScreenQuad&) override {}
};

constexpr float kCentreX = 320.0f, kLeft = 48.0f, kRight = 520.0f;
constexpr unsigned kFlags = PRINT_CENTRE | PRINT_SHADOW | PRINT_WRAP_WIDTH;

// A paragraph of n characters with "#1" fill-ins every few words.
std::string Paragraph(std::size_t n) {
    static const char* words[] = {"the", "squad", "moves", "#1", "through", "a", "dark", "yard", "while", "the",
                                  "guards", "talk", "near", "#1", "gate", "and", "radio", "their", "base"};
    std::string s;
    for (std::size_t i = 0; s.size() < n; ++i) {
        if (!s.empty()) s += ' ';
        s += words[i % (sizeof words / sizeof *words)];
    }
    s.resize(n);
    return s;
}
const char16_t kFillIn[] = u"CHARLIE";

// The game's side: a text manager over the real dialogue fonts.
struct GameText {
    testing_files::MemoryFileManager files;
    TextBenchRecorder recorder;
    std::unique_ptr<UniCode> text;
    UniCode* saved = nullptr;
    bool ok = false;
    // The paragraph's settings: every line drawn, the dialogue font.
    void ForParagraph() {
        text->SetMargin(0, 640, -1.0e7f, 1.0e7f);
        text->SetFont(0);
        text->SetColours(0xFFFFFFFFu);
    }
    GameText() {
        tools::DialogueFonts fonts;
        std::string error;
        if (!tools::RenderDialogueFonts(tools::kDejaVuSansBold, fonts, error)) {
            std::fprintf(stderr, "bench_text: %s\n", error.c_str());
            return;
        }
        auto& archive = files.archives["DialogueFonts.LST"];
        for (const tools::DialogueFont& f : fonts.fonts)
            archive["FRONTENDGUI\\" + f.name + ".BIN"] = tools::WriteDialogueFontBin(f.glyphs);
        files.archives["GlobalLanguage.LST"]["ENGLISH\\Global.txt"] = tools::WriteTextTable({{1, u"x"}});
        UniCode::filesOverride = &files;
        UniCode::rendererOverride = &recorder;
        text = std::make_unique<UniCode>();
        saved = pUniCode;
        pUniCode = text.get();
        text->FillinString(0, kFillIn);
        ok = true;
    }
    ~GameText() {
        pUniCode = saved;
        text.reset();
        UniCode::filesOverride = nullptr;
        UniCode::rendererOverride = nullptr;
    }
};

GameText& Game() {
    static GameText game;
    return game;
}

// The peer: FreeType's cache subsystem over the same face and size.
struct FreeTypeText {
    FT_Library library = nullptr;
    FTC_Manager manager = nullptr;
    FTC_CMapCache cmaps = nullptr;
    FTC_SBitCache sbits = nullptr;
    FTC_ScalerRec scaler{};
    bool ok = false;
    static FT_Error Open(FTC_FaceID, FT_Library lib, FT_Pointer, FT_Face* face) {
        return FT_New_Face(lib, tools::kDejaVuSansBold, 0, face);
    }
    FreeTypeText() {
        if (FT_Init_FreeType(&library)) return;
        if (FTC_Manager_New(library, 1, 1, 0, &Open, nullptr, &manager)) return;
        if (FTC_CMapCache_New(manager, &cmaps) || FTC_SBitCache_New(manager, &sbits)) return;
        scaler.face_id = reinterpret_cast<FTC_FaceID>(1);
        scaler.width = 0;
        scaler.height = 11;
        scaler.pixel = 1;
        ok = true;
    }
    ~FreeTypeText() {
        if (manager) FTC_Manager_Done(manager);
        if (library) FT_Done_FreeType(library);
    }
    int Advance(char32_t c) {
        const FT_UInt index = FTC_CMapCache_Lookup(cmaps, scaler.face_id, 0, c);
        FTC_SBit sbit = nullptr;
        if (FTC_SBitCache_LookupScaler(sbits, &scaler, FT_LOAD_DEFAULT, index, &sbit, nullptr) || !sbit) return 0;
        return sbit->xadvance;
    }
    static void Quad(Vorn::ITriangleRenderer& r, float x, float y, float w, unsigned colour) {
        r.BeginTriangleStrip(1, true);
        const float xs[4] = {x, x, x + w, x + w}, ys[4] = {y, y + 12.0f, y, y + 12.0f};
        for (int k = 0; k < 4; ++k) {
            Vorn::TriangleVertex v{};
            v.position.x = xs[k];
            v.position.y = ys[k];
            v.colour = Vorn::Colour(int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF), int(colour >> 24));
            r.RegisterVertex(v);
        }
        r.End();
    }
    // The fill-ins expanded; each line centred on x over the words that fit
    // between the bounds, and a space before a word that would pass the
    // right bound ends it (the game's wrapping rule, so both lay out alike).
    void Print(const std::string& text, float x, float y, Vorn::ITriangleRenderer& r) {
        // The working text holds at most 2,047 characters, as the game's.
        std::u32string work;
        for (std::size_t i = 0; i < text.size() && work.size() < 2047; ++i) {
            if (text[i] == '#' && i + 1 < text.size() && text[i + 1] == '1') {
                for (const char16_t* f = kFillIn; *f && work.size() < 2047; ++f) work += char32_t(*f);
                ++i;
            } else {
                work += char32_t(static_cast<unsigned char>(text[i]));
            }
        }
        std::vector<int> advances(work.size());
        for (std::size_t i = 0; i < work.size(); ++i) advances[i] = Advance(work[i]);
        const float space = float(Advance(U' '));
        // The width of the word that starts at i.
        auto word = [&](std::size_t i) {
            float w = 0;
            for (; i < work.size() && work[i] != U' '; ++i) w += float(advances[i]);
            return w;
        };
        // Where a centred line starts: the rest of the text centred on x
        // when it fits, else the words that fit between the bounds.
        auto lineStart = [&](std::size_t from) {
            float rest = 0;
            for (std::size_t i = from; i < work.size(); ++i) rest += float(advances[i]);
            if (!(x + rest / 2.0f > kRight)) return std::max(x - rest / 2.0f, kLeft);
            float p = kLeft;
            for (std::size_t i = from; i < work.size(); ++i) {
                if (work[i] == U' ' && p + space + word(i + 1) > kRight) return x - (p - kLeft) / 2.0f;
                p += float(advances[i]);
            }
            return kLeft;
        };
        float px = std::max(lineStart(0), kLeft);
        for (std::size_t i = 0; i < work.size(); ++i) {
            // A space before a word that would pass the right bound ends the line.
            if (work[i] == U' ' && px + space + word(i + 1) > kRight) {
                px = std::max(lineStart(i + 1), kLeft);
                y += 16.0f;
                continue;
            }
            Quad(r, px + 2.0f, y + 2.0f, float(advances[i]), 0x80000000u);
            Quad(r, px, y, float(advances[i]), 0xFFFFFFFFu);
            px += float(advances[i]);
        }
    }
};

FreeTypeText& Peer() {
    static FreeTypeText peer;
    return peer;
}

// Quads and lines of one print on each side, compared before any timing.
bool SameLayout(std::size_t n) {
    const std::string text = Paragraph(n);
    GameText& game = Game();
    game.ForParagraph();
    game.recorder.Reset();
    game.recorder.keepLines = true;
    game.recorder.lines.clear();
    game.text->Print(text.c_str(), kCentreX, 40.0f, kFlags, kRight);
    TextBenchRecorder peer;
    peer.keepLines = true;
    Peer().Print(text, kCentreX, 40.0f, peer);
    game.recorder.keepLines = false;
    if (game.recorder.quads != peer.quads || game.recorder.lines.size() != peer.lines.size()) {
        std::fprintf(stderr, "bench_text: %zu characters: ours %d quads on %zu heights, FreeType %d on %zu\n", n,
                     game.recorder.quads, game.recorder.lines.size(), peer.quads, peer.lines.size());
        return false;
    }
    return true;
}

void BM_TextPrintOurs(benchmark::State& state) {
    GameText& game = Game();
    const std::size_t n = std::size_t(state.range(0));
    if (!game.ok || !SameLayout(n)) {
        state.SkipWithError("the layouts differ");
        return;
    }
    const std::string text = Paragraph(n);
    for (auto _ : state) {
        game.recorder.Reset();
        game.text->Print(text.c_str(), kCentreX, 40.0f, kFlags, kRight);
        benchmark::DoNotOptimize(game.recorder.quads);
    }
    state.counters["quads"] = game.recorder.quads;
}
BENCHMARK(BM_TextPrintOurs)->Arg(500)->Arg(2000);

void BM_TextPrintFreeType(benchmark::State& state) {
    FreeTypeText& peer = Peer();
    const std::size_t n = std::size_t(state.range(0));
    if (!peer.ok || !Game().ok || !SameLayout(n)) {
        state.SkipWithError("the layouts differ");
        return;
    }
    const std::string text = Paragraph(n);
    TextBenchRecorder recorder;
    for (auto _ : state) {
        recorder.Reset();
        peer.Print(text, kCentreX, 40.0f, recorder);
        benchmark::DoNotOptimize(recorder.quads);
    }
    state.counters["quads"] = recorder.quads;
}
BENCHMARK(BM_TextPrintFreeType)->Arg(500)->Arg(2000);

double TextBenchThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Both sides alternated in each iteration, in this thread's processor time:
// `ratio` is ours ÷ FreeType's, `ours_us` and `freetype_us` a print each.
void BM_TextPrintRatio(benchmark::State& state) {
    GameText& game = Game();
    FreeTypeText& peer = Peer();
    const std::size_t n = std::size_t(state.range(0));
    if (!game.ok || !peer.ok || !SameLayout(n)) {
        state.SkipWithError("the layouts differ");
        return;
    }
    const std::string text = Paragraph(n);
    TextBenchRecorder recorder;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double t0 = TextBenchThreadSeconds();
        game.recorder.Reset();
        game.text->Print(text.c_str(), kCentreX, 40.0f, kFlags, kRight);
        const double t1 = TextBenchThreadSeconds();
        recorder.Reset();
        peer.Print(text, kCentreX, 40.0f, recorder);
        const double t2 = TextBenchThreadSeconds();
        ours += t1 - t0;
        theirs += t2 - t1;
        benchmark::DoNotOptimize(recorder.quads);
    }
    const double iterations = double(state.iterations());
    state.counters["ours_us"] = ours / iterations * 1e6;
    state.counters["freetype_us"] = theirs / iterations * 1e6;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
}
BENCHMARK(BM_TextPrintRatio)->Arg(500)->Arg(2000);

// A HUD tree of n elements: offsets, margins and centring frames in
// composites, over texts.
Hud::IElement* BenchTree(int n) {
    Hud::IComposite* root = Hud::IComposite::Create();
    static const char* labels[] = {"42", "07", "AMMO", "HP"};
    int made = 1;
    for (int i = 0; made < n; ++i) {
        Hud::IElement* leaf = Hud::IText::Create(labels[i % 4]);
        Hud::IElement* e = Hud::IOffset::Create(leaf, MathLib::Vec2f{float(i % 16) * 36.0f, float(i / 16) * 20.0f});
        e = Hud::IMarginer::Create(e, 8, 8, 4, 4);
        root->Add(e);
        made += 3;
    }
    return root;
}

void BM_HudTreePreRender(benchmark::State& state) {
    GameText& game = Game();
    if (!game.ok) {
        state.SkipWithError("no fonts");
        return;
    }
    std::unique_ptr<Hud::IElement> tree(BenchTree(int(state.range(0))));
    Hud::IElement::Box box;
    box.right = 640.0f;
    box.bottom = 480.0f;
    for (auto _ : state) {
        game.recorder.Reset();
        tree->PreRender(box);
        tree->PostRender();
        benchmark::DoNotOptimize(game.recorder.quads);
    }
    state.counters["quads"] = game.recorder.quads;
}
BENCHMARK(BM_HudTreePreRender)->Arg(64)->Arg(256);

} // namespace

BENCHMARK_MAIN();
