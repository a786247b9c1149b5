// The workload families. Each loop adds at least one transfer per round until
// the phase is full, so every family fills any budget on any tile count of at
// least four. Addresses come from the per-tile allocator, which keeps them
// aligned for the transfer's item width and inside tile memory.
#include "workload/families.hpp"

#include <algorithm>
#include <optional>

#include "exchange/fabric/topology.hpp"

namespace snapshot_gen {

namespace {

constexpr std::uint32_t word_alignment = 4;
constexpr std::uint32_t pair_alignment = 8;

ExchangeScheduleTransfer make_transfer(std::uint16_t source,
                                       std::vector<std::uint32_t> source_addresses,
                                       std::vector<ExchangeScheduleDestination> destinations,
                                       std::uint32_t words,
                                       ExchangeItemWidth width = ExchangeItemWidth::Word32) {
  return ExchangeScheduleTransfer{source, std::move(source_addresses), std::move(destinations),
                                  words, width};
}

std::vector<ExchangeScheduleDestination> receive_on(PhaseBuilder &phase,
                                                    const std::vector<std::uint16_t> &tiles,
                                                    std::uint32_t words, std::uint32_t alignment) {
  std::vector<ExchangeScheduleDestination> destinations;
  for (const std::uint16_t tile : tiles) {
    // Now and then a receive does not continue where the last one ended.
    if (phase.random().percent(15))
      phase.skip(tile);
    destinations.push_back({tile, phase.allocate(tile, words, alignment)});
  }
  return destinations;
}

// Point-to-point transfers (two in three) and multicasts to up to 8 tiles.
void fill_mixed(PhaseBuilder &phase) {
  while (!phase.full()) {
    const std::uint16_t source = phase.any_tile();
    const std::size_t receivers =
        phase.random().percent(67) ? 1 : static_cast<std::size_t>(phase.random().between(2, 8));
    const std::uint32_t words = phase.payload_words(false);
    const auto destinations = phase.distinct_tiles(receivers, {source});
    phase.add(make_transfer(source, {phase.allocate(source, words, word_alignment)},
                            receive_on(phase, destinations, words, word_alignment), words));
  }
}

// A subset of k tiles exchanging equal chunks, k chosen so one round of
// k * (k - 1) transfers covers the budget where the tile count allows. Each
// receiver lays its incoming chunks side by side in sender order.
void fill_all_to_all(PhaseBuilder &phase) {
  std::size_t k = 2;
  while (k < phase.tile_count() && k * (k - 1) < phase.budget())
    ++k;
  const auto members = phase.distinct_tiles(k, {});
  const std::uint32_t words = static_cast<std::uint32_t>(phase.random().between(1, 128));
  while (!phase.full()) {
    std::vector<std::uint32_t> send_buffer;
    std::vector<std::uint32_t> receive_buffer;
    for (const std::uint16_t tile : members) {
      send_buffer.push_back(
          phase.allocate(tile, words * static_cast<std::uint32_t>(k), word_alignment));
      receive_buffer.push_back(
          phase.allocate(tile, words * static_cast<std::uint32_t>(k), word_alignment));
    }
    for (std::size_t from = 0; from < k; ++from)
      for (std::size_t to = 0; to < k; ++to)
        if (from != to)
          phase.add(make_transfer(
              members[from], {send_buffer[from] + 4 * words * static_cast<std::uint32_t>(to)},
              {{members[to], receive_buffer[to] + 4 * words * static_cast<std::uint32_t>(from)}},
              words));
  }
}

// Tiles on a grid of near-square shape; each sends one border strip to each of
// its neighbours, which land in the neighbour's halo slot for that side.
void fill_halo(PhaseBuilder &phase) {
  const std::uint16_t tiles = phase.tile_count();
  std::uint16_t width = 1;
  while (width * width < tiles)
    ++width;
  const std::uint32_t words = static_cast<std::uint32_t>(phase.random().between(4, 96));
  while (!phase.full()) {
    for (std::uint16_t tile = 0; tile < tiles && !phase.full(); ++tile) {
      const std::uint16_t column = tile % width;
      std::vector<std::uint16_t> neighbours;
      if (column > 0)
        neighbours.push_back(tile - 1);
      if (column + 1 < width && tile + 1 < tiles)
        neighbours.push_back(tile + 1);
      if (tile >= width)
        neighbours.push_back(tile - width);
      if (tile + width < tiles)
        neighbours.push_back(tile + width);
      for (const std::uint16_t neighbour : neighbours)
        phase.add(make_transfer(tile, {phase.allocate(tile, words, word_alignment)},
                                {{neighbour, phase.allocate(neighbour, words, word_alignment)}},
                                words));
    }
  }
}

// One root sends blocks; each block goes to every other tile, in groups of up
// to 16 receivers per transfer, all reading the same source block.
void fill_broadcast(PhaseBuilder &phase) {
  const std::uint16_t root = phase.any_tile();
  std::vector<std::uint16_t> others;
  for (std::uint16_t tile = 0; tile < phase.tile_count(); ++tile)
    if (tile != root)
      others.push_back(tile);
  constexpr std::size_t group_size = 16;
  while (!phase.full()) {
    const std::uint32_t words = phase.payload_words(false);
    const std::uint32_t block = phase.allocate(root, words, word_alignment);
    for (std::size_t first = 0; first < others.size() && !phase.full(); first += group_size) {
      const std::size_t last = std::min(others.size(), first + group_size);
      const std::vector<std::uint16_t> group(others.begin() + static_cast<std::ptrdiff_t>(first),
                                             others.begin() + static_cast<std::ptrdiff_t>(last));
      phase.add(
          make_transfer(root, {block}, receive_on(phase, group, words, word_alignment), words));
    }
  }
}

// Transfers inside a Repeat construct: two to four iterations, each reading
// the next block of the sender's buffer into the same receive buffer.
void fill_repeat(PhaseBuilder &phase) {
  while (!phase.full()) {
    const std::uint16_t source = phase.any_tile();
    const std::uint32_t words = phase.payload_words(false);
    const auto iterations = static_cast<std::uint32_t>(phase.random().between(2, 4));
    const std::uint32_t buffer = phase.allocate(source, words * iterations, word_alignment);
    std::vector<std::uint32_t> source_addresses;
    for (std::uint32_t i = 0; i < iterations; ++i)
      source_addresses.push_back(buffer + 4 * words * i);
    const std::size_t receivers =
        phase.random().percent(75) ? 1 : static_cast<std::size_t>(phase.random().between(2, 4));
    const auto destinations = phase.distinct_tiles(receivers, {source});
    phase.add(make_transfer(source, std::move(source_addresses),
                            receive_on(phase, destinations, words, word_alignment), words));
  }
}

// The first tiles of the board, as a phase of that many tiles sees them.
vexa_exchange::Topology phase_topology(std::uint16_t tile_count) {
  const auto ids = vexa_exchange::Topology::z410_physical_ids();
  return *vexa_exchange::Topology::create({ids.begin(), ids.begin() + tile_count});
}

// The fabric refuses some paired receives: at some lengths two of a
// receiver's controls would fall on one cycle (two items always do). A
// paired transfer draws its length again until the fabric can route it, so
// that every generated phase can be scheduled.
std::uint32_t routable_paired_words(PhaseBuilder &phase, const vexa_exchange::Topology &topology,
                                    std::uint16_t source,
                                    const std::vector<std::uint16_t> &receivers,
                                    std::uint32_t words) {
  constexpr int attempts = 64;
  for (int i = 0; i < attempts && !topology.paired_multicast(source, receivers, words / 2); ++i)
    words = phase.payload_words(true);
  return words;
}

// Transfers whose receivers come in partner pairs (tiles 2j and 2j + 1) with
// an even payload and 8-byte-aligned addresses: what a paired send can carry.
// The sender's partner is a tile too and receives nothing.
void fill_pairs(PhaseBuilder &phase, ExchangeItemWidth width) {
  std::optional<vexa_exchange::Topology> topology;
  if (width == ExchangeItemWidth::Paired64)
    topology = phase_topology(phase.tile_count());
  while (!phase.full()) {
    const std::uint16_t source_base = phase.pair_base();
    const std::uint16_t source =
        static_cast<std::uint16_t>(source_base + (phase.random().percent(50) ? 1 : 0));
    std::uint32_t words = phase.payload_words(true);
    const std::size_t pairs =
        std::min<std::size_t>(phase.tile_count() / 2 - 1, phase.random().percent(70) ? 1 : 2);
    std::vector<std::uint16_t> excluded{source_base, static_cast<std::uint16_t>(source_base + 1)};
    std::vector<std::uint16_t> receivers;
    while (receivers.size() < 2 * pairs) {
      const std::uint16_t base = phase.pair_base();
      if (std::find(excluded.begin(), excluded.end(), base) != excluded.end())
        continue;
      excluded.push_back(base);
      // Either order within the pair.
      const bool swapped = phase.random().percent(30);
      receivers.push_back(static_cast<std::uint16_t>(base + (swapped ? 1 : 0)));
      receivers.push_back(static_cast<std::uint16_t>(base + (swapped ? 0 : 1)));
    }
    if (topology)
      words = routable_paired_words(phase, *topology, source, receivers, words);
    phase.add(make_transfer(source, {phase.allocate(source, words, pair_alignment)},
                            receive_on(phase, receivers, words, pair_alignment), words, width));
  }
}

// Forwarding chains: each hop sends on part of what the previous hop
// received, starting a few words into that block, so the read overlaps the
// earlier write and the hop depends on it; the last hop writes back into the
// first sender's buffer.
void fill_chain(PhaseBuilder &phase) {
  while (!phase.full()) {
    const auto length = static_cast<std::size_t>(phase.random().between(3, 8));
    const auto hops = phase.distinct_tiles(length, {});
    // Room for the shifts below: each hop drops at most four words.
    std::uint32_t words = std::min(phase.payload_words(false) + 32, maximum_words);
    std::uint32_t read_address = phase.allocate(hops[0], words, word_alignment);
    const std::uint32_t first_buffer = read_address;
    for (std::size_t hop = 0; hop + 1 < hops.size(); ++hop) {
      const std::uint32_t written = phase.allocate(hops[hop + 1], words, word_alignment);
      phase.add(make_transfer(hops[hop], {read_address}, {{hops[hop + 1], written}}, words));
      const auto shift = static_cast<std::uint32_t>(phase.random().between(0, 4));
      read_address = written + 4 * shift;
      words -= shift;
    }
    phase.add(make_transfer(hops.back(), {read_address}, {{hops[0], first_buffer}}, words));
  }
}

} // namespace

void fill_phase(Family family, PhaseBuilder &phase) {
  switch (family) {
  case Family::Mixed:
    return fill_mixed(phase);
  case Family::AllToAll:
    return fill_all_to_all(phase);
  case Family::Halo:
    return fill_halo(phase);
  case Family::Broadcast:
    return fill_broadcast(phase);
  case Family::Repeat:
    return fill_repeat(phase);
  case Family::PairedFriendly:
    return fill_pairs(phase, ExchangeItemWidth::Word32);
  case Family::Paired64:
    return fill_pairs(phase, ExchangeItemWidth::Paired64);
  case Family::Chain:
    return fill_chain(phase);
  }
}

} // namespace snapshot_gen
