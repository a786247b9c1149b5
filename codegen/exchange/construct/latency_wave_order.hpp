// Latency waves: a first order for point-to-point phases without
// dependencies, such as an all-to-all. The transfers are cut into rounds in
// which every tile sends at most once and receives at most once (an edge
// colouring of the sender-receiver graph with as few rounds as the busiest
// tile side has transfers), and the rounds are played longest fabric latency
// first. Transfers are coloured by rising latency, so transfers of similar
// latency tend to share a round, and a round's slow transfers are not held
// behind fast ones that could have gone later.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/phase_context.hpp"
#include "codegen/exchange/schedule/incremental_validation.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"
#include "codegen/exchange/schedule/transfer_profile.hpp"

namespace vexa_codegen::exchange::order {

// A transfer's fabric latency: its receiver's first payload cycle minus its
// sender's, from its profile.
std::int64_t fabric_latency(const TransferProfile &profile);

// The rounds in the order they are played: by falling mean latency (the
// smaller colour first among equal means), each round's transfers by sender
// tile, then index. No round is empty, no two transfers of a round share a
// sender or a receiver, and there are at most as many rounds as the busiest
// tile side has transfers. None when some transfer has more than one
// destination or a dependency. `profiles` are the
// transfers' profiles in index order.
std::optional<std::vector<std::vector<std::uint32_t>>>
latency_rounds(const SchedulingProblem &problem, std::span<const TransferProfile> profiles);

// The rounds one after the other.
std::optional<std::vector<std::uint32_t>>
latency_wave_order(const SchedulingProblem &problem, std::span<const TransferProfile> profiles);

// The order placed with `validation`, its programs not yet finished. Fails
// with `InvalidSnapshot` "latency waves need point-to-point transfers without
// dependencies" where the order does not apply.
LoweringResult<MaterializedSchedule>
latency_wave_schedule(const PhaseContext &phase, std::span<const TransferProfile> profiles,
                      IncrementalValidation validation);

} // namespace vexa_codegen::exchange::order
