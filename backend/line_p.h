// Debug lines: the coloured 3D lines game code draws, collected per frame,
// clipped against the side planes of the current screen cone, projected with
// the current camera and sent to the GS as Gouraud-shaded lines.
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"
#include "backend/DmaStream.h"

class TRenderer;
struct viewplanes;

// One queued line: 64 bytes.
struct DbgLine {
    MathLib::Vec4f mStart;
    MathLib::Vec4f mStartColour; // R, G, B, A from 0 to 255
    MathLib::Vec4f mEnd;
    MathLib::Vec4f mEndColour;
};
static_assert(sizeof(DbgLine) == 64, "a debug line record is 64 bytes");

class DbgLineRender {
public:
    // Lines of one packet at most: NLOOP and the packet's size stay inside
    // what one push-buffer reservation takes.
    static constexpr int kLinesPerPacket = 255;

    // Room for bytes / 64 lines (none below 64 bytes).
    explicit DbgLineRender(int bytes);
    ~DbgLineRender();
    DbgLineRender(const DbgLineRender&) = delete;
    DbgLineRender& operator=(const DbgLineRender&) = delete;

    // Queues a line (start, colour, end, colour); dropped when the store is full.
    void Add(MathLib::Vec4f const& start, MathLib::Vec4f const& end, MathLib::Vec4f const& colour);
    // Clips, projects and sends the queued lines, then empties the queue.
    void RenderLines(TRenderer* renderer);

    int Capacity() const { return mCapacity; }
    int Count() const { return mLineCount; }

    GifTag128 mGifTag;
    viewplanes* mClipPlanes = nullptr;
    DbgLine* mLines = nullptr;
    std::int32_t mLineCount = 0;
    std::int32_t mCapacity = 0;
};
