// Exact earliest-offset list scheduling: a list scheduler that ranks the
// ready transfers by where the phase program builder and the memory hazards
// would really place them, not by the tiles' free cycles. The greedy
// scheduler's estimate ignores hazards on shared memory elements, fabric
// latency and the receivers' in-order rule; on phases where those dominate,
// ranking by the exact offset gives much shorter schedules.
//
// Among the ready transfers whose key (offset plus head, or offset plus
// relative horizon) lies within a window of the smallest key, the one whose
// busiest resource (send side, receive side or memory element) has the most
// work left is placed next, so long queues start early. Transfers equal in
// that work and in their key are many on regular phases, and how they are
// ordered changes the schedule a lot; the tie-break is therefore a choice.
#pragma once

#include <cstdint>
#include <span>

#include "codegen/exchange/construct/exact_tie_break.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/phase_context.hpp"
#include "codegen/exchange/schedule/incremental_validation.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"
#include "codegen/exchange/schedule/transfer_profile.hpp"

namespace vexa_codegen::exchange::order {

// What a ready transfer's key measures from its exact offset.
enum class ExactKey : std::uint8_t {
  Start,  // the offset plus the head: when its payload starts
  Finish, // the offset plus the relative horizon: when it is done
};

struct ExactListOptions {
  ExactKey key = ExactKey::Start;
  // Transfers whose key is at most the smallest key plus this compete on
  // remaining work; 0 takes the smallest key alone.
  std::uint32_t window = 0;
  // How transfers equal in remaining work and key are ordered.
  ExactTieBreak tie_break = {};

  friend bool operator==(const ExactListOptions &, const ExactListOptions &) = default;
};

// The list schedule, placed with `validation` as given; `profiles` are the
// transfers' profiles in index order. Placed without proofs, the finished
// programs may still fail on SENDPICP alignment; the caller checks.
LoweringResult<MaterializedSchedule> exact_list_schedule(const PhaseContext &phase,
                                                         std::span<const TransferProfile> profiles,
                                                         ExactListOptions options,
                                                         IncrementalValidation validation);

} // namespace vexa_codegen::exchange::order
