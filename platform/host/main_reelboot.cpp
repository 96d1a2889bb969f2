// Process entry of the reelboot program: hands over to the movie player's own
// entry as the console's loader would.
#include "movieplayer/Reelboot.h"
#include "platform/host/Entry.h"

int main(int argc, char** argv) {
    static const char* const usage =
        "usage: reelboot [STRING]\n"
        "  Plays the boot movies (legal notice, two logos, attract) and starts brondels.\n"
        "  STRING, as the game hands it over (a digit, seven blanks and a movie name),\n"
        "  plays that one movie and gives the string back to the game.\n"
        "  Settings: BRONDELS_* environment variables (see the README).\n";
    return platform::RunProgram(argc, argv, {"cdrom0:\\REELBOOT;1", "host0:reelboot", &ReelbootMain, "reelboot", usage});
}
