// Synthetic exchange workloads: the families of transfer patterns that real
// exchange phases resemble, and the snapshot made of a number of such phases.
// Generation is a pure function of the options, so the same options always
// give the same snapshot.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "codegen/exchange/snapshot/snapshot.hpp"

namespace snapshot_gen {

enum class Family : std::uint8_t {
  Mixed,          // random point-to-point transfers and small multicasts
  AllToAll,       // every tile of a subset sends a chunk to every other one
  Halo,           // each tile of a grid sends its borders to its neighbours
  Broadcast,      // one tile sends blocks to groups covering all other tiles
  Repeat,         // transfers repeated over several source addresses
  PairedFriendly, // ordinary transfers that a paired send could replace
  Paired64,       // paired 64-bit transfers
  Chain,          // forwarding chains whose address ranges overlap
};

std::span<const Family> all_families();
// The families a snapshot without a fixed family cycles through: all except
// Paired64, so that such a snapshot also suits the width comparison, which
// needs ordinary transfers.
std::span<const Family> cycled_families();
std::string_view to_string(Family family);
std::optional<Family> family_from(std::string_view name);

struct WorkloadOptions {
  std::uint16_t tile_count = 1472;
  std::uint32_t transfers_per_phase = 256;
  std::uint32_t phase_count = 4;
  std::uint64_t seed = 1;
  // Without a family, phase i uses cycled_families()[i % 7].
  std::optional<Family> family;
  // When set to k >= 1, only the first k phases are generated; every later
  // phase i repeats phase i % k with all addresses moved up by the same
  // amount, as the exchanges of a loop body recur in every iteration.
  std::optional<std::uint32_t> distinct_phases;
};

// The smallest tile count every family can work with: a sending pair and a
// receiving pair of partner tiles.
inline constexpr std::uint16_t minimum_tile_count = 4;

// The snapshot, checked with the bench's own validation; an error names the
// check that failed (which would be a fault of the generator).
std::expected<vexa_codegen::exchange::ExchangeScheduleSnapshot, std::string>
generate_snapshot(const WorkloadOptions &options);

// One phase of `family` alone: the first phase of the snapshot that
// generate_snapshot gives for these figures, which is what tests and
// benchmarks want when they need a realistic phase of a given shape.
std::expected<vexa_codegen::exchange::ExchangeScheduleProblem, std::string>
generate_phase(Family family, std::uint16_t tile_count, std::uint32_t transfers,
               std::uint64_t seed);

} // namespace snapshot_gen
