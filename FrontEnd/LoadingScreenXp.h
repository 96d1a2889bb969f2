// The loading screen and the progress bars drawn while a level loads.
//
// The loading screen is the last front-end screen before a level: a hint
// picture with its text, the heading and an empty bar. It hands its bar to
// the world and leaves as soon as it has faded in; the world then calls the
// bar at each stage of the load, and each call draws the bar over the still
// picture and renders a whole frame of its own.
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"
#include "FrontEnd/BaseScreenProcess.h"
#include "Vorn/Render.h"
#include "world/World.h"

// The hint pictures and their texts (0: none), by GameInfo::LoadingHintIndex.
extern const char HelpShaders[4][32];
extern const std::uint32_t Helptext[4];

// The 50-cell bar, rendered through its own camera.
class ProgressBar : public IProgressBar {
public:
    static constexpr int barCount = 50;
    static constexpr int barStep = 6;
    static constexpr int barWidth = 5;
    static constexpr int barHeight = 16;

    // The camera a progress frame renders through: no background, only the
    // triangle renderer, identity matrices.
    class ProgressCamera : public Vorn::ICamera {
    public:
        ~ProgressCamera() override {}
        Vorn::Colour GetBackgroundColour() override { return Vorn::Colour(0.0f, 0.0f, 0.0f, 0.0f); }
        int GetSceneRequest() override { return 16; }
        Vorn::IViewport* GetViewport() override;
        const MathLib::Matrix& GetCameraMatrix() override { return MathLib::Matrix::_identity; }
        const MathLib::Matrix& GetViewMatrix() override { return MathLib::Matrix::_identity; }
        const MathLib::Matrix& GetPerspectiveMatrix() override { return MathLib::Matrix::_identity; }
        const Vorn::VornProjectionData& GetProjectionData() override { return projection; }

    private:
        Vorn::VornProjectionData projection{10.0f, 50000.0f, 0.0f, 1.0f, 1, 0};
    };

    ProgressBar() = default;
    ProgressBar(int x0, int y0) : x(x0), y(y0) {}
    virtual ~ProgressBar() = default;

    // Draws the bar at the fraction (0..1) of the load and renders a frame.
    void DrawProgressBar(float fraction) override;

    // The cells filled at a fraction: 50 × fraction truncated, the fraction
    // held to 0..1 and a NaN taken as 0.
    static int FilledCells(float fraction);
    // The 50 cells at (x, y) into the triangle renderer, without rendering.
    static void DrawCells(Vorn::ITriangleRenderer* triangles, int x, int y, float fraction);

    ProgressCamera camera;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The controller diagram's bar: the same members, constants and drawing.
class DemoProgressBar : public IProgressBar {
public:
    static constexpr int barCount = 50;
    static constexpr int barStep = 6;
    static constexpr int barWidth = 5;
    static constexpr int barHeight = 16;

    DemoProgressBar() = default;
    DemoProgressBar(int x0, int y0) : x(x0), y(y0) {}
    virtual ~DemoProgressBar() = default;

    void DrawProgressBar(float fraction) override;

    ProgressBar::ProgressCamera camera;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class LoadingScreen : public BaseScreenProcess {
public:
    LoadingScreen();
    ~LoadingScreen() override;
    kEnumScreen GetScreenBack() override { return kEquipmentSelectScreen; }
    kEnumScreen GetScreenEnumChoice() override { return kNoScreen; }
    kEnumScreen GetScreenEnum(long) override { return kNoScreen; }
    kEnumScreen GetCurrentEnum() override { return kLoadingScreen; }
    void OnInit() override;
    void OnUnInit() override;
    void PrintLinks() override;
    // It accepts no input of its own.
    int OnSelect(unsigned char) override { return 0; }
    int OnBack(unsigned char) override { return 0; }

    // The bar every loading screen hands to the world.
    static ProgressBar& StaticProgressBar();
};
