#include "codegen/exchange/construct/tile_edge_colouring.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/sample_phases.hpp"

namespace vexa_codegen::exchange::order {
namespace {

// Empty when no two edges of a colour share a sender or a receiver and every
// colour is below `colours`; otherwise the first fault.
std::string colouring_fault(std::span<const TileEdge> edges, std::span<const std::uint32_t> colour,
                            std::uint32_t colours) {
  std::set<std::pair<std::uint16_t, std::uint32_t>> senders;
  std::set<std::pair<std::uint16_t, std::uint32_t>> receivers;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    if (colour[e] >= colours)
      return "edge " + std::to_string(e) + " has colour " + std::to_string(colour[e]);
    if (!senders.emplace(edges[e].sender, colour[e]).second ||
        !receivers.emplace(edges[e].receiver, colour[e]).second)
      return "edge " + std::to_string(e) + " shares its colour at a tile";
  }
  return {};
}

// The fourth edge wants colour 0, free at its sender but taken at receiver
// 0; the path from there (edges 0, 2, 1) swaps colours 0 and 1, which frees
// colour 0 at receiver 0 and leaves sender 2 alone.
TEST(TileEdgeColouring, SwapsTheAlternatingPathAtATakenReceiver) {
  const std::vector<TileEdge> edges{
      {.sender = 0, .receiver = 0},
      {.sender = 1, .receiver = 1},
      {.sender = 0, .receiver = 1},
      {.sender = 2, .receiver = 0},
  };
  EXPECT_EQ(colour_tile_edges(edges, 3), (std::vector<std::uint32_t>{1, 1, 0, 0}));
}

// Proper colourings with exactly as many colours as the busiest tile side
// has edges, whatever the order of the edges: hand-made graphs and the
// sender-receiver graphs of generated point-to-point phases.
TEST(TileEdgeColouring, UsesAsManyColoursAsTheBusiestTileSide) {
  struct Case {
    std::string name;
    std::vector<TileEdge> edges;
    std::uint16_t tiles;
    std::uint32_t colours;
  };
  std::vector<Case> cases{
      {"no edges", {}, 4, 0},
      {"one sender to three receivers", {{0, 1}, {0, 2}, {0, 3}}, 4, 3},
      {"three senders to one receiver", {{1, 0}, {2, 0}, {3, 0}}, 4, 3},
      {"a tile both sends and receives", {{0, 1}, {1, 0}, {1, 2}, {2, 1}}, 3, 2},
      {"a complete 3x3 graph in reverse", {}, 6, 3},
  };
  for (std::uint16_t s = 3; s-- > 0;)
    for (std::uint16_t r = 3; r-- > 0;)
      cases.back().edges.push_back({.sender = s, .receiver = static_cast<std::uint16_t>(3 + r)});
  for (const auto family : {snapshot_gen::Family::AllToAll, snapshot_gen::Family::Halo})
    for (const std::uint64_t seed : {1u, 2u}) {
      Case generated{std::string(snapshot_gen::to_string(family)), {}, 16, 0};
      std::vector<std::uint32_t> sends(16), receives(16);
      for (const PendingTransfer &transfer : test::generated_phase(family, 16, 64, seed)) {
        const std::uint16_t receiver = transfer.destinations.front().tile;
        generated.edges.push_back({.sender = transfer.source, .receiver = receiver});
        generated.colours =
            std::max({generated.colours, ++sends[transfer.source], ++receives[receiver]});
      }
      cases.push_back(std::move(generated));
    }
  for (const Case &c : cases) {
    const std::vector<std::uint32_t> colour = colour_tile_edges(c.edges, c.tiles);
    ASSERT_EQ(colour.size(), c.edges.size()) << c.name;
    EXPECT_EQ(colouring_fault(c.edges, colour, c.colours), "") << c.name;
    if (c.colours > 0) {
      EXPECT_EQ(*std::ranges::max_element(colour) + 1, c.colours) << c.name;
    }
  }
}

} // namespace
} // namespace vexa_codegen::exchange::order
