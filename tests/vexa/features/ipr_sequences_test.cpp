// The image-processing switch of the accumulating cameras: the sends on the way back to
// accumulation and out of it, in order, stopping at a refused one.
#include "vexa/features/ipr_sequences.h"

#include <gtest/gtest.h>

#include "../driver/vexa_view_fixture.h"

namespace zyra {
namespace {

const sim::vexa_model& camera_model() {
  using sim::vexa_value;
  static const sim::vexa_model model{
      .model = "Z6199-05",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-05", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "AMD", .value = "E", .kind = vexa_value::letter, .letters = "NE"},
                   {.name = "SMD", .value = "A", .kind = vexa_value::letter, .letters = "NA"},
                   {.name = "IPR", .value = "F", .kind = vexa_value::letter, .letters = "IF"},
                   {.name = "BGC", .value = "O", .kind = vexa_value::letter, .letters = "OF"},
                   {.name = "SHC", .value = "O", .kind = vexa_value::letter, .letters = "OF"},
                   {.name = "ACN", .value = "4", .kind = vexa_value::integer, .min = 0, .max = 255}}};
  return model;
}

struct ipr_sequences : vexa_view_fixture {
  ipr_sequences() : vexa_view_fixture(camera_model()) {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-05", k_testType, ident_flag::cfg), nullptr));
    vexa_camstate& c = v.camera();
    c.m_cmdAMD.allow_letters("NE");
    c.m_cmdSMD.allow_letters("NA");
    c.m_cmdIPR.allow_letters("IF");
    c.m_cmdBGC.allow_letters("OF");
    c.m_cmdSHC.allow_letters("OF");
    c.m_cmdACN.set_range(0, 255, 1, 0);
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
    present();
  }
  ~ipr_sequences() override { view->close(false).ignore(); }

  // Full readout off, corrections on, no accumulation: what the camera had before the way back.
  void present() {
    vexa_camstate& c = view->camera();
    c.m_cmdAMD.store_value('E');
    c.m_cmdSMD.store_value('A');
    c.m_cmdIPR.store_value('F');
    c.m_cmdBGC.store_value('O');
    c.m_cmdSHC.store_value('O');
    c.m_cmdACN.store_value(4);
  }
  std::vector<std::string> sent_since(size_t first) const {
    const std::vector<std::string> all = camera.log();
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
  }
};

TEST_F(ipr_sequences, the_way_back_to_accumulation_goes_in_its_callers_order) {
  struct order_case {
    const char* what;
    std::span<const ipr_step> steps;
    std::vector<std::string> sent;
  };
  const order_case cases[] = {
      {"binning or capture mode", k_accumulate_again, {"SMD N", "ACN 0", "BGC F", "SHC F", "IPR I"}},
      {"internal trigger", k_accumulate_on_internal_trigger, {"SMD N", "BGC F", "SHC F", "ACN 0", "AMD N", "IPR I"}},
  };
  for (const order_case& each : cases) {
    SCOPED_TRACE(each.what);
    present();
    const size_t before = camera.log().size();
    EXPECT_EQ(send_ipr_sequence(view->context(), each.steps).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), each.sent);
  }
}

TEST_F(ipr_sequences, a_refused_send_ends_the_sequence_with_its_code) {
  const size_t before = camera.log().size();
  for (int32_t n = 1; n <= 3; ++n) camera.inject(n, sim::vexa_fault::refused);  // "BGC F" and its retries
  EXPECT_TRUE(send_ipr_sequence(view->context(), k_accumulate_on_internal_trigger).failed());
  const std::vector<std::string> sent = sent_since(before);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "SMD N");
  EXPECT_EQ(sent.back(), "BGC F");  // with its retries, and nothing after it
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "IPR I"), 0);
}

TEST_F(ipr_sequences, leaving_accumulation_gives_back_only_the_corrections_asked_for) {
  vexa_camstate& c = view->camera();
  c.m_cmdIPR.store_value('I');
  c.m_cmdBGC.store_value('F');
  c.m_cmdSHC.store_value('F');
  view->m_properties.device(prop_index::subtract)->set_aux_value(propvalue::off_on::on);
  view->m_properties.device(prop_index::shading_correction)->set_aux_value(propvalue::off_on::off);
  const size_t before = camera.log().size();
  EXPECT_EQ(leave_accumulation(view->context()).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), (std::vector<std::string>{"IPR F", "BGC O"}));
}

}  // namespace
}  // namespace zyra
