// Row operations. Rows are walked instruction by instruction, so the second
// word of a SENDPICP (which carries receive controls, not a send) is never
// mistaken for an instruction of its own.
#include "exchange/words/instruction_row.hpp"

#include <algorithm>
#include <optional>

#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange {

namespace {

bool carries_send_control(InstructionKind kind, std::uint32_t word) {
  if (kind == InstructionKind::ExplicitSend || kind == InstructionKind::OffsetSend)
    return true;
  // A SENDPICP with no direction only carries receive controls.
  return kind == InstructionKind::PicPairSend &&
         (send_control(word) & layout::send_control_direction) != 0;
}

} // namespace

std::optional<InstructionRow> instruction_row_from(std::span<const std::uint32_t> words) {
  if (words.size() > instruction_row_words)
    return std::nullopt;
  InstructionRow row{};
  std::ranges::copy(words, row.begin());
  return row;
}

std::optional<std::size_t> row_return_index(const InstructionRow &row) {
  const auto found = std::find(row.begin() + 1, row.end(), layout::return_word);
  if (found == row.end())
    return std::nullopt;
  return static_cast<std::size_t>(found - row.begin());
}

ExchangeResult<void> set_sender_control(InstructionRow &row, std::uint8_t control) {
  if (control < 1 || control > layout::send_control.max())
    return std::unexpected(ExchangeError::schedule("send control"));
  bool changed = false;
  for_each_row_instruction(row, row.size(), [&](std::size_t i, InstructionKind kind) {
    if (carries_send_control(kind, row[i])) {
      row[i] = layout::send_control.with(row[i], control);
      changed = true;
    }
    return true;
  });
  if (!changed)
    return std::unexpected(ExchangeError::schedule("sender payload"));
  return {};
}

ExchangeResult<void> patch_sender_address(InstructionRow &row, std::uint32_t address) {
  std::optional<std::size_t> send;
  for_each_row_instruction(row, row.size(), [&](std::size_t i, InstructionKind kind) {
    if (kind == InstructionKind::ExplicitSend)
      send = i;
    return !send;
  });
  if (!send)
    return std::unexpected(ExchangeError::address(address));
  const bool paired = (send_control(row[*send]) & layout::send_control_paired) != 0;
  const std::uint32_t unit = paired ? 8 : 4;
  if (address % unit != 0 || !layout::send_operand.fits(address / unit))
    return std::unexpected(ExchangeError::address(address));
  row[*send] = layout::send_operand.with(row[*send], address / unit);
  return {};
}

// A PIC control whose value is a plain pointer rather than a format or
// teardown setting, and what patching one keeps: its opcode and cycle count.
constexpr std::uint32_t plain_pointer_mask = 0xFC040000;
constexpr std::uint32_t plain_pointer_pattern = 0x60000000;
constexpr std::uint32_t pointer_keep_mask = 0x63F80000;

ExchangeResult<void> patch_receive_address(InstructionRow &row, std::uint32_t address) {
  if (address % 4 != 0 || address > max_receive_address)
    return std::unexpected(ExchangeError::address(address));
  const std::uint32_t pointer = address >> 2;
  std::optional<ExchangeResult<void>> outcome;
  for_each_row_instruction(row, row.size(), [&](std::size_t i, InstructionKind kind) {
    const std::uint32_t word = row[i];
    if (kind != InstructionKind::PicPairSend) {
      if ((word & plain_pointer_mask) == plain_pointer_pattern) {
        row[i] = (word & pointer_keep_mask) | pointer;
        outcome.emplace();
      }
      return !outcome;
    }
    if (layout::pic_pair_pic_top.get(word) != 0)
      return true; // the SENDPICP's PIC half sets no pointer
    if (i + 1 == row.size())
      outcome = std::unexpected(ExchangeError::schedule("truncated SENDPICP payload"));
    else {
      row[i + 1] = (row[i + 1] & ~layout::pic_pair_pic_low.mask()) | pointer;
      outcome.emplace();
    }
    return false;
  });
  if (!outcome)
    return std::unexpected(ExchangeError::address(address));
  return *outcome;
}

} // namespace vexa_exchange
