#pragma once

// The number of threads the analysis starts by default: the machine's cores as the standard library
// reports them, at least one.
int coreCount();
