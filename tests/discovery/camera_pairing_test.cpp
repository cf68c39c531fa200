// The two halves of one camera, and the models that span channels.
#include "discovery/camera_pairing.h"

#include <gtest/gtest.h>

#include "discovery/enumerator.h"

namespace zyra {
namespace {

TEST(CameraPairing, ShorterTextWithTheSuffixMustEqualTheOther) {
  bool first = false;
  EXPECT_TRUE(models_pair("ABC", "ABC#2", first));
  EXPECT_TRUE(first);
  EXPECT_TRUE(models_pair("Z50117-50B#2", "Z50117-50B", first));
  EXPECT_FALSE(first);
  first = true;
  EXPECT_FALSE(models_pair("ABC", "ABD", first));
  EXPECT_FALSE(models_pair("AB#2", "AB#2", first));
  EXPECT_TRUE(first);  // left alone
}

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
  const block empty{.head = {}, .options = nullptr};
  EXPECT_EQ(extended_option_pointer(&full), &value);
  EXPECT_EQ(extended_option_pointer(&empty), nullptr);
}

}  // namespace
}  // namespace zyra
