// Model texts to driver classes, the VEXA model list and the line-sensor type table.
#include "bridge/model_classes.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(ModelClasses, FirstMatchingListDecidesAndAnyOtherModelIsVexa) {
  struct row {
    const char* model;
    model_class expected;
  };
  for (row r : {
           row{"Z50126-321", model_class::line_sensor_gen2_cmd},
           row{"Z50190-2510SY04", model_class::line_sensor_gen2_cmd},
           row{"Z6129-01", model_class::line_sensor_gen1},
           row{"Z50104-12", model_class::flat_panel},
           row{"Vantrel FPS", model_class::flat_panel},
           row{"Z50171", model_class::special_line_registers},
           row{"Z50192", model_class::special_line_text},
           row{"Z50191-20C", model_class::special_line_dictionary},
           row{"CMOS-AIS-001", model_class::command_set},
           // The whole names admit nothing after them, a carriage return aside.
           row{"Z50191-10CX", model_class::vexa},
           row{"Z50171\r", model_class::special_line_registers},
           row{"Z6115-12", model_class::vexa},
           row{"", model_class::vexa},
       }) {
    EXPECT_EQ(classify_model_name(r.model), r.expected) << r.model;
  }
}

TEST(ModelClasses, Iidc2ModelsHaveTheirClassAndOthersKeepTheChannelKind) {
  EXPECT_EQ(classify_iidc2_model("Z50147-51U"), model_class::iidc2);
  EXPECT_EQ(classify_iidc2_model("Z50188-01"), model_class::confocal_unit);
  EXPECT_EQ(classify_iidc2_model("Z50161-12"), model_class::line_sensor_gen2_usb);
  EXPECT_EQ(classify_iidc2_model("Z99999"), std::nullopt);
  EXPECT_TRUE(is_coaxial_line_sensor_model("Z50173-01"));
  EXPECT_FALSE(is_coaxial_line_sensor_model("Z50173-02"));
}

TEST(ModelClasses, VexaListExcludesTheZ6116Series90AndHonoursDigits) {
  EXPECT_TRUE(matchmodel("Z6116-12", 0));
  EXPECT_FALSE(matchmodel("Z6116-90A", 0));
  EXPECT_TRUE(matchmodel("Z6113-42C-x", 1));
  EXPECT_FALSE(matchmodel("Z6113-4XC", 0));
  EXPECT_TRUE(matchmodel("Z6102-20-25WDS", 0));
  EXPECT_FALSE(matchmodel("Z6102-20-25WDSX", 0));
  EXPECT_FALSE(matchmodel("Z9999", 0));
}

TEST(ModelClasses, PairSuffixNeedsAModelBeforeIt) {
  EXPECT_TRUE(ends_with_pair_suffix("ABC#2"));
  EXPECT_TRUE(ends_with_pair_suffix("A#2"));
  EXPECT_FALSE(ends_with_pair_suffix("#2"));
  EXPECT_FALSE(ends_with_pair_suffix("ABC#3"));
}

TEST(ModelClasses, FirmwareVersionsNormaliseAsTheCRuntimeReadsThem) {
  struct row {
    const char* version;
    const char* normalised;
  };
  for (row r : {
           row{"3.0.0 beta", "3.00.00"},
           row{"3.1", "3.01.00"},  // short: missing parts read as 0
           row{"12", "12.00.00"},
           row{"", "0.00.00"},
           row{"1.2.3.4.5", "1.02.03"},  // long: only three parts count
           row{"2.9.123456", "2.09.123456"},
           row{" 1. 2.\t3", "1.02.03"},  // blanks before a number
           row{"+3.-1.+2", "3.-1.02"},   // signed parts
           row{"-", "0.00.00"},
           row{"3..1", "3.00.00"},  // malformed: reading stops at the first part that is no number
           row{"3.x.1", "3.00.00"},
           row{"3 .1", "3.00.00"},
           row{"v3.1.0", "0.00.00"},
           row{"99999999999.1.1", "2147483647.01.01"},  // beyond int32: its limit
           row{"-99999999999", "-2147483648.00.00"},
       }) {
    EXPECT_EQ(normalised_version(r.version), r.normalised) << '"' << r.version << '"';
  }
  EXPECT_EQ(normalised_version(nullptr), "");
}

TEST(ModelClasses, LineCameraTypesCompareTheNormalisedVersion) {
  struct row {
    const char* model;
    const char* version;
    int32_t type;
    uint32_t flags;
  };
  for (row r : {
           row{"Z50126-321", "3.0.0", 301, 0},
           row{"Z50126-321", "2.9.12 beta", 300, 0},
           row{"Z50126-321A", "3.1.0", 301, 0},
           row{"Z50126-321", nullptr, 300, 0},
           row{"Z50160-621B", "1.0.0", 304, 3},
           row{"Z50206-77", "1.0.0", 309, 0xA},
       }) {
    const auto type = find_line_camera_type(r.model, r.version);
    ASSERT_TRUE(type.has_value()) << r.model;
    EXPECT_EQ(type->type, r.type) << r.model << " " << (r.version ? r.version : "-");
    EXPECT_EQ(type->flags, r.flags) << r.model;
  }
  EXPECT_FALSE(find_line_camera_type("Z50126-999", "1.0.0").has_value());
}

}  // namespace
}  // namespace zyra
