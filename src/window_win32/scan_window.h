// A scan window: one drive's read scan (app::ScanCommand) as it goes and
// once it has ended, a top-level window of its own class (kScanWindowClass)
// titled with the command's title. Its controls, from the top
// (window_messages.h has their ids): the map (scan_map_window.h), the
// progress bar of the common controls, the status line (a static), and
// once the scan has ended the summary, a read-only edit control holding
// exactly the lines the report tool prints for the drive's scan; at the
// bottom right Save Picture… (once ended) and Stop.
//
// What a screen reader and the tests read: the map's window text "Map", the
// progress bar's "Progress", the buttons' "Stop" and "Save Picture…"; the
// status line's text is the status itself, and the hidden static "Status"
// just before it in the z-order names it; the hidden static "Summary" names
// the summary the same way.
//
// Threads: the scan runs on the command's own thread, which never touches a
// window: its Notify only posts a message to the scan window, and one
// message waiting is enough, since the window takes the command's view
// when it handles it (the command tells at most ten times a second). The
// window stops its command and waits for the read in flight before its
// window is gone, whichever way it goes (closed, destroyed with its owner,
// or this object destroyed), so that nothing is posted to a window that no
// longer exists; a message that came before is dropped with the window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/scan_command.h"
#include "scsi/discovery.h"
#include "scsi/win32.h"
#include "scsi/wnaspi32.h"

namespace orvane::window_win32 {

class ScanMap;

// Asks where to save the picture, proposing a file name; nullopt when the
// user chose nothing. owner is the scan window's HWND.
using PictureFileChooser =
    std::function<std::optional<std::filesystem::path>(void* owner, const std::filesystem::path& proposed)>;
// The system's save dialog (GetSaveFileNameW): SVG pictures, ".svg" added
// to a name without it, and the dialog's own question before an existing
// file is replaced.
std::optional<std::filesystem::path> ChoosePictureFile(void* owner, const std::filesystem::path& proposed);

// Shows what went wrong (UTF-8 text) to the user.
using ScanErrorDisplay = std::function<void(const std::string&)>;
// The application's error box for UTF-8 text (MessageBoxW), titled
// "Orvane", the text shown as plain text.
void ShowScanErrorBox(const std::string& utf8);

struct ScanWindowOptions {
  PictureFileChooser chooser = ChoosePictureFile;
  // Where a picture that could not be saved is told.
  ScanErrorDisplay errorDisplay = ShowScanErrorBox;
  app::ScanCommandOptions command;
};

class ScanWindow {
 public:
  // Creates the window (hidden) for the scan of `drive`, shown as `entry`
  // (its drop-down entry, device bytes), through the given manager and
  // platform; owner (an HWND, may be null) is the window that owns it, dpi
  // the screen's density. The scan starts with Start.
  ScanWindow(scsi::Wnaspi32& manager, scsi::Win32& platform, const scsi::DiskDevices& drive, std::string entry,
             void* owner, int dpi, ScanWindowOptions options = {});
  // Stops the scan, waits for the read in flight, and destroys the window.
  ~ScanWindow();
  ScanWindow(const ScanWindow&) = delete;
  ScanWindow& operator=(const ScanWindow&) = delete;

  // Starts the scan; once.
  void Start();
  // Shows the window at the given place in screen pixels, moved as far as
  // it takes to lie whole on its screen's work area.
  void Show(int left, int top);
  // Restores it when minimised, and brings it to the front.
  void BringForward();
  // As its close button: stops the scan, waits for the read in flight and
  // destroys the window; the object stays.
  void Close();

  // The window's HWND; null once it is gone.
  void* Handle() const;
  bool IsOpen() const { return Handle() != nullptr; }
  // One of its handlers runs (the save dialog is open, with a message loop
  // of its own): the object must outlive it, also when its window is gone.
  bool InUse() const;

  app::ScanCommand& Command();
  const app::ScanCommand& Command() const;
  // The view the window shows now, and its map.
  const app::ScanView& Shown() const;
  const ScanMap& Map() const;
  // The window shows the scan's end.
  bool Ended() const;

  // The buttons' handlers.
  void StopClick();
  void SavePictureClick();

  // The name the save dialog proposes: "scan-HA-TARGET.svg".
  std::filesystem::path ProposedPictureName() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::window_win32
