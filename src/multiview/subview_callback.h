// What a camera of a pair reports to, in place of a camera object: its frame and capture events go
// to the combined view's synchroniser, its destination frames and their release are paired with
// the other camera's, and the rest reaches the combined camera's owner.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewcore/view_callback.h"

namespace zyra {

class viewmulti;

// The two reports with which a camera ends its part of a snap.
enum class snap_end : size_t { capture_complete, stop_request };
inline constexpr size_t snap_end_count = 2;

class callback_fromview_viewmulti : public callback_fromview {
 public:
  callback_fromview_viewmulti(viewmulti& view, viewbase& subview) : m_view(view), m_subview(subview) {}

  void on_view_event(uint32_t event_word, double value) override;
  uint8_t* get_dest_frame(int32_t frame_index) override;
  void discard_dest_frame(uint8_t* frame) override;
  uint8_t* get_dest_frame_for(viewbase* view, int32_t frame_index, uint8_t** data) override;
  bool lock_dest_frame(viewbase* view, uint8_t* frame) override;
  void release_dest_frame(uint8_t* frame, int32_t frame_index) override;
  uint8_t* stamp_frames(int32_t& frame_index) override;
  void lock_frames() override;
  void unlock_frames() override;
  void on_capture_complete() override;
  int32_t get_dest_frame_count() override;
  bool get_frame_pointer(int32_t newest, int32_t frame, uint8_t*& pointer) override;
  bool find_frame_pointer(int32_t newest, int32_t frame, uint8_t*& pointer) override;
  void set_wait_error(result code) override;
  void on_frame_transferred() override;
  void on_frame_ready() override;
  void on_capture_end() override;
  void on_frames_published() override;
  void on_frame_lost() override;
  result request_capture_stop() override;

  // The frame this camera released last and its index; the index is 0 at creation and -1 from each
  // capture start (but with shared frames, whose releases are not paired).
  std::atomic<uint8_t*> m_releasedFrame{nullptr};
  std::atomic<int32_t> m_releasedIndex{0};
  // This camera's frame-ready reports, and how many of them made combined frames.
  std::atomic<int32_t> m_readyTaken{0};
  std::atomic<int32_t> m_readyCount{0};
  // Whether this camera has ended its part of the snap, by report; cleared at each capture start.
  std::array<std::atomic<bool>, snap_end_count> m_snapEnded{};
  // This camera's own stamp and frame number in each entry of the combined tables, and the entry
  // of the capture that each position holds (-1: none since the start). Sized with the combined
  // tables at the attach; the frame path writes each value whole while the host reads it.
  std::vector<int64_t> m_timeStamps;
  std::vector<int32_t> m_frameStamps;
  std::vector<int64_t> m_heldEntries;

 private:
  callback_fromview* owner();

  viewmulti& m_view;
  viewbase& m_subview;
};

}  // namespace zyra
