// The On-Demand readers of the snapshot records. Fields are visited in
// document order, so missing, repeated and unknown keys are handled here
// exactly: unknown keys are skipped whatever their value, a repeated known
// key is an error, and a missing one is reported once the object has been
// read. Records may also be arrays of their field values. Both the
// whole-document reader and the windowed one read records through these.
#pragma once

#include <simdjson.h>

#include "codegen/exchange/snapshot/json_scalars.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace vexa_codegen::exchange {

class SnapshotFileText;

namespace json {

Parsed<ExchangeScheduleTransfer> read_transfer(od::value &value);
Parsed<ExchangeScheduleSnapshot> read_snapshot(od::value &value);

// While one is alive, reading a long sequence hands the file text's pages
// well behind the reader back to the system (see SnapshotFileText).
class ReleaseBehind {
public:
  explicit ReleaseBehind(SnapshotFileText &text);
  ~ReleaseBehind();
  ReleaseBehind(const ReleaseBehind &) = delete;
  ReleaseBehind &operator=(const ReleaseBehind &) = delete;
};

} // namespace json
} // namespace vexa_codegen::exchange
