/*
 * Builds the text camera's view around a grabber and answers the base class's questions about
 * format, frame stamps and geometry. create attaches the grabber, reads the identity texts and
 * joins the command table to the grabber's serial line; viewdept32_apply_all later programs the
 * start values over that line. The table's commands and the host's own texts share the line and so
 * the same mutex. Image regions start from the table's limits and region, are fitted to the
 * grabber, and follow the subarray properties while that mode is ON.
 */
#include "specialline/text_view.h"

#include <algorithm>
#include <string>

#include "specialline/command_line.h"
#include "specialline/grabber_params.h"
#include "specialline/text_case.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Shown until viewdept32_apply_all gets a version from the table; it stays when the table has none
// to give.
constexpr const char* k_no_version = "0.0";
constexpr std::size_t k_model_copy_max = 127;  // what the factory keeps of the model text

// Ten bits a sample, delivered by the grabber as eight taps.
constexpr imageformat k_device_format{.flags = 0, .code = pixelcode::taps_8 | pixelcode::mono10};

// The second function word of the older calls.
constexpr uint32_t k_function_caps_extra = 0x100000;

}  // namespace

// The mutex has to exist before create hands it to the serial line.
viewdept32::viewdept32() { m_commandMutex.create(); }

// Both stops run in the destructor's body, while the table, the mutex and the texts are still
// alive; members are destroyed only after it.
viewdept32::~viewdept32() {
  stop_workers(false);
  stop_pipelink();
}

std::unique_ptr<viewdept32> viewdept32::create(grabbase3* grabber, std::string_view model) {
  // A string_view need not end in a null and may outlive its source, so the text is cut to the
  // limit and copied into a string of its own.
  const std::string modelText(model.substr(0, std::min(model.size(), k_model_copy_max)));
  auto view = std::make_unique<viewdept32>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  // The text shown to the host ends at the first control character, while the table below gets the
  // uncut copy.
  view->m_texts.read(*view, up_to_control(modelText), k_no_version);
  view->m_table = std::make_unique<COMMANDS_Z50186>(modelText);
  // Without a grabber there is no serial line, and the table's sender is left unset.
  if (view->m_grabber != nullptr)
    view->m_table->m_sendRecv = serial_command_line(*view->m_grabber, view->m_commandMutex);
  return view;
}

void viewdept32::viewdept32_apply_all() {
  m_table->apply_start_values();
  if (const std::optional<std::string> version = m_table->version_text()) m_texts.set_version(*version);
}

// ---- Pass-through of host texts ----

result viewdept32::exec_textcommand(const char* command, char* reply, int32_t reply_size) {
  if (m_grabber == nullptr) return ZYRAERR_INVALIDPARAM;
  // The command table is not handed over, so a setting changed by a host text does not show in the
  // table's values.
  return pass_text_through(*m_grabber, m_commandMutex, command, reply, reply_size);
}

// ---- Fixed answers ----

result viewdept32::get_device_pixelformat(imageformat& format) {
  format = k_device_format;
  return ZYRA_OK;
}

void viewdept32::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  horizontal = 1;
  vertical = 1;
}

result viewdept32::update_capabilities() {
  set_mono16_capabilities(*this, k_function_caps_extra);
  return ZYRA_OK;
}

double viewdept32::get_frameperiod() { return 0.0; }
result viewdept32::prepare_firetrigger() { return ZYRAERR_NOTIMPLEMENT; }
result viewdept32::set_readoutspeed(int32_t) { return ZYRAERR_NOTIMPLEMENT; }

// ---- Frame stamps ----

result viewdept32::on_exposureend(int32_t, double) { return stamp_frame_event(*this, host_event::exposure_end); }

result viewdept32::on_frametransferred(viewbase*, uint32_t, double) {
  return stamp_frame_event(*this, host_event::frame_transferred);
}

void viewdept32::catch_up_devicestamps(int64_t end) { m_hostStamps.catch_up(*this, end); }

result viewdept32::push_frameindex(int32_t) { return push_frame_place(*this); }

result viewdept32::read_propertyvalue(zyra_property* property, uint32_t) {
  // Only the system group is read live from here; a null property gets the same answer as one that
  // cannot be read.
  if (property != nullptr && property->get_group() == prop_group::system) return update_systemalive(property);
  return ZYRAERR_NOTIMPLEMENT;
}

// ---- Geometry ----

result viewdept32::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  // Two zeros stand for the current binning, which is 1 by 1 on this camera. A single zero is
  // refused like a negative factor.
  const bool current = horizontal == 0 && vertical == 0;
  if (!current && (horizontal < 1 || vertical < 1)) return ZYRAERR_UNREACH;
  if (m_table == nullptr) return ZYRAERR_UNREACH;
  limits = m_table->get_region_limits();
  binned_region_limits(limits, {.horizontal = current ? 1 : horizontal, .vertical = current ? 1 : vertical},
                       k_device_format, m_grabber, m_channelInfo.width_alignment);
  return ZYRA_OK;
}

result viewdept32::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (horizontal == 0 && vertical == 0) {
    constexpr int32_t k_binning_split = 100;
    const int32_t binning = property_at(prop_index::binning).get_int();
    // The binning value holds two factors in one number: 204 would split into 2 and 4. A value
    // below 100 has no horizontal part, so 1 gives 0 and 1, and the vertical factor then serves
    // for both.
    horizontal = binning / k_binning_split;
    vertical = binning % k_binning_split;
    if (horizontal < 1) horizontal = vertical;
  }
  const result binned = get_binned_subarraylimits(limits, horizontal, vertical);
  if (m_table != nullptr) {
    sensor_pixel_limits(limits, m_table->get_width(), m_table->get_height_max(),
                        {.horizontal = horizontal, .vertical = vertical}, pixel_limits_rule::position_step);
  }
  return binned;
}

bool viewdept32::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  region_request request{.format = k_device_format};
  if (m_table != nullptr) request.camera = m_table->get_region();
  request.subarray = m_table != nullptr && is_on(prop_index::subarray_mode);
  // The sensor's full size is the fallback for a width or height property that is not effective;
  // without a subarray the rectangle is not consulted.
  if (request.subarray) {
    request.wanted = requested_subarray(*this, {.width = m_table->get_width(), .height = m_table->get_height_max()});
  }
  return fit_regions(request, limits, m_grabber, full, region);
}

bool viewdept32::is_on(uint32_t index) {
  // A property that cannot be read counts as OFF, which lets callers ask without checking first.
  const zyra_property& property = property_at(index);
  return property.is_readable() && property.get_int() == propvalue::off_on::on;
}

}  // namespace zyra
