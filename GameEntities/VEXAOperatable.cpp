#include "GameEntities/HEADERS/VEXAOperatable.h"

// The class has no state of its own: its two questions are answered inline
// and its destructor runs the base chain. This source keeps the vtable's
// home with the other mission entities.
