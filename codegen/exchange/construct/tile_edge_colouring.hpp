// A proper edge colouring of the bipartite graph between sending and
// receiving tiles: transfers of one colour have distinct senders and distinct
// receivers, so each colour is a round in which every tile sends at most once
// and receives at most once. A bipartite graph can always be coloured with as
// many colours as its busiest vertex has edges, and this colouring uses no
// more.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vexa_codegen::exchange::order {

struct TileEdge {
  std::uint16_t sender = 0;
  std::uint16_t receiver = 0;
};

// The colour of each edge, aligned with `edges`, every colour below the
// largest number of edges at one sender or one receiver. Edges are coloured
// in the order given, each with the smallest colour free at its sender; when
// that colour is taken at its receiver, the path from the receiver alternating
// between that colour and the smallest colour free at the receiver has its
// two colours swapped, which frees the first at the receiver and leaves the
// sender untouched. Earlier edges therefore keep the small colours unless a
// later edge needs a swap along their path.
std::vector<std::uint32_t> colour_tile_edges(std::span<const TileEdge> edges,
                                             std::uint16_t tile_count);

} // namespace vexa_codegen::exchange::order
