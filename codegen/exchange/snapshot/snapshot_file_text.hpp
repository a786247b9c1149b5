// The bytes of a snapshot file, held for the JSON reader: one anonymous
// mapping with the parser's zeroed padding after the text. The reader walks
// the text once, front to back, while it builds the records; pages well
// behind its position can be handed back to the system on the way, so the
// file's bytes and the records built from them are never all resident at
// once.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

namespace vexa_codegen::exchange {

// A 1-based line and column in a text.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
};

// The position of byte `offset` of `text`.
TextPosition text_position(std::string_view text, std::size_t offset);

class SnapshotFileText {
public:
  // Reads an open file to its end. The error is an errno value.
  static std::expected<SnapshotFileText, int> read(int fd, std::size_t size_hint,
                                                   std::size_t padding);

  SnapshotFileText(SnapshotFileText &&other) noexcept;
  SnapshotFileText &operator=(SnapshotFileText &&) = delete;
  ~SnapshotFileText();

  std::string_view text() const { return {data_, length_}; }
  std::size_t padded_length() const { return mapped_; }

  // Returns the pages that lie entirely before `position`, less a margin, to
  // the system. The reader never looks back that far; if it did, it would see
  // zeros. Line breaks in the released text are counted first, so positions
  // stay exact.
  void release_before(const char *position);

  // The line and column of a byte of the text, released or not.
  TextPosition position_of(const char *at) const;

private:
  SnapshotFileText(char *data, std::size_t mapped) : data_(data), mapped_(mapped) {}

  char *data_;
  std::size_t mapped_;
  std::size_t length_ = 0;
  std::size_t released_ = 0;
  // Line breaks in the released text, and the offset just after the last one.
  std::size_t released_line_breaks_ = 0;
  std::size_t released_line_start_ = 0;
};

} // namespace vexa_codegen::exchange
