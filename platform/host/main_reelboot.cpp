// Process entry of the reelboot program: hands over to the movie player's own
// entry as the console's loader would.
#include "movieplayer/Reelboot.h"
#include "platform/host/Entry.h"

int main(int argc, char** argv) {
    return platform::RunProgram(argc, argv, {"cdrom0:\\REELBOOT;1", "host0:reelboot", &ReelbootMain});
}
