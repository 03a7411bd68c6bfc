#pragma once

#include <cstddef>

// How many times operator new has been called in this process so far. The
// benchmark replaces the global operator new to count: the question model
// allocates through it (md4c's and the benchmark library's mallocs are not
// counted).
size_t allocationCount();
