// Names of the snapshot enumerations.
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace vexa_codegen::exchange {

std::string_view to_string(ExchangeItemWidth width) {
  return width == ExchangeItemWidth::Paired64 ? "Paired64" : "Word32";
}

} // namespace vexa_codegen::exchange
