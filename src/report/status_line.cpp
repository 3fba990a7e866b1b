/*
 * Keeps one terminal line composed of the texts of several sources. Set and Around take the mutex
 * and then call the Locked helpers, which rely on it being held.
 */
#include "report/status_line.h"

#include <utility>

namespace orvane::report {

StatusLine::~StatusLine() {
  const std::lock_guard lock(mutex_);
  EraseLocked();
}

void StatusLine::Set(Source source, std::string text) {
  const std::lock_guard lock(mutex_);
  texts_[static_cast<std::size_t>(source)] = std::move(text);
  DrawLocked();
}

// The mutex is held while write runs, so write must not call Set or Around on this object.
void StatusLine::Around(const std::function<void()>& write) {
  const std::lock_guard lock(mutex_);
  EraseLocked();
  write();
  DrawLocked();
}

std::size_t StatusLine::Columns(std::string_view utf8) {
  std::size_t columns = 0;
  // Skips UTF-8 continuation bytes (10xxxxxx): the three bytes of "…" count as one.
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  return columns;
}

std::string StatusLine::TextLocked() const {
  std::string text;
  for (const std::string& said : texts_) {
    if (said.empty()) continue;
    if (!text.empty()) text += "  ";
    text += said;
  }
  return text;
}

void StatusLine::DrawLocked() {
  const std::string text = TextLocked();
  if (text.empty()) {
    EraseLocked();
    return;
  }
  // Blanks over what is left of a longer line before.
  const std::size_t columns = Columns(text);
  const std::size_t pad = shown_ > columns ? shown_ - columns : 0;
  write_("\r" + text + std::string(pad, ' '));
  // Padding counts as shown: 12 columns drawn over 20 add 8 blanks, and shown_ stays 20 until an
  // erase.
  shown_ = columns + pad;
}

void StatusLine::EraseLocked() {
  if (shown_ == 0) return;
  write_("\r" + std::string(shown_, ' ') + "\r");
  shown_ = 0;
}

}  // namespace orvane::report
