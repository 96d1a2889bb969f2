// What the game object draws on the players' views: markers that follow an
// entity (over it while in view, at the view's edge pointing to it while
// not), an objective owner's icon in a corner, and each player's buffer of
// recent message lines with one fading main message.
#pragma once

#include <cstdint>

#include "Components/MathLib/vector.h"

class Entity;
class ENTITYVEXAPlayer;
class IHUDGraphic;

// Appends without a terminator; each returns the position after the last
// character written. A text id the tables do not hold appends nothing.
char16_t* AddStringToBuffer(char16_t* buffer, unsigned int textId);
char16_t* AddStringToBuffer(char16_t* buffer, const char16_t* text);
// Each byte, taken as signed, becomes one unit (0x80-0xFF give 0xFF80-0xFFFF).
char16_t* AddStringToBuffer(char16_t* buffer, const char* text);

class GameHUDMarker {
public:
    GameHUDMarker(const char* visibleIcon, const char* hiddenIcon, const char* edgeIcon, const MathLib::Vec4f& colour);
    virtual ~GameHUDMarker();
    GameHUDMarker(const GameHUDMarker&) = delete;
    GameHUDMarker& operator=(const GameHUDMarker&) = delete;
    void SetPulsing(float rate, MathLib::Vec4f& colour);
    void Run(float dt);
    void PreRender(ENTITYVEXAPlayer* player, Entity* entity);
    void PostRender();

    // The icon size for a distance: 64 × k, k = 1.1 − 0.0005 × d in [0.5, 1].
    static float IconSize(float distance);
    // The edge point of a direction (x right, y up in the head's frame) in a
    // view of the given size, clamped 40 inside it.
    static MathLib::Vec2f EdgePoint(float lx, float ly, float width, float height);
    // The colour word of a colour (channels clamped to 0-255).
    static std::uint32_t ColourWord(const MathLib::Vec4f& c);

    IHUDGraphic* visibleIcon;
    IHUDGraphic* hiddenIcon;
    IHUDGraphic* edgeIcon;
    MathLib::Vec4f colour;
    MathLib::Vec4f pulseColour{0.0f, 0.0f, 0.0f, 0.0f};
    float pulseRate = 0.0f;
    float pulsePhase = 0.0f;
    // The colour the icons were last given.
    MathLib::Vec4f shownColour;
    // What the last PreRender showed: 0 nothing, 1 the icon over the entity,
    // 2 the hidden icon over it, 3 the edge icon.
    int shown = 0;
};

class GameHUDObjectOwnerGraphic {
public:
    GameHUDObjectOwnerGraphic(const char* icon, MathLib::Vec4f& colour);
    virtual ~GameHUDObjectOwnerGraphic();
    GameHUDObjectOwnerGraphic(const GameHUDObjectOwnerGraphic&) = delete;
    GameHUDObjectOwnerGraphic& operator=(const GameHUDObjectOwnerGraphic&) = delete;
    void PreRender(ENTITYVEXAPlayer* player);
    void PostRender();

    IHUDGraphic* icon;
};

class GameMessageBuffer {
public:
    static constexpr int kLines = 5;
    static constexpr int kChars = 128;
    static constexpr float kLife = 3.0f;
    static constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;
    struct Line {
        float life = 0.0f;
        std::uint32_t key = kNoKey;
        char16_t text[kChars] = {};
    };

    GameMessageBuffer() = default;
    // The new newest line's text for the caller to fill and terminate.
    char16_t* NewMessage(unsigned int key);
    void Process();
    // Ages the lines by dt seconds.
    void Process(float dt);
    void Render(float x, float y, bool centred);
    void SetMainMessageBuffer(unsigned int colour, unsigned int textId);
    void ClearMainMessageBuffer() { mainOn = false; }
    void Clear() { count = 0; }

    Line lines[kLines];
    int count = 0;
    char16_t mainText[kChars] = {};
    bool mainOn = false;
    float mainIntensity = 0.0f;
    std::uint32_t mainColour = 0;
    // What the `hud` trace last printed of the lines drawn: their count and
    // the newest line's text.
    int tracedCount = 0;
    char16_t tracedNewest[kChars] = {};

private:
    void RemoveLine(int index);
    void TraceDrawnLines();
};
