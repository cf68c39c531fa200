// The camera information block of a session: the camera's identity texts and per-view geometry
// (part A), the directory of the optional parts (part B), the snapshot of the camera's record
// properties (part C) and the region lists of data extraction (part D).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "recording/record_layout.h"

namespace zyra {

inline constexpr int32_t zyimg_camera_info_view_records = 2;  // room in part A

struct zyimg_camera_view {
  int32_t binning = 1;
  int32_t verticalOffset = 0;  // of the view inside a frame of stacked views
  uint16_t hpos = 0;
  uint16_t hsize = 0;
  uint16_t vpos = 0;
  uint16_t vsize = 0;

  bool operator==(const zyimg_camera_view&) const = default;
};

struct zyimg_region_list {
  int32_t view = 0;
  int32_t kind = 0;
  std::span<const std::byte> rectangles;  // 8 bytes each: u16 left, top, right, bottom
};

struct zyimg_camera_info {
  std::string_view moduleVersion;
  std::string_view driverVersion;
  std::string_view model;
  std::string_view cameraVersion;
  std::string_view cameraId;
  int32_t views = 1;
  std::span<const zyimg_camera_view> viewRecords;
  std::span<const int32_t> propertyIds;  // view number in bits 24 to 27
  std::span<const double> propertyValues;
  std::span<const zyimg_region_list> regionLists;
};

// The unrounded length of the block; the session rounds it to its alignment.
int64_t zyimg_camera_info_bytes(const zyimg_camera_info& info, const record_layout& layout);
void encode_camera_info(std::span<std::byte> block, const zyimg_camera_info& info, const record_layout& layout);

}  // namespace zyra
