/*
 * Formats text values into commands and takes them back out of replies. A host's text is cut to
 * the buffer when stored and then joined with name and suffix; a reply runs through read_text,
 * which checks the head, strips the suffix and cuts the rest before parse_value keeps it. The
 * channel variant holds a value and a default per channel beside the common ones: writes go to
 * both, and select_channel loads the common ones from the chosen channel.
 */
#include "vexa/commands/text_command.h"

namespace zyra {

namespace {

constexpr std::string_view k_tolerated_error = "E5";

}  // namespace

cmd_text::cmd_text(std::string_view name, flags<prop_group> groups, int32_t capacity, std::string_view suffix)
    : command(name, suffix, command_kind::text, groups), m_capacity(capacity) {}

std::string cmd_text::cut(std::string_view text, size_t limit) const {
  return std::string(text.substr(0, std::min(text.size(), limit)));
}

std::string cmd_text::cut_to_buffer(std::string_view text) const {
  // Capacity 8 keeps 7 characters. The test for a positive capacity stops 0 - 1 from turning into
  // a huge size.
  return cut(text, m_capacity > 0 ? static_cast<size_t>(m_capacity - 1) : 0);
}

std::string cmd_text::format_setvalue(std::string_view text) const {
  std::string set(name());
  set += ' ';
  set += text;
  return set + m_suffix;
}

std::string cmd_text::format_set() const { return format_setvalue(m_value); }

std::optional<std::string> cmd_text::format_setdefault() const { return format_setvalue(m_default); }

result cmd_text::read_text(std::string_view reply, std::optional<std::string>& text) const {
  if (result head = check_replyhead(reply); head.failed()) {
    // Success without a text is how parse_value learns to keep the old value.
    if (m_e5Tolerant && reply == k_tolerated_error) return ZYRA_OK;
    return head;
  }
  reply_cursor cursor = value_cursor(reply);
  cursor.skip_one();
  std::string_view value = cursor.rest();
  // The suffix goes first, so that a long value keeps what lies before it.
  if (!m_suffix.empty()) {
    if (size_t at = value.find(m_suffix); at != std::string_view::npos) value = value.substr(0, at);
  }
  text = cut(value, static_cast<size_t>(m_capacity));
  return ZYRA_OK;
}

result cmd_text::parse_value(std::string_view reply) {
  std::optional<std::string> text;
  ZYRA_TRY(read_text(reply, text));
  if (text) m_value = std::move(*text);
  return ZYRA_OK;
}

// An equal text is not sent again unless must_send() asks for it.
bool cmd_text::needs_send(std::string_view text) const { return must_send() || text != m_value; }

void cmd_text::store_value(std::string_view text) { m_value = cut_to_buffer(text); }

int32_t cmd_text::copy_value(std::string_view text) {
  m_value = cut_to_buffer(text);
  // Counts the full text even when it was cut: "ABCDEF" with capacity 4 stores "ABC" and answers
  // 7.
  return static_cast<int32_t>(text.size()) + 1;
}

void cmd_text::set_default(std::string_view text) { m_default = cut_to_buffer(text); }

int32_t textlist::find(std::string_view text) const {
  for (size_t i = 0; i < m_texts.size(); ++i) {
    if (m_texts[i] == text) return static_cast<int32_t>(i);
  }
  return -1;
}

void cmd_textlist::add_texts(std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) {
    // The call is virtual, so in cmd_textlist_ch the default also reaches the selected channels.
    if (m_default.empty()) set_default(text);
    m_texts.add(text);
  }
}

cmd_textlist_ch::cmd_textlist_ch(std::string_view name, flags<prop_group> groups, int32_t capacity,
                                 std::string_view suffix_base)
    : cmd_textlist(name, groups, capacity), m_channels(suffix_base) {}

result cmd_textlist_ch::parse_value(std::string_view reply) {
  std::optional<std::string> text;
  ZYRA_TRY(read_text(reply, text));
  if (text) {
    m_value = *text;
    m_channels.write_selected([&text](entry& e) { e.value = *text; });
  }
  return ZYRA_OK;
}

void cmd_textlist_ch::store_value(std::string_view text) {
  // The base goes first, because the channels take over the already cut m_value.
  cmd_text::store_value(text);
  m_channels.write_selected([this](entry& e) { e.value = m_value; });
}

int32_t cmd_textlist_ch::copy_value(std::string_view text) {
  m_channels.current().value = cut_to_buffer(text);
  return static_cast<int32_t>(text.size()) + 1;
}

void cmd_textlist_ch::set_default(std::string_view text) {
  cmd_text::set_default(text);
  m_channels.write_selected([this](entry& e) { e.initial = m_default; });
}

bool cmd_textlist_ch::select_channel(int32_t n) {
  // A refused channel leaves value and default as they were.
  if (!m_channels.select(n, m_suffix)) return false;
  m_value = m_channels.current().value;
  m_default = m_channels.current().initial;
  return true;
}

bool cmd_textlist_ch::defaults_agree() const {
  return m_channels.defaults_agree([](const entry& e) { return e.initial; });
}

}  // namespace zyra
