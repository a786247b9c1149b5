// The tree of widest gaps over a tile's message chunks.
#include "exchange/builder/message_gaps.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include "runtime/invariant.hpp"

namespace vexa_exchange {

std::uint32_t gap_after(const Chunked<ScheduledSenderRow> &messages, std::size_t index) {
  if (index + 1 >= messages.len())
    return std::numeric_limits<std::uint32_t>::max();
  return messages[index + 1].start - messages[index].end;
}

namespace {

// Reads the chunk's messages as one run, the next chunk's first message
// closing its last gap.
std::uint32_t widest_in_chunk(const Chunked<ScheduledSenderRow> &messages, std::size_t chunk) {
  const std::span<const ScheduledSenderRow> rows = messages.chunk(chunk);
  std::uint32_t widest = 0;
  for (std::size_t k = 0; k + 1 < rows.size(); ++k)
    widest = std::max(widest, rows[k + 1].start - rows[k].end);
  const bool last_chunk = chunk + 1 == messages.chunk_count();
  return std::max(widest, last_chunk ? std::numeric_limits<std::uint32_t>::max()
                                     : messages.chunk(chunk + 1).front().start - rows.back().end);
}

} // namespace

void MessageGaps::update_from(const Messages &messages, std::size_t index) {
  if (levels_.use_count() > 1)
    levels_ = std::make_shared<Levels>(*levels_);
  Levels &levels = *levels_;
  // The gap before `index` changed too, and the chunks from its one on.
  std::size_t changed = (index == 0 ? 0 : index - 1) / fan_out;
  const std::size_t chunks = messages.chunk_count();
  if (levels.empty())
    levels.emplace_back();
  levels[0].resize(chunks);
  for (std::size_t c = changed; c < chunks; ++c)
    levels[0][c] = widest_in_chunk(messages, c);
  std::size_t level = 0;
  for (; levels[level].size() > fan_out; ++level) {
    if (levels.size() == level + 1)
      levels.emplace_back();
    const std::vector<std::uint32_t> &below = levels[level];
    std::vector<std::uint32_t> &above = levels[level + 1];
    above.resize((below.size() + fan_out - 1) / fan_out);
    changed /= fan_out;
    for (std::size_t b = changed; b < above.size(); ++b) {
      const auto first = below.begin() + static_cast<std::ptrdiff_t>(b * fan_out);
      const auto last =
          below.begin() + static_cast<std::ptrdiff_t>(std::min((b + 1) * fan_out, below.size()));
      above[b] = *std::max_element(first, last);
    }
  }
  levels.resize(level + 1);
}

std::size_t MessageGaps::first_block_at_least(std::size_t level, std::size_t position,
                                              std::uint32_t length) const {
  const std::vector<std::uint32_t> &entries = (*levels_)[level];
  const auto at_least = [&](std::size_t b) { return entries[b] >= length; };
  // The rest of this entry's block, then (higher up) the first later block
  // holding a wide enough gap, then down into it.
  const std::size_t block_end = std::min((position / fan_out + 1) * fan_out, entries.size());
  for (std::size_t b = position; b < block_end; ++b)
    if (at_least(b))
      return b;
  if (block_end == entries.size())
    return entries.size();
  std::size_t block = block_end / fan_out;
  if (level + 1 < levels_->size()) {
    block = first_block_at_least(level + 1, block, length);
    if (block == (*levels_)[level + 1].size())
      return entries.size();
  }
  for (std::size_t b = block * fan_out; b < entries.size(); ++b)
    if (at_least(b))
      return b;
  return entries.size();
}

std::size_t MessageGaps::first_followed_by_gap(const Messages &messages, std::size_t index,
                                               std::uint32_t length) const {
  VEXA_INVARIANT(index < messages.len() && (*levels_)[0].size() == messages.chunk_count(),
                 "gap index covers the messages");
  const std::size_t chunk_end = std::min((index / fan_out + 1) * fan_out, messages.len());
  for (std::size_t k = index; k < chunk_end; ++k)
    if (gap_after(messages, k) >= length)
      return k;
  // The last message is followed by an endless gap, so some chunk holds one.
  const std::size_t chunk = first_block_at_least(0, index / fan_out + 1, length);
  VEXA_INVARIANT(chunk < messages.chunk_count(), "a gap follows the last message");
  for (std::size_t k = chunk * fan_out;; ++k)
    if (gap_after(messages, k) >= length)
      return k;
}

} // namespace vexa_exchange
