// The front end's drawing: the camera every front-end frame renders
// through, and the few calls through which the front end reaches the text
// printer and the screen-space quads (kept together so they can move to the
// quad functions and print flags of the text printer in one place).
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"
#include "Vorn/Render.h"

#include "FrontEnd/Quads.h"

class FrontEndMyCamera : public Vorn::ICamera {
public:
    FrontEndMyCamera();
    Vorn::Colour GetBackgroundColour() override { return Vorn::Colour(0.0f, 0.0f, 0.0f, 1.0f); }
    Vorn::IViewport* GetViewport() override;
    const MathLib::Matrix& GetCameraMatrix() override { return MathLib::Matrix::_identity; }
    const MathLib::Matrix& GetViewMatrix() override { return MathLib::Matrix::_identity; }
    // Aspect 4:3, a 30-degree half angle, near 10, far 50000.
    const MathLib::Matrix& GetPerspectiveMatrix() override;
    const Vorn::VornProjectionData& GetProjectionData() override { return projection; }

private:
    MathLib::Matrix projectionMatrix = MathLib::Matrix::_identity;
    Vorn::VornProjectionData projection{10.0f, 50000.0f, 0.0f, 1.0f, 1, 0};
};

namespace fe {

// Print flags of the text printer.
constexpr int kPrintAlignRight = 0x1;
constexpr int kPrintCentre = 0x2;
constexpr int kPrintHighlight = 0x4;
constexpr int kPrintScaled = 0x8;
constexpr int kPrintShadow = 0x10;
constexpr int kPrintUseMargins = 0x20;
constexpr int kPrintAltColour = 0x200;

// The text printer (nothing without one).
// Returns the vertical distance that line breaks added.
unsigned Print(std::uint32_t id, float x, float y, int flags, float param);
void PrintString(const char* text, float x, float y, int flags, float param);
void FillIn(int index, const char16_t* text);
void SetColour(int index, std::uint32_t colour);
void SetColours(std::uint32_t main, std::uint32_t highlight, std::uint32_t shadow, std::uint32_t alternative);
void SetMargin(int left, int right, int top, int bottom);
void SetFont(int font);
float StringWidth(std::uint32_t id, float scale);
float StringWidth(const char* text, float scale);

// A screen-space quad from (x, y), w × h, texture (u, v) size (tw, th), of
// the shader named (null: untextured), in one colour 0xAARRGGBB.
void Quad(const char* shader, float x, float y, float w, float h, float u, float v, float tw, float th,
          std::uint32_t colour);
// The same with a colour per corner (top left, top right, bottom left,
// bottom right), the texture turned a quarter turn when `turned`.
void QuadCorners(const char* shader, float x, float y, float w, float h, float u, float v, float tw, float th,
                 const std::uint32_t* colours, bool turned);
// A quad through four corners (p0 top-left, p1 top-right, p2 bottom-left,
// p3 bottom-right), one colour per corner, textured (0,0)..(1,1).
void Shape(const char* shader, const float* xy, const std::uint32_t* colours);
// A strip of four vertices in the order given (x, y pairs), each with its
// texture coordinates (u, v pairs) and colour, at depth z.
void Strip(const char* shader, const float* xy, const float* uv, const std::uint32_t* colours, float z);
// Quads drawn since the count was last taken (tests, the busiest frame).
int TakeQuadCount();

} // namespace fe
