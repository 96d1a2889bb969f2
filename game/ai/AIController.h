// The AI manager the game world owns and runs once a frame.
#pragma once

class AIController {
public:
    AIController();
    ~AIController();
    // One frame of AI.
    void AIUpdate();
    // Frames run so far (tests).
    int GetUpdateCount() const { return updates; }
    static int liveCount; // controllers alive (tests)

private:
    int updates = 0;
};
