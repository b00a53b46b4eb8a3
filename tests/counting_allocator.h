// Counts the heap allocations of the whole process, those of a loaded module
// included, while a counter is running. Linux only: the test program's own
// malloc family is what every shared object loaded into it resolves to.
#pragma once

namespace veloma::testing {

// Counts from now on, from zero.
void StartCountingAllocations();
// Stops and returns the number of allocations since the start.
long StopCountingAllocations();

}  // namespace veloma::testing
