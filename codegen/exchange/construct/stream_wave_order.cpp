// Streams are keyed by (source, partner, destination tiles in the transfer's
// own order); a transfer's place in the interleaving is the key (wave, stream
// total, stream ordinal, position in the stream), popped from a min-heap as
// the transfer's predecessors are emitted. The heap pops the smallest wave,
// then the heaviest stream, then the smaller ordinal and position, and ends
// on the transfer index, so the order is total.
#include "codegen/exchange/construct/stream_wave_order.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <queue>
#include <tuple>

#include "codegen/exchange/problem/endpoint_key.hpp"
#include "codegen/exchange/problem/ready_list.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange::order {
namespace {

struct WaveKey {
  std::uint64_t wave = 0;
  std::uint64_t stream_total = 0;
  std::uint64_t stream_ordinal = 0;
  std::uint64_t position = 0;
};

struct ReadyEntry {
  WaveKey key;
  std::uint32_t transfer = 0;
};

// True when `a` pops after `b`: std::priority_queue keeps the entry for
// which this is false against every other on top.
struct PopsLater {
  bool operator()(const ReadyEntry &a, const ReadyEntry &b) const {
    const auto rank = [](const ReadyEntry &e) {
      // A larger stream total pops first, so it ranks as a smaller value.
      return std::tuple(e.key.wave, ~e.key.stream_total, e.key.stream_ordinal, e.key.position,
                        e.transfer);
    };
    return rank(a) > rank(b);
  }
};

std::map<EndpointKey, std::vector<std::uint32_t>>
collect_streams(std::span<const PendingTransfer> transfers) {
  std::map<EndpointKey, std::vector<std::uint32_t>> streams;
  for (std::uint32_t t = 0; t < transfers.size(); ++t)
    streams[endpoint_key(transfers[t], DestinationOrder::AsListed)].push_back(t);
  return streams;
}

// Sorts one stream by address and gives each member its wave key.
void key_stream(std::span<const PendingTransfer> transfers, std::vector<std::uint32_t> &members,
                std::uint64_t ordinal, std::uint32_t wave_words, std::vector<WaveKey> &keys) {
  std::ranges::sort(members, {}, [&](std::uint32_t t) {
    const auto &transfer = transfers[t];
    return std::tuple(transfer.destinations.front().address, transfer.source_addresses.front(), t);
  });
  std::uint64_t total = 0;
  for (const std::uint32_t t : members)
    total += transfers[t].words;
  std::uint64_t running = 0;
  for (std::uint64_t i = 0; i < members.size(); ++i) {
    keys[members[i]] = {running / wave_words, total, ordinal, i};
    running += transfers[members[i]].words;
  }
}

} // namespace

LoweringResult<std::vector<std::uint32_t>> stream_wave_order(const SchedulingProblem &problem,
                                                             std::uint32_t wave_words) {
  if (wave_words == 0)
    return std::unexpected(
        ExchangeLoweringError::invalid_snapshot("stream wave size must be nonzero"));
  const auto transfers = problem.transfers;
  const std::size_t n = transfers.size();

  auto streams = collect_streams(transfers);
  std::vector<WaveKey> keys(n);
  std::uint64_t ordinal = 0;
  for (auto &[key, members] : streams)
    key_stream(transfers, members, ordinal++, wave_words, keys);

  // Only the release of successors matters here, not when they are ready.
  ReadyList dependencies(problem);
  std::priority_queue<ReadyEntry, std::vector<ReadyEntry>, PopsLater> ready;
  for (std::uint32_t t = 0; t < n; ++t)
    if (!dependencies.waits(t))
      ready.push({keys[t], t});

  std::vector<std::uint32_t> order;
  order.reserve(n);
  while (!ready.empty()) {
    const std::uint32_t t = ready.top().transfer;
    ready.pop();
    order.push_back(t);
    dependencies.place(t, 0, [&](std::uint32_t s) { ready.push({keys[s], s}); });
  }
  VEXA_INVARIANT(order.size() == n, "stream waves emit every transfer");
  return order;
}

} // namespace vexa_codegen::exchange::order
