/*
 * Starts the vertical-blank count by handing over to InitVBlank.
 */
#include "backend/VTimer.h"

#include "backend/display.h"

void InstallVTimer() {
    InitVBlank();
}
