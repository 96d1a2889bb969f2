#include "tools/lib/HudImages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "hud/HudSprites.h"
#include "tools/lib/FacePicture.h"

namespace tools {

namespace {

struct HudCanvas {
    unsigned w, h;
    QibImage img;
    HudCanvas(unsigned w, unsigned h) : w(w), h(h) {
        img.format = 0;
        img.width = w;
        img.height = h;
        img.texels.assign(std::size_t(w) * h * 4, 0);
    }
    // Alpha 0x80 is opaque.
    void Put(int x, int y, std::uint32_t rgb, std::uint8_t a = 0x80) {
        if (x < 0 || y < 0 || unsigned(x) >= w || unsigned(y) >= h) return;
        std::uint8_t* t = &img.texels[(std::size_t(y) * w + unsigned(x)) * 4];
        t[0] = std::uint8_t(rgb >> 16);
        t[1] = std::uint8_t(rgb >> 8);
        t[2] = std::uint8_t(rgb);
        t[3] = a;
    }
    void Fill(int x0, int y0, int x1, int y1, std::uint32_t rgb, std::uint8_t a = 0x80) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Put(x, y, rgb, a);
    }
    void Frame(int x0, int y0, int x1, int y1, std::uint32_t rgb, int t = 1) {
        Fill(x0, y0, x1, y0 + t, rgb);
        Fill(x0, y1 - t, x1, y1, rgb);
        Fill(x0, y0, x0 + t, y1, rgb);
        Fill(x1 - t, y0, x1, y1, rgb);
    }
    void Disc(float cx, float cy, float r, std::uint32_t rgb, std::uint8_t a = 0x80) {
        for (int y = int(cy - r); y <= int(cy + r); ++y)
            for (int x = int(cx - r); x <= int(cx + r); ++x) {
                const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                if (dx * dx + dy * dy <= r * r) Put(x, y, rgb, a);
            }
    }
    void Ring(float cx, float cy, float r, float t, std::uint32_t rgb) {
        for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
            for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
                const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d <= r && d >= r - t) Put(x, y, rgb);
            }
    }
};

// A segment digit (0-9), ':' (10) or '.' (11) in the cell (x, y, cw, ch).
void HudDigit(HudCanvas& c, int glyph, int x, int y, int cw, int ch, std::uint32_t rgb) {
    static const std::uint8_t segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const int t = std::max(1, cw / 6);
    const int l = x + t, r = x + cw - 2 * t, top = y + t, mid = y + ch / 2, bot = y + ch - t;
    if (glyph == 10) {
        c.Fill(x + cw / 2 - t, y + ch / 3, x + cw / 2 + t, y + ch / 3 + 2 * t, rgb);
        c.Fill(x + cw / 2 - t, y + 2 * ch / 3, x + cw / 2 + t, y + 2 * ch / 3 + 2 * t, rgb);
        return;
    }
    if (glyph == 11) {
        c.Fill(x + cw / 2 - t, bot - 2 * t, x + cw / 2 + t, bot, rgb);
        return;
    }
    const std::uint8_t s = segments[glyph];
    if (s & 0x01) c.Fill(l, top, r + t, top + t, rgb);
    if (s & 0x02) c.Fill(r, top, r + t, mid, rgb);
    if (s & 0x04) c.Fill(r, mid, r + t, bot, rgb);
    if (s & 0x08) c.Fill(l, bot - t, r + t, bot, rgb);
    if (s & 0x10) c.Fill(l, mid, l + t, bot, rgb);
    if (s & 0x20) c.Fill(l, top, l + t, mid, rgb);
    if (s & 0x40) c.Fill(l, mid - t / 2, r + t, mid - t / 2 + t, rgb);
}

std::string HudLower(const std::string& s) {
    std::string r = s;
    for (char& ch : r) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return r;
}

bool HudNameHas(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// The picture as 8-bit indices into a palette of its own colours (a
// quarter of the memory): the drawings use few colours. A picture of more
// than 256 colours stays 32-bit.
QibImage HudIndexed(const QibImage& image) {
    std::vector<std::uint32_t> colours;
    QibImage out;
    out.format = 19;
    out.width = image.width;
    out.height = image.height;
    out.texels.resize(std::size_t(image.width) * image.height);
    for (std::size_t i = 0; i < out.texels.size(); ++i) {
        const std::uint8_t* t = &image.texels[i * 4];
        const std::uint32_t word = std::uint32_t(t[0]) | std::uint32_t(t[1]) << 8 | std::uint32_t(t[2]) << 16 |
                                   std::uint32_t(t[3]) << 24;
        auto it = std::find(colours.begin(), colours.end(), word);
        if (it == colours.end()) {
            if (colours.size() == 256) return image;
            colours.push_back(word);
            it = colours.end() - 1;
        }
        out.texels[i] = std::uint8_t(it - colours.begin());
    }
    out.palette = colours;
    out.palette.resize(256, 0);
    return out;
}

} // namespace

QibImage DrawHudImage(const std::string& material, unsigned w, unsigned h, unsigned nw, unsigned nh) {
    HudCanvas c(w, h);
    const std::string m = HudLower(material);
    const int W = int(nw), H = int(nh);
    const std::uint32_t white = 0xFFFFFF;
    if (HudNameHas(m, "numbers")) {
        const bool timer = HudNameHas(m, "timer");
        const int glyphs = timer ? 12 : 10;
        const int cw = W / glyphs;
        // The timer's layout overlaps neighbouring digits by 7 or 8 of a big
        // digit's 20 columns: its glyphs keep to the middle of their cells.
        const int inset = timer ? cw / 5 : 0;
        for (int g = 0; g < glyphs; ++g) HudDigit(c, g, g * cw + inset, 0, cw - 2 * inset, H, white);
    } else if (HudNameHas(m, "plain_white") || HudNameHas(m, "timerbar-inside") || HudNameHas(m, "whitelight")) {
        c.Fill(0, 0, W, H, white);
    } else if (HudNameHas(m, "timerbar")) {
        c.Frame(0, 0, W, H, white, 2);
    } else if (HudNameHas(m, "_bg") || HudNameHas(m, "bottom") || HudNameHas(m, "box1")) {
        c.Fill(0, 0, W, H, 0x202838, 0x60);
        c.Frame(0, 0, W, H, white);
    } else if (HudNameHas(m, "health_")) {
        c.Fill(0, 0, W, H, white);
    } else if (HudNameHas(m, "boolet")) {
        c.Fill(W / 4, H / 4, 3 * W / 4, H, white);
        c.Disc(float(W) / 2, float(H) / 4, float(W) / 4, white);
    } else if (HudNameHas(m, "nade")) {
        c.Disc(float(W) / 2, float(H) * 0.6f, float(W) * 0.4f, white);
        c.Fill(W / 2 - 2, 0, W / 2 + 2, H / 4, white);
    } else if (HudNameHas(m, "brak")) {
        c.Fill(0, 0, W, 3, white);
        c.Fill(0, 0, 3, H, white);
    } else if (HudNameHas(m, "damage_left")) {
        // Stretched over the whole view: red along its left edge, fading
        // out within the outer quarter; the rest of the view stays clear.
        for (int x = 0; x < W; ++x) {
            const float t = 1.0f - (float(x) + 0.5f) / (0.25f * float(W));
            if (t > 0.0f) c.Fill(x, 0, x + 1, H, 0xFF2010, std::uint8_t(std::lround(128.0f * t * t)));
        }
    } else if (HudNameHas(m, "damage_centre")) {
        // A red rim round the whole view, clear in its middle.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float dx = ((float(x) + 0.5f) / float(W)) * 2.0f - 1.0f;
                const float dy = ((float(y) + 0.5f) / float(H)) * 2.0f - 1.0f;
                const float t = std::clamp((std::max(std::fabs(dx), std::fabs(dy)) - 0.6f) / 0.4f, 0.0f, 1.0f);
                if (t > 0.0f) c.Put(x, y, 0xFF2010, std::uint8_t(std::lround(128.0f * t * t)));
            }
    } else if (HudNameHas(m, "cross_dot")) {
        c.Disc(float(W) / 2, float(H) / 2, 2.5f, white);
    } else if (HudNameHas(m, "aim_dont")) {
        c.Ring(float(W) / 2, float(H) / 2, float(W) * 0.4f, 3, white);
        for (int i = 0; i < W * 8 / 10; ++i) c.Fill(W / 10 + i - 1, H / 10 + i - 1, W / 10 + i + 2, H / 10 + i + 2, white);
    } else if (HudNameHas(m, "cross_")) {
        const int cx = W / 2, cy = H / 2;
        const int gap = HudNameHas(m, "shotgun") ? 10 : HudNameHas(m, "pistol") ? 6 : 4;
        c.Fill(cx - 1, cy - 20, cx + 1, cy - gap, white);
        c.Fill(cx - 1, cy + gap, cx + 1, cy + 20, white);
        c.Fill(cx - 20, cy - 1, cx - gap, cy + 1, white);
        c.Fill(cx + gap, cy - 1, cx + 20, cy + 1, white);
        if (HudNameHas(m, "sniper") || HudNameHas(m, "mac_gun")) c.Ring(float(cx), float(cy), 14, 1.5f, white);
    } else if (HudNameHas(m, "hudface_") || HudNameHas(m, "_top")) {
        // A head and shoulders over a dark plate, coloured by the name.
        std::uint32_t hash = 2166136261u;
        for (char ch : m) hash = (hash ^ std::uint8_t(ch)) * 16777619u;
        const std::uint32_t tone = 0x404040 | (hash & 0x7F7F7F);
        c.Fill(0, 0, W, H, 0x101820, 0x70);
        c.Disc(float(W) / 2, float(H) * 0.38f, float(W) * 0.22f, tone);
        c.Disc(float(W) / 2, float(H) * 1.0f, float(W) * 0.42f, tone);
        c.Frame(0, 0, W, H, white);
    } else if (HudNameHas(m, "sniper_scope") || HudNameHas(m, "binac")) {
        // The top-right quarter: dark outside the circle centred at the
        // bottom-left corner.
        const float r = float(std::min(W, H)) * (HudNameHas(m, "binac") ? 0.9f : 0.95f);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float dx = float(x) + 0.5f, dy = float(H - y) - 0.5f;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d > r) c.Put(x, y, 0x000000);
                else if (d > r - 2) c.Put(x, y, 0x303030);
            }
        if (HudNameHas(m, "sniper")) c.Fill(0, H - 1, W, H, 0x000000);
    } else if (HudNameHas(m, "scope_m")) {
        c.Fill(2, 3, 4, H - 3, white);
        c.Fill(W - 4, 3, W - 2, H - 3, white);
        for (int i = 0; i < W / 2 - 2; ++i) c.Fill(2 + i, 3 + i, 4 + i, 5 + i, white);
        for (int i = 0; i < W / 2 - 2; ++i) c.Fill(W - 4 - i, 3 + i, W - 2 - i, 5 + i, white);
    } else if (HudNameHas(m, "scope_+")) {
        c.Fill(W / 2 - 1, 3, W / 2 + 1, H - 3, white);
        c.Fill(3, H / 2 - 1, W - 3, H / 2 + 1, white);
    } else if (HudNameHas(m, "scope_-")) {
        c.Fill(3, H / 2 - 1, W - 3, H / 2 + 1, white);
    } else if (HudNameHas(m, "enterclear")) {
        const int n = m[m.find("enterclear") + 10] - '0';
        c.Ring(float(W) / 2, float(H) / 2, float(W) * 0.45f, 3, white);
        HudDigit(c, 4 - n, W / 3, H / 4, W / 3, H / 2, white);
    } else if (HudNameHas(m, "cant_operate")) {
        for (int i = 0; i < W; ++i) {
            c.Fill(i - 2, i - 2, i + 2, i + 2, 0xFF2020);
            c.Fill(W - i - 2, i - 2, W - i + 2, i + 2, 0xFF2020);
        }
    } else if (HudNameHas(m, "icon_") || HudNameHas(m, "shad_") || HudNameHas(m, "cctv")) {
        c.Ring(float(W) / 2, float(H) / 2, float(std::min(W, H)) * 0.45f, 3, white);
        c.Disc(float(W) / 2, float(H) / 2, float(std::min(W, H)) * 0.15f, white);
    } else {
        c.Frame(0, 0, W, H, white);
    }
    return HudIndexed(c.img);
}

void AddHudTextures(QibWriter& w) {
    int count = 0;
    const Hud::HudImageSize* rows = Hud::HudImageSizes(count);
    for (int i = 0; i < count; ++i) {
        const Hud::HudImageSize& r = rows[i];
        w.AddTexture(r.material, DrawHudImage(r.material, unsigned(r.textureWidth), unsigned(r.textureHeight),
                                              unsigned(r.width), unsigned(r.height)));
    }
    const char* markers[4] = {"HUD\\Multiplayer\\icon_cuffs.shader", "HUD\\Multiplayer\\icon_target1.shader",
                              "HUD\\Multiplayer\\icon_target2.shader", "HUD\\Multiplayer\\icon_target3.shader"};
    for (const char* name : markers) w.AddTexture(name, DrawHudImage(name, 64, 64, 64, 64));
}

namespace {

// A CT32 picture w x h from a function of (x, y) giving {r, g, b, a}; alpha
// 0x80 is opaque, 0 leaves the picture behind it.
template <typename F> QibImage PagePicture(unsigned w, unsigned h, F texel) {
    HudCanvas c(w, h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const std::uint32_t rgba = texel(float(x) + 0.5f, float(y) + 0.5f);
            if (rgba & 0xffu) c.Put(int(x), int(y), rgba >> 8, std::uint8_t(rgba & 0xffu));
        }
    return std::move(c.img);
}

constexpr std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return (r << 24) | (g << 16) | (b << 8) | a;
}

// Distance from the point (px, py) to the segment (ax, ay)-(bx, by).
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    float t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace

void AddGamePageTextures(QibWriter& w) {
    // The meter's quarter: the pivot is the texture's texel (57, 0), the
    // meter's box 57 texels deep, so the ring lies between radii 30 and 56.
    auto radius = [](float x, float y) { return std::sqrt((x - 57.0f) * (x - 57.0f) + y * y); };
    w.AddTexture("restrail_lines.shader", PagePicture(64, 64, [&](float x, float y) {
                     const float r = radius(x, y);
                     const bool edge = (r >= 27.0f && r < 30.0f) || (r >= 53.0f && r < 56.0f);
                     if (edge) return Rgba(255, 255, 255, 0x80);
                     return r >= 30.0f && r < 53.0f ? Rgba(255, 255, 255, 0x18) : 0u;
                 }));
    w.AddTexture("restrail_bar.shader", PagePicture(64, 64, [&](float x, float y) {
                     const float r = radius(x, y);
                     return r >= 31.0f && r < 52.0f ? Rgba(255, 255, 255, 0x80) : 0u;
                 }));
    // The signs fill the part of their 64 x 64 picture the pages show
    // (49 x 60 texels from the top left).
    constexpr float kSignW = 49.0f, kSignH = 60.0f;
    w.AddTexture("FrontendGUI\\mission_tick.shader", PagePicture(64, 64, [&](float x, float y) {
                     const float d = std::min(SegmentDistance(x, y, 8.0f, 32.0f, 20.0f, 50.0f),
                                              SegmentDistance(x, y, 20.0f, 50.0f, 42.0f, 8.0f));
                     return d < 4.5f ? Rgba(60, 230, 60, 0x80) : 0u;
                 }));
    w.AddTexture("FrontendGUI\\mission_cross.shader", PagePicture(64, 64, [&](float x, float y) {
                     const float d = std::min(SegmentDistance(x, y, 8.0f, 10.0f, kSignW - 8.0f, kSignH - 10.0f),
                                              SegmentDistance(x, y, kSignW - 8.0f, 10.0f, 8.0f, kSignH - 10.0f));
                     return d < 4.5f ? Rgba(230, 40, 40, 0x80) : 0u;
                 }));
    w.AddTexture("FrontendGUI\\mission_q.shader", PagePicture(64, 64, [&](float x, float y) {
                     // A hook (the upper half of a ring and its stem) over a dot.
                     const float cx = kSignW / 2.0f, cy = 20.0f;
                     const float r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                     const bool hook = r >= 7.0f && r < 12.0f && (y < cy || x > cx);
                     const bool stem = SegmentDistance(x, y, cx + 2.0f, cy + 9.0f, cx, 40.0f) < 2.5f;
                     const bool dot = (x - cx) * (x - cx) + (y - 49.0f) * (y - 49.0f) < 12.0f;
                     return hook || stem || dot ? Rgba(250, 220, 60, 0x80) : 0u;
                 }));
    w.AddTexture("FrontendGUI\\objectives_face1.shader", PagePicture(64, 64, [&](float x, float y) {
                     switch (FacePartAt(x, y)) {
                     case FacePart::Eye: return Rgba(30, 30, 40, 0x80);
                     case FacePart::Head: return Rgba(210, 170, 140, 0x80);
                     case FacePart::Shoulders: return Rgba(70, 80, 110, 0x80);
                     case FacePart::Ground: return Rgba(30, 40, 60, 0x80);
                     case FacePart::Clear: break;
                     }
                     return 0u;
                 }));
    // The voice indicator: a microphone (first layer) and the waves beside
    // it (second), each tinted by its own colour.
    w.AddTexture("voice_01.shader", PagePicture(64, 64, [&](float x, float y) {
                     const bool capsule = SegmentDistance(x, y, 32.0f, 16.0f, 32.0f, 32.0f) < 8.0f;
                     const bool stand = SegmentDistance(x, y, 32.0f, 40.0f, 32.0f, 50.0f) < 2.0f ||
                                        SegmentDistance(x, y, 24.0f, 51.0f, 40.0f, 51.0f) < 2.0f;
                     return capsule || stand ? Rgba(255, 255, 255, 0x80) : 0u;
                 }));
    w.AddTexture("voice_02.shader", PagePicture(64, 64, [&](float x, float y) {
                     const float r = std::sqrt((x - 32.0f) * (x - 32.0f) + (y - 26.0f) * (y - 26.0f));
                     const bool wave = std::fabs(x - 32.0f) > 11.0f && ((r >= 13.0f && r < 16.0f) || (r >= 20.0f && r < 23.0f));
                     return wave ? Rgba(255, 255, 255, 0x80) : 0u;
                 }));
    // The slider's frame. The pages stretch the picture over 256 x 16 (a
    // texel is 2 pixels wide) and draw the blocks from 44 pixels into it,
    // 15 apart: the ten blocks' button-glyph art covers 54 to 201. The
    // selection arrows are button glyphs too (32-pixel cells whose art
    // fills 4 to 28), whose art ends at 36 on the left and starts at 212 on
    // the right of a byte slider's picture (43 and 219 for the float
    // slider, drawn 7 pixels further left). The frame stands between the
    // two, from 46 to 208; the rest of the picture is clear.
    w.AddTexture("sound_bar.shader", PagePicture(128, 8, [](float x, float y) {
                     constexpr float kLeft = 23.0f, kRight = 104.0f;
                     if (x < kLeft || x >= kRight) return 0u;
                     const bool edge = y < 1.0f || y > 7.0f || x < kLeft + 1.0f || x >= kRight - 1.0f;
                     return edge ? Rgba(255, 255, 255, 0x80) : Rgba(40, 40, 80, 0x40);
                 }));
}

} // namespace tools
