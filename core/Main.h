// The game program's entry. On the console this is the program's main; on
// this host the platform entry (platform/host/Entry.h) calls it with the
// console-style argument list.
#pragma once

#include <cstddef>

int BrondelsMain(int argc, char** argv);

// Builds the program's static objects in their fixed order (once).
void ConstructStaticObjects();

// The development command line: the arguments after the program's path,
// separated by one blank, an argument holding a blank enclosed in double
// quotes. False, and an empty line, when the result does not fit (at most
// size - 1 characters).
bool JoinArguments(int argc, char** argv, char* line, std::size_t size);

// REELBOOT's hand-off argument: a digit '0' to '7' followed by a blank.
bool IsReelbootHandOff(const char* argument);

extern bool runningFromCD;   // the program runs from the disc
extern bool gMediaTypeDVD;   // the disc is a DVD
extern char* MovieParameter; // the hand-off argument from REELBOOT, read by the front end
