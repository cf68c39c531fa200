// The rows that the benchmark run ends with: a measured piece of work, the baseline it is
// compared with, and the ratio it must stay under.
#pragma once

#include <string>
#include <vector>

namespace zyra::bench {

struct ratio_row {
  std::string name;      // also the benchmark's name
  std::string baseline;  // the benchmark it is divided by
  double target;         // the ratio to stay at or under
};

// Rows register at static initialisation, each beside its benchmark.
std::vector<ratio_row>& ratio_rows();

struct ratio_registration {
  ratio_registration(std::string name, std::string baseline, double target) {
    ratio_rows().push_back({std::move(name), std::move(baseline), target});
  }
};

}  // namespace zyra::bench
