// Reading the level-flag lists that objectives and teleports carry in their
// map records: a length-prefixed block of 4-byte flag numbers.
#pragma once

#include <vector>

class PersistData;

// Reads the next length-prefixed block of the record as a list of `count`
// level flag numbers. A count below 1 reads nothing and gives an empty list;
// a block shorter than its count gives only the flags it holds (a message
// says so); a missing block gives none.
std::vector<int> MissionReadFlagList(PersistData* record, int count, const char* who, int mapIndex);
