#include "model/core_count.h"

#include <algorithm>
#include <thread>

int coreCount() {
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}
