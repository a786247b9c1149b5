// A scheduled and encoded phase: every tile's exchange program with the
// activities and figures the bench validates, prints and compares between
// runs.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/result/exchange_activity.hpp"

namespace vexa_codegen::exchange {

// A patch of a structured-repeat row. The standalone scheduler never creates
// one; the lists exist so that runs can be compared as a whole.
struct ExchangeRowPatch {
  std::uint32_t value = 0;
  std::vector<std::uint32_t> words;

  friend bool operator==(const ExchangeRowPatch &, const ExchangeRowPatch &) = default;
};

// The program of a tile that takes part in no transfer: a lone `Return`.
inline constexpr std::uint32_t idle_tile_program_word = 0x43A00000;

struct PhysicalExchangePhase {
  // Per tile: whether the builder produced a program for it.
  std::vector<bool> active;
  // Per tile: its encoded program; an idle tile's is the lone `Return`.
  std::vector<std::vector<std::uint32_t>> programs;
  // Per tile: the receive base of a point receiver, 0 otherwise.
  std::vector<std::uint32_t> incoming_bases;
  std::vector<std::uint32_t> tile_horizons;
  std::vector<std::vector<ExchangeActivity>> activities;
  std::vector<std::vector<ExchangeRowPatch>> repeat_patches;
  std::uint32_t phase = 0;
  std::uint32_t horizon = 0;
  std::uint64_t neighborhood_improvements = 0;
  std::uint32_t initial_horizon = 0;
  std::uint32_t endpoint_lower_bound = 0;
  bool reused = false;

  friend bool operator==(const PhysicalExchangePhase &, const PhysicalExchangePhase &) = default;
};

} // namespace vexa_codegen::exchange
