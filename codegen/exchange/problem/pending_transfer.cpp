// Conversion of a snapshot phase into pending transfers. The checks run in a
// fixed order and the first failure is the result, so the error a user sees
// for a malformed snapshot does not depend on how many other faults it has.
#include "codegen/exchange/problem/pending_transfer.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "exchange/fabric/topology.hpp"
#include "runtime/checked.hpp"

namespace vexa_codegen::exchange {
namespace {

using vexa_exchange::ExchangeError;
using vexa_exchange::Topology;

std::uint32_t item_bytes(ExchangeItemWidth width) {
  return width == ExchangeItemWidth::Paired64 ? 8 : 4;
}

// Paired partners on the Z410 map, which is built only when a phase has a
// paired transfer. A phase of n tiles uses the first n tiles of the map, so a
// partner at or past n is not in the phase: such a source has no partner, and
// the lookup fails as the phase's own map would, with `Tile`(source).
class PartnerLookup {
public:
  explicit PartnerLookup(std::uint16_t tile_count) : tile_count_(tile_count) {}

  vexa_exchange::ExchangeResult<std::uint16_t> partner_of(std::uint16_t source) {
    if (!z410_)
      z410_ = Topology::z410();
    auto partner = z410_->paired_logical(source);
    if (partner && *partner >= tile_count_)
      return std::unexpected(ExchangeError::tile(source));
    return partner;
  }

private:
  std::uint16_t tile_count_;
  std::optional<Topology> z410_;
};

class TransferChecker {
public:
  TransferChecker(std::uint32_t phase, std::uint16_t tile_count)
      : phase_(phase), tile_count_(tile_count), seen_at_(tile_count, 0), partners_(tile_count) {}

  // Runs every check on one transfer; the result is its paired partner,
  // if it has one.
  LoweringResult<std::optional<std::uint16_t>> check(const ExchangeScheduleTransfer &transfer,
                                                     std::size_t index);
  LoweringResult<PendingTransfer> convert(const ExchangeScheduleTransfer &transfer,
                                          std::size_t index);

private:
  ExchangeLoweringError invalid(std::size_t index, std::string detail) const {
    return ExchangeLoweringError::invalid_snapshot(
        fmt::format("phase {} transfer {} {}", phase_, index, detail));
  }

  LoweringResult<void> check_shape(const ExchangeScheduleTransfer &transfer,
                                   std::size_t index) const;
  LoweringResult<void> check_span(const ExchangeScheduleTransfer &transfer, std::size_t index,
                                  const char *role, std::uint32_t address) const;
  LoweringResult<void> check_sources(const ExchangeScheduleTransfer &transfer,
                                     std::size_t index) const;
  LoweringResult<void> check_destinations(const ExchangeScheduleTransfer &transfer,
                                          std::size_t index);

  std::uint32_t phase_;
  std::uint16_t tile_count_;
  // Per tile, 1 + the index of the last transfer that named it as a
  // destination, so repeated destinations are found without clearing.
  std::vector<std::size_t> seen_at_;
  PartnerLookup partners_;
};

// Source tile, word count, paired parity and a non-empty source list.
LoweringResult<void> TransferChecker::check_shape(const ExchangeScheduleTransfer &transfer,
                                                  std::size_t index) const {
  if (transfer.source >= tile_count_)
    return std::unexpected(invalid(
        index, fmt::format("has source tile {} outside 0..{}", transfer.source, tile_count_)));
  if (transfer.words < 1 || transfer.words > ExchangeError::max_count)
    return std::unexpected(
        invalid(index, fmt::format("has invalid word count {}", transfer.words)));
  if (transfer.width == ExchangeItemWidth::Paired64 && transfer.words % 2 != 0)
    return std::unexpected(
        invalid(index, fmt::format("has invalid {}-word paired payload", transfer.words)));
  if (transfer.source_addresses.empty())
    return std::unexpected(invalid(index, "has no source addresses"));
  return {};
}

// A span starts on an item boundary and ends within 32-bit addresses.
LoweringResult<void> TransferChecker::check_span(const ExchangeScheduleTransfer &transfer,
                                                 std::size_t index, const char *role,
                                                 std::uint32_t address) const {
  if (address % item_bytes(transfer.width) != 0)
    return std::unexpected(
        invalid(index, fmt::format("has unaligned {} address {:#x}", role, address)));
  if (!vexa_runtime::checked_add(address, 4 * transfer.words))
    return std::unexpected(ExchangeLoweringError::overflow());
  return {};
}

LoweringResult<void> TransferChecker::check_sources(const ExchangeScheduleTransfer &transfer,
                                                    std::size_t index) const {
  for (const std::uint32_t address : transfer.source_addresses)
    if (auto checked = check_span(transfer, index, "source", address); !checked)
      return checked;
  return {};
}

LoweringResult<void> TransferChecker::check_destinations(const ExchangeScheduleTransfer &transfer,
                                                         std::size_t index) {
  if (transfer.destinations.empty())
    return std::unexpected(invalid(index, "has no destinations"));
  // A multicast may write back into its own source tile, but only into memory
  // elements that none of its reads touch.
  const auto loopback_allowed = [&](std::uint32_t address) {
    return transfer.destinations.size() > 1 &&
           std::ranges::none_of(transfer.source_addresses, [&](std::uint32_t source) {
             return hazards::spans_share_effective_memory_element(source, transfer.words, address,
                                                                  transfer.words);
           });
  };
  for (const auto &[tile, address] : transfer.destinations) {
    if (tile >= tile_count_ || (tile == transfer.source && !loopback_allowed(address)) ||
        seen_at_[tile] == index + 1)
      return std::unexpected(invalid(index, fmt::format("has invalid destination tile {}", tile)));
    seen_at_[tile] = index + 1;
    if (auto checked = check_span(transfer, index, "destination", address); !checked)
      return checked;
  }
  return {};
}

LoweringResult<std::optional<std::uint16_t>>
TransferChecker::check(const ExchangeScheduleTransfer &transfer, std::size_t index) {
  if (auto checked = check_shape(transfer, index); !checked)
    return std::unexpected(checked.error());
  if (auto checked = check_sources(transfer, index); !checked)
    return std::unexpected(checked.error());
  if (auto checked = check_destinations(transfer, index); !checked)
    return std::unexpected(checked.error());
  if (!vexa_runtime::checked_cast<std::uint32_t>(index))
    return std::unexpected(ExchangeLoweringError::overflow());
  if (transfer.width != ExchangeItemWidth::Paired64)
    return std::nullopt;
  auto partner = partners_.partner_of(transfer.source);
  if (!partner)
    return std::unexpected(ExchangeLoweringError(partner.error()));
  return *partner;
}

LoweringResult<PendingTransfer> TransferChecker::convert(const ExchangeScheduleTransfer &transfer,
                                                         std::size_t index) {
  auto partner = check(transfer, index);
  if (!partner)
    return std::unexpected(std::move(partner.error()));
  PendingTransfer pending;
  pending.partner = *partner;
  pending.destinations = transfer.destinations;
  pending.source_addresses = transfer.source_addresses;
  pending.index = static_cast<std::uint32_t>(index);
  pending.words = transfer.words;
  pending.source = transfer.source;
  pending.width = transfer.width;
  pending.refresh_source_elements();
  return pending;
}

} // namespace

void PendingTransfer::refresh_source_elements() {
  source_elements.clear();
  for (const std::uint32_t address : source_addresses)
    std::ranges::copy(hazards::span_memory_elements(address, words),
                      std::back_inserter(source_elements));
  std::ranges::sort(source_elements);
  const auto repeated = std::ranges::unique(source_elements);
  source_elements.erase(repeated.begin(), repeated.end());
}

std::vector<std::uint16_t> PendingTransfer::pressure_resources() const {
  std::vector<std::uint16_t> tiles;
  tiles.reserve(2 + destinations.size());
  tiles.push_back(source);
  if (partner)
    tiles.push_back(*partner);
  for (const auto &destination : destinations)
    tiles.push_back(destination.tile);
  return tiles;
}

LoweringResult<std::vector<PendingTransfer>>
pending_from_problem(const ExchangeScheduleProblem &problem, std::uint16_t tile_count) {
  TransferChecker checker(problem.phase, tile_count);
  std::vector<PendingTransfer> pending;
  pending.reserve(problem.transfers.size());
  for (std::size_t index = 0; index < problem.transfers.size(); ++index) {
    auto converted = checker.convert(problem.transfers[index], index);
    if (!converted)
      return std::unexpected(std::move(converted.error()));
    pending.push_back(std::move(*converted));
  }
  return pending;
}

LoweringResult<void> check_problem_transfers(const ExchangeScheduleProblem &problem,
                                             std::uint16_t tile_count) {
  TransferChecker checker(problem.phase, tile_count);
  for (std::size_t index = 0; index < problem.transfers.size(); ++index)
    if (auto checked = checker.check(problem.transfers[index], index); !checked)
      return std::unexpected(std::move(checked.error()));
  return {};
}

} // namespace vexa_codegen::exchange
