// Runs every benchmark, then prints one line a ratio row: its name, the measured ratio to its
// baseline and the target. A benchmark whose own check fails (a frame that does not come, a file
// that is not written) makes the run fail, so that a run under the sanitizers checks them too.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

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
    for (const Run& run : runs) {
      if (run.error_occurred) m_failed.push_back(run.run_name.function_name);
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        m_seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& times() const { return m_seconds; }
  const std::vector<std::string>& failed() const { return m_failed; }

 private:
  std::map<std::string, double> m_seconds;
  std::vector<std::string> m_failed;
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
  for (const std::string& name : reporter.failed()) std::fprintf(stderr, "%s failed its check\n", name.c_str());
  benchmark::Shutdown();
  return reporter.failed().empty() ? 0 : 1;
}
