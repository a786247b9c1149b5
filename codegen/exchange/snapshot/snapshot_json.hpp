// The JSON form of the snapshot records: reading a snapshot file and writing
// one back out. Reading accepts each record as an object (unknown keys
// skipped, missing and repeated keys rejected) or as an array of its field
// values in declaration order; every reader error names its line and column.
// Writing is compact JSON with a fixed key order, so a written snapshot reads
// back to equal records.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "codegen/exchange/snapshot/snapshot.hpp"

namespace vexa_codegen::exchange {

struct SnapshotReadError {
  enum class Stage {
    Open,  // the file could not be opened: `cause` is the operating-system error
    Parse, // the contents are not a snapshot: `cause` is the reader's error
  };
  Stage stage;
  std::string cause;
};

// Decodes one snapshot from a JSON text; only whitespace may follow it.
std::expected<ExchangeScheduleSnapshot, std::string> parse_snapshot(std::string_view json);

// How much of a snapshot file the reader holds at once: about this many
// bytes of whole transfers (more while a single transfer is longer), besides
// the records read so far.
struct SnapshotReadWindow {
  std::size_t bytes = std::size_t{1} << 20;
};

std::expected<ExchangeScheduleSnapshot, SnapshotReadError>
read_snapshot_file(const std::filesystem::path &path, SnapshotReadWindow window = {});

// The compact JSON text of a snapshot: no whitespace, no trailing newline.
std::string snapshot_to_json(const ExchangeScheduleSnapshot &snapshot);

// Writes the snapshot's compact JSON to the file, creating it or replacing an
// existing one only once the whole text is written (see FileReplacement): a
// failed write leaves an existing file as it was. The error is the
// operating-system error alone.
std::expected<void, std::string> write_snapshot_file(const std::filesystem::path &path,
                                                     const ExchangeScheduleSnapshot &snapshot);

// The operating system's text for an errno value, in the form the bench
// prints under its context messages.
std::string os_error_text(int error_number);

} // namespace vexa_codegen::exchange
