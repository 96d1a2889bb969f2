// Host scaling of the memory pools whose records hold pointers.
//
// The pool sizes were chosen for a console whose pointers are 32 bits wide.
// On this 64-bit host every pointer held in a pool's records (entity objects
// in the strat heap, particle records in the effects heap, collision trees and
// buffers in the collision heap, the small-object records in the page pool)
// takes twice the room, so a level that fitted on the console would no longer
// fit. Those pools are multiplied by this one factor; every other size stays
// as the console had it.
#pragma once

inline constexpr unsigned int kHostPoolScale = 2;
