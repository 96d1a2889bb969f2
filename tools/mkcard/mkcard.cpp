// mkcard CARDS [grenade=K] [name=NAME]: writes memory card 1A into the cards
// folder CARDS (what BRONDELS_CARDS names) holding one profile: the reset
// profile, named NAME ("PLAYER1" unless given), whose grenades are of kind K
// (0 concussion, 1 EMP, 2 smoke, 3 CS gas, 4 flash-bang; 4 unless given). A
// development boot (`-map`) plays with profile 1 of card 1A when the card
// holds one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/lib/ProfileCardWriter.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkcard CARDS [grenade=0-4] [name=NAME]\n");
        return 2;
    }
    int grenade = 4;
    std::string name = "PLAYER1";
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "grenade=", 8) == 0) {
            char* end = nullptr;
            const long k = std::strtol(argv[i] + 8, &end, 10);
            if (end == argv[i] + 8 || *end || k < 0 || k > 4) {
                std::fprintf(stderr, "mkcard: grenade kind '%s' is not 0-4\n", argv[i] + 8);
                return 2;
            }
            grenade = static_cast<int>(k);
        } else if (std::strncmp(argv[i], "name=", 5) == 0) {
            name = std::string(argv[i] + 5).substr(0, 8);
        } else {
            std::fprintf(stderr, "mkcard: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }
    std::string error;
    if (!tools::WriteProfileCard(argv[1], 0, 0, tools::GrenadeProfile(name.c_str(), grenade), &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return 1;
    }
    std::printf("card 1A in %s: profile 1 \"%s\", grenades of kind %d\n", argv[1], name.c_str(), grenade);
    return 0;
}
