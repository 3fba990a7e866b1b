// The one line on the terminal that says what the report is doing: the
// scan's progress and what it waits for. It has one owner, this class: the
// progress line and the waiting line each give their text for it, and
// whatever else goes to the terminal (a report, a note on standard error)
// goes through Around, which takes the line away first and draws it again
// after. So no report is ever printed over the line, or after half of one,
// and the two lines never overwrite each other: both share the line.
//
// The line is drawn with a carriage return and no line break, and taken
// away with a carriage return, blanks over every column it took and a
// carriage return, so the next output starts at the left edge of an empty
// line. Every text may be given from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace orvane::report {

class StatusLine {
 public:
  // Writes text to the terminal as it stands, at once.
  using Write = std::function<void(std::string_view)>;
  enum class Source { Progress, Waiting };

  explicit StatusLine(Write write) : write_(std::move(write)) {}
  // The line, if shown, is taken away.
  ~StatusLine();
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // One source's text (empty: it has nothing to say); the line is drawn
  // anew, or taken away when no source has anything.
  void Set(Source source, std::string text);
  // Runs write (which writes to the terminal) with the line taken away, and
  // draws it again after while a source still has something to say.
  void Around(const std::function<void()>& write);

  // Columns the text takes on a terminal: one per character of its UTF-8.
  static std::size_t Columns(std::string_view utf8);

 private:
  std::string TextLocked() const;
  void DrawLocked();
  void EraseLocked();

  std::mutex mutex_;
  Write write_;
  std::array<std::string, 2> texts_;  // by Source
  std::size_t shown_ = 0;  // columns of the line on the terminal; 0: none
};

}  // namespace orvane::report
