// What one pointer move costs the renderer, at two screen sizes, against the
// plain per-pixel composition and against copying one spot's bytes. Prints the
// ratios that matter after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ComposeFrame.h"
#include "LiteralCompose.h"

namespace {

struct Scene {
  Image24 Snapshot, Frame;
  TRect ScreenRect;
  Scene(int32_t w, int32_t h) : ScreenRect{0, 0, w, h} { MakeScene(Snapshot, Frame, w, h); }
};

// A pointer wandering in small steps around the middle of the screen.
std::pair<int32_t, int32_t> Nearby(int64_t i, int32_t w, int32_t h) {
  const int32_t step = int32_t(i % 64);
  const int32_t dx = step < 32 ? step * 3 : (63 - step) * 3;
  return {w / 2 - 48 + dx, h / 2 - 48 + int32_t((i / 64) % 32) * 3};
}

void BM_ComposeFrame(benchmark::State& state) {
  const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
  Scene scene(w, h);
  int64_t i = 0;
  for (auto _ : state) {
    auto [x, y] = Nearby(i++, w, h);
    ComposeFrame(scene.Snapshot, scene.Frame, scene.ScreenRect, BuiltTable(), x, y);
    benchmark::DoNotOptimize(scene.Frame.ScanLine(y));
    benchmark::ClobberMemory();
  }
}

void BM_LiteralCompose(benchmark::State& state) {
  const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
  Scene scene(w, h);
  std::vector<uint8_t> frame(size_t(w) * size_t(h) * 3);
  int64_t i = 0;
  for (auto _ : state) {
    auto [x, y] = Nearby(i++, w, h);
    LiteralCompose(scene.Snapshot, frame.data(), BuiltTable(), x, y);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}

void BM_MemcpySpot(benchmark::State& state) {
  const size_t bytes = size_t(2 * SpotRadius + 1) * (2 * SpotRadius + 1) * 3;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_ComposeFrame)->Args({1920, 1080})->Args({3840, 2160});
BENCHMARK(BM_LiteralCompose)->Args({1920, 1080})->Args({3840, 2160});
BENCHMARK(BM_MemcpySpot);

// Keeps each run's time per iteration, to print the ratios at the end.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration)
        Seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  auto& t = collector.Seconds;
  const double fhd = t["BM_ComposeFrame/1920/1080"], uhd = t["BM_ComposeFrame/3840/2160"];
  const double literal = t["BM_LiteralCompose/3840/2160"], copy = t["BM_MemcpySpot"];
  if (fhd <= 0 || uhd <= 0 || literal <= 0 || copy <= 0) return 0;  // a filtered run
  auto line = [](const char* what, double ratio, const char* goal, bool met) {
    std::printf("%-58s %7.2fx  (goal %s: %s)\n", what, ratio, goal, met ? "met" : "NOT MET");
  };
  std::printf("\n");
  line("ComposeFrame 3840x2160 / ComposeFrame 1920x1080", uhd / fhd, "<= 1.2", uhd / fhd <= 1.2);
  line("literal composition 3840x2160 / ComposeFrame 3840x2160", literal / uhd, ">= 15",
       literal / uhd >= 15);
  line("ComposeFrame 3840x2160 / memcpy of one spot", uhd / copy, "<= 5", uhd / copy <= 5);
  line("ComposeFrame 1920x1080 / memcpy of one spot", fhd / copy, "<= 5", fhd / copy <= 5);
  return 0;
}
