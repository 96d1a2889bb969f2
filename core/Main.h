// The game program's entry. On the console this is the program's main; on
// this host the platform entry (platform/host/Entry.h) calls it with the
// console-style argument list.
#pragma once

int BrondelsMain(int argc, char** argv);
