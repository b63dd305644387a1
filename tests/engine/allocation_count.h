// The number of global allocations made so far by this test binary, whose
// allocation functions are replaced by counting ones.
#pragma once

long allocationCount();
