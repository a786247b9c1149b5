// Counts the destinations naming each tile, then records the address of every
// tile reached by exactly one destination of a single-destination transfer.
#include "codegen/exchange/problem/receive_configuration.hpp"

namespace vexa_codegen::exchange {

LoweringResult<ReceiveConfiguration>
receive_configuration(std::span<const PendingTransfer> transfers, std::uint16_t tile_count) {
  ReceiveConfiguration configuration{std::vector<std::uint64_t>(tile_count, 0),
                                     std::vector<std::uint32_t>(tile_count, 0)};
  for (const PendingTransfer &transfer : transfers)
    for (const ExchangeScheduleDestination &destination : transfer.destinations) {
      if (destination.tile >= tile_count)
        return std::unexpected(ExchangeLoweringError::invalid_destination());
      ++configuration.receive_counts[destination.tile];
    }
  for (const PendingTransfer &transfer : transfers) {
    if (transfer.destinations.size() != 1)
      continue;
    const ExchangeScheduleDestination &only = transfer.destinations.front();
    if (configuration.receive_counts[only.tile] == 1)
      configuration.receive_bases[only.tile] = only.address;
  }
  return configuration;
}

} // namespace vexa_codegen::exchange
