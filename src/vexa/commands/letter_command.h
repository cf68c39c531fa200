// Letter commands: a mode letter such as "EMD E", with its allowed letters and default, and the
// per-channel variant.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "vexa/commands/channel_set.h"
#include "vexa/commands/command.h"

namespace zyra {

class zyra_property;

// One row of a letter-to-property-value table, as {'F', 1}, {'O', 2} for off and on.
struct cmdcharvalue {
  char letter;
  double value;
};

class cmd_char : public command {
 public:
  cmd_char(std::string_view name, flags<prop_group> groups, std::string_view suffix = {});

  std::string format_set() const override;
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override;

  // Not const: a locked "AMD" keeps the letter it is asked for.
  virtual bool needs_send(int32_t letter);
  virtual std::string format_setvalue(int32_t letter) const;
  virtual int32_t get_effectivevalue() const;
  int32_t get_pending() const { return m_pending; }
  virtual void store_value(int32_t letter);
  virtual void set_pending(int32_t letter);
  // Compares with the effective letter.
  virtual bool is_value(int32_t letter) const;

  bool is_allowed(int32_t letter) const;
  // Makes the command readable and writable and allows the letters; the first becomes the
  // default when there is none.
  void allow_letters(std::string_view letters);
  void clear_letters();
  int32_t get_value() const { return m_current; }
  int32_t get_default() const { return m_default; }
  virtual void set_default(int32_t letter);
  std::optional<int32_t> get_altletter() const;
  void set_altletter(int32_t letter) { m_altLetter = letter; }
  void set_altletter_f() { set_altletter('F'); }
  bool get_ignorepending() const { return m_ignorePending; }
  void set_ignorepending(bool ignore) { m_ignorePending = ignore; }
  void set_underscoreformat() { m_underscore = true; }
  uint32_t allowed_mask() const { return m_allowed; }
  // Sets the value of the row that holds the effective letter into one element of the property;
  // unreachable, with the property unchanged, when no row holds it.
  result store_in_property(zyra_property& property, std::span<const cmdcharvalue> table, int32_t element = 0) const;

 protected:
  std::string format_letter(int32_t letter, bool underscore) const;
  // The letter after the name and one separator, once the head check passed.
  result read_letter(std::string_view reply, int32_t& letter) const;

  // The letters the frame and event threads read (the mode predicates, the updates that end a
  // calibration) while the start and stop send and store them: each is one word of its own.
  std::atomic<int32_t> m_current = 0;
  std::atomic<int32_t> m_pending = 0;
  std::atomic<int32_t> m_default = 0;
  int32_t m_altLetter = 0;
  uint32_t m_allowed = 0;  // bit (letter & 0x1f) per allowed letter
  bool m_underscore = false;
  bool m_ignorePending = false;
};

// A letter per channel ("OTP/1", "OTS/P2").
class cmd_char_ch : public cmd_char {
 public:
  cmd_char_ch(std::string_view name, flags<prop_group> groups, std::string_view suffix_base);

  result parse_value(std::string_view reply) override;
  int32_t get_channelcount() const override { return m_channels.count(); }
  int32_t get_effectivevalue() const override;
  void store_value(int32_t letter) override;
  // The pending letter goes to the selected channel too, which the effective letter reads.
  void set_pending(int32_t letter) override;
  void set_default(int32_t letter) override;

  // Selects the channel and loads its letters into the command's own fields.
  bool select_channel(int32_t n);
  void set_channelcount(int32_t n) { m_channels.resize(n, m_suffix); }
  void set_threechannels() { set_channelcount(3); }
  bool defaults_agree() const;

 private:
  struct entry {
    shared_word<int32_t> current = 0;
    shared_word<int32_t> pending = 0;
    int32_t initial = 0;
    int32_t alternative = 0;
  };
  channel_set<entry> m_channels;
};

// A letter command of another camera family, carrying a short letter text of its own.
class cmd_char_map : public cmd_char {
 public:
  cmd_char_map(std::string_view name, flags<prop_group> groups, std::string_view letters)
      : cmd_char(name, groups), m_letters(letters) {}
  std::string_view letters() const { return m_letters; }

 private:
  std::string m_letters;
};

}  // namespace zyra
