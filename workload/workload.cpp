// Snapshot assembly: one random stream for the whole snapshot, phases numbered
// from 0 in generation order, and the bench's validation as the last step so
// that no snapshot that the bench would reject is ever written.
#include "workload/workload.hpp"
#include "codegen/exchange/problem/snapshot_validation.hpp"

#include <algorithm>
#include <array>

#include "workload/families.hpp"

namespace snapshot_gen {

namespace {

// Must list the families in enum order, because to_string indexes family_names by the enum value.
constexpr std::array<Family, 8> families{
    Family::Mixed,  Family::AllToAll,       Family::Halo,     Family::Broadcast,
    Family::Repeat, Family::PairedFriendly, Family::Paired64, Family::Chain,
};

constexpr std::array<std::string_view, 8> family_names{
    "mixed", "all-to-all", "halo", "broadcast", "repeat", "paired-friendly", "paired64", "chain",
};

// Stamped into every generated snapshot.
constexpr std::uint32_t schema_version = 3;

// The move of a repeated phase's addresses per repetition: a multiple of 8, so
// paired addresses stay aligned, and small enough that 4096 repetitions stay
// far below the 32-bit limit.
constexpr std::uint32_t repetition_shift = 0x100;

// Takes the transfers by value and returns a shifted copy. Every source address and every
// destination address moves up by the same `shift`, so the offsets between them are kept.
std::vector<vexa_codegen::exchange::ExchangeScheduleTransfer>
relocated(std::vector<vexa_codegen::exchange::ExchangeScheduleTransfer> transfers,
          std::uint32_t shift) {
  for (auto &transfer : transfers) {
    for (std::uint32_t &address : transfer.source_addresses)
      address += shift;
    for (auto &destination : transfer.destinations)
      destination.address += shift;
  }
  return transfers;
}

} // namespace

std::span<const Family> all_families() { return families; }

// Has 7 entries, so a phase without a fixed family uses entry index % 7.
std::span<const Family> cycled_families() {
  static constexpr std::array<Family, 7> cycled{
      Family::Mixed,  Family::AllToAll,       Family::Halo,  Family::Broadcast,
      Family::Repeat, Family::PairedFriendly, Family::Chain,
  };
  return cycled;
}

std::string_view to_string(Family family) { return family_names[static_cast<std::size_t>(family)]; }

// Compares `name` with each family's name in turn, and gives nullopt for an unknown name.
std::optional<Family> family_from(std::string_view name) {
  for (const Family family : families)
    if (to_string(family) == name)
      return family;
  return std::nullopt;
}

std::expected<vexa_codegen::exchange::ExchangeScheduleSnapshot, std::string>
generate_snapshot(const WorkloadOptions &options) {
  if (options.tile_count < minimum_tile_count)
    return std::unexpected("tile count " + std::to_string(options.tile_count) +
                           " is below the minimum of " + std::to_string(minimum_tile_count));
  vexa_codegen::exchange::ExchangeScheduleSnapshot snapshot;
  snapshot.schema_version = schema_version;
  snapshot.tile_count = options.tile_count;
  // One stream serves all phases, so each generated phase depends on the draws of the phases
  // before it. Repeated phases draw nothing.
  Random random(options.seed);
  const std::uint32_t distinct = options.distinct_phases.value_or(options.phase_count);
  if (distinct == 0 && options.phase_count > 0)
    return std::unexpected(std::string("the number of distinct phases must be at least 1"));
  // The max guards the division when both counts are 0. Otherwise distinct is at least 1 from here
  // on, and index / distinct stays below 4096.
  if (options.phase_count / std::max<std::uint32_t>(distinct, 1) > 4096)
    return std::unexpected(std::string("more than 4096 repetitions of a phase"));
  for (std::uint32_t index = 0; index < options.phase_count; ++index) {
    if (index >= distinct) {
      // For example, with distinct 2, index 5 repeats phase 1, shifted by 0x100 * 2 = 0x200.
      const std::uint32_t shift = repetition_shift * (index / distinct);
      snapshot.phases.push_back(
          {index, relocated(snapshot.phases[index % distinct].transfers, shift)});
      continue;
    }
    // A fixed family in the options overrides the cycle for every phase.
    const Family family =
        options.family.value_or(cycled_families()[index % cycled_families().size()]);
    PhaseBuilder phase(options.tile_count, options.transfers_per_phase, random);
    fill_phase(family, phase);
    snapshot.phases.push_back({index, phase.take()});
  }
  // Checks the whole snapshot, repeated phases included, before it is returned.
  if (auto valid = vexa_codegen::exchange::validate_snapshot(snapshot); !valid)
    return std::unexpected("generated snapshot is invalid: " + valid.error().to_string());
  return snapshot;
}

std::expected<vexa_codegen::exchange::ExchangeScheduleProblem, std::string>
generate_phase(Family family, std::uint16_t tile_count, std::uint32_t transfers,
               std::uint64_t seed) {
  WorkloadOptions options;
  options.tile_count = tile_count;
  options.transfers_per_phase = transfers;
  // With one phase, distinct defaults to 1, so the returned phase is exactly the one phase that
  // was generated.
  options.phase_count = 1;
  options.seed = seed;
  options.family = family;
  auto snapshot = generate_snapshot(options);
  if (!snapshot)
    return std::unexpected(std::move(snapshot.error()));
  return std::move(snapshot->phases.front());
}

} // namespace snapshot_gen
