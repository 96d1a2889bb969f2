// The in-game menu renderer: every menu page, dialog, option page, mission
// panel and full-screen tint the game's states show is drawn by this one
// object, built on the front end's screen class for its drawing operations,
// fade and layout fields (it is never run as a screen). The Game makes it
// (CreateGameMenuRenderer, kept in g_pGameMenuRenderer) and deletes it; the
// states describe this frame's page from their Render (immediate mode, no
// page is kept), and Game::Render calls Render last to put it on screen
// through a fixed transparent camera.
//
// Two fades of its own: the menu fade (0 page gone, 1 page in) and the
// background fade (0 no veil, 1 full veil). A positive frame time moves a
// page in (0.25 s), the negated frame time moves it out; a state leaves only
// when IsFadedOut says the page (and, with `both`, the veil) is gone.
#pragma once

#include <cstdint>

#include "Components/MathLib/MathLib"
#include "FrontEnd/BaseScreenProcess.h"
#include "Vorn/Render.h"

class ENTITYVEXAPlayer;
class GenericObjective;
struct GameStateData;

// A menu page or a dialog, filled by its state.
struct GMScreen {
    int selected = 0;
    int count = 0;
    const std::uint32_t* entries = nullptr;
    std::uint32_t title = 0;
    const char16_t* subtitle = nullptr; // shown with the title when present
    std::uint8_t instructionChoice = 0; // 0x3ec14a3b, or 0xdce887b0 when set
};

// One line of an option page.
struct GMOption {
    enum Kind : int {
        kOnOff = 0,     // byte 0/1: value entry 0 off, 1 on
        kListByte = 1,  // byte index into the value texts
        kListInt = 2,   // int index into the value texts
        kSliderByte = 3,
        kSliderInt = 4,
        kSliderFloat = 5,
        kLabel = 6,     // no value
    };
    // An int or a float, by the kind's value type.
    union Number {
        int i;
        float f;
    };
    int kind = kLabel;
    std::uint32_t label = 0;
    const std::uint32_t* values = nullptr;
    void* value = nullptr; // the byte, int or float edited in place
    Number maximum{0};
    Number minimum{0};
    Number step{0};        // sliders; a byte slider uses the low byte
    std::uint8_t reversed = 0; // left and right exchanged

    static GMOption OnOff(std::uint32_t label, const std::uint32_t* values, std::uint8_t* value);
    static GMOption ListByte(std::uint32_t label, const std::uint32_t* values, std::uint8_t* value, int min, int max);
    static GMOption ListInt(std::uint32_t label, const std::uint32_t* values, int* value, int min, int max);
    static GMOption SliderByte(std::uint32_t label, std::uint8_t* value, int min, int max, int step);
    static GMOption SliderInt(std::uint32_t label, int* value, int min, int max, int step);
    static GMOption SliderFloat(std::uint32_t label, float* value, float min, float max, float step);
    static GMOption Label(std::uint32_t label);
};

// An option page.
class GMOptionsScreen {
public:
    GMOptionsScreen();
    // Moves the selected line's value one step left (button 6) or right
    // (button 7) for the game-input player; nothing without a game or while
    // the player holds up or down (control 32 or 33).
    void ProcessInput(int player);
    // The change ProcessInput makes, by direction (tests, the states).
    void Decrease();
    void Increase();

    int selected = 0;
    int count = 0;
    GMOption* lines = nullptr;
    std::uint32_t title = 0;
    float x = 100.0f, y = 136.0f, width = 440.0f, valueOffset = 180.0f;
    std::uint8_t ownFade = 0;
    std::uint8_t hidden = 0;
    std::uint8_t shortInstructions = 0;
    std::uint8_t instructionsWithCancel = 0;
    std::uint8_t noBottomLine = 0;
    std::uint8_t valuesOnly = 0;
    float ownFadeLevel = 0.0f;
};

// An end screen (mission completed or failed, team member died).
struct GMEndScreen {
    std::uint32_t title = 0;
    std::uint32_t message = 0;
    std::uint32_t tint = 0; // red, green, blue; 0 none
    float shown = 0.0f;     // 0 to 3, advanced by the renderer
};

// The multiplayer results table.
struct GMResultScreen {
    int columns = 0;
    std::uint32_t title = 0; // not read: the title is always 0x57518917
    const std::uint32_t* headings = nullptr;
    const float* widths = nullptr; // 0: sized from the heading
    float* centres = nullptr;      // written: each column's x centre
    float top = 0.0f, height = 0.0f;
    std::uint8_t leftInstruction = 0;
    std::uint32_t leftInstructionText = 0;
};

// The objectives screen.
struct GMObjectivesScreen {
    GenericObjective* const* primary = nullptr;   // up to 6, a null entry ends
    GenericObjective* const* secondary = nullptr; // up to 4
    GameStateData* data = nullptr;
    std::uint8_t missionOver = 0;
};

// The fixed camera the overlay renders through: transparent, scene request
// 16, identity camera, a 60-degree vertical field, near 10, far 50000.
class MenuCamera : public Vorn::ICamera {
public:
    explicit MenuCamera(Vorn::IViewport* viewport) : viewport(viewport) {}
    Vorn::Colour GetBackgroundColour() override { return Vorn::Colour(0.0f, 0.0f, 0.0f, 0.0f); }
    int GetSceneRequest() override { return 16; }
    Vorn::IViewport* GetViewport() override { return viewport; }
    const MathLib::Matrix& GetCameraMatrix() override { return cameraMatrix; }
    const MathLib::Matrix& GetViewMatrix() override { return MathLib::Matrix::_identity; }
    const MathLib::Matrix& GetPerspectiveMatrix() override;
    const Vorn::VornProjectionData& GetProjectionData() override { return projection; }

private:
    MathLib::Matrix cameraMatrix = MathLib::Matrix::_identity;
    Vorn::IViewport* viewport;
    MathLib::Matrix projectionMatrix = MathLib::Matrix::_identity;
    Vorn::VornProjectionData projection{10.0f, 50000.0f, 0.0f, 1.0f, 1, 0};
};

// The full-view record: a colour word nothing reads, the 640 x 480
// rectangle (top, left, bottom, right) and a zero word.
struct FullViewRecord {
    std::uint32_t colour;
    float top, left, bottom, right;
    std::uint32_t zero;
};
extern const FullViewRecord FullView;

class GameMenuRenderer : public BaseScreenProcess {
public:
    GameMenuRenderer();
    ~GameMenuRenderer() override;
    GameMenuRenderer(const GameMenuRenderer&) = delete;
    GameMenuRenderer& operator=(const GameMenuRenderer&) = delete;

    // The text colours (faded) and margins of every page.
    void Misc() override;
    // The entries of a menu page, one or two columns.
    void PrintLinks() override;

    virtual void RunBackgroundFade(float dt);
    virtual bool IsFadedOut(bool both);
    virtual bool IsFadedIn(bool both);
    virtual void AddMenuScreen(GMScreen* screen, float dt);
    // The yes/no box over the page beneath (keeps that page's fade level).
    virtual void AddDialog(GMScreen* screen, float dt);
    virtual void AddOptionsScreen(GMOptionsScreen* screen, float dt);
    virtual void AddEndScreen(GMEndScreen* screen, float dt);
    virtual void AddResultsScreen(GMResultScreen* screen, float dt);
    virtual void AddObjectivesScreen(GMObjectivesScreen* screen, float dt);
    // Two voice icons for player 0 (upper half) or 1 (lower half).
    virtual void AddVoiceRecIndicator(int player, unsigned int colour1, unsigned int colour2);
    // A tint over the player's view.
    virtual void AddFade(ENTITYVEXAPlayer* player, unsigned int colour);
    // The semicircular compliance meter in a 114 x 57 box.
    virtual void AddComplianceBar(unsigned int colour, float value, float maximum, float centreX, float topY);
    virtual void SetupForText(float level);
    // Puts this frame's page on screen, gamma scale 1.0 around it.
    virtual void Render();

    // One option's value as the option page draws it.
    void PrintOption(GMOption* option, float x, float y, unsigned int line, unsigned int flags, long selected);
    // n blocks (character 10), 15 apart, green falling by 18 a block.
    void DisplaySliderBar(int blocks, float x, float y);
    // The count shown after the slash: one lower for kinds 1, 3 and 4.
    static int GetNPCThreshold(int threshold, int kind);
    // The screen triangles stored so far this frame; with the count taken
    // before the flow's screens drew, DrawInStoredOrder turns the triangles
    // stored since round. The pool's screen triangles are drawn from the
    // last stored back to the first, and the screens store each layer
    // (veil, boxes, texts) before the one that goes over it.
    static int ScreenTrianglesStored();
    static void DrawInStoredOrder(int storedBefore);
    // The triangles stored since storedBefore are drawn after every other
    // one, in the order they were stored: what goes over the whole screen
    // (the console-requirement messages over their dark veil).
    static void DrawLastInStoredOrder(int storedBefore);
    // A results-table player colour: 0xffb2f3fd for a winner, 0xff5394c0
    // for the others (team play: the team colour, bright for winners).
    unsigned int GetPlayerColour(int index, bool faded);

    float GetMenuFade() const { return menuFade; }
    float GetBackgroundFade() const { return backgroundFade; }
    unsigned int GetBackgroundColour() const { return backgroundColour; }
    // Sets both fades at once (tests, pictures at fixed fades).
    void SetFades(float menu, float background);
    Vorn::IViewport* GetOverlayViewport() const { return overlayViewport; }

    // The standard fade step of the page operations.
    void FadeStep(float dt);
    // The number of slider blocks a slider line shows.
    static int SliderBlocks(const GMOption& option);
    // The compliance fill: whole triangles and the partial one's factor.
    static void ComplianceFill(float value, float maximum, int& whole, float& partial);

private:
    void FullScreenRect(unsigned int colour);
    void Veil() { FullScreenRect(backgroundColour); }
    // A page's entry count and cursor, in both of the base's lists: the text
    // grid reads the choice list when a page has fewer than two entries (an
    // equipment page of one line).
    void SetEntries(long long count, long long cursor) {
        mLinkCount = mChoiceCount = count;
        mLinkCursor = mChoiceCursor = cursor;
    }
    void ObjectiveLine(GenericObjective* objective, float x, float y, float& extra);

    // The entry texts of the menu page being drawn.
    const std::uint32_t* linkTexts = nullptr;
    float menuFade = 0.0f;
    float backgroundFade = 0.0f;
    unsigned int backgroundColour = 0;
    FullViewRecord fullView;
    Vorn::IViewport* overlayViewport = nullptr;
};

// The renderer of the running game (null between levels).
extern GameMenuRenderer* g_pGameMenuRenderer;
GameMenuRenderer* CreateGameMenuRenderer();
