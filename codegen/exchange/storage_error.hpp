// The storage-layout module's error. The exchange scheduler never raises it,
// but it shares the lowering error type with the stages that place tensors in
// memory, so the type is kept complete.
#pragma once

#include <cstdint>
#include <string>

namespace vexa_codegen::exchange {

enum class AmpOperandOrder : std::uint8_t { Left, TransposedLeft, TransposedRight, Output };

struct BlockMajorOrder {
  enum class Kind : std::uint8_t { Matrix, TransposedMatrix };
  Kind kind = Kind::Matrix;
  std::uint64_t row_block = 0;
  std::uint64_t column_block = 0;

  friend bool operator==(const BlockMajorOrder &, const BlockMajorOrder &) = default;
};

class StorageError {
public:
  enum class Kind : std::uint8_t {
    WrongShard,
    InvalidView,
    MatrixRank,
    AmpBlock,
    BlockMajorBlock,
    Overflow,
  };

  static StorageError wrong_shard() { return StorageError(Kind::WrongShard); }
  static StorageError invalid_view() { return StorageError(Kind::InvalidView); }
  static StorageError matrix_rank() { return StorageError(Kind::MatrixRank); }
  static StorageError amp_block(AmpOperandOrder role) {
    StorageError e(Kind::AmpBlock);
    e.role_ = role;
    return e;
  }
  static StorageError block_major_block(BlockMajorOrder order) {
    StorageError e(Kind::BlockMajorBlock);
    e.order_ = order;
    return e;
  }
  static StorageError overflow() { return StorageError(Kind::Overflow); }

  Kind kind() const { return kind_; }
  std::string to_string() const;
  std::string debug() const;

  friend bool operator==(const StorageError &, const StorageError &) = default;

private:
  explicit StorageError(Kind kind) : kind_(kind) {}

  Kind kind_;
  AmpOperandOrder role_ = AmpOperandOrder::Left;
  BlockMajorOrder order_;
};

} // namespace vexa_codegen::exchange
