// Finishing a point-to-point receiver row once its source is known.
#include "exchange/fabric/point_receiver.hpp"

#include <algorithm>

#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange {

ExchangeResult<InstructionRow> finalize_point_receiver(const PointReceiver &receiver,
                                                       std::uint16_t source_physical) {
  // An index past the eight stored words and a source too wide for the XPIC source field both fail
  // with the same error.
  if (receiver.patch_index >= receiver.words.size() ||
      !layout::xpic_value_source.fits(source_physical))
    return std::unexpected(ExchangeError::schedule("point receiver patch index"));
  InstructionRow row{};
  // Only eight words are copied, so the ninth word of the row keeps its zero value.
  std::ranges::copy(receiver.words, row.begin());
  std::uint32_t &patched = row[receiver.patch_index];
  // Only the source field is replaced; the other bits of the placeholder word stay as they were.
  patched = layout::xpic_value_source.with(patched, source_physical);
  return row;
}

} // namespace vexa_exchange
