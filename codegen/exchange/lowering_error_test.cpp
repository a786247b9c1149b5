/*
 * Checks the text forms of exchange lowering errors: each variant's display text from to_string
 * and from fmt formatting, and its debug form. A table of cases drives one loop, so every variant
 * is checked the same three ways. Wrapped exchange and storage errors convert into
 * ExchangeLoweringError without a named constructor. Separate tests read a wrapped exchange error
 * back through its accessors and check the storage error texts alone.
 */
#include "codegen/exchange/lowering_error.hpp"

#include <gtest/gtest.h>

namespace vexa_codegen::exchange {
namespace {

using vexa_exchange::ExchangeError;

// One table row: the error, its expected display text and its expected debug text.
struct LoweringCase {
  ExchangeLoweringError error;
  const char *display;
  const char *debug;
};

TEST(ExchangeLoweringError, DisplayAndDebugTexts) {
  const LoweringCase cases[] = {
      {ExchangeError::tile(7), "logical tile 7 is out of range", "Exchange(Tile(7))"},
      {StorageError::wrong_shard(), "view does not refer to the supplied shard",
       "Storage(WrongShard)"},
      {ExchangeLoweringError::unplaced_shard(), "exchange refers to an unplaced shard",
       "UnplacedShard"},
      {ExchangeLoweringError::invalid_destination(), "exchange destination is not writable",
       "InvalidDestination"},
      {ExchangeLoweringError::unaligned_payload(),
       "exchange payload is not a nonempty whole number of words", "UnalignedPayload"},
      {ExchangeLoweringError::size_mismatch(), "exchange source and destination byte counts differ",
       "SizeMismatch"},
      {ExchangeLoweringError::overflow(), "exchange address arithmetic overflowed", "Overflow"},
      {ExchangeLoweringError::incompatible_repeat_rows(),
       "structured-repeat exchange rows have incompatible shapes", "IncompatibleRepeatRows"},
      {ExchangeLoweringError::diagnostic_tile(17), "exchange diagnostic refers to missing tile 17",
       "DiagnosticTile(17)"},
      {ExchangeLoweringError::invalid_snapshot("stream wave size must be nonzero"),
       "invalid exchange-schedule snapshot: stream wave size must be nonzero",
       "InvalidSnapshot(\"stream wave size must be nonzero\")"},
      {ExchangeLoweringError::invariant("ready head"),
       "exchange-schedule invariant failed: ready head", "Invariant(\"ready head\")"},
  };
  // fmt formatting must give the same display text as to_string. Debug text names the variant and
  // quotes any string payload.
  for (const auto &c : cases) {
    EXPECT_EQ(c.error.to_string(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
    EXPECT_EQ(fmt::format("{}", c.error), c.display);
  }
}

TEST(ExchangeLoweringError, ExchangeVariantKeepsTheWrappedErrorUnchanged) {
  // The ExchangeError converts implicitly into the Exchange kind, and the assert guards the
  // dereference that follows.
  const ExchangeLoweringError error = ExchangeError::schedule("sender delay");
  EXPECT_EQ(error.kind(), ExchangeLoweringError::Kind::Exchange);
  ASSERT_NE(error.exchange_error(), nullptr);
  EXPECT_EQ(*error.exchange_error(), ExchangeError::schedule("sender delay"));
  EXPECT_EQ(error.to_string(), "exchange schedule is not encodable: sender delay");
}

TEST(StorageError, DisplayTexts) {
  EXPECT_EQ(StorageError::invalid_view().to_string(),
            "view extents are not a valid subset of the shard");
  EXPECT_EQ(StorageError::matrix_rank().to_string(),
            "matrix storage requires a tensor of rank at least two");
  // Operand order and block-major kind print by their enumerator names, the block-major form with
  // its row and column block sizes.
  EXPECT_EQ(StorageError::amp_block(AmpOperandOrder::TransposedRight).to_string(),
            "AMP TransposedRight storage dimensions are incompatible with its block shape");
  EXPECT_EQ(StorageError::block_major_block({BlockMajorOrder::Kind::Matrix, 4, 8}).to_string(),
            "block-major Matrix { row_block: 4, column_block: 8 } storage dimensions are "
            "incompatible with its block shape");
  EXPECT_EQ(StorageError::overflow().to_string(), "tensor storage size overflowed");
}

} // namespace
} // namespace vexa_codegen::exchange
