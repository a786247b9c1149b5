// Whether each placement is proven encodable as it is made. Proving costs an
// encoding of every touched tile per placement, so the schedulers place
// without proofs first and check the finished programs once; only a phase
// whose programs then fail on SENDPICP alignment is placed again with every
// placement proven (see alignment_failure.hpp).
#pragma once

#include <cstdint>

namespace vexa_codegen::exchange {

enum class IncrementalValidation : std::uint8_t {
  Off, // place at the earliest offset the placement rules allow
  On,  // also prove the touched tiles encodable, skipping misaligned offsets
};

} // namespace vexa_codegen::exchange
