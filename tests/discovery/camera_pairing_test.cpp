// The two halves of one camera, the models that span channels, and the cameras of two channels
// that pair into one camera or become companions.
#include "discovery/camera_pairing.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "discovery/enumerator.h"
#include "tests/viewcore/test_view.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The flag tells whether the first argument is the half without "#2". It is written only when the
// models pair, so a caller must not read it after a false result.
TEST(CameraPairing, ShorterTextWithTheSuffixMustEqualTheOther) {
  bool first = false;
  EXPECT_TRUE(models_pair("ABC", "ABC#2", first));
  EXPECT_TRUE(first);
  EXPECT_TRUE(models_pair("Z50117-50B#2", "Z50117-50B", first));
  EXPECT_FALSE(first);
  // Set to true beforehand, so that a write of false by either failing call would show.
  first = true;
  EXPECT_FALSE(models_pair("ABC", "ABD", first));
  // Equal texts are no pair: "AB#2" with the suffix added is "AB#2#2", which differs from the
  // other.
  EXPECT_FALSE(models_pair("AB#2", "AB#2", first));
  EXPECT_TRUE(first);  // left alone
}

// The letter behind the prefix matters: A in either case rules the model out, while B does not. A
// prefix must also be complete, so "Z50101-51" is not taken for "Z50101-518".
TEST(CameraPairing, MultigrabberKindFromTheModelPrefix) {
  EXPECT_EQ(multigrabber_model_kind("Z50101-701"), multigrabber_kind::heads);
  EXPECT_EQ(multigrabber_model_kind("Z50101-701A"), multigrabber_kind::none);
  EXPECT_EQ(multigrabber_model_kind("Z50101-701a"), multigrabber_kind::none);
  EXPECT_EQ(multigrabber_model_kind("Z50101-701B"), multigrabber_kind::heads);
  EXPECT_EQ(multigrabber_model_kind("Z50117-50B#2"), multigrabber_kind::halves);
  EXPECT_EQ(multigrabber_model_kind("Z50101-518"), multigrabber_kind::matched_channel);
  EXPECT_EQ(multigrabber_model_kind("Z50101-51"), multigrabber_kind::none);
}

TEST(CameraPairing, ExtendedOptionPointerIsFollowedOnlyWhereItExists) {
  EXPECT_EQ(extended_option_pointer(nullptr), nullptr);
  // These two types imitate the memory layout the function reads: a pointer at byte 8 of the block
  // leads to a record, whose pointer at byte 16 is the result. The head arrays exist only to put
  // the pointers at those offsets, so their sizes must not change.
  struct record {
    uint8_t head[16];
    const void* options;
  };
  struct block {
    uint8_t head[8];
    const record* options;
  };
  const int32_t value = 5;
  const record withOptions{.head = {}, .options = &value};
  const block full{.head = {}, .options = &withOptions};
  // The chain ends at the first null pointer, so the record is not read here.
  const block empty{.head = {}, .options = nullptr};
  EXPECT_EQ(extended_option_pointer(&full), &value);
  EXPECT_EQ(extended_option_pointer(&empty), nullptr);
}

// A channel that answers only what the pairing asks of it: whether it matches another channel,
// and the frame-event probe, which it refuses (a refusal passes).
class matching_channel final : public grabbase3 {
 public:
  const grabbase3* m_answersTo = nullptr;

  result call_grabproc(void*) override { return ZYRAERR_NOTSUPPORT; }
  void lock_bridge() override {}
  void unlock_bridge() override {}
  std::unique_ptr<grabbase3> open_subchannel(int32_t, int32_t) override { return nullptr; }
  // The null check matters because m_answersTo is null by default, and a null channel would
  // otherwise match every channel that answers to none.
  bool matches_channel(const grabbase3* other, int32_t) override { return other != nullptr && other == m_answersTo; }
};

// Cameras of one model combine with bit 0x01 of the mask; the kind tells the pair's mask back.
constexpr int32_t k_combiningBit = 0x01;
bool same_model_with_bit(int32_t mask, viewbase& first, viewbase& second) {
  // Making a view of the first text compares characters; two plain character pointers would
  // compare as addresses.
  return (mask & k_combiningBit) != 0 && std::string_view(first.m_textModel) == second.m_textModel;
}
int32_t kind_of_mask(int32_t mask, viewbase&) { return mask; }
std::unique_ptr<viewbase> no_view(std::unique_ptr<viewbase>, std::unique_ptr<viewbase>, int32_t) { return nullptr; }
constexpr multiview_driver k_sameModel{
    .can_combine = same_model_with_bit, .combine_kind = kind_of_mask, .create = no_view};

struct channel_row {
  bool leads = false;
  int32_t answersTo = -1;  // the channel whose match it is; -1: none
};

// The three vectors are indexed by slot and need one entry per channel. A slot that takes a
// partner keeps its own view and the other slot loses its view, which is what taken counts.
struct pairing_case {
  const char* name;
  std::vector<channel_row> channels;
  int32_t mask;
  std::vector<int32_t> partnerFrom;  // per slot: the slot whose camera it took as partner, -1: none
  std::vector<bool> keepsView;
  std::vector<int32_t> companionOf;  // per slot: the slot of its companion, -1: none
  int32_t taken;
};

// All cameras share one model, so only the mask and the channels decide. In the first case slot 1
// leads and takes slot 2, though slot 0 comes earlier and would combine as well. In the second the
// mask 0x02 lacks the combining bit, so both views stay and name each other. In the third no
// channel answers to another: slot 0 takes slot 1, and slot 2 finds nobody left.
TEST(CameraPairing, CamerasPairFirstOnLeadingChannelsAndNoPairIsBrokenLater) {
  const pairing_case cases[] = {
      {"a camera ahead of a leading pair stays alone",
       {{}, {.leads = true}, {.answersTo = 1}},
       0x01,
       {-1, 2, -1},
       {true, true, false},
       {-1, -1, -1},
       1},
      {"without the bit a leading pair becomes companions",
       {{.leads = true}, {.answersTo = 0}},
       0x02,
       {-1, -1},
       {true, true},
       {1, 0},
       0},
      {"a camera of a channel that answers to none pairs with a later one",
       {{.leads = true}, {.leads = true}, {}},
       0x01,
       {1, -1, -1},
       {true, false, true},
       {-1, -1, -1},
       1},
  };
  for (const pairing_case& row : cases) {
    SCOPED_TRACE(row.name);
    const size_t count = row.channels.size();
    // Created at full size and never grown, because m_answersTo and the pairing slots hold
    // addresses of its elements, and a row may name any channel by index.
    std::vector<matching_channel> channels(count);
    std::vector<std::unique_ptr<qThread_querycamera>> slots;
    std::vector<const viewbase*> views;
    std::vector<pairing_slot> pairing;
    for (size_t index = 0; index < count; ++index) {
      const channel_row& channel = row.channels[index];
      if (channel.answersTo >= 0) channels[index].m_answersTo = &channels[static_cast<size_t>(channel.answersTo)];
      auto view = std::make_unique<testing::test_view>();
      view->m_textModel = "Z50116-10B";
      // The address is noted before ownership moves to the slot; it serves later to recognise the
      // view wherever it ended up.
      views.push_back(view.get());
      slots.push_back(std::make_unique<qThread_querycamera>());
      slots.back()->give_view(std::move(view));
      pairing.push_back({.slot = slots.back().get(), .bridge = &channels[index], .leads = channel.leads});
    }

    EXPECT_EQ(pair_cameras(pairing, k_sameModel, row.mask), row.taken);
    for (size_t index = 0; index < count; ++index) {
      SCOPED_TRACE(index);
      const int32_t from = row.partnerFrom[index];
      EXPECT_EQ(slots[index]->partner(), from >= 0 ? views[static_cast<size_t>(from)] : nullptr);
      if (from >= 0) {
        EXPECT_EQ(slots[index]->combine_kind(), row.mask);
      }
      EXPECT_EQ(slots[index]->view(), row.keepsView[index] ? views[index] : nullptr);
      const int32_t companion = row.companionOf[index];
      // A slot whose camera was taken has no view, so its companion cannot be looked at.
      if (row.keepsView[index]) {
        EXPECT_EQ(slots[index]->view()->m_companion, companion >= 0 ? views[static_cast<size_t>(companion)] : nullptr);
      }
    }
  }
}

}  // namespace
}  // namespace zyra
