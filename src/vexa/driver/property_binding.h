// How a VEXA property mirrors the camera command behind it. The update direction copies a command's
// letters, range, default and access into the property; the set direction maps a property value to
// the command's letter, text or number, sends it and stores the value. The tables that say which
// letter or text stands for which value belong to the feature groups.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/flags.h"
#include "base/result.h"
#include "vexa/commands/integer_command.h"
#include "vexa/commands/letter_command.h"
#include "vexa/commands/real_command.h"
#include "vexa/commands/text_command.h"
#include "viewcore/property.h"

namespace zyra {

// One row of a text-to-property-value table, as {"OFF", 1}, {"ON", 2}.
struct cmdtextvalue {
  std::string_view text;
  double value;
};

// The sends a set needs: each validates, skips a send that would change nothing, sends with retries,
// checks the reply and stores what the camera took. The command channel provides them.
class command_sends {
 public:
  virtual ~command_sends() = default;
  // Sends a formatted text of `cmd` as it stands and checks the reply.
  virtual result execute_command(command& cmd, std::string_view text) = 0;
  virtual result set_command_char(cmd_char& cmd, int32_t letter, bool force) = 0;
  virtual result set_command_value(cmd_long& cmd, int32_t value) = 0;
  virtual result set_command_real(cmd_real& cmd, double value) = 0;
  virtual result set_command_text(cmd_textlist& cmd, std::string_view text) = 0;
};

// The property attribute word that a command's state gives; none at all for an unsupported command.
flags<prop_attr> get_command_attribute(const command& cmd);

// --- update direction ---

// The values of the rows whose letter the command allows, and the value of its default letter.
void update_property_from_char(zyra_property& property, const cmd_char& cmd, std::span<const cmdcharvalue> table);
void update_property_from_real(zyra_property& property, const cmd_real& cmd);
// The value list, else the range; the default when the camera reports the value.
void update_property_from_long(zyra_property& property, const cmd_long& cmd);
// The access of the command; a command kept in camera memory also marks whether it may be written.
void update_property_attribute(zyra_property& property, const command& cmd);

// --- set direction; each answers ZYRA_OK or the code of the refused check or send, and leaves the
// property as it was on a failure ---

result set_char_command_from_property(command_sends& sends, zyra_property& property, cmd_char& cmd, double value,
                                      std::span<const cmdcharvalue> table);
result set_char_command_value(command_sends& sends, zyra_property& property, cmd_char& cmd, double value,
                              int32_t letter);
result set_text_command_from_property(command_sends& sends, zyra_property& property, cmd_textlist& cmd, double value,
                                      std::span<const cmdtextvalue> table, int32_t element = 0);
result set_text_command_value(command_sends& sends, zyra_property& property, cmd_textlist& cmd, double value,
                              std::string_view text, int32_t element = 0);
result set_real_command_from_property(command_sends& sends, zyra_property& property, cmd_real& cmd, double value);
result set_long_command_from_property(command_sends& sends, zyra_property& property, int32_t element, cmd_long& cmd,
                                      double value);
// The command takes an index into `table` (or the value itself without a table); the property
// shows the table entry.
result set_index_command_from_table(command_sends& sends, zyra_property& property, int32_t element, cmd_long& cmd,
                                    double value, std::span<const double> table);

// The first position whose entry is not below the value; the last when every entry is.
int32_t table_index_for(std::span<const double> table, double value);

}  // namespace zyra
