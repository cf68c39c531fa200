#include "vexa/commands/mode_lock_command.h"

namespace zyra {

namespace {

// The modes that an 'N' lock may stand in for.
bool is_lock_group(int32_t letter) { return letter == 'E' || letter == 'N' || letter == 'S'; }

}  // namespace

cmd_AMD::cmd_AMD() : cmd_char("AMD", prop_group::trigger | prop_group::exposure | prop_group::timing) {}

void cmd_AMD::lock_z() {
  m_savedLetter = m_default.load();
  m_default = 'Z';
  m_lockKind = amd_lock::z_lock;
  m_locked = true;
  m_restorePending = false;
}

void cmd_AMD::lock_e() {
  m_savedLetter = m_default.load();
  m_default = 'E';
  m_lockKind = amd_lock::e_lock;
  m_locked = true;
}

// Each lock stores its saved letter before it locks, as `end_lock` marks the restore before it
// unlocks: the effective mode never reads a saved letter that is not yet in place.
void cmd_AMD::lock_n() {
  if (is_lock_group(m_default)) {
    m_savedLetter = m_default.load();
    m_default = 'N';
  }
  m_lockKind = amd_lock::n_lock;
  m_locked = true;
}

bool cmd_AMD::needs_send(int32_t letter) {
  bool restoring = m_lockKind == amd_lock::e_lock || m_lockKind == amd_lock::n_lock;
  if (!m_locked) {
    if (m_tForcesSend && letter == 'T') return true;
    if (restoring && m_restorePending && m_savedLetter != m_current) return true;
    return cmd_char::needs_send(letter);
  }
  switch (m_lockKind) {
    case amd_lock::z_lock:
      if (letter != 'Z') m_savedLetter = letter;
      return false;
    case amd_lock::e_lock:
      m_savedLetter = letter;
      return false;
    case amd_lock::n_lock:
      if (m_current == 'N' && is_lock_group(letter)) {
        m_savedLetter = letter;
        return false;
      }
      return cmd_char::needs_send(letter);
    case amd_lock::none:
    case amd_lock::n_to_s_restore:
      break;
  }
  return false;
}

std::string cmd_AMD::format_setvalue(int32_t letter) const {
  if (!m_locked) return cmd_char::format_setvalue(letter);
  if (m_lockKind == amd_lock::n_lock) return cmd_char::format_setvalue(is_lock_group(letter) ? 'N' : letter);
  return cmd_char::format_setvalue(get_lock_letter());
}

int32_t cmd_AMD::get_effectivevalue() const {
  if (m_locked || m_restorePending) return m_savedLetter;
  return cmd_char::get_effectivevalue();
}

// The view parks the camera by sending the lock letter while the lock is open, then locks and
// stores the host's letter: so a lock letter goes to the current letter, the host's letter to the
// saved one, and the restore at the next start brings both together again.
void cmd_AMD::store_value(int32_t letter) {
  switch (m_lockKind) {
    case amd_lock::n_lock:
      (letter == 'E' || letter == 'S' ? m_savedLetter : m_current) = letter;
      break;
    case amd_lock::z_lock:
      if (letter != 'Z') m_savedLetter = letter;
      break;
    case amd_lock::e_lock:
      m_savedLetter = letter;
      break;
    case amd_lock::none:
    case amd_lock::n_to_s_restore:
      break;
  }
  m_state.clear(cmd_state::pending);
  (m_locked ? m_savedLetter : m_current) = letter;
}

bool cmd_AMD::is_value(int32_t letter) const { return letter == (m_locked ? m_savedLetter : m_current); }

int32_t cmd_AMD::get_lock_letter() const {
  switch (m_lockKind) {
    case amd_lock::z_lock:
      return 'Z';
    case amd_lock::n_lock:
      return is_lock_group(m_current) ? 'N' : m_current.load();
    case amd_lock::none:
    case amd_lock::n_to_s_restore:
    case amd_lock::e_lock:
      break;
  }
  return 'E';
}

int32_t cmd_AMD::end_lock() {
  // The restore mark goes up before the lock comes down, so that the effective mode reads the
  // saved letter throughout.
  if (m_lockKind == amd_lock::e_lock || m_lockKind == amd_lock::n_lock) m_restorePending = true;
  m_locked = false;
  if (m_lockKind == amd_lock::n_to_s_restore && m_savedLetter == 'N') return 'S';
  return m_savedLetter;
}

}  // namespace zyra
