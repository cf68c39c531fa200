// Region masks as the IIDC2 cameras take them: the host's mask of one byte per detector pixel is
// packed one bit per block of unit x unit pixels, and the packed rows go to the camera as runs of
// equal rows, each run one extraction block from its first line.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace zyra {

// Writes one run: the packed row, its first line and its line count; false when the camera refused.
using region_run_writer = std::function<bool(std::span<const uint8_t> row, int32_t firstLine, int32_t lines)>;

// Walks `mask` (width x height bytes) in groups of `unit` lines. With `cached` (the mask the camera
// holds, the same size) only groups that differ from it are sent, and an unchanged group ends a
// run. Each packed row is sent as `sentBytes` bytes. False when a write failed, and also when the
// height is no multiple of the unit (the runs up to the end are written first, the last group
// folding only the rows that exist).
bool write_region_runs(std::span<const uint8_t> mask, int32_t width, int32_t height, int32_t unit,
                       std::span<const uint8_t> cached, size_t sentBytes, const region_run_writer& write);

}  // namespace zyra
