// Each side keeps, per tile, the edge holding each colour. Tiles without
// edges keep no table, so a phase with few busy tiles stays small even when
// its busiest tile has many edges.
#include "codegen/exchange/construct/tile_edge_colouring.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange::order {
namespace {

constexpr std::uint32_t no_edge = std::numeric_limits<std::uint32_t>::max();

// Per tile of one side, the edge holding each colour, or `no_edge`.
class ColourTable {
public:
  ColourTable(std::uint16_t tile_count, std::uint32_t colours)
      : slots_(tile_count), colours_(colours) {}

  std::uint32_t edge_at(std::uint16_t tile, std::uint32_t colour) const {
    return slots_[tile].empty() ? no_edge : slots_[tile][colour];
  }

  std::uint32_t smallest_free(std::uint16_t tile) const {
    const std::vector<std::uint32_t> &slots = slots_[tile];
    if (slots.empty())
      return 0;
    const auto free = std::ranges::find(slots, no_edge);
    VEXA_INVARIANT(free != slots.end(), "a tile has a free colour while it has edges to colour");
    return static_cast<std::uint32_t>(free - slots.begin());
  }

  void set(std::uint16_t tile, std::uint32_t colour, std::uint32_t edge) {
    if (slots_[tile].empty())
      slots_[tile].assign(colours_, no_edge);
    slots_[tile][colour] = edge;
  }

private:
  std::vector<std::vector<std::uint32_t>> slots_;
  std::uint32_t colours_;
};

std::uint32_t busiest_degree(std::span<const TileEdge> edges, std::uint16_t tile_count) {
  std::vector<std::uint32_t> sends(tile_count, 0);
  std::vector<std::uint32_t> receives(tile_count, 0);
  std::uint32_t busiest = 0;
  for (const TileEdge &edge : edges)
    busiest = std::max({busiest, ++sends[edge.sender], ++receives[edge.receiver]});
  return busiest;
}

class EdgeColouring {
public:
  EdgeColouring(std::span<const TileEdge> edges, std::uint16_t tile_count)
      : edges_(edges), colours_(busiest_degree(edges, tile_count)), senders_(tile_count, colours_),
        receivers_(tile_count, colours_), colour_(edges.size(), no_edge) {}

  std::vector<std::uint32_t> run() && {
    for (std::uint32_t e = 0; e < edges_.size(); ++e)
      colour(e);
    return std::move(colour_);
  }

private:
  void colour(std::uint32_t e) {
    const TileEdge &edge = edges_[e];
    const std::uint32_t wanted = senders_.smallest_free(edge.sender);
    if (receivers_.edge_at(edge.receiver, wanted) != no_edge)
      swap_path(edge.receiver, wanted, receivers_.smallest_free(edge.receiver));
    assign(e, wanted);
  }

  void assign(std::uint32_t e, std::uint32_t colour) {
    colour_[e] = colour;
    senders_.set(edges_[e].sender, colour, e);
    receivers_.set(edges_[e].receiver, colour, e);
  }

  // Swaps `taken` and `free` along the path that leaves `receiver` on its
  // `taken` edge and alternates between the two colours. `taken` is free at
  // the sender being coloured, so the path, which reaches senders only over
  // `taken` edges, never ends there.
  void swap_path(std::uint16_t receiver, std::uint32_t taken, std::uint32_t free) {
    std::vector<std::uint32_t> path;
    std::uint32_t e = receivers_.edge_at(receiver, taken);
    for (bool at_receiver = true; e != no_edge; at_receiver = !at_receiver) {
      path.push_back(e);
      e = at_receiver ? senders_.edge_at(edges_[e].sender, free)
                      : receivers_.edge_at(edges_[e].receiver, taken);
    }
    for (const std::uint32_t p : path) {
      senders_.set(edges_[p].sender, colour_[p], no_edge);
      receivers_.set(edges_[p].receiver, colour_[p], no_edge);
    }
    for (const std::uint32_t p : path)
      assign(p, colour_[p] == taken ? free : taken);
  }

  std::span<const TileEdge> edges_;
  std::uint32_t colours_;
  ColourTable senders_;
  ColourTable receivers_;
  std::vector<std::uint32_t> colour_;
};

} // namespace

std::vector<std::uint32_t> colour_tile_edges(std::span<const TileEdge> edges,
                                             std::uint16_t tile_count) {
  return EdgeColouring(edges, tile_count).run();
}

} // namespace vexa_codegen::exchange::order
