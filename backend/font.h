// Text printing: strings queued with a position, scale and colour, drawn at
// the frame end one textured quad per character from one font texture.
#pragma once

#include <cstddef>
#include <cstdint>

class TTextureBase;
class TTexture;

// One glyph record of "font.bin" (28 bytes in the file).
struct FONTINFO {
    std::int32_t advance;
    std::int32_t unused0;
    float left, top, right, bottom;
    std::int32_t unused1;
};

// The glyph tables of "font.bin", read field by field. Count 0 and no tables
// when the data is short or its count is not positive (with a message).
struct FontTables {
    int count = 0;
    FONTINFO* debug = nullptr;  // first table
    FONTINFO* large = nullptr;  // second table
    FONTINFO* normal = nullptr; // third table
};
FontTables ReadFontBin(const std::uint8_t* data, std::size_t size);

class CPrintCtrl {
public:
    CPrintCtrl();
    static void InitFont();
    static void FinalFont();
    static void Render();

    void Init(TTextureBase* texture, FONTINFO* table, int count);
    void Finalise();
    void At(const char* text, int x, int y, float scale, int r, int g, int b, int a);

    static void GetFileWithFileServ(const char* name);

    std::uint8_t* mQueue = nullptr;
    FONTINFO* mFontInfo = nullptr;
    TTextureBase* mFontTexture = nullptr;
    std::uint32_t mTexWidth16 = 0;
    std::uint32_t mTexHeight16 = 0;
    bool mFlipped = false;
    CPrintCtrl* mNextPrinter = nullptr;
    int mGlyphCount = 0;

    static constexpr int kBufferSize = 8192;
    static std::uint8_t mBuffer[kBufferSize];
    static std::uint8_t* mAvailable;
    static CPrintCtrl* mFirstPrinter;

};

extern CPrintCtrl DebugPrinter;
extern CPrintCtrl Printer;
extern CPrintCtrl LargePrinter;
