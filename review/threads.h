#pragma once

// The cores this process may run on (fewer than the machine's under taskset
// or a container's CPU set); at least 1.
unsigned coreCount();
