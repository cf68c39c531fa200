// The camera as a recording sees it: a plain description taken when a session starts, and the few
// calls that the writer thread and the record file make while frames are written. The description
// is kept, so that a paused session can be resumed after the camera went away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recording/zyimg_blocks.h"
#include "recording/zyimg_camera_info.h"

namespace zyra {

// One view's images, as the camera view builds its image record for a record file.
struct record_view_image {
  int32_t pixelType = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  int32_t frameBytes = 0;
  int32_t headerBytes = 0;        // frame information after each image
  int32_t timeStampProducer = 1;  // TIME STAMP PRODUCER, 1 when unreadable
  int32_t timeStampEvent = 0;     // event bit at which frames are stamped
  int32_t directCaptureOffset = 0;

  bool operator==(const record_view_image&) const = default;
};

// Where an item of the frame information lies in a record; nothing when the frames carry none.
using record_item = std::optional<int32_t>;

struct record_items {
  record_item frameStamp;
  record_item timeStamp;
  record_item headerEntry;
  record_item direction;

  bool operator==(const record_items&) const = default;
};

struct record_region_list {
  int32_t view = 0;
  int32_t kind = 0;
  std::vector<std::byte> rectangles;

  bool operator==(const record_region_list&) const = default;
};

struct record_source_description {
  std::vector<record_view_image> views;  // 1 to 4
  int32_t imageTop = 0;                  // bytes before the image in every frame buffer
  int32_t dataForm = 0;
  int32_t layoutCode = 0;
  int32_t bundle = 1;  // FRAMEBUNDLE NUMBER in effect, 1 without bundling
  bool bundleInOneBuffer = false;
  bool multiView = false;
  bool headerEntries = false;  // per-frame entries kept from the frame headers
  bool dataReduction = false;
  int32_t trailerBytes = 0;  // device information after every record, already aligned
  int32_t alignment = default_record_alignment;
  bool bidirectional = false;
  int32_t sessionFlag = 0;
  record_items items;

  bool processingOffered = false;  // host-side frame processing
  bool processingActive = false;
  zyimg_processing_parameters processing;

  std::string moduleVersion;
  std::string driverVersion;
  std::string model;
  std::string cameraVersion;
  std::string cameraId;
  std::vector<zyimg_camera_view> cameraViews;
  std::vector<int32_t> propertyIds;
  std::vector<double> propertyValues;
  std::vector<int32_t> recordItems;  // the camera's second list; kept, not written
  std::vector<record_region_list> regionLists;

  // A start whose description equals the open session's keeps that session.
  bool operator==(const record_source_description&) const = default;
};

// A frame of the camera's ring: the whole buffer, and the record's length after the image top.
struct record_frame {
  std::span<const std::byte> buffer;
  std::size_t recordBytes = 0;
  int32_t frameNumber = -1;  // the frame the slot held when it was looked up
};

class record_source {
 public:
  virtual ~record_source() = default;

  // The frame with that number, if its slot still holds it or any frame; on the writer thread.
  virtual std::optional<record_frame> frame(int32_t frame_number) = 0;
  // The number of the frame that the slot of `frame_number` holds now; on the writer thread.
  virtual int32_t slot_frame_number(int32_t frame_number) = 0;
  // False once the camera stopped offering host-side frame processing.
  virtual bool offers_processing() = 0;
  // The record file lets go of the camera.
  virtual void detach() = 0;
  // A writer event for the camera's waiters; runs on the writer thread or a capture thread.
  virtual void on_record_event(uint32_t event, int64_t value) = 0;
};

}  // namespace zyra
