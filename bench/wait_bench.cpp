// The cost of ExecScsiRequest and SendAndWait on top of the manager's own
// time: one READ CAPACITY answered at once, or later from another thread.
#include <benchmark/benchmark.h>

#include <array>

#include "disc/steps.h"
#include "scsi/aspi.h"
#include "scsi/simulated_manager.h"

namespace {

using namespace orvane::scsi;

BusDescription OneDrive(std::uint32_t delayUs) {
  BusDescription bus;
  SimAdapter adapter;
  SimDevice d;
  d.target = 0;
  d.delay_us = delayUs;
  d.read_capacity = Reply{Reply::Kind::Data, {0, 0, 0x12, 0x34, 0, 0, 8, 0}};
  adapter.devices.push_back(d);
  bus.adapters.push_back(adapter);
  return bus;
}

// The manager alone: a block built once, handed over again and again.
void BM_ManagerOnly(benchmark::State& state) {
  SimulatedManager sim(OneDrive(0));
  SRB_ExecSCSICmd block{};
  std::array<std::uint8_t, kDataBufferSize> buffer{};
  block.SRB_Cmd = SC_EXEC_SCSI_CMD;
  block.SRB_Flags = SRB_DIR_IN;
  block.SRB_BufPointer = buffer.data();
  block.SRB_BufLen = 8;
  block.SRB_SenseLen = SENSE_LEN;
  block.SRB_CDBLen = 10;
  block.CDBByte[0] = 0x25;
  for (auto _ : state) {
    block.SRB_Status = SS_PENDING;
    sim.SendASPI32Command(&block);
    benchmark::DoNotOptimize(block.SRB_Status);
    if (sim.Sent().size() > 4096) sim.ClearSent();
  }
}
BENCHMARK(BM_ManagerOnly);

// The whole request: allocation, clearing, the fields, the wait, the release.
void BM_ExecScsiRequest(benchmark::State& state) {
  SimulatedManager sim(OneDrive(static_cast<std::uint32_t>(state.range(0))));
  const auto cdb = orvane::disc::ReadCapacityCdb();
  for (auto _ : state) {
    const auto request = ExecScsiRequest(sim, 0, 0, cdb, 10, 8);
    benchmark::DoNotOptimize(request.Succeeded());
    if (sim.Sent().size() > 4096) sim.ClearSent();
  }
}
BENCHMARK(BM_ExecScsiRequest)->Arg(0)->Arg(100)->UseRealTime();

}  // namespace
