// Standard headers that most files of the module's libraries include, compiled once for each
// library. Only standard headers belong here: each file still includes what it uses, and a build
// with ZYRA_PCH=OFF shows where one does not.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
