// "AMD", the acquisition mode, with the lock that holds the camera in a safe mode while it must not
// run: the letters asked for meanwhile are saved and the view restores them when the lock ends.
#pragma once

#include "vexa/commands/letter_command.h"

namespace zyra {

enum class amd_lock : int32_t {
  none = 0,
  z_lock = 1,          // the camera is parked at 'Z'
  n_to_s_restore = 2,  // not locked; a saved 'N' comes back as 'S'
  e_lock = 3,          // held at 'E'
  n_lock = 4,          // held at 'N' while the mode is one of E, N and S
};

class cmd_AMD : public cmd_char {
 public:
  cmd_AMD();

  bool needs_send(int32_t letter) override;
  std::string format_setvalue(int32_t letter) const override;
  int32_t get_effectivevalue() const override;
  void store_value(int32_t letter) override;
  bool is_value(int32_t letter) const override;

  void lock_z();
  void lock_e();
  void lock_n();
  void set_restoremode() { m_lockKind = amd_lock::n_to_s_restore; }
  void set_locked() { m_locked = true; }
  bool is_lock_z() const { return m_lockKind == amd_lock::z_lock; }
  bool is_lock_e() const { return m_lockKind == amd_lock::e_lock; }
  bool is_lock_n() const { return m_lockKind == amd_lock::n_lock; }
  int32_t get_saved() const { return m_savedLetter; }
  void clear_restore() { m_restorePending = false; }
  void set_tforce() { m_tForcesSend = true; }
  // The letter the camera holds while locked.
  int32_t get_lock_letter() const;
  // Ends the lock and answers the letter that restores the mode.
  int32_t end_lock();

  // The lock is taken and ended by the start and stop while the frame and event threads read the
  // effective mode through it.
  std::atomic<bool> m_locked = false;
  std::atomic<int32_t> m_savedLetter = 0;
  bool m_tForcesSend = false;
  std::atomic<bool> m_restorePending = false;
  std::atomic<amd_lock> m_lockKind = amd_lock::none;
  std::atomic<int32_t> m_sequenceFactor = 0;  // written by the view's frame sequencing
};

}  // namespace zyra
