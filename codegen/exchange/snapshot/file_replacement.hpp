// Writing a file so that a failure never destroys what was there before. The
// text goes to a new temporary file in the target's folder, which takes the
// target's place by a rename only once the whole text is written and flushed;
// until then, and after any failure, an existing target is untouched and the
// temporary file is removed.
//
// Targets that are not regular files (a terminal, /dev/null, a pipe) cannot be
// replaced by a rename and are written directly, as are links that name an
// open file rather than a folder entry (/dev/stdout, which leads through
// /proc/self/fd). Any other symbolic link is followed: the file it points to
// is replaced and the link stays in place. A replaced file keeps its
// permission bits.
#pragma once

#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>

namespace vexa_codegen::exchange {

class FileReplacement {
public:
  // Opens the stream the text goes to. The error is an errno value.
  static std::expected<FileReplacement, int> open(const std::filesystem::path &target);

  FileReplacement(FileReplacement &&other) noexcept;
  FileReplacement &operator=(FileReplacement &&) = delete;
  // Without a successful `commit`, removes the temporary file.
  ~FileReplacement();

  std::FILE *stream() const { return stream_; }

  // Flushes the text to the disk and puts it in the target's place. On
  // failure the temporary file is removed and the error is an errno value.
  std::expected<void, int> commit();

private:
  FileReplacement(std::FILE *stream, std::filesystem::path temporary,
                  std::filesystem::path destination)
      : stream_(stream), temporary_(std::move(temporary)), destination_(std::move(destination)) {}

  // Closes the stream and removes the temporary file, if any.
  void discard();

  std::FILE *stream_;
  // Empty when the target is written directly.
  std::filesystem::path temporary_;
  // The regular file the temporary one replaces.
  std::filesystem::path destination_;
};

} // namespace vexa_codegen::exchange
