#include "codegen/exchange/snapshot/file_window.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vexa_codegen::exchange {

void FileWindow::make_room(std::size_t wanted) {
  const std::size_t kept = filled_ - cursor_;
  const std::size_t needed = lead + wanted + padding_;
  if (needed > capacity_) {
    // Growing copies only the unconsumed text; the consumed text goes.
    auto grown = std::make_unique<char[]>(needed);
    if (kept > 0)
      std::memcpy(grown.get() + lead, data_.get() + cursor_, kept);
    data_ = std::move(grown);
    capacity_ = needed;
  } else if (cursor_ > lead) {
    std::memmove(data_.get() + lead, data_.get() + cursor_, kept);
  }
  cursor_ = lead;
  filled_ = lead + kept;
}

std::expected<void, int> FileWindow::fill(std::size_t wanted) {
  if (filled_ - cursor_ >= wanted || end_of_file_)
    return {};
  // Text before the cursor is dropped on every read, so each read fills the
  // whole window.
  const std::size_t window = capacity_ == 0 ? 0 : capacity_ - padding_ - lead;
  if (cursor_ > lead || window < wanted)
    make_room(std::max(wanted, window));
  // Reads as much as fits: fewer, larger reads.
  while (!end_of_file_ && filled_ < capacity_ - padding_) {
    const ssize_t got = ::read(fd_, data_.get() + filled_, capacity_ - padding_ - filled_);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(errno);
    }
    if (got == 0)
      end_of_file_ = true;
    filled_ += static_cast<std::size_t>(got);
  }
  return {};
}

std::expected<std::optional<char>, int> FileWindow::peek() {
  if (cursor_ == filled_)
    if (auto filled = fill(1); !filled)
      return std::unexpected(filled.error());
  if (cursor_ == filled_)
    return std::nullopt;
  return data_[cursor_];
}

} // namespace vexa_codegen::exchange
