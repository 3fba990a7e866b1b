// A window's text area as a list of lines, apart from the toolkit: each line
// goes in at the end followed by a line break, so an empty text still makes
// a line of its own, also as the first. While a Batch lives, lines are
// gathered and go into the area together when it ends: one change of the
// text, one layout and one scroll instead of one for every line. Each
// window puts the text into its own control (Flush) and empties it
// (ClearArea).
#pragma once

#include <string>
#include <string_view>

#include "common/lines.h"

namespace orvane::app {

class BatchedLines : public LineList {
 public:
  void Add(std::string_view line) final;
  // Empties the text area, and drops the lines a Batch still holds.
  void Clear();

  class Batch {
   public:
    explicit Batch(BatchedLines& lines) : lines_(lines) { lines_.batching_ = true; }
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    BatchedLines& lines_;
  };

 protected:
  // lineBreak: what ends each line in the toolkit's control.
  explicit BatchedLines(std::string_view lineBreak) : lineBreak_(lineBreak) {}
  ~BatchedLines() override = default;

  // Appends text (single-byte device text, one or more lines each with its
  // line break) at the end of the area and scrolls there.
  virtual void Flush(std::string_view text) = 0;
  virtual void ClearArea() = 0;

 private:
  std::string lineBreak_;
  bool batching_ = false;
  std::string batched_;
};

}  // namespace orvane::app
