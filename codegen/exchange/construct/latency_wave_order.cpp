// Rounds are compared by mean latency without division: a before b when
// sum(a)·count(b) > sum(b)·count(a). Latencies are fabric distances of a few
// hundred cycles at most, so the products stay far inside 64 bits.
#include "codegen/exchange/construct/latency_wave_order.hpp"

#include <algorithm>
#include <numeric>
#include <tuple>

#include "codegen/exchange/construct/tile_edge_colouring.hpp"
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"

namespace vexa_codegen::exchange::order {
namespace {

// A paired send always reaches pairs of receivers, so one destination also
// rules out a partner's send side.
bool point_to_point_without_dependencies(const SchedulingProblem &problem) {
  for (std::size_t t = 0; t < problem.transfers.size(); ++t)
    if (problem.transfers[t].destinations.size() != 1 || !problem.predecessors[t].empty())
      return false;
  return true;
}

// The transfers by rising latency, then index: the order they are coloured in.
std::vector<std::uint32_t> by_rising_latency(std::span<const std::int64_t> latency) {
  std::vector<std::uint32_t> transfers(latency.size());
  std::iota(transfers.begin(), transfers.end(), 0U);
  std::ranges::sort(transfers, [&](std::uint32_t a, std::uint32_t b) {
    return std::tie(latency[a], a) < std::tie(latency[b], b);
  });
  return transfers;
}

struct Round {
  std::int64_t latency_sum = 0;
  std::int64_t count = 0;
  std::uint32_t colour = 0;
  std::vector<std::uint32_t> transfers;
};

// Falling mean latency, then the smaller colour.
bool plays_before(const Round &a, const Round &b) {
  const std::int64_t left = a.latency_sum * b.count;
  const std::int64_t right = b.latency_sum * a.count;
  return left != right ? left > right : a.colour < b.colour;
}

} // namespace

std::int64_t fabric_latency(const TransferProfile &profile) {
  return std::int64_t{profile.relative.payload_starts.front()} -
         std::int64_t{profile.relative.send_start};
}

std::optional<std::vector<std::vector<std::uint32_t>>>
latency_rounds(const SchedulingProblem &problem, std::span<const TransferProfile> profiles) {
  if (!point_to_point_without_dependencies(problem))
    return std::nullopt;
  std::vector<std::int64_t> latency(profiles.size());
  std::ranges::transform(profiles, latency.begin(), fabric_latency);
  const std::vector<std::uint32_t> coloured = by_rising_latency(latency);
  std::vector<TileEdge> edges;
  edges.reserve(coloured.size());
  for (const std::uint32_t t : coloured)
    edges.push_back({.sender = problem.transfers[t].source,
                     .receiver = problem.transfers[t].destinations.front().tile});
  const std::vector<std::uint32_t> colours = colour_tile_edges(edges, problem.tile_count);

  std::vector<Round> rounds;
  for (std::size_t e = 0; e < coloured.size(); ++e) {
    if (colours[e] >= rounds.size())
      rounds.resize(colours[e] + 1);
    Round &round = rounds[colours[e]];
    round.latency_sum += latency[coloured[e]];
    ++round.count;
    round.transfers.push_back(coloured[e]);
  }
  for (std::uint32_t c = 0; c < rounds.size(); ++c)
    rounds[c].colour = c;
  // A colour no transfer took has no mean to rank it by.
  std::erase_if(rounds, [](const Round &round) { return round.count == 0; });
  std::ranges::sort(rounds, plays_before);

  std::vector<std::vector<std::uint32_t>> played;
  played.reserve(rounds.size());
  for (Round &round : rounds) {
    std::ranges::sort(round.transfers, [&](std::uint32_t a, std::uint32_t b) {
      return std::tie(problem.transfers[a].source, a) < std::tie(problem.transfers[b].source, b);
    });
    played.push_back(std::move(round.transfers));
  }
  return played;
}

std::optional<std::vector<std::uint32_t>>
latency_wave_order(const SchedulingProblem &problem, std::span<const TransferProfile> profiles) {
  const auto rounds = latency_rounds(problem, profiles);
  if (!rounds)
    return std::nullopt;
  std::vector<std::uint32_t> order;
  order.reserve(problem.transfers.size());
  for (const std::vector<std::uint32_t> &round : *rounds)
    order.insert(order.end(), round.begin(), round.end());
  return order;
}

LoweringResult<MaterializedSchedule>
latency_wave_schedule(const PhaseContext &phase, std::span<const TransferProfile> profiles,
                      IncrementalValidation validation) {
  const auto order = latency_wave_order(phase.problem, profiles);
  if (!order)
    return std::unexpected(ExchangeLoweringError::invalid_snapshot(
        "latency waves need point-to-point transfers without dependencies"));
  return place_schedule_order(phase, *order, validation);
}

} // namespace vexa_codegen::exchange::order
