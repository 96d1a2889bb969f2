#include "game/ai/AIController.h"

int AIController::liveCount = 0;

AIController::AIController() {
    ++liveCount;
}

AIController::~AIController() {
    --liveCount;
}

void AIController::AIUpdate() {
    ++updates;
}
