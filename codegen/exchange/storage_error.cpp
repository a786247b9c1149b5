// Display and debug texts of the storage-layout error.
#include "codegen/exchange/storage_error.hpp"

#include <fmt/format.h>

namespace vexa_codegen::exchange {
namespace {

// Maps each role to its enumerator's own spelling; both the display text and the debug text use
// it, so the two name the role the same way.
const char *role_name(AmpOperandOrder role) {
  switch (role) {
  case AmpOperandOrder::Left:
    return "Left";
  case AmpOperandOrder::TransposedLeft:
    return "TransposedLeft";
  case AmpOperandOrder::TransposedRight:
    return "TransposedRight";
  case AmpOperandOrder::Output:
    return "Output";
  }
  // Reached only for a value outside the four enumerators, such as a cast integer; the role then
  // prints as an empty name.
  return "";
}

// Prints an order like a struct dump, e.g. kind Matrix with blocks 4 and 8 gives "Matrix {
// row_block: 4, column_block: 8 }"; the doubled braces are fmt's escape for literal braces.
std::string order_debug(const BlockMajorOrder &order) {
  const char *name = order.kind == BlockMajorOrder::Kind::Matrix ? "Matrix" : "TransposedMatrix";
  return fmt::format("{} {{ row_block: {}, column_block: {} }}", name, order.row_block,
                     order.column_block);
}

} // namespace

// Only AmpBlock and BlockMajorBlock read their payload, role_ and order_ respectively; every other
// kind returns a fixed sentence and ignores both fields.
std::string StorageError::to_string() const {
  switch (kind_) {
  case Kind::WrongShard:
    return "view does not refer to the supplied shard";
  case Kind::InvalidView:
    return "view extents are not a valid subset of the shard";
  case Kind::MatrixRank:
    return "matrix storage requires a tensor of rank at least two";
  case Kind::AmpBlock:
    return fmt::format("AMP {} storage dimensions are incompatible with its block shape",
                       role_name(role_));
  case Kind::BlockMajorBlock:
    return fmt::format("block-major {} storage dimensions are incompatible with its block shape",
                       order_debug(order_));
  case Kind::Overflow:
    return "tensor storage size overflowed";
  }
  return {};
}

// Gives the kind's name, plus its payload in brace form for the two kinds that carry one.
std::string StorageError::debug() const {
  switch (kind_) {
  case Kind::WrongShard:
    return "WrongShard";
  case Kind::InvalidView:
    return "InvalidView";
  case Kind::MatrixRank:
    return "MatrixRank";
  case Kind::AmpBlock:
    return fmt::format("AmpBlock {{ role: {} }}", role_name(role_));
  case Kind::BlockMajorBlock:
    return fmt::format("BlockMajorBlock {{ order: {} }}", order_debug(order_));
  case Kind::Overflow:
    return "Overflow";
  }
  return {};
}

} // namespace vexa_codegen::exchange
