// The trigger group's rules that both generations of IIDC2 views keep: the three properties a
// combined trigger type reads back as, and the trigger features written one by one (the global
// exposure, the input polarity, the connector and the trigger times). A view hands in its
// properties and its differences.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "base/result.h"
#include "viewcore/property.h"

namespace zyra {

class iidc2regmap;

// A combined type's TRIGGER SOURCE, TRIGGER MODE and TRIGGER ACTIVE; 0 where the type sets none.
struct trigger_combination {
  int32_t type = 0;
  int32_t source = 0;
  int32_t mode = 0;
  int32_t active = 0;
};

// The row of a combined type; zeros for a type no row has. The camera's own software types read
// back as the plain ones only where `ownSoftwareTypes` says so.
trigger_combination split_trigger_type(int32_t type, bool ownSoftwareTypes = false);

struct trigger_triple {
  zyra_property& source;
  zyra_property& mode;
  zyra_property& active;
};

// How a view's open shows what a combined type leaves open. The first generation gives a type
// without a mode the defaults as values only, and shows the zeros of the other open fields.
struct trigger_open_rules {
  bool defaultsRequested = false;  // the defaults become what the host asked for too
  bool keepsOpenFields = false;    // a start's open activation takes its default, an unknown type keeps the source
};

// The camera's combination into the three properties. While the view opens it also becomes what
// the host asked for, and a type without a mode gives the mode and activation their defaults;
// later, what the type leaves open keeps what the host asked for.
void show_trigger_combination(const trigger_triple& triple, trigger_combination row, bool opening,
                              trigger_open_rules rules = {});

// The camera runs on its internal trigger again by itself: TRIGGER SOURCE shows it, is no longer
// read again, and what counts only for a trigger (mode, activation, polarity, times) is withdrawn.
void show_free_running(zyra_property& source, std::initializer_list<zyra_property*> triggerOnly);

// The properties written as one trigger feature each, and the TRIGGER SOURCE type an interface
// connector is written as.
struct trigger_features {
  zyra_property& globalExposure;
  zyra_property& polarity;
  zyra_property& connector;
  zyra_property& times;
  zyra_property* syncBlank = nullptr;  // SYNC READOUT SYSTEM BLANK, where the view writes it alone
  int32_t interfaceConnector = 2;
};

// A set of one of those properties; none for any other. A value the camera has no setting for,
// and a refused write, answer ZYRAERR_INVALIDPARAM with the property as it was.
std::optional<result> set_trigger_feature(iidc2regmap& regmap, const trigger_features& features,
                                          zyra_property& property, double value);

// Whether the property's choices hold `value`.
bool offers_value(const zyra_property& property, int32_t value);

// The choices of a trigger property, set or written; an empty list withdraws the choices and
// leaves the attribute word.
void offer_trigger_choices(zyra_property& property, const std::vector<int32_t>& values);

// The sources, modes and activations the capability word `caps` offers while the camera runs
// combined type `type`: a sequential trigger only on an edge, a software trigger only on an edge,
// the master pulse only in NORMAL. The master pulse is a source only where `pulseSource` says so.
struct trigger_choice_lists {
  std::vector<int32_t> sources;
  std::vector<int32_t> modes;
  std::vector<int32_t> actives;
};
trigger_choice_lists trigger_choices_for(uint32_t caps, int32_t type, bool pulseSource);

// TRIGGER GLOBAL EXPOSURE, TRIGGER POLARITY and TRIGGER CONNECTOR as the camera holds them; the
// connector shared by the master pulse is BNC when an external trigger starts the pulses. Answers
// the TRIGGER SOURCE type read, none when it did not read.
std::optional<int32_t> read_trigger_features(iidc2regmap& regmap, const trigger_features& features,
                                             bool pulsesStartExternally);

// The trigger delay counts for an external trigger (not a start in the progressive modes) and for
// the master pulse.
bool trigger_delay_counts(int32_t triggerSource, int32_t triggerMode, bool progressive);

// The delay a new trigger asks the camera for: what the host asked for where the delay counts,
// else none at all; nothing to write where the camera already waits that. `delay` gives the range.
std::optional<double> trigger_delay_to_write(const zyra_property& delay, bool counts, double lastWritten);

// The TRIGGER SOURCE capability bits of the registers a connector is wired to.
namespace trigger_source_cap {
inline constexpr uint32_t bnc = 0x1;            // register 0
inline constexpr uint32_t interface_ = 0x2;     // register 64
inline constexpr uint32_t either = 0x4;         // register 127: BNC or the interface, by the master pulse
inline constexpr uint32_t user = 0x8;           // register 126
inline constexpr uint32_t own_software = 0x10;  // register 125
inline constexpr uint32_t any_connector = bnc | interface_ | either | user | own_software;
}  // namespace trigger_source_cap

// EXTERNAL SYNCHRONOUS SPEED's capability bits: the standard and the minimum system blank.
namespace sync_speed_cap {
inline constexpr uint32_t standard = 0x1;
inline constexpr uint32_t minimum = 0x2;
}  // namespace sync_speed_cap

// What TRIGGER CONNECTOR offers for the trigger the host chose, and whether it counts for it.
struct connector_choice {
  bool external = false;                                    // an external trigger, or a master pulse started by one
  bool software = false;                                    // a software trigger, or a master pulse started by one
  bool continuousPulses = false;                            // a master pulse that runs by itself
  uint32_t interfaceCaps = trigger_source_cap::interface_;  // the TRIGGER SOURCE bits that offer the interface
  bool emptyIsBnc = true;                                   // a trigger that offers no connector still shows BNC
};
connector_choice connector_choice_of(int32_t triggerSource, int32_t pulseMode, int32_t pulseTrigger);
void publish_trigger_connector_choices(iidc2regmap& regmap, zyra_property& connector, const connector_choice& chosen);

}  // namespace zyra
