// Memory dependencies and tile work of a phase.
//
// Dependencies are found per tile by a sweep over memory segments: the start
// and end of every access on the tile cut its memory into segments, and each
// segment remembers its last writer and the readers since that write. Visiting
// the accesses in transfer order, a write depends on the segment's last writer
// and on its readers, a read on the last writer only, so reads never order
// each other and any overlap, however small, is a segment both accesses cover.
// No pair of transfers is ever compared directly.
#include "codegen/exchange/problem/scheduling_problem.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {
namespace {

// One read (a source span on the source tile) or write (a destination span
// on a destination tile) of one transfer, in bytes, end exclusive.
struct TransferAccess {
  std::uint32_t transfer = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool is_write = false;
};

// The state of one memory segment of one tile.
struct AccessFrontier {
  std::optional<std::uint32_t> last_writer;
  // Readers since the last write; no two adjacent entries equal.
  std::vector<std::uint32_t> readers;
};

using DependencyEdge = std::pair<std::uint32_t, std::uint32_t>;

// Every tile's accesses, grouped by tile and in transfer order within a tile:
// a transfer's reads in source-address order, then its writes in destination
// order. `offsets[t]..offsets[t + 1]` are tile t's accesses.
struct TileAccesses {
  std::vector<TransferAccess> accesses;
  std::vector<std::size_t> offsets;

  std::span<const TransferAccess> of_tile(std::size_t tile) const {
    return std::span(accesses).subspan(offsets[tile], offsets[tile + 1] - offsets[tile]);
  }
};

// Calls `visit(tile, access)` for every access of the transfers in order.
template <typename Visit>
void for_each_access(std::span<const PendingTransfer> transfers, Visit &&visit) {
  for (std::uint32_t i = 0; i < transfers.size(); ++i) {
    const PendingTransfer &transfer = transfers[i];
    const std::uint64_t bytes = 4 * std::uint64_t{transfer.words};
    for (const std::uint32_t address : transfer.source_addresses)
      visit(transfer.source, TransferAccess{i, address, address + bytes, false});
    for (const auto &destination : transfer.destinations)
      visit(destination.tile,
            TransferAccess{i, destination.address, destination.address + bytes, true});
  }
}

// Groups the accesses by tile with a counting pass, which keeps transfer
// order within each tile without sorting.
TileAccesses group_accesses(std::span<const PendingTransfer> transfers, std::uint16_t tile_count) {
  TileAccesses grouped;
  grouped.offsets.assign(std::size_t{tile_count} + 1, 0);
  for_each_access(transfers, [&](std::uint16_t tile, const TransferAccess &) {
    VEXA_INVARIANT(tile < tile_count, "transfer tile in range");
    ++grouped.offsets[tile + 1];
  });
  for (std::size_t tile = 0; tile < tile_count; ++tile)
    grouped.offsets[tile + 1] += grouped.offsets[tile];
  grouped.accesses.resize(grouped.offsets.back());
  std::vector<std::size_t> next(grouped.offsets.begin(), grouped.offsets.end() - 1);
  for_each_access(transfers, [&](std::uint16_t tile, const TransferAccess &access) {
    grouped.accesses[next[tile]++] = access;
  });
  return grouped;
}

// The segment sweep of one tile. Working buffers are kept across tiles so a
// phase allocates them once.
class SegmentSweep {
public:
  explicit SegmentSweep(std::vector<DependencyEdge> &edges) : edges_(edges) {}

  void run(std::span<const TransferAccess> accesses) {
    cut_segments(accesses);
    for (const TransferAccess &access : accesses) {
      const std::size_t first = boundary_index(access.start, "access start is a boundary");
      const std::size_t last = boundary_index(access.end, "access end is a boundary");
      for (std::size_t segment = first; segment < last; ++segment)
        visit(frontiers_[segment], access);
    }
  }

private:
  void cut_segments(std::span<const TransferAccess> accesses) {
    boundaries_.clear();
    for (const TransferAccess &access : accesses) {
      boundaries_.push_back(access.start);
      boundaries_.push_back(access.end);
    }
    std::ranges::sort(boundaries_);
    const auto repeated = std::ranges::unique(boundaries_);
    boundaries_.erase(repeated.begin(), repeated.end());
    const std::size_t segments = boundaries_.empty() ? 0 : boundaries_.size() - 1;
    if (frontiers_.size() < segments)
      frontiers_.resize(segments);
    for (std::size_t segment = 0; segment < segments; ++segment) {
      frontiers_[segment].last_writer.reset();
      frontiers_[segment].readers.clear();
    }
  }

  std::size_t boundary_index(std::uint64_t address, const char *invariant) const {
    const auto found = std::ranges::lower_bound(boundaries_, address);
    VEXA_INVARIANT(found != boundaries_.end() && *found == address, invariant);
    return static_cast<std::size_t>(found - boundaries_.begin());
  }

  void visit(AccessFrontier &frontier, const TransferAccess &access) {
    const std::uint32_t transfer = access.transfer;
    if (frontier.last_writer && *frontier.last_writer != transfer)
      add_edge(*frontier.last_writer, transfer);
    if (access.is_write) {
      for (const std::uint32_t reader : frontier.readers)
        if (reader != transfer)
          add_edge(reader, transfer);
      frontier.readers.clear();
      frontier.last_writer = transfer;
    } else if (frontier.readers.empty() || frontier.readers.back() != transfer) {
      frontier.readers.push_back(transfer);
    }
  }

  // Neighbouring segments usually yield the same edge; dropping the repeat
  // here keeps the edge list short before it is sorted.
  void add_edge(std::uint32_t from, std::uint32_t to) {
    if (edges_.empty() || edges_.back() != DependencyEdge{from, to})
      edges_.emplace_back(from, to);
  }

  std::vector<DependencyEdge> &edges_;
  std::vector<std::uint64_t> boundaries_;
  std::vector<AccessFrontier> frontiers_;
};

// Every dependency edge of the phase, ascending by (from, to), each once.
std::vector<DependencyEdge> memory_dependencies(std::span<const PendingTransfer> transfers,
                                                std::uint16_t tile_count) {
  const TileAccesses grouped = group_accesses(transfers, tile_count);
  std::vector<DependencyEdge> edges;
  SegmentSweep sweep(edges);
  for (std::size_t tile = 0; tile < tile_count; ++tile)
    sweep.run(grouped.of_tile(tile));
  std::ranges::sort(edges);
  const auto repeated = std::ranges::unique(edges);
  edges.erase(repeated.begin(), repeated.end());
  return edges;
}

} // namespace

SchedulingProblem SchedulingProblem::create(std::span<const PendingTransfer> transfers,
                                            std::uint16_t tile_count) {
  VEXA_INVARIANT(transfers.size() <= std::numeric_limits<std::uint32_t>::max(),
                 "transfer indices fit 32 bits");
  SchedulingProblem problem;
  problem.transfers = transfers;
  problem.tile_count = tile_count;
  problem.predecessors.resize(transfers.size());
  problem.successors.resize(transfers.size());
  // Ascending edges give ascending predecessor and successor lists.
  for (const auto &[from, to] : memory_dependencies(transfers, tile_count)) {
    problem.predecessors[to].push_back(from);
    problem.successors[from].push_back(to);
  }
  problem.tile_work.assign(tile_count, 0);
  for (const PendingTransfer &transfer : transfers)
    for (const std::uint16_t tile : transfer.pressure_resources()) {
      VEXA_INVARIANT(tile < tile_count, "transfer tile in range");
      problem.tile_work[tile] += transfer.items();
    }
  return problem;
}

} // namespace vexa_codegen::exchange
