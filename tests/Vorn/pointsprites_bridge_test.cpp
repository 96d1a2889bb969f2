// The point-sprite bridge: the texture is selected on the back end's
// renderer, then the sprites go out as its particle batches.
#include <gtest/gtest.h>

#include <cstring>

#include "Vorn/PS2/QIBPointSprites.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/dmaport.h"
#include "backend/gamedata.h"
#include "backend/renderer.h"
#include "backend/texture.h"

namespace {

std::uint32_t W32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

TEST(QIBPointSprites, SelectsTheTextureThenSendsTheBatches) {
    gamedata* saved = GameData;
    TTexture* savedWhite = gWhiteTexture;
    // A renderer of its own takes over DMA channel 1 while it lives.
    DmaStream* savedStream = currentStream;
    const int savedHandle = dmaHandle;
    // Without a renderer nothing happens.
    GameData = nullptr;
    MathLib::Vec4f p[2] = {{0, 0, 5, 1}, {1, 0, 5, 1}};
    int c[2] = {0x7FFFFFFF, 0x7FFFFFFF};
    Vorn::QIBRenderPointSprites(2, p, c, 2, nullptr);

    Display.Init(false, true, false, 16384);
    {
        TRenderer r(32768, 16384, 4, 65536);
        r.Init(false);
        TCamera camera;
        gamedata g;
        g.mRenderer = &r;
        g.mCamera = &camera;
        GameData = &g;
        gWhiteTexture = nullptr;
        TTexture texture;
        texture.SetState(TPhysicalTexture::kResident);
        const std::uint8_t* from = r.mStream.Cursor();
        Vorn::QIBRenderPointSprites(2, p, c, 2, &texture);
        EXPECT_EQ(&texture, r.mTextureManager.mCurrent); // selected first
        // The batch header follows the texture's packets.
        int batches = 0;
        for (const std::uint8_t* q = from; q < r.mStream.Cursor(); q += 16 + 16 * (W32(q) & 0xFFFF))
            if (W32(q + 12) == 0x6C038000u) {
                ++batches;
                EXPECT_EQ(2u, W32(q + 16));
            }
        EXPECT_EQ(1, batches);
        r.mStream.Kick();
        r.mStream.BlockUntilIdle();
    }
    GameData = saved;
    gWhiteTexture = savedWhite;
    // The channel back to the stream that had it (its handler stayed).
    currentStream = savedStream;
    dmaHandle = savedHandle;
    if (savedStream) dmaport::EnableChannel1();
}
