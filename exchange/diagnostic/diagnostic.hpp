// Decoding a tile's exchange program back into a timed instruction listing.
//
// The phase program builder decodes every program it finishes to check it
// against the schedule it came from (program_validation.hpp), and the bench
// prints one tile's listing on request. Each decoded instruction carries the
// cycles it occupies, counted from the phase-entry sync, and optionally the
// byte address of its first word in tile memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "exchange/exchange_error.hpp"

namespace vexa_exchange::diagnostic {

// The incoming side a control reconfigures: the write pointer (PIC) or the
// source selection (XPIC). The order is part of how controls sort.
enum class IncomingControlStream : std::uint8_t { Pic = 0, Xpic = 1 };

struct IncomingControl {
  std::uint32_t value = 0;
  IncomingControlStream stream = IncomingControlStream::Pic;

  // For example "IncomingControl { stream: Pic, value: 5 }".
  std::string debug() const;

  friend bool operator==(const IncomingControl &, const IncomingControl &) = default;
};

enum class SendEncoding : std::uint8_t { Explicit, Offset, Pic, PicPair };

struct DelayOperation {
  friend bool operator==(const DelayOperation &, const DelayOperation &) = default;
};

struct IncomingControlOperation {
  IncomingControl control;
  friend bool operator==(const IncomingControlOperation &,
                         const IncomingControlOperation &) = default;
};

struct SendOperation {
  SendEncoding encoding = SendEncoding::Explicit;
  std::uint32_t words = 0;
  std::uint32_t raw_operand = 0;
  // Absent for a `Pic` send, which has no send-control field.
  std::optional<std::uint8_t> send_control;
  // The receive controls the send carries for its own tile.
  std::vector<IncomingControl> controls;

  friend bool operator==(const SendOperation &, const SendOperation &) = default;
};

struct SyncOperation {
  std::uint8_t kind = 0;
  friend bool operator==(const SyncOperation &, const SyncOperation &) = default;
};

struct ReturnOperation {
  friend bool operator==(const ReturnOperation &, const ReturnOperation &) = default;
};

struct UnknownOperation {
  std::uint32_t word = 0;
  friend bool operator==(const UnknownOperation &, const UnknownOperation &) = default;
};

using PlanOperation = std::variant<DelayOperation, IncomingControlOperation, SendOperation,
                                   SyncOperation, ReturnOperation, UnknownOperation>;

// The operation's debug form, for example "Sync(3)" or
// "Send { encoding: Explicit, words: 64, raw_operand: 0, send_control: Some(1), controls: [] }".
std::string debug(const PlanOperation &operation);

struct DecodedPlanInstruction {
  PlanOperation operation;
  // Byte address of the instruction's first word, when decoded with a base.
  std::optional<std::uint32_t> address;
  // Index of the instruction's first word.
  std::uint32_t word = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  friend bool operator==(const DecodedPlanInstruction &, const DecodedPlanInstruction &) = default;
};

struct PlanProgramDiagnostic {
  std::vector<DecodedPlanInstruction> instructions;
  // End cycle of the last instruction; 0 for an empty program.
  std::uint32_t cycles = 0;
  // Number of words decoded.
  std::uint32_t words = 0;

  // One line per instruction: location, cycle range and debug form, for
  // example "word+0 cycles=0..64 Send { ... }" or "0x01004 cycles=...".
  std::string render() const;
};

// Decodes every word of `words` (past any `Return`), placing instruction i at
// `base_address` + 4 x its word index when a base is given.
ExchangeResult<PlanProgramDiagnostic>
diagnose_plan_program(std::span<const std::uint32_t> words,
                      std::optional<std::uint32_t> base_address);

} // namespace vexa_exchange::diagnostic
