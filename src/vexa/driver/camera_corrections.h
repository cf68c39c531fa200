// What the corrections of a VEXA camera need from outside the command set: the driver's own
// calibration files, which stand in for camera memories on the models that keep their dark and
// shading data on the host.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "vexa/commands/letter_command.h"
#include "viewcore/property_ids.h"

namespace zyra {

// The letters of a camera switch: 'F' is OFF, 'O' is ON.
inline constexpr std::array<cmdcharvalue, 3> k_offOnLetters{
    {{'F', propvalue::off_on::off}, {'O', propvalue::off_on::on}, {0, 0}}};

// The corrections the driver applies to the frames itself.
enum class host_correction_switch : uint8_t { dark, shading, defect };

// The calibration files of the camera's entry in the settings folder, and the driver's own
// corrections that use them.
class calibration_file_source {
 public:
  // The number of files the camera's entry lists; none while the folder or the entry is unknown.
  virtual std::optional<int32_t> entry_file_count() = 0;
  // The file whose data the corrections use now, from 1.
  virtual int32_t current_file() const = 0;
  // Loads file `number` of the entry; false when it cannot be loaded, and the old data stays.
  virtual bool load_file(int32_t number) = 0;
  virtual void switch_host_correction(host_correction_switch which, bool on) = 0;

 protected:
  ~calibration_file_source() = default;
};

struct group_context;

// The interframe decision of the view: true while the camera's interframe functions must stay off.
// The camera's interframe command then carries its override letter, and gets its own letter back
// when they may run again.
bool decide_interframe_state(const group_context& context);

}  // namespace zyra
