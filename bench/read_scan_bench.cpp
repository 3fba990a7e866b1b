// The read scan's own cost, apart from the drive: the bookkeeping (blocks,
// zones, ranges, progress) over 360,000 sectors, a CD's worth, from a source
// that answers at once; the same through the simulated manager (the request
// block, the 64 KiB answers copied); and with the progress line drawn to a
// string as it would be to a terminal.
#include <benchmark/benchmark.h>

#include <string>

#include "scan/scan_progress.h"
#include "scan/scan.h"
#include "scsi/sim/simulated_manager.h"

namespace {

using namespace orvane;

constexpr std::uint32_t kSectors = 360'000;

class Instant final : public scan::SectorSource {
 public:
  explicit Instant(std::uint32_t badEvery) : badEvery_(badEvery) {}
  std::uint32_t MaxSectors() const override { return 32; }
  // With badEvery, sector 0, badEvery, 2 * badEvery, ... cannot be read.
  scan::ReadAnswer Read(std::uint32_t lba, std::uint32_t count) override {
    if (badEvery_ != 0 && (lba % badEvery_ == 0 || lba / badEvery_ != (lba + count - 1) / badEvery_))
      return {scan::ReadAnswer::Kind::Failed, {0x03, 0x11, 0x00}};
    return {};
  }

 private:
  std::uint32_t badEvery_;
};

void BM_Bookkeeping(benchmark::State& state) {
  const auto badEvery = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    Instant source(badEvery);
    const scan::ScanResult r = scan::ScanSectors(source, disc::CapacityLayout(kSectors - 1), {});
    benchmark::DoNotOptimize(r.readable);
  }
  state.counters["sectors/s"] = benchmark::Counter(static_cast<double>(kSectors), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Bookkeeping)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ProgressLine(benchmark::State& state) {
  for (auto _ : state) {
    Instant source(0);
    std::string terminal;
    scan::ScanProgressLine line([&](std::string_view t) { terminal += t; },
                                  [] {
                                    return std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch());
                                  });
    scan::ScanOptions options;
    options.progress = [&](const scan::Progress& p) { line.Update(1, 0, p); };
    const scan::ScanResult r = scan::ScanSectors(source, disc::CapacityLayout(kSectors - 1), options);
    line.Clear();
    benchmark::DoNotOptimize(terminal.size());
  }
}
BENCHMARK(BM_ProgressLine)->Unit(benchmark::kMillisecond);

void BM_SimulatedBus(benchmark::State& state) {
  scsi::BusDescription bus;
  bus.adapters.resize(1);
  scsi::SimDevice device;
  scsi::SimSectors disc;
  disc.count = kSectors;
  device.sectors = disc;
  bus.adapters[0].devices.push_back(device);
  scsi::SimulatedManager sim(bus);
  sim.RecordSent(false);
  for (auto _ : state) {
    const scan::ScanOutcome outcome = scan::ScanDisc(sim, 0, 0, nullptr, {});
    benchmark::DoNotOptimize(outcome.result->readable);
  }
  state.counters["MB/s"] = benchmark::Counter(kSectors * 2048.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SimulatedBus)->Unit(benchmark::kMillisecond);

}  // namespace
