// The global allocations counted in this benchmark program (every form of
// operator new), for benchmarks that must not allocate.
#pragma once

long AllocationsSoFar();
