// Program decoding and its listing. The listing's debug forms are the ones
// diagnostics and the tile dump print, so their text is fixed.
#include "exchange/diagnostic/diagnostic.hpp"

#include <fmt/format.h>

#include "exchange/words/instruction_word.hpp"
#include "runtime/checked.hpp"

namespace vexa_exchange::diagnostic {

namespace {

using vexa_runtime::checked_add;
using vexa_runtime::checked_mul;

// Any value other than Pic prints as Xpic.
std::string_view stream_name(IncomingControlStream stream) {
  return stream == IncomingControlStream::Pic ? "Pic" : "Xpic";
}

std::string_view encoding_name(SendEncoding encoding) {
  switch (encoding) {
  case SendEncoding::Explicit:
    return "Explicit";
  case SendEncoding::Offset:
    return "Offset";
  case SendEncoding::Pic:
    return "Pic";
  case SendEncoding::PicPair:
    return "PicPair";
  }
  // Reached only for an encoding value outside the four named ones, which then prints as empty
  // text.
  return "";
}

// Controls are joined with ", " inside brackets; a missing send_control prints as None and a
// present one as Some(value). The doubled braces are literal braces in fmt.
std::string send_debug(const SendOperation &send) {
  std::string controls;
  for (const IncomingControl &control : send.controls)
    controls += (controls.empty() ? "" : ", ") + control.debug();
  const std::string send_control =
      send.send_control ? fmt::format("Some({})", *send.send_control) : "None";
  return fmt::format(
      "Send {{ encoding: {}, words: {}, raw_operand: {}, send_control: {}, controls: [{}] }}",
      encoding_name(send.encoding), send.words, send.raw_operand, send_control, controls);
}

// One decoded instruction, the cycles it spans in the listing, and the number of program words it
// uses, by which the decoder advances.
struct Decoded {
  PlanOperation operation;
  std::uint32_t cycles;
  std::size_t words;
};

IncomingControl pic(std::uint32_t value) { return {value, IncomingControlStream::Pic}; }
IncomingControl xpic(std::uint32_t value) { return {value, IncomingControlStream::Xpic}; }

// A send that carries no incoming controls; its word count, operand and send control are all read
// from the one word according to its kind.
SendOperation plain_send(SendEncoding encoding, InstructionKind kind, std::uint32_t word) {
  return {encoding, send_words(kind, word), send_operand(kind, word), send_control(word), {}};
}

// The instruction whose first word is `words[i]`; a SENDPICP reads the next
// word as well, which the caller has checked is there.
Decoded decode_at(std::span<const std::uint32_t> words, std::size_t i) {
  const std::uint32_t word = words[i];
  switch (const InstructionKind kind = classify_instruction(word)) {
  case InstructionKind::Return:
    // Return takes no cycles in the listing, and neither does Sync.
    return Decoded{ReturnOperation{}, 0, 1};
  case InstructionKind::Delay:
    return Decoded{DelayOperation{}, delay_cycles(word), 1};
  case InstructionKind::XpicControl:
    return Decoded{IncomingControlOperation{xpic(xpic_control_value(word))},
                   xpic_control_cycles(word), 1};
  case InstructionKind::PicControl:
    return Decoded{IncomingControlOperation{pic(pic_control_value(word))}, pic_control_cycles(word),
                   1};
  case InstructionKind::PicPairSend: {
    // The second word supplies the Xpic value and, together with the first, the Pic value; the
    // send spans as many cycles as it sends words and uses two program words.
    const std::uint32_t second = words[i + 1];
    SendOperation send = plain_send(SendEncoding::PicPair, kind, word);
    send.controls = {xpic(pic_pair_xpic_value(second)), pic(pic_pair_pic_value(word, second))};
    const std::uint32_t cycles = send.words;
    return Decoded{std::move(send), cycles, 2};
  }
  case InstructionKind::PicSend: {
    // pic_send_carries_pic selects which stream the single carried value goes on; this encoding
    // has no send control.
    const IncomingControl carried =
        pic_send_carries_pic(word) ? pic(pic_send_value(word)) : xpic(pic_send_value(word));
    SendOperation send{SendEncoding::Pic,
                       send_words(kind, word),
                       send_operand(kind, word),
                       std::nullopt,
                       {carried}};
    return Decoded{std::move(send), send_words(kind, word), 1};
  }
  case InstructionKind::ExplicitSend:
    return Decoded{plain_send(SendEncoding::Explicit, kind, word), send_words(kind, word), 1};
  case InstructionKind::OffsetSend:
    return Decoded{plain_send(SendEncoding::Offset, kind, word), send_words(kind, word), 1};
  case InstructionKind::Sync:
    return Decoded{SyncOperation{sync_kind(word)}, 0, 1};
  // Unknown breaks out to the shared return below, which also catches an enum value outside the
  // listed kinds and keeps the raw word.
  case InstructionKind::Unknown:
    break;
  }
  return Decoded{UnknownOperation{word}, 0, 1};
}

// The byte address of the instruction at word index `word` is base + 4 × word, or none without a
// base; with base 0x1000 and word 3 it is 0x100C. An overflow in either step is an error rather
// than a wrapped value.
ExchangeResult<std::optional<std::uint32_t>> instruction_address(std::optional<std::uint32_t> base,
                                                                 std::uint32_t word) {
  if (!base)
    return std::nullopt;
  const auto offset = checked_mul(word, std::uint32_t{4});
  const auto address = offset ? checked_add(*base, *offset) : std::nullopt;
  if (!address)
    return std::unexpected(ExchangeError::schedule("diagnostic row address overflow"));
  return address;
}

std::string location(const DecodedPlanInstruction &instruction) {
  // With an address the location is five-digit zero-padded hex (0x0100c); without one it is the
  // word index (word+3).
  if (instruction.address)
    return fmt::format("0x{:05x}", *instruction.address);
  return fmt::format("word+{}", instruction.word);
}

} // namespace

std::string IncomingControl::debug() const {
  return fmt::format("IncomingControl {{ stream: {}, value: {} }}", stream_name(stream), value);
}

std::string debug(const PlanOperation &operation) {
  struct Debug {
    std::string operator()(const DelayOperation &) const { return "Delay"; }
    std::string operator()(const IncomingControlOperation &op) const {
      return fmt::format("IncomingControl({})", op.control.debug());
    }
    std::string operator()(const SendOperation &op) const { return send_debug(op); }
    std::string operator()(const SyncOperation &op) const {
      return fmt::format("Sync({})", op.kind);
    }
    std::string operator()(const ReturnOperation &) const { return "Return"; }
    std::string operator()(const UnknownOperation &op) const {
      return fmt::format("Unknown({})", op.word);
    }
  };
  // std::visit requires an overload for every alternative, so each PlanOperation kind needs a case
  // in Debug.
  return std::visit(Debug{}, operation);
}

// One line per instruction: location, start..end cycles, then the operation's debug form.
std::string PlanProgramDiagnostic::render() const {
  std::string text;
  for (const DecodedPlanInstruction &instruction : instructions)
    text += fmt::format("{} cycles={}..{} {}\n", location(instruction), instruction.start,
                        instruction.end, debug(instruction.operation));
  return text;
}

// Walks the words once, keeping a running clock: each instruction starts where the previous one
// ended, so the listing's cycles are cumulative. Any overflow or truncated pair ends the walk with
// an error and no partial listing.
ExchangeResult<PlanProgramDiagnostic>
diagnose_plan_program(std::span<const std::uint32_t> words,
                      std::optional<std::uint32_t> base_address) {
  const auto word_count = vexa_runtime::checked_cast<std::uint32_t>(words.size());
  // A count beyond u32 aborts here, which is why the later cast of the word index to u32 is exact.
  VEXA_INVARIANT(word_count.has_value(), "program word count fits u32");
  PlanProgramDiagnostic diagnostic;
  diagnostic.words = *word_count;
  std::uint32_t clock = 0;
  for (std::size_t i = 0; i < words.size();) {
    // Checked before decoding because decode_at reads words[i + 1] for a SENDPICP without a bound
    // check.
    if (classify_instruction(words[i]) == InstructionKind::PicPairSend && i + 1 == words.size())
      return std::unexpected(ExchangeError::schedule("truncated SENDPICP payload"));
    Decoded decoded = decode_at(words, i);
    // Zero-cycle instructions such as Return get an end equal to their start.
    const auto end = checked_add(clock, decoded.cycles);
    if (!end)
      return std::unexpected(ExchangeError::schedule("diagnostic event horizon overflow"));
    const auto index = static_cast<std::uint32_t>(i);
    const auto address = instruction_address(base_address, index);
    if (!address)
      return std::unexpected(address.error());
    diagnostic.instructions.emplace_back(std::move(decoded.operation), *address, index, clock,
                                         *end);
    clock = *end;
    // Advances by 2 after a SENDPICP and by 1 after anything else.
    i += decoded.words;
  }
  // The total is the end of the last instruction, or 0 for an empty program.
  diagnostic.cycles = clock;
  return diagnostic;
}

} // namespace vexa_exchange::diagnostic
