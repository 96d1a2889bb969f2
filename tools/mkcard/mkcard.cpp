// mkcard: writes a memory-card folder holding a profile for the tests.
//   mkcard CARDS continue   card 1A, profile 1: "PLAYER1" with 3-01's first
//                           restart point in restart record A
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/lib/ProfileCardWriter.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[2], "continue") != 0) {
        std::fprintf(stderr, "usage: mkcard CARDS continue\n");
        return 2;
    }
    std::string error;
    if (!tools::WriteProfileToCard(std::string(argv[1]) + "/1A", 1, tools::ContinueProfile(), error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
