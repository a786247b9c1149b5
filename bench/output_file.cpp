// Output documents go through the same file replacement as the selected
// snapshot.
#include "bench/output_file.hpp"

#include <cerrno>
#include <cstdio>

#include "codegen/exchange/snapshot/file_replacement.hpp"
#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace replaykit {

std::expected<void, ContextError> write_output_file(const std::filesystem::path &path,
                                                    std::string_view text) {
  using vexa_codegen::exchange::os_error_text;
  auto file = vexa_codegen::exchange::FileReplacement::open(path);
  if (!file)
    return std::unexpected(plain_error(os_error_text(file.error())));
  // Returning without a commit removes the unfinished text; the target is as
  // it was.
  if (std::fwrite(text.data(), 1, text.size(), file->stream()) != text.size())
    return std::unexpected(plain_error(os_error_text(errno)));
  if (auto committed = file->commit(); !committed)
    return std::unexpected(plain_error(os_error_text(committed.error())));
  return {};
}

} // namespace replaykit
