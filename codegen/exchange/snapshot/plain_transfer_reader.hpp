// Reads transfers written in their plain form straight from the text, with
// no parser's index over it. Generated and written snapshots hold nothing
// else, so this is how the windowed reader takes most of a large file.
//
// The plain form is an object with exactly the five keys of a transfer, in
// any order and without escapes, whose numbers are plain decimals in their
// field's range, whose destinations are objects with exactly their two keys,
// and whose width is the variant's name as a string; JSON whitespace may
// stand between any two tokens. Every such text reads to the records the
// On-Demand reader gives it. The reader stops before the first transfer in
// any other form (array records, unknown keys, other numbers, errors, text
// cut short) and leaves it to the On-Demand reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codegen/exchange/snapshot/snapshot.hpp"

namespace vexa_codegen::exchange::json {

class PlainTransferReader {
public:
  // How many bytes after the NUL that ends a text must be readable; what
  // they hold does not matter. Keys are compared three words at most.
  static constexpr std::size_t padding = 24;

  // Reads the plain transfers at the start of `text`, separated by commas,
  // and appends them to `transfers`. `text` ends at its first NUL byte,
  // which no snapshot text holds, and `padding` bytes follow it. Returns
  // the length of the text that ends with the last transfer read: 0 when
  // the first one is not plain or is cut short.
  std::size_t read(const char *text, std::vector<ExchangeScheduleTransfer> &transfers);

private:
  const char *transfer(const char *at, ExchangeScheduleTransfer &transfer);
  const char *source_addresses(const char *at);
  const char *destinations(const char *at);

  // Sequences are gathered here and copied out at their exact size, so a
  // transfer holds no spare capacity.
  std::vector<std::uint32_t> addresses_;
  std::vector<ExchangeScheduleDestination> destinations_;
};

} // namespace vexa_codegen::exchange::json
