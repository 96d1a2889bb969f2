// Roots of the back end's drawable objects, the panel and the 2D sprite
// renderer, as the game-data object creates them at start-up. They hold
// nothing yet: drawing code fills them in.
#pragma once

class TRenderer;
namespace MathLib {
struct Matrix;
}

class baseobj {
public:
    virtual ~baseobj() {}
    // Draws the object and everything linked under it (the drawing comes
    // with the scene's drawable objects).
    virtual void Draw(MathLib::Matrix const&) {}
};

class baseobjrootnode : public baseobj {};

class CPanel {
public:
    virtual ~CPanel() {}
    // Draws the panel layer (the drawing comes with the panel).
    void Draw(TRenderer*) {}
};

class T2dSpriteRenderer {
public:
    virtual ~T2dSpriteRenderer() {}
    // Draws every 2D sprite (the drawing comes with the sprites).
    void Render(TRenderer*) {}
};
