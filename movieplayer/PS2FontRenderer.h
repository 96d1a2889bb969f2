// The subtitle font renderer: one font texture in GS memory and one line of
// subtitle text drawn over the movie.
#pragma once

#include <cstdint>

#include "movieplayer/JEX.h"

namespace JEX {

// Splits subtitle drawing into an interface, a base class that stores the texture and line
// position, and a PS2 class that owns the GIF packet. SetFontTexture in the base class ends in the
// virtual LoadFontTexture, so the upload itself is the PS2 class's work.
class IFontRenderer {
public:
    virtual ~IFontRenderer() = default;
    virtual _JEXErrors Initialise(JEXToMemoryCallback* memory) = 0;
    virtual _JEXErrors Release(JEXToMemoryCallback* memory) = 0;
    virtual _JEXErrors SetFontTexture(_JEXFontTexture texture) = 0;
    virtual void SetLinePosition(float position) = 0;
    virtual _JEXErrors PrintFont(const char* text, JEXToEngineCallback* engine) = 0;
    virtual _JEXErrors LoadFontTexture() = 0;
};

class CPFontRenderer : public IFontRenderer {
public:
    _JEXErrors SetFontTexture(_JEXFontTexture texture) override;
    void SetLinePosition(float position) override;

    _JEXFontTexture mTexture{};
    // Borrowed, and compared only by address to decide whether the packet must be rebuilt.
    const char* mLastText = nullptr;
    float mLinePosition = 0.8f;
};

class PS2FontRenderer : public CPFontRenderer {
public:
    ~PS2FontRenderer() override;
    _JEXErrors Initialise(JEXToMemoryCallback* memory) override;
    _JEXErrors Release(JEXToMemoryCallback* memory) override;
    _JEXErrors PrintFont(const char* text, JEXToEngineCallback* engine) override;
    _JEXErrors LoadFontTexture() override;
    int TranslateTextureFormat();

    std::uint8_t* mPacket = nullptr; // 3,000 bytes
    // Quadwords to send: 6 after Initialise, then the full length of the last string built.
    std::int32_t mPacketQWC = 0;
    float mHorizontalOffset = 0.055555556f; // 40 / 720
    float mVerticalOffset = 0.0f;
};

} // namespace JEX
