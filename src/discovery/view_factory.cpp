/*
 * Creates the view for the camera on a query slot's channel. The kind that the bridge reports, or
 * that the options force to direct, is looked up in a route table: a kind with a route gets its
 * view in the calling thread, while other kinds start the slot's thread, where the model is probed
 * and classified. Both ways end in build(), which finds the driver in the slot's table. The slot
 * carries the shared state, so its fields must be filled before a view is built or the thread
 * started, and a null view means that none could be made.
 */
#include "discovery/view_factory.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/key_value_list.h"
#include "base/module_context.h"
#include "base/registry.h"
#include "bridge/model_classes.h"
#include "bridge/model_probe.h"
#include "platform/text.h"
#include "platform/time.h"
#include "zyra/bridge.h"
#include "zyra/host.h"

namespace zyra {
namespace {

constexpr std::string_view k_grabberKey = "GRABBER";
constexpr std::string_view k_directValue = "DIRECT";
// Before the identification's options are read, the first read settles.
constexpr uint32_t k_optionsPauseMs = 100;
constexpr size_t k_numberedSubkeyChars = 31;
// Module option bit that lets the query keep the camera it ignores otherwise.
constexpr uint32_t k_keepHiddenModel = 0x200;
constexpr int32_t k_coaxialIidc2Bit = GRABCHANNEL_COAXIAL_IIDC2;
constexpr int32_t k_genicamBit = GRABCHANNEL_GENICAM;
constexpr int32_t k_commandReplyBytes = 64;
constexpr const char* k_commandSetQuery = "CHP";
// A bridge that knows its serial camera is a first-generation line sensor answers this kind.
constexpr int32_t k_serialLineSensorKind = 2;

// Pairs a camera kind with its driver and with the amount of options that channel_options() loads
// for it.
struct kind_row {
  int32_t kind;
  driver_key key;
  options_form options;
};
// A kind without a row here goes to the serial probe in create_view_for_channel(), so a new row
// also takes its kind away from that probe.
constexpr kind_row k_kindRoutes[] = {
    {.kind = GRABKIND_DIRECT, .key = driver_key::direct, .options = options_form::none},
    {.kind = GRABKIND_FLATPANEL, .key = driver_key::flat_panel, .options = options_form::full},
    {.kind = GRABKIND_DESCRIBED, .key = driver_key::described_sensor, .options = options_form::none},
    {.kind = GRABKIND_LINESENSOR, .key = driver_key::line_sensor, .options = options_form::none},
    {.kind = GRABKIND_IIDC_1394, .key = driver_key::iidc_1394, .options = options_form::plain},
    {.kind = GRABKIND_USB, .key = driver_key::usb_features, .options = options_form::none},
    {.kind = GRABKIND_FILE, .key = driver_key::file_playback, .options = options_form::none},
    {.kind = GRABKIND_SIMULATED, .key = driver_key::simulated, .options = options_form::none},
    {.kind = GRABKIND_IIDC_USB, .key = driver_key::iidc_usb, .options = options_form::plain},
    {.kind = GRABKIND_OWNCOMMANDS, .key = driver_key::own_commands, .options = options_form::none},
    {.kind = GRABKIND_ANALOG, .key = driver_key::analog, .options = options_form::none},
    {.kind = GRABKIND_COAXIAL, .key = driver_key::coaxial_iidc2, .options = options_form::first_only},
    {.kind = GRABKIND_IIDC2, .key = driver_key::iidc2_usb3, .options = options_form::plain},
    {.kind = GRABKIND_GENICAM, .key = driver_key::genicam, .options = options_form::first_only},
};

struct class_row {
  model_class modelClass;
  driver_key key;
};
// Keep each class to one row: the search in create_view_for_serial_camera() does not stop at a
// match, so a second row would replace the view of the first.
constexpr class_row k_serialClasses[] = {
    {.modelClass = model_class::vexa, .key = driver_key::serial_vexa},
    {.modelClass = model_class::line_sensor_gen1, .key = driver_key::serial_line_sensor},
    {.modelClass = model_class::flat_panel, .key = driver_key::flat_panel},
    {.modelClass = model_class::line_sensor_gen2_cmd, .key = driver_key::serial_line_sensor_gen2},
    {.modelClass = model_class::special_line_registers, .key = driver_key::serial_special_registers},
    {.modelClass = model_class::special_line_dictionary, .key = driver_key::serial_special_dictionary},
    {.modelClass = model_class::special_line_text, .key = driver_key::serial_special_text},
    {.modelClass = model_class::command_set, .key = driver_key::serial_command_set},
};

// The direct kinds are a single value and an inclusive range; route_for_kind() folds them into one
// so that a single row serves them.
bool is_direct_kind(int32_t kind) {
  return kind == GRABKIND_DIRECT || (kind >= GRABKIND_DIRECT_FIRST && kind <= GRABKIND_DIRECT_LAST);
}

// The value of the first item that is `key`, alone or followed by "=", when it says "DIRECT".
std::optional<bool> item_says_direct(const keyvaluelist& items, std::string_view key) {
  // The first item with the key decides, whatever its value: of GRABBER=X followed by
  // GRABBER=DIRECT, the first gives false. Without such an item the answer is nullopt.
  for (int32_t index = 0; index < items.count(); ++index) {
    const std::string_view item = items.item(index);
    // An empty key, as from a channel without a name, would be a prefix of every item, so it
    // matches nothing.
    if (key.empty() || !platform::starts_with_nocase(item, key)) continue;
    // Turns away longer names that only begin with the key: for GRABBER, the item GRABBER2=DIRECT
    // has a 2 where the = must stand.
    if (item.size() > key.size() && item[key.size()] != '=') continue;
    const std::optional<std::string_view> value = items.value_at(index);
    return value.has_value() && platform::equal_nocase(*value, k_directValue);
  }
  return std::nullopt;
}

// The copy-buffer thread count of the options, where it is set, becomes the view's driver setting.
void keep_copy_threadcount(viewbase& view, const camera_options& options) {
  // A negative count leaves the view's value alone; 0 counts as set and is copied.
  if (options.m_copyBufferThreadcount >= 0) view.m_driverSetting = options.m_copyBufferThreadcount;
}

grab_channel_info channel_info(grabbase3& grabber) {
  // Zeroed first, so that a failed call that writes nothing leaves feature_mask at 0, and
  // build_for_kind() then makes no coaxial or genicam view.
  grab_channel_info info{};
  grabber.get_channel_info(&info).ignore();  // no information: no feature bits
  return info;
}

}  // namespace

// The route is returned by value, so build_for_kind() can alter its copy. To
// create_view_for_channel(), nullopt is no failure but the sign of a camera to probe.
std::optional<kind_route> route_for_kind(int32_t kind) {
  if (is_direct_kind(kind)) kind = GRABKIND_DIRECT;
  for (const kind_row& row : k_kindRoutes)
    if (row.kind == kind) return kind_route{.key = row.key, .options = row.options};
  return std::nullopt;
}

// Extended options come before the text and leave the choice to the module's init option. With
// neither source the bridge's kind stands. Every branch either forces the direct kind or returns
// the bridge's kind unchanged.
int32_t view_factory::effective_kind(const slot_settings& settings, grabbase3& grabber, int32_t bridgeKind) {
  if (settings.extendedOptions != nullptr) {
    return module_context::get().init().grabberOption == INITOPT_GRABBER_DIRECT ? GRABKIND_DIRECT : bridgeKind;
  }
  if (settings.enumerationText == nullptr) return bridgeKind;
  keyvaluelist items;
  items.parse(settings.enumerationText);
  // GRABBER with another value does not settle the matter; the item named after the channel can
  // still ask for direct.
  if (item_says_direct(items, k_grabberKey).value_or(false)) return GRABKIND_DIRECT;
  const std::string channelName = channel_text(grabber, GRABSTR_CHANNEL_NAME, GRABSTR_CHANNEL_NAME_BYTES);
  if (item_says_direct(items, channelName).value_or(false)) return GRABKIND_DIRECT;
  return bridgeKind;
}

// Loads options in layers into one object, from the general key to the channel's own. none keeps
// the defaults, first_only stops after the general key, plain adds the identification's subkey,
// and full also adds the pause, the document and the numbered subkey.
camera_options view_factory::channel_options(const char* keyText, grabbase3& grabber, int32_t channelIndex,
                                             options_form form, const qXml* document) {
  camera_options options = default_camera_options();
  if (form == options_form::none) return options;
  load_module_options(keyText, nullptr, options, form == options_form::full ? document : nullptr, true);
  if (form == options_form::first_only) return options;
  if (form == options_form::full) platform::sleep_ms(k_optionsPauseMs);
  const std::string identification = channel_text(grabber, GRABSTR_CHANNEL_ID, GRABSTR_CHANNEL_ID_BYTES);
  if (!identification.empty()) load_module_options(keyText, identification.c_str(), options, nullptr, false);
  if (form != options_form::full) return options;
  char number[16];
  std::snprintf(number, sizeof number, "%02d", channelIndex + 1);
  // Numbers count from 1: index 4 gives 05, and with the identification ABC the subkey ABC\05.
  // Without an identification the number stands alone.
  std::string numbered = identification.empty() ? number : identification + "\\" + number;
  // The min is needed because resize() to 31 would pad a shorter subkey with null characters.
  numbered.resize(std::min(numbered.size(), k_numberedSubkeyChars));
  load_module_options(keyText, numbered.c_str(), options, nullptr, false);
  return options;
}

// Callers supply what depends on the driver, such as options and model; the fields that come from
// the slot are filled in here, the same for both ways of choosing a driver.
std::unique_ptr<viewbase> view_factory::build(qThread_querycamera& slot, driver_key key, driver_request request) {
  const driver_row* row = slot.m_settings.drivers != nullptr ? slot.m_settings.drivers->find(key) : nullptr;
  if (row == nullptr || row->create == nullptr) return nullptr;  // that driver is not built
  request.keyText = slot.m_keyText;
  request.grabber = slot.m_grabber;
  request.second = slot.m_second;
  request.cameraKind = slot.m_cameraKind;
  request.apiLevel = module_context::get().api_level();
  return row->create(request);
}

// The route from the table is provisional for some drivers: coaxial and genicam need their feature
// bit, and coaxial_iidc2 and iidc2_usb3 can give way to another driver by model name.
std::unique_ptr<viewbase> view_factory::build_for_kind(qThread_querycamera& slot) {
  std::optional<kind_route> route = route_for_kind(slot.m_cameraKind);
  if (!route.has_value()) return nullptr;
  grabbase3& grabber = *slot.m_grabber;
  std::string model;
  if (route->key == driver_key::coaxial_iidc2) {
    model = channel_text(grabber, GRABSTR_MODEL, GRABSTR_TEXT_BYTES);
    if ((channel_info(grabber).feature_mask & k_coaxialIidc2Bit) == 0) return nullptr;
    if (is_coaxial_line_sensor_model(model)) route->key = driver_key::coaxial_line_sensor;
  } else if (route->key == driver_key::genicam) {
    if ((channel_info(grabber).feature_mask & k_genicamBit) == 0) return nullptr;
  } else if (route->key == driver_key::iidc2_usb3) {
    model = channel_text(grabber, GRABSTR_MODEL, GRABSTR_TEXT_BYTES);
    // vexa serves here as the value for no classification: it has no case of its own, so the
    // default keeps the iidc2_usb3 driver.
    switch (classify_iidc2_model(model).value_or(model_class::vexa)) {
      case model_class::iidc2:
        route->key = driver_key::iidc2;
        break;
      case model_class::confocal_unit:
        route->key = driver_key::confocal_unit;
        break;
      case model_class::line_sensor_gen2_usb:
        // The whole route is replaced, not just its key, because this driver takes no options and
        // the loads of the plain form must not run.
        route = kind_route{.key = driver_key::iidc2_line_sensor, .options = options_form::none};
        break;
      default:
        break;
    }
  }
  const camera_options options =
      channel_options(slot.m_keyText, grabber, slot.m_channelIndex, route->options, slot.m_settings.overrideXml);
  // With the none form the driver gets a null options pointer, not a pointer to the defaults.
  std::unique_ptr<viewbase> view =
      build(slot, route->key, {.options = route->options == options_form::none ? nullptr : &options, .model = model});
  // Tested on the final key, after any switch by model, so a line sensor that came in by the same
  // kind is left out.
  const bool iidc2Open = route->key == driver_key::iidc2 || route->key == driver_key::confocal_unit ||
                         route->key == driver_key::iidc2_usb3;
  if (view != nullptr && iidc2Open) keep_copy_threadcount(*view, options);
  return view;
}

// Loads the general key afresh, since the options used for building were local to
// build_for_kind(). Only the priority flag is taken from them.
void view_factory::apply_view_options(qThread_querycamera& slot) {
  if (slot.m_view == nullptr) return;
  camera_options options = default_camera_options();
  load_module_options(slot.m_keyText, nullptr, options, slot.m_settings.overrideXml, true);
  slot.m_view->set_keeppriority(options.m_flags6.has(camera_flags6::hold_priorityclass));
}

void view_factory::create_view_for_channel(qThread_querycamera& slot, const char* keyText, int32_t channelIndex,
                                           grabbase3* grabber, grabbase3* second) {
  if (grabber == nullptr || grabber->get_camera_present() == 0) {
    slot.m_busy.store(false, std::memory_order_release);
    return;
  }
  // These fields are read by build() and by the probe on the slot's thread, so they are written
  // before either can run.
  slot.m_keyText = keyText;
  slot.m_grabber = grabber;
  slot.m_second = second;
  slot.m_channelIndex = channelIndex;
  slot.m_cameraKind = effective_kind(slot.m_settings, *grabber, grabber->get_camera_kind());
  if (!route_for_kind(slot.m_cameraKind).has_value()) {
    // The probe of a serial-command camera runs on the slot's own thread.
    slot.m_busy.store(true, std::memory_order_release);
    // The flag is set before the start so that it is already true when the thread begins. If the
    // start fails it is taken back, and control falls through to apply_view_options(), which
    // returns at once on a null view.
    if (!slot.start()) slot.m_busy.store(false, std::memory_order_release);
    // While the slot is busy its view is the business of its own thread, so this one leaves it
    // alone.
    if (slot.is_busy()) return;
  } else {
    slot.m_view = build_for_kind(slot);
  }
  apply_view_options(slot);
}

// A line sensor known by kind or demanded by the settings is built without any serial inquiry.
// Otherwise the model is probed, classified and looked up in k_serialClasses.
void view_factory::create_view_for_serial_camera(qThread_querycamera& slot, const camera_options& options) {
  grabbase3& grabber = *slot.m_grabber;
  if (slot.m_cameraKind == k_serialLineSensorKind || slot.m_settings.allLineSensors) {
    slot.m_view = build(slot, driver_key::serial_line_sensor,
                        {.options = &options, .lineSensorFromKind = slot.m_cameraKind == k_serialLineSensorKind});
  } else {
    qRegistry interfaceKey(slot.m_keyText != nullptr ? slot.m_keyText : "");
    const std::string model =
        probe_channel_model(grabber, interfaceKey, slot.m_settings.inquiryTimeoutMs).value_or(std::string());
    // A camera that finds nothing is still asked by the VEXA identification, which knows early
    // cameras and models that the bridge names.
    if (model.starts_with(k_hiddenModelPrefix) && (slot.m_settings.moduleOptions & k_keepHiddenModel) == 0) return;
    const model_class modelClass = classify_model_name(model);
    char commandReply[k_commandReplyBytes] = {};
    // Only the command_set class is sent this query, as the && stops for the others, whose
    // commandReply stays all zero. A camera of that class that fails to answer gets no view.
    if (modelClass == model_class::command_set &&
        query_serial_value(grabber, slot.m_settings.inquiryTimeoutMs, commandReply, k_commandSetQuery, true).failed())
      return;
    for (const class_row& row : k_serialClasses) {
      if (row.modelClass != modelClass) continue;
      slot.m_view = build(slot, row.key, {.options = &options, .model = model, .commandReply = commandReply});
    }
  }
  // The view is null here when the class has no row, the driver is not in the table or its
  // creation failed.
  if (slot.m_view == nullptr) return;
  keep_copy_threadcount(*slot.m_view, options);
  // The flag is set here because create_view_for_channel() returns early while this thread is busy
  // and so does not reach apply_view_options().
  slot.m_view->set_keeppriority(options.m_flags6.has(camera_flags6::hold_priorityclass));
}

}  // namespace zyra
