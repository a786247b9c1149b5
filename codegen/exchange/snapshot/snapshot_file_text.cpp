#include "codegen/exchange/snapshot/snapshot_file_text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace vexa_codegen::exchange {
namespace {

constexpr std::size_t page_size = 4096;
// Text this close behind the reader's position stays resident: error
// positions and the value being read may point a little way back.
constexpr std::size_t release_margin = std::size_t{256} << 10;
// Releases are batched so that the system call is rare.
constexpr std::size_t release_step = std::size_t{1} << 20;

std::size_t page_rounded(std::size_t bytes) {
  return (bytes + page_size - 1) / page_size * page_size;
}

char *map_anonymous(std::size_t bytes) {
  // Populating up front costs one kernel pass instead of a fault per page.
  void *memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : static_cast<char *>(memory);
}

// Line breaks in `text`. memchr skips the long runs between breaks (a
// compact snapshot has none) far faster than a byte loop.
std::size_t count_line_breaks(std::string_view text) {
  std::size_t breaks = 0;
  const char *at = text.data();
  const char *const end = text.data() + text.size();
  while (at < end) {
    const void *found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (found == nullptr)
      break;
    ++breaks;
    at = static_cast<const char *>(found) + 1;
  }
  return breaks;
}

// Offset of the last line break in `text`, npos when there is none.
std::size_t last_line_break(std::string_view text) {
  const void *found = ::memrchr(text.data(), '\n', text.size());
  return found == nullptr
             ? std::string_view::npos
             : static_cast<std::size_t>(static_cast<const char *>(found) - text.data());
}

} // namespace

TextPosition text_position(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t line_start = last_line_break(before);
  return {1 + static_cast<std::size_t>(count_line_breaks(before)),
          line_start == std::string_view::npos ? before.size() + 1 : before.size() - line_start};
}

std::expected<SnapshotFileText, int> SnapshotFileText::read(int fd, std::size_t size_hint,
                                                            std::size_t padding) {
  // The hint is only the first allocation: the loop reads to the end
  // whatever the size turns out to be (a file that grew, a pipe).
  std::size_t mapped = page_rounded(size_hint + 1 + padding);
  char *data = map_anonymous(mapped);
  if (data == nullptr)
    return std::unexpected(errno);
  SnapshotFileText file(data, mapped);
  for (;;) {
    if (file.length_ + padding == file.mapped_) {
      const std::size_t grown = page_rounded(file.mapped_ * 2);
      void *moved = ::mremap(file.data_, file.mapped_, grown, MREMAP_MAYMOVE);
      if (moved == MAP_FAILED)
        return std::unexpected(errno);
      file.data_ = static_cast<char *>(moved);
      file.mapped_ = grown;
    }
    const ssize_t got =
        ::read(fd, file.data_ + file.length_, file.mapped_ - padding - file.length_);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(errno);
    }
    if (got == 0)
      break;
    file.length_ += static_cast<std::size_t>(got);
  }
  // Anonymous pages start zeroed, so the padding after the text is zero.
  return file;
}

SnapshotFileText::SnapshotFileText(SnapshotFileText &&other) noexcept
    : data_(other.data_), mapped_(other.mapped_), length_(other.length_),
      released_(other.released_), released_line_breaks_(other.released_line_breaks_),
      released_line_start_(other.released_line_start_) {
  other.data_ = nullptr;
  other.mapped_ = 0;
}

SnapshotFileText::~SnapshotFileText() {
  if (data_ != nullptr)
    ::munmap(data_, mapped_);
}

void SnapshotFileText::release_before(const char *position) {
  if (position < data_ || position > data_ + length_)
    return;
  const auto offset = static_cast<std::size_t>(position - data_);
  if (offset < released_ + release_margin + release_step)
    return;
  const std::size_t end = (offset - release_margin) / page_size * page_size;
  const std::string_view released(data_ + released_, end - released_);
  const std::size_t breaks = count_line_breaks(released);
  const std::size_t last_break = last_line_break(released);
  // Advisory only: if the system declines, the pages simply stay.
  if (::madvise(data_ + released_, end - released_, MADV_DONTNEED) != 0)
    return;
  released_line_breaks_ += breaks;
  if (last_break != std::string_view::npos)
    released_line_start_ = released_ + last_break + 1;
  released_ = end;
}

TextPosition SnapshotFileText::position_of(const char *at) const {
  const std::size_t offset =
      at >= data_ && at <= data_ + length_ ? static_cast<std::size_t>(at - data_) : length_;
  if (offset < released_)
    return text_position(text(), offset); // cannot happen: the reader never looks back
  const std::string_view kept = text().substr(released_, offset - released_);
  const std::size_t breaks = count_line_breaks(kept);
  const std::size_t last_break = last_line_break(kept);
  const std::size_t line_start =
      last_break == std::string_view::npos ? released_line_start_ : released_ + last_break + 1;
  return {1 + released_line_breaks_ + breaks, offset - line_start + 1};
}

} // namespace vexa_codegen::exchange
