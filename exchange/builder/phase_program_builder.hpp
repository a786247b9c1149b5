// The exchange programs of one phase, assembled transfer by transfer.
//
// The scheduler turns a transfer's rows into a `MulticastPlan`, asks for the
// earliest offset at which the transfer fits every tile it touches, and
// appends it there. The builder keeps each tile's messages and controls,
// checks every placement against them, optionally proves that the touched
// tiles still encode (charging the work to a shared validation budget) and
// finally yields every tile's checked program.
//
// The search leaves its proven placement staged; an append of exactly that
// placement commits the staged schedules instead of preparing them again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "exchange/builder/finished_phase.hpp"
#include "exchange/builder/multicast_plan.hpp"
#include "exchange/builder/phase_transfer_timing.hpp"
#include "exchange/builder/tile_program_schedule.hpp"
#include "exchange/builder/transfer_preparation.hpp"
#include "exchange/builder/validation_budget.hpp"
#include "exchange/exchange_error.hpp"

namespace vexa_exchange {

// One transfer as the builder places it: its endpoints, its plan and its
// length. Searches and placements take it whole, so its length cannot be
// mistaken for an offset.
struct RoutedTransfer {
  std::uint16_t sender = 0;
  // Tiles the transfer occupies without sending or receiving on them (the
  // partner of a 64-bit sender).
  std::span<const std::uint16_t> reserved = {};
  std::span<const std::uint16_t> receivers = {};
  const MulticastPlan &plan;
  // The transfer's item count, which is its length in cycles.
  std::uint32_t length = 0;
};

class PhaseProgramBuilder {
public:
  // A builder with `tile_count` empty tile schedules, nothing staged and no
  // budget.
  static PhaseProgramBuilder create(std::uint16_t tile_count);

  // Replaces any earlier budget with a fresh counter holding `budget` units.
  // Copies of the builder made afterwards share the counter.
  PhaseProgramBuilder &with_validation_budget(std::uint64_t budget) &;
  PhaseProgramBuilder &&with_validation_budget(std::uint64_t budget) &&;

  // The smallest offset >= `min_offset` at which the transfer satisfies every
  // placement rule and its touched tiles encode, skipping offsets whose only
  // fault is SENDPICP alignment. The proven placement stays staged.
  ExchangeResult<std::uint32_t> earliest_transfer_offset(const RoutedTransfer &transfer,
                                                         std::uint32_t min_offset);

  // The same search without the encoding proof: nothing is staged and no
  // budget is charged.
  ExchangeResult<std::uint32_t> earliest_transfer_offset_deferred(const RoutedTransfer &transfer,
                                                                  std::uint32_t min_offset) const;

  // The timing the transfer would have at `offset`; changes nothing.
  ExchangeResult<PhaseTransferTiming> transfer_timing_at(const RoutedTransfer &transfer,
                                                         std::uint32_t offset) const;
  // The same timing written into `timing`, whose per-receiver lists keep
  // their room between calls: the hazard search asks for a timing on every
  // pass. On failure `timing` holds nothing of use.
  ExchangeResult<void> transfer_timing_into(const RoutedTransfer &transfer, std::uint32_t offset,
                                            PhaseTransferTiming &timing) const;

  // Places the transfer at `offset`. On failure the tile schedules are
  // unchanged.
  ExchangeResult<PhaseTransferTiming> append_transfer_at(const RoutedTransfer &transfer,
                                                         std::uint32_t offset);

  // The largest tile horizon, 0 without tiles.
  std::uint32_t event_cycles() const;

  // Every tile's encoded program, checked against its schedule. Only reads
  // the builder (it fills encoding caches), so placing may continue after.
  ExchangeResult<FinishedPhase> finish() const;

  std::span<const TileProgramSchedule> tiles() const { return tiles_; }
  const std::optional<StagedTransfer> &staged() const { return staged_; }
  // Units left in the validation budget, if there is one.
  std::optional<std::uint64_t> remaining_validation_budget() const;

private:
  explicit PhaseProgramBuilder(std::uint16_t tile_count) : tiles_(tile_count) {}

  // The passes of the offset search; each raises `offset` to the first
  // candidate its rules allow.
  ExchangeResult<void> raise_for_sender(const TileProgramSchedule &sender,
                                        const MulticastPlan &plan, std::uint32_t &offset) const;
  ExchangeResult<void> raise_for_reserved(std::span<const std::uint16_t> reserved,
                                          std::uint32_t &offset) const;
  ExchangeResult<void> raise_for_receivers(std::span<const std::uint16_t> receivers,
                                           const MulticastPlan &plan, std::uint32_t length,
                                           std::uint32_t &offset) const;
  // The first offset >= `offset` that every pass accepts at once.
  ExchangeResult<std::uint32_t> settle_offset(std::uint16_t sender,
                                              std::span<const std::uint16_t> reserved,
                                              std::span<const std::uint16_t> receivers,
                                              const MulticastPlan &plan, std::uint32_t length,
                                              std::uint32_t offset) const;
  // Where the search starts: the row and sender checks, then `min_offset`
  // raised to the sender's send floor.
  ExchangeResult<std::uint32_t> first_candidate(std::uint16_t sender,
                                                std::span<const std::uint16_t> receivers,
                                                const MulticastPlan &plan,
                                                std::uint32_t min_offset) const;

  // Proves the placement encodable and stages it. False when it fails only
  // on SENDPICP alignment, so the search moves on to the next offset.
  ExchangeResult<bool> prove_encodable_at(std::uint16_t sender,
                                          std::span<const std::uint16_t> receivers,
                                          const MulticastPlan &plan, std::uint32_t offset,
                                          std::uint32_t length);
  ExchangeResult<void> charge_validation(std::uint16_t sender,
                                         std::span<const std::uint16_t> receivers) const;

  // Marks the reserved tiles busy until the transfer's horizon, on their
  // prepared schedules where the transfer touches them anyway.
  ExchangeResult<void> reserve_tiles(PreparedTransfer &prepared, std::uint16_t sender,
                                     std::span<const std::uint16_t> reserved,
                                     std::uint32_t horizon) const;

  std::vector<TileProgramSchedule> tiles_;
  std::optional<StagedTransfer> staged_;
  std::optional<ValidationBudget> budget_;
};

} // namespace vexa_exchange
