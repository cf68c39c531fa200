#include <gtest/gtest.h>

#include "zyra/host.h"

extern "C" int zyra_host_contract_in_c(void);

namespace {

TEST(host_contract, compiles_as_c_with_the_same_layout) { EXPECT_EQ(zyra_host_contract_in_c(), 1); }

}  // namespace
