// Stand-in for the main processor's multitap library.
#pragma once

int sceMtapInit();
int sceMtapPortOpen(int port);
int sceMtapPortClose(int port);
// Non-zero when a multitap is connected on the controller port (0 or 1; 2
// and 3 are the memory-card side of ports 0 and 1).
int sceMtapGetConnection(int port);
