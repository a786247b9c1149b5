// Fuzzes the snapshot reader and the snapshot validation: arbitrary bytes are
// read as a snapshot twice, once from memory and once from a file through the
// same path the bench takes (read_snapshot_file), then validated.
//
// Properties, each an abort when broken:
// - every outcome is a snapshot or an error with a non-empty text;
// - the file read and the in-memory read agree, snapshot for snapshot and
//   error text for error text (the file path has its own buffer, padding and
//   error positions), with the reader's usual window and with one of a few
//   bytes, which puts a window boundary inside nearly every value;
// - a snapshot that reads also validates or fails with a non-empty text;
// - a snapshot that reads is written back out as compact JSON that reads
//   back to an equal snapshot.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "codegen/exchange/problem/snapshot_validation.hpp"
#include "codegen/exchange/snapshot/snapshot_json.hpp"
#include "fuzz/fuzz_failure.hpp"

namespace {

using replaykit_fuzz::fuzz_failure;
using replaykit_fuzz::require;
using namespace vexa_codegen::exchange;

// An in-memory file that the reader opens by path, like any snapshot.
class MemoryFile {
public:
  MemoryFile() : fd_(::memfd_create("snapshot", MFD_CLOEXEC)) {
    require(fd_ >= 0, "memfd_create succeeds");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }

  const std::string &path() const { return path_; }

  void hold(std::string_view bytes) const {
    require(::ftruncate(fd_, 0) == 0, "the memory file is emptied");
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::pwrite(fd_, bytes.data() + written, bytes.size() - written,
                                 static_cast<off_t>(written));
      require(n > 0, "the memory file takes the input");
      written += static_cast<std::size_t>(n);
    }
  }

private:
  int fd_;
  std::string path_;
};

void check_file_read_agrees(std::string_view bytes,
                            const std::expected<ExchangeScheduleSnapshot, std::string> &parsed) {
  static const MemoryFile file;
  file.hold(bytes);
  for (const SnapshotReadWindow window : {SnapshotReadWindow{}, SnapshotReadWindow{.bytes = 7}}) {
    const auto read = read_snapshot_file(file.path(), window);
    if (!read) {
      require(read.error().stage == SnapshotReadError::Stage::Parse,
              "an open memory file is opened");
      require(!parsed && read.error().cause == parsed.error(),
              "reading the file fails exactly as reading the text does");
      continue;
    }
    require(parsed && *read == *parsed, "reading the file gives the snapshot the text gives");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const auto parsed = parse_snapshot(bytes);
  check_file_read_agrees(bytes, parsed);
  if (!parsed) {
    require(!parsed.error().empty(), "a read error has a text");
    return 0;
  }

  if (const auto valid = validate_snapshot(*parsed); !valid)
    require(!valid.error().to_string().empty(), "a validation error has a text");

  const std::string written = snapshot_to_json(*parsed);
  const auto reread = parse_snapshot(written);
  if (!reread)
    fuzz_failure("a written snapshot reads back: " + reread.error());
  require(*reread == *parsed, "a written snapshot reads back to an equal snapshot");
  return 0;
}
