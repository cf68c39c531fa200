/*
 * Checks the property catalogue and the value texts against fixed numbers and names, without a
 * view or a camera. A name is resolved to an id through a cursor and a length, an id to its
 * catalogue row, and a kind number to a type, a unit and a table of texts that can be searched by
 * value or by text. The counts are literals, so adding or dropping a row fails a test until its
 * number is changed too.
 */
#include "viewcore/property_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "viewcore/value_texts.h"

namespace zyra {
namespace {

// Offers the whole text as the name. The cursor is a local copy, so its move is lost here; a later
// test checks it.
std::optional<uint32_t> lookup(std::string_view text) {
  std::string_view cursor = text;
  return lookup_property_name(cursor, text.size());
}

TEST(property_catalogue, holds_every_row_with_unique_ids_and_slots) {
  EXPECT_EQ(property_catalogue().size(), 336u);
  EXPECT_EQ(property_array_families().size(), 49u);
  std::set<uint32_t> ids;
  int placeholders = 0;
  for (const zyra_propdef& row : property_catalogue()) {
    if (row.id == prop_id::placeholder) {
      ++placeholders;
      continue;
    }
    // insert() reports false for an id already present. The 4 placeholder rows share one id and
    // are skipped, which leaves 332 ids that must differ.
    EXPECT_TRUE(ids.insert(row.id).second) << row.name;
  }
  EXPECT_EQ(placeholders, 4);
  EXPECT_EQ(prop_index::exposure_time, 132u);
  EXPECT_EQ(prop_id::dcg_ramp, 0x00EF30B0u);
  // 3079 lies beyond the 336 rows, so an index is not a row number.
  EXPECT_EQ(prop_index::region_hpos, 3079u);
}

TEST(property_catalogue, names_resolve_by_the_host_rules) {
  // Case does not matter and a dot stands for a space, but an underscore does not, and the whole
  // name has to match. Several misspelt names are accepted and lead to the correctly named
  // property.
  const struct {
    std::string_view text;
    std::optional<uint32_t> id;
  } cases[] = {
      {"exposure.time", prop_id::exposure_time},
      {"EXPOSURE.TIME", prop_id::exposure_time},
      {"Exposure Time", prop_id::exposure_time},
      {"EXPOSURE", std::nullopt},
      {"EXPOSURE_TIME", std::nullopt},
      {"EXPOSURE TIMEX", std::nullopt},
      {"READOUT SPEED", prop_id::readout_speed},
      {"SYNCHRONOUS MULTI VIEW EXOPSURE", prop_id::synchronous_multi_view_exposure},
      {"readout frequecy", prop_id::readout_frequency},
      {"DIGITALBINNING MEHOD", prop_id::digitalbinning_method},
      {"CAMERA STATUS INSTENSITY", prop_id::camera_status_intensity},
      {"NUMBEROF SUBUNIT", prop_id::number_of_subunit},
      {"OUTPUT TRIGGER PROGRAMABLE START", prop_id::output_trigger_programmable_start},
      // The lower-case "v" of this name can never be matched by upper-cased input.
      {"SENSOR MODE PANORAMIC START v", std::nullopt},
      {"REGION HPOS[0]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lookup(c.text), c.id) << c.text;
}

TEST(property_catalogue, lookup_moves_the_cursor_only_on_success) {
  std::string_view cursor = "SENSOR MODE=4";
  // 11 is the length of SENSOR MODE, so the cursor stops at the equals sign. A length of 99, past
  // the end of the text, finds nothing.
  EXPECT_EQ(lookup_property_name(cursor, 11), prop_id::sensor_mode);
  EXPECT_EQ(cursor, "=4");
  std::string_view missed = "SENSOR MODX=4";
  EXPECT_EQ(lookup_property_name(missed, 11), std::nullopt);
  EXPECT_EQ(missed, "SENSOR MODX=4");
  EXPECT_EQ(lookup_property_name(missed, 99), std::nullopt);
}

TEST(property_catalogue, id_lookups_ignore_the_element_bits) {
  ASSERT_NE(find_catalogue_row(0x00410B11), nullptr);
  EXPECT_EQ(find_catalogue_row(0x00410B11)->id, prop_id::transfer_info_frame_count);
  ASSERT_NE(find_catalogue_row(0x01400210), nullptr) << "view 1 of SENSOR MODE";
  EXPECT_EQ(find_catalogue_row(0x01400210)->id, prop_id::sensor_mode);
  EXPECT_EQ(find_catalogue_row(prop_id::placeholder), nullptr);
  EXPECT_EQ(find_catalogue_row(0x00123450), nullptr);
}

TEST(value_kinds, give_type_unit_and_texts) {
  EXPECT_EQ(propkind_type(44), prop_type::integer);
  EXPECT_EQ(propkind_type(45), prop_type::real);
  EXPECT_EQ(propkind_type(0), prop_type::real);
  EXPECT_EQ(propkind_type(110), prop_type::real);
  EXPECT_EQ(propkind_type(3), prop_type::mode);
  EXPECT_EQ(propkind_unit(95), prop_unit::angle);
  EXPECT_EQ(propkind_unit(46), prop_unit::time);
  EXPECT_EQ(propkind_unit(110), prop_unit::none);
  EXPECT_EQ(propkind_valuetexts(44), nullptr);
  EXPECT_EQ(propkind_valuetexts(110), nullptr);
  EXPECT_EQ(propkind_valuetexts(2), &numbers_only_texts);
  // Adds 1 for each kind that has a table, the shared numbers_only_texts included; 15 of the 109
  // kinds have none.
  int withTables = 0;
  for (uint64_t kind = 1; kind <= 109; ++kind) withTables += propkind_valuetexts(kind) != nullptr;
  EXPECT_EQ(withTables, 94);
}

TEST(value_kinds, texts_are_found_by_value_in_any_order) {
  const valuetext_table* cooler = propkind_valuetexts(static_cast<uint64_t>(prop_kind::sensor_cooler_status));
  ASSERT_NE(cooler, nullptr);
  EXPECT_EQ(cooler->rows.size(), 22u);
  EXPECT_EQ(cooler->text_of(-16), "ERROR16");
  EXPECT_EQ(cooler->text_of(0), "NONE");
  const valuetext_table* recalib = propkind_valuetexts(static_cast<uint64_t>(prop_kind::offset_recalib_status));
  // Row 7 holds the value 4, so a text has to be searched for and cannot be fetched with the value
  // as an index.
  EXPECT_EQ(recalib->rows[7].value, 4);
  EXPECT_EQ(recalib->text_of(4), "UNSTABLE TEMP");
  EXPECT_EQ(recalib->value_of("not dark"), 5);
  EXPECT_EQ(recalib->text_of(10), std::nullopt);
  const valuetext_table* pixels = propkind_valuetexts(static_cast<uint64_t>(prop_kind::image_pixel_type));
  EXPECT_EQ(pixels->text_of(propvalue::image_pixel_type::bggr16), "BGGR16");
  EXPECT_EQ(propvalue::sensor_mode::roi_switching, 20);
}

}  // namespace
}  // namespace zyra
