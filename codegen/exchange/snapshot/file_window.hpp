// A bounded window onto a snapshot file, read front to back. The text before
// the reader's cursor is dropped whenever more is read, so the window holds
// only what the reader has yet to parse, up to the size it asks for (larger
// only when a single value is larger). Past the text there is always the
// parser's padding, and before the cursor always one byte the reader may
// overwrite, so a run of the window's text can be parsed in place between
// brackets of the reader's own.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

namespace vexa_codegen::exchange {

class FileWindow {
public:
  // `padding` bytes stay allocated after the text for the parser.
  FileWindow(int fd, std::size_t padding) : fd_(fd), padding_(padding) {}

  // Makes at least `wanted` bytes available at the cursor, or everything up
  // to the end of the file. The error is an errno value.
  std::expected<void, int> fill(std::size_t wanted);

  // The text read and not yet consumed.
  std::string_view available() const { return {data_.get() + cursor_, filled_ - cursor_}; }
  // Whether the file's last byte has been read.
  bool at_end_of_file() const { return end_of_file_; }

  // The next byte, reading more when needed; none at the end of the file.
  std::expected<std::optional<char>, int> peek();
  void consume(std::size_t bytes) { cursor_ += bytes; }

  // The writable bytes at the cursor: the byte before it may be changed at
  // will, the ones from the cursor on must be restored, and the padding
  // follows the available text.
  char *cursor() { return data_.get() + cursor_; }
  std::size_t capacity_after_cursor() const { return capacity_ - cursor_; }

private:
  // The cursor's offset after the text is moved to the front of the buffer.
  static constexpr std::size_t lead = 1;

  void make_room(std::size_t wanted);

  int fd_;
  std::size_t padding_;
  std::unique_ptr<char[]> data_;
  // Bytes allocated, padding included.
  std::size_t capacity_ = 0;
  std::size_t cursor_ = lead;
  std::size_t filled_ = lead;
  bool end_of_file_ = false;
};

} // namespace vexa_codegen::exchange
