// The system's busy cursor over every window of the program while it is
// held, since the windows take no input then: while a handler runs, and
// while a scan window waits for the read in flight. The cursor before it
// comes back once it is let go, whichever way.
#pragma once

#include <QGuiApplication>

namespace orvane::window_qt {

class BusyCursor {
 public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace orvane::window_qt
