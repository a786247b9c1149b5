// The selected snapshot is written through the snapshot writer, which only
// replaces an existing file once the whole text is on disk.
#include "bench/selected_snapshot_writer.hpp"

#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace replaykit {

std::expected<void, ContextError>
write_selected_snapshot(const std::filesystem::path &path,
                        const vexa_codegen::exchange::ExchangeScheduleSnapshot &input,
                        std::vector<vexa_codegen::exchange::ExchangeScheduleProblem> problems) {
  const vexa_codegen::exchange::ExchangeScheduleSnapshot selected{
      input.schema_version, input.tile_count, std::move(problems)};
  if (auto written = vexa_codegen::exchange::write_snapshot_file(path, selected); !written)
    return std::unexpected(plain_error(std::move(written.error())));
  return {};
}

} // namespace replaykit
