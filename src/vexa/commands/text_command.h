// Text commands ("VER", "CAI T", "INF"), texts from a fixed list ("SHA", "OSS") and parameterless
// commands ("MON", "ACQ"). Values are cut to the command's capacity.
#pragma once

#include <string>
#include <vector>

#include "vexa/commands/channel_set.h"
#include "vexa/commands/command.h"

namespace zyra {

class cmd_text : public command {
 public:
  cmd_text(std::string_view name, flags<prop_group> groups, int32_t capacity, std::string_view suffix = {});

  std::string format_set() const override;
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override;

  virtual bool needs_send(std::string_view text) const;
  virtual std::string format_setvalue(std::string_view text) const;
  // Keeps at most capacity - 1 characters.
  virtual void store_value(std::string_view text);
  // Keeps at most capacity characters with the terminator; answers the text's length + 1.
  virtual int32_t copy_value(std::string_view text);
  virtual void set_default(std::string_view text);

  const std::string& get_value() const { return m_value; }
  const std::string& get_default() const { return m_default; }
  bool equals(std::string_view text) const { return m_value == text; }
  bool contains_t() const { return m_value.find('T') != std::string::npos; }
  int32_t capacity() const { return m_capacity; }

  bool m_e5Tolerant = false;  // the answer "E5" is accepted and leaves the value alone

 protected:
  // The value of a reply: suffix removed, then cut to the capacity; none when the head is wrong.
  result read_text(std::string_view reply, std::optional<std::string>& text) const;
  std::string cut(std::string_view text, size_t limit) const;
  // What a buffer of the capacity holds beside its terminator: capacity - 1 characters.
  std::string cut_to_buffer(std::string_view text) const;

  int32_t m_capacity;
  std::string m_value;
  std::string m_default;
};

// Texts laid end to end, found by index.
class textlist {
 public:
  void add(std::string_view text) { m_texts.emplace_back(text); }
  void clear() { m_texts.clear(); }
  // Index of the first equal text (case-sensitive), -1 when absent.
  int32_t find(std::string_view text) const;
  size_t size() const { return m_texts.size(); }
  const std::string& at(size_t i) const { return m_texts[i]; }

 private:
  std::vector<std::string> m_texts;
};

class cmd_textlist : public cmd_text {
 public:
  cmd_textlist(std::string_view name, flags<prop_group> groups, int32_t capacity) : cmd_text(name, groups, capacity) {}

  // The first text becomes the default when there is none.
  void add_texts(std::initializer_list<std::string_view> texts);
  bool is_allowed(std::string_view text) const { return m_texts.find(text) >= 0; }
  int32_t index_of_value() const { return m_texts.find(m_value); }
  void clear_texts() { m_texts.clear(); }
  const textlist& texts() const { return m_texts; }

 protected:
  textlist m_texts;
};

// A listed text per channel ("OSS/1", "OTS/P2").
class cmd_textlist_ch : public cmd_textlist {
 public:
  cmd_textlist_ch(std::string_view name, flags<prop_group> groups, int32_t capacity, std::string_view suffix_base);

  result parse_value(std::string_view reply) override;
  int32_t get_channelcount() const override { return m_channels.count(); }
  void store_value(std::string_view text) override;
  int32_t copy_value(std::string_view text) override;
  void set_default(std::string_view text) override;

  bool select_channel(int32_t n);
  void set_threechannels() { m_channels.resize(3, m_suffix); }
  const std::string& get_entryvalue() const { return m_channels.current().value; }
  const std::string& get_entrydefault() const { return m_channels.current().initial; }
  bool defaults_agree() const;

 private:
  struct entry {
    std::string value;
    std::string initial;
  };
  channel_set<entry> m_channels;
};

class cmd_noparam : public command {
 public:
  cmd_noparam(std::string_view name, flags<prop_group> groups) : command(name, {}, command_kind::no_param, groups) {}

  std::string format_set() const override { return std::string(name()) + m_suffix; }
  // A parameterless command has no default to send.
  std::optional<std::string> format_setdefault() const override { return std::nullopt; }
  result parse_value(std::string_view reply) override { return check_replyhead(reply); }
  std::string format_plain() const { return format_set(); }
};

}  // namespace zyra
