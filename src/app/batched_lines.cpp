#include "app/batched_lines.h"

namespace orvane::app {

void BatchedLines::Add(std::string_view line) {
  std::string text(line);
  text += lineBreak_;
  if (batching_) {
    batched_ += text;
  } else {
    Flush(text);
  }
}

void BatchedLines::Clear() {
  batched_.clear();
  ClearArea();
}

BatchedLines::Batch::~Batch() {
  lines_.batching_ = false;
  if (lines_.batched_.empty()) return;
  // Moved out first: the flush may add lines of its own.
  const std::string text = std::move(lines_.batched_);
  lines_.batched_.clear();
  lines_.Flush(text);
}

}  // namespace orvane::app
