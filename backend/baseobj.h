// Roots of the back end's drawable objects, the panel and the 2D sprite
// renderer, as the game-data object creates them at start-up. They hold
// nothing yet: drawing code fills them in.
#pragma once

class baseobj {
public:
    virtual ~baseobj() {}
};

class baseobjrootnode : public baseobj {};

class CPanel {
public:
    virtual ~CPanel() {}
};

class T2dSpriteRenderer {
public:
    virtual ~T2dSpriteRenderer() {}
};
