// Runs every benchmark, then prints one line a ratio row: its name, the measured ratio to its
// baseline and the target.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "ratio_table.h"

namespace zyra::bench {

std::vector<ratio_row>& ratio_rows() {
  static std::vector<ratio_row> rows;
  return rows;
}

namespace {

// Keeps each benchmark's real time per iteration besides the usual console table.
class collecting_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        m_seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& times() const { return m_seconds; }

 private:
  std::map<std::string, double> m_seconds;
};

}  // namespace
}  // namespace zyra::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zyra::bench::collecting_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& times = reporter.times();
  std::printf("\n");
  for (const auto& row : zyra::bench::ratio_rows()) {
    const auto work = times.find(row.name);
    const auto base = times.find(row.baseline);
    if (work == times.end() || base == times.end() || base->second <= 0) continue;
    std::printf("%s %.2f %g\n", row.name.c_str(), work->second / base->second, row.target);
  }
  benchmark::Shutdown();
  return 0;
}
