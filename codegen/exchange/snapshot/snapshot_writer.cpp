// Writes snapshot records as compact JSON with the fixed key order. The text
// is built in a memory buffer and handed to the file in large blocks, so a
// large snapshot never needs its whole text in memory; the file replaces an
// earlier one only once the whole text is written.
#include "codegen/exchange/snapshot/snapshot_json.hpp"

#include "codegen/exchange/snapshot/file_replacement.hpp"

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

namespace vexa_codegen::exchange {
namespace {

template <typename Out> void write_transfer(Out &out, const ExchangeScheduleTransfer &transfer) {
  fmt::format_to(out, "{{\"source\":{},\"source_addresses\":[{}],\"destinations\":[",
                 transfer.source, fmt::join(transfer.source_addresses, ","));
  bool first = true;
  for (const auto &destination : transfer.destinations) {
    fmt::format_to(out, "{}{{\"tile\":{},\"address\":{}}}", first ? "" : ",", destination.tile,
                   destination.address);
    first = false;
  }
  fmt::format_to(out, "],\"words\":{},\"width\":\"{}\"}}", transfer.words,
                 to_string(transfer.width));
}

// Streams the snapshot's text through `flush`, which is called whenever the
// buffer has grown past a block and once at the end.
template <typename Flush>
bool write_snapshot(const ExchangeScheduleSnapshot &snapshot, Flush &&flush) {
  constexpr std::size_t block = 1 << 16;
  fmt::memory_buffer buffer;
  auto out = std::back_inserter(buffer);
  fmt::format_to(out, "{{\"schema_version\":{},\"tile_count\":{},\"phases\":[",
                 snapshot.schema_version, snapshot.tile_count);
  for (std::size_t p = 0; p < snapshot.phases.size(); ++p) {
    const auto &problem = snapshot.phases[p];
    fmt::format_to(out, "{}{{\"phase\":{},\"transfers\":[", p == 0 ? "" : ",", problem.phase);
    for (std::size_t t = 0; t < problem.transfers.size(); ++t) {
      if (t != 0)
        buffer.push_back(',');
      write_transfer(out, problem.transfers[t]);
      if (buffer.size() >= block) {
        if (!flush(buffer))
          return false;
        buffer.clear();
      }
    }
    fmt::format_to(out, "]}}");
  }
  fmt::format_to(out, "]}}");
  return flush(buffer);
}

} // namespace

std::string snapshot_to_json(const ExchangeScheduleSnapshot &snapshot) {
  std::string text;
  write_snapshot(snapshot, [&](const fmt::memory_buffer &buffer) {
    text.append(buffer.data(), buffer.size());
    return true;
  });
  return text;
}

std::expected<void, std::string> write_snapshot_file(const std::filesystem::path &path,
                                                     const ExchangeScheduleSnapshot &snapshot) {
  auto file = FileReplacement::open(path);
  if (!file)
    return std::unexpected(os_error_text(file.error()));
  int write_error = 0;
  const bool written = write_snapshot(snapshot, [&](const fmt::memory_buffer &buffer) {
    if (std::fwrite(buffer.data(), 1, buffer.size(), file->stream()) == buffer.size())
      return true;
    write_error = errno;
    return false;
  });
  // Returning without a commit removes the unfinished text; the target is as
  // it was.
  if (!written)
    return std::unexpected(os_error_text(write_error));
  if (auto committed = file->commit(); !committed)
    return std::unexpected(os_error_text(committed.error()));
  return {};
}

} // namespace vexa_codegen::exchange
