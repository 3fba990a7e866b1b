// One drive's INFO command on a program and a form of its own, so that
// several drives can be inspected at the same time, each from its own
// thread: the scan's record of the drive, its entry, and the gauge as the
// INFO before it left it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/gauge_state.h"
#include "app/handlers.h"
#include "app/headless_form.h"
#include "report/report.h"
#include "scsi/discovery.h"
#include "scsi/win32.h"
#include "scsi/wnaspi32.h"

namespace orvane::report {

class DriveInspector {
 public:
  DriveInspector(scsi::Wnaspi32& aspi, scsi::Win32& win, scsi::DiskDevices record, std::string entry,
                 app::GaugeState gauge);

  // The drive as a new scan found it.
  void MoveTo(scsi::DiskDevices record, std::string entry);
  // The INFO command on the drive, as ReportSession::Info runs it.
  DriveReport Info();
  // The last INFO set the gauge's maximum: what the gauge shows came from
  // this drive alone. When it did not, the gauge kept the maximum of the
  // INFO before it, whichever drive that was.
  bool SetGaugeMaximum() const { return form_.maximumSet; }
  const app::GaugeState& Gauge() const { return form_.form.gauge; }

 private:
  // The headless form, noting whether the gauge's maximum was set.
  class Form final : public app::Form {
   public:
    LineList& StatusLines() override { return form.StatusLines(); }
    void ClearReport() override { form.ClearReport(); }
    void AppendReportLine(std::string_view line) override { form.AppendReportLine(line); }
    void SetSpaceGauge(std::int32_t maximum, std::int32_t progress) override {
      form.SetSpaceGauge(maximum, progress);  // may raise, before anything is set
      maximumSet = true;
    }
    void ClearDriveList() override { form.ClearDriveList(); }
    void AddDriveEntry(std::string_view entry) override { form.AddDriveEntry(entry); }
    int DriveEntryCount() const override { return form.DriveEntryCount(); }
    void SelectDriveEntry(int index) override { form.SelectDriveEntry(index); }
    std::string SelectedDriveText() const override { return form.SelectedDriveText(); }
    int SelectedDriveIndex() const override { return form.SelectedDriveIndex(); }
    void SetInfoEnabled(bool enabled) override { form.SetInfoEnabled(enabled); }
    void SetGaugeColors(app::Rgb back, app::Rgb fore) override { form.SetGaugeColors(back, fore); }
    void SetGaugeProgress(std::int32_t progress) override { form.SetGaugeProgress(progress); }

    app::HeadlessForm form;
    bool maximumSet = false;
  };

  app::Program program_;
  Form form_;
};

// The INFO command on each of the entries of a session's scan at the same
// time, one thread per drive; the reports in the order given, each as the
// session would have made it running them one after the other (the gauge of
// a report whose INFO did not set it shows the maximum the one before left).
// The session's gauge is left as the last report left it. after, when given,
// runs on the drive's thread once its INFO is done (the read scan).
std::vector<DriveReport> InspectAtOnce(scsi::Wnaspi32& aspi, scsi::Win32& win, const scsi::CdromDrives& scanned,
                                       const std::vector<std::string>& entries, const std::vector<int>& chosen,
                                       app::GaugeState& gauge,
                                       const std::function<void(DriveReport&)>& after = nullptr);

}  // namespace orvane::report
