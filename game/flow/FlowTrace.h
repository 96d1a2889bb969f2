// The "flow" trace channel: the game made and deleted, machines built, each
// state change with the time spent in the old state, questions asked and
// answered, world requests and session values the states set, the level
// name chosen, restart records collected and restored, gang-leader counts,
// countdown adjustments and hints. Printed on change only, never per frame.
#pragma once

// Prints "flow: " and the text on tty0 when BRONDELS_TRACE names "flow".
void FlowTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Whether the channel is on (callers skip building a long line otherwise).
bool FlowTraceOn();
