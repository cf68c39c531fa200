#include "vexa/commands/letter_command.h"

#include "viewcore/property.h"

namespace zyra {

namespace {

constexpr uint32_t k_letter_bits = 0x1f;

uint32_t letter_bit(int32_t letter) { return uint32_t{1} << (static_cast<uint32_t>(letter) & k_letter_bits); }

}  // namespace

cmd_char::cmd_char(std::string_view name, flags<prop_group> groups, std::string_view suffix)
    : command(name, suffix, command_kind::letter, groups) {}

std::string cmd_char::format_letter(int32_t letter, bool underscore) const {
  std::string text(name());
  text += underscore ? '_' : ' ';
  text += static_cast<char>(letter);
  return text + m_suffix;
}

std::string cmd_char::format_set() const { return format_letter(m_current, m_underscore); }

// The cameras take "NAME L" for a given letter, whatever the command's own format.
std::string cmd_char::format_setvalue(int32_t letter) const { return format_letter(letter, false); }

std::optional<std::string> cmd_char::format_setdefault() const { return format_setvalue(m_default); }

result cmd_char::read_letter(std::string_view reply, int32_t& letter) const {
  ZYRA_TRY(check_replyhead(reply));
  reply_cursor cursor = value_cursor(reply);
  // A blank or a control character where the letter belongs is no letter.
  if (!cursor.skip_one() || cursor.peek() <= ' ') return ZYRAERR_WRONGHANDSHAKE;
  letter = static_cast<signed char>(cursor.peek());
  return ZYRA_OK;
}

result cmd_char::parse_value(std::string_view reply) {
  int32_t letter = 0;
  ZYRA_TRY(read_letter(reply, letter));
  m_current = letter;
  return ZYRA_OK;
}

bool cmd_char::needs_send(int32_t letter) {
  if (is_writable() && !is_readable()) return true;
  if (m_state.has_any(cmd_state::volatile_value | cmd_state::always_send)) return true;
  if (!m_ignorePending && m_state.has_any(cmd_state::pending | cmd_state::dirty)) return true;
  return letter != get_effectivevalue();
}

int32_t cmd_char::get_effectivevalue() const { return (is_pending() && !m_ignorePending) ? m_pending : m_current; }

void cmd_char::store_value(int32_t letter) {
  m_current = letter;
  m_state.clear(cmd_state::pending);
}

void cmd_char::set_pending(int32_t letter) {
  m_pending = letter;
  m_state.set(cmd_state::pending);
}

bool cmd_char::is_value(int32_t letter) const { return letter == get_effectivevalue(); }

bool cmd_char::is_allowed(int32_t letter) const { return (m_allowed & letter_bit(letter)) != 0; }

void cmd_char::allow_letters(std::string_view letters) {
  set_supported();
  if (m_default == 0 && !letters.empty()) m_default = letters.front();
  for (char letter : letters) m_allowed |= letter_bit(letter);
}

void cmd_char::clear_letters() {
  m_current = 0;
  m_default = 0;
  m_allowed = 0;
}

void cmd_char::set_default(int32_t letter) {
  m_default = letter;
  m_options.set(cmd_option::fixed_default);
}

std::optional<int32_t> cmd_char::get_altletter() const {
  if (m_altLetter == 0) return std::nullopt;
  return m_altLetter;
}

result cmd_char::store_in_property(zyra_property& property, std::span<const cmdcharvalue> table,
                                   int32_t element) const {
  int32_t letter = get_effectivevalue();
  for (const cmdcharvalue& row : table) {
    if (row.letter == 0) break;  // the end row of a table that carries one
    if (row.letter == letter) {
      property.set_value(row.value, element);
      return ZYRA_OK;
    }
  }
  return ZYRAERR_UNREACH;
}

cmd_char_ch::cmd_char_ch(std::string_view name, flags<prop_group> groups, std::string_view suffix_base)
    : cmd_char(name, groups), m_channels(suffix_base) {}

result cmd_char_ch::parse_value(std::string_view reply) {
  int32_t letter = 0;
  ZYRA_TRY(read_letter(reply, letter));
  m_channels.write_selected([letter](entry& e) { e.current = letter; });
  m_current = letter;
  return ZYRA_OK;
}

int32_t cmd_char_ch::get_effectivevalue() const {
  const entry& e = m_channels.current();
  return (is_pending() && !m_ignorePending) ? e.pending : e.current;
}

void cmd_char_ch::store_value(int32_t letter) {
  m_channels.write_selected([letter](entry& e) { e.current = letter; });
  m_current = letter;
  m_state.clear(cmd_state::pending);
}

void cmd_char_ch::set_pending(int32_t letter) {
  m_channels.write_selected([letter](entry& e) { e.pending = letter; });
  cmd_char::set_pending(letter);
}

void cmd_char_ch::set_default(int32_t letter) {
  m_channels.write_selected([letter](entry& e) { e.initial = letter; });
  cmd_char::set_default(letter);
}

bool cmd_char_ch::select_channel(int32_t n) {
  if (!m_channels.select(n, m_suffix)) return false;
  const entry& e = m_channels.current();
  m_current = e.current;
  m_pending = e.pending;
  m_default = e.initial;
  m_altLetter = e.alternative;
  return true;
}

bool cmd_char_ch::defaults_agree() const {
  return m_channels.defaults_agree([](const entry& e) { return e.initial; });
}

}  // namespace zyra
