// Reads a snapshot from a text or a file. A regular file is read through a
// bounded window first (see read_streamed_snapshot); whatever that reader
// leaves, and every other input, is decoded as one whole document with
// simdjson's On-Demand API, which gives the snapshot or the reader's error
// with its line and column.
#include "codegen/exchange/snapshot/snapshot_json.hpp"

#include "codegen/exchange/snapshot/json_scalars.hpp"
#include "codegen/exchange/snapshot/record_reader.hpp"
#include "codegen/exchange/snapshot/snapshot_file_text.hpp"
#include "codegen/exchange/snapshot/streamed_snapshot_reader.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <simdjson.h>

namespace vexa_codegen::exchange {
namespace {

namespace od = simdjson::ondemand;
using json::Parsed;
using json::syntax_error;
using json::trim_token;

// Decodes a padded text. Error positions come from `file` when the text is a
// file's, whose early pages may have been released while reading.
Parsed<ExchangeScheduleSnapshot> parse_padded(simdjson::padded_string_view json,
                                              const SnapshotFileText *file) {
  const std::string_view text(json.data(), json.length());
  const auto fail = [&](std::string message, const char *at) {
    const auto offset = at >= text.data() && at <= text.data() + text.size()
                            ? static_cast<std::size_t>(at - text.data())
                            : text.size();
    const TextPosition position =
        file != nullptr ? file->position_of(at) : text_position(text, offset);
    return std::unexpected(
        fmt::format("{} at line {} column {}", message, position.line, position.column));
  };
  od::parser parser;
  od::document document;
  if (auto error = parser.iterate(json).get(document))
    return fail(syntax_error(error), text.data());
  const auto here = [&]() -> const char * {
    const char *location = nullptr;
    if (document.current_location().get(location))
      return text.data() + text.size();
    return location;
  };

  od::json_type type;
  if (auto error = document.type().get(type))
    return fail(syntax_error(error), here());
  if (type != od::json_type::object && type != od::json_type::array) {
    std::string_view token;
    if (document.raw_json_token().get(token))
      token = "?";
    return fail(fmt::format("invalid type: `{}`, expected struct ExchangeScheduleSnapshot",
                            trim_token(token)),
                here());
  }
  od::value root;
  if (auto error = document.get_value().get(root))
    return fail(syntax_error(error), here());
  auto snapshot = json::read_snapshot(root);
  if (!snapshot)
    return fail(std::move(snapshot.error()), here());
  // The document iterator reports no location once it has consumed every
  // token; any location left is the start of trailing content.
  const char *trailing = nullptr;
  if (!document.current_location().get(trailing))
    return fail("trailing characters", trailing);
  return snapshot;
}

} // namespace

std::string os_error_text(int error_number) {
  return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

std::expected<ExchangeScheduleSnapshot, std::string> parse_snapshot(std::string_view json) {
  const simdjson::padded_string padded(json);
  return parse_padded(padded, nullptr);
}

std::expected<ExchangeScheduleSnapshot, SnapshotReadError>
read_snapshot_file(const std::filesystem::path &path, SnapshotReadWindow window) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(SnapshotReadError{SnapshotReadError::Stage::Open, os_error_text(errno)});
  const auto read_failure = [&](int error_number) {
    ::close(fd);
    return std::unexpected(
        SnapshotReadError{SnapshotReadError::Stage::Parse, os_error_text(error_number)});
  };

  struct stat status {};
  if (::fstat(fd, &status) != 0)
    return read_failure(errno);
  // Only a file that can be read again from its start may be tried in
  // windows first.
  if (S_ISREG(status.st_mode)) {
    auto streamed = read_streamed_snapshot(fd, window.bytes);
    if (streamed) {
      ::close(fd);
      return std::move(*streamed);
    }
    if (streamed.error().reason == StreamedReadStop::Reason::ReadFailed)
      return read_failure(streamed.error().error_number);
    if (::lseek(fd, 0, SEEK_SET) != 0)
      return read_failure(errno);
  }
  auto file = SnapshotFileText::read(
      fd, static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)), simdjson::SIMDJSON_PADDING);
  if (!file)
    return read_failure(file.error());
  ::close(fd);

  const std::string_view text = file->text();
  const json::ReleaseBehind release(*file);
  auto snapshot = parse_padded(
      simdjson::padded_string_view(text.data(), text.size(), file->padded_length()), &*file);
  if (!snapshot)
    return std::unexpected(
        SnapshotReadError{SnapshotReadError::Stage::Parse, std::move(snapshot.error())});
  return std::move(*snapshot);
}

} // namespace vexa_codegen::exchange
