// Address-ordered stream waves: an alternative first order for a phase, used
// by the bench's stream-words experiment. Transfers with the same endpoints
// form a stream; each stream is sorted by address and cut into waves of a
// fixed number of 32-bit words, and the streams are interleaved wave by wave
// while the memory dependencies still decide when a transfer may go.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"

namespace vexa_codegen::exchange::order {

// Every transfer of the problem once, each after all its predecessors: wave 0
// of every stream first, within a wave the stream with the most words first,
// each stream in address order. A zero wave size fails with `InvalidSnapshot`
// "stream wave size must be nonzero".
LoweringResult<std::vector<std::uint32_t>> stream_wave_order(const SchedulingProblem &problem,
                                                             std::uint32_t wave_words);

} // namespace vexa_codegen::exchange::order
