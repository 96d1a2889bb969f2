// The panel layer: base objects attached to the screen, drawn after the
// world with their own orthographic camera over a cleared depth buffer.
#pragma once

class TRenderer;
class TCamera;
class TView;
class baseobjrootnode;

class CPanel {
public:
    // The root node, the orthographic camera 10 units behind the origin and
    // the view over the renderer's screen buffer set.
    CPanel();
    // Destroys every panel object still linked, the camera and the view.
    virtual ~CPanel();
    CPanel(const CPanel&) = delete;
    CPanel& operator=(const CPanel&) = delete;
    // Draws the panel objects over everything drawn so far.
    void Draw(TRenderer* renderer);

    TCamera* mPanelCamera = nullptr;
    TView* mPanelView = nullptr;
    baseobjrootnode* mPanelRoot = nullptr;
};
