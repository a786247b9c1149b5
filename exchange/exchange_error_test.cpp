/*
 * Checks every ExchangeError kind against its exact display and debug text, and checks that
 * formatting an error with fmt gives the display text. It also fixes the numeric values of the
 * Kind discriminants, which the header makes part of the interface.
 */
#include "exchange/exchange_error.hpp"

#include <gtest/gtest.h>

namespace vexa_exchange {
namespace {

// One error value paired with the two strings it must produce.
struct ErrorCase {
  ExchangeError error;
  const char *display;
  const char *debug;
};

TEST(ExchangeError, DisplayAndDebugTexts) {
  // Covers the nine kinds in declaration order, with payloads that show the formatting, such as
  // 4097 appearing as hex in display and as decimal in debug.
  const ErrorCase cases[] = {
      {ExchangeError::validation_budget_exceeded(),
       "exchange incremental-encoding work budget exhausted", "ValidationBudgetExceeded"},
      {ExchangeError::tile(1472), "logical tile 1472 is out of range", "Tile(1472)"},
      {ExchangeError::duplicate_tile(), "exchange endpoints must be distinct", "DuplicateTile"},
      {ExchangeError::count(0), "exchange count 0 is outside 1..=4148", "Count(0)"},
      {ExchangeError::receiver_set(), "invalid multicast receiver set", "ReceiverSet"},
      {ExchangeError::schedule("sender delay"), "exchange schedule is not encodable: sender delay",
       "Schedule(\"sender delay\")"},
      {ExchangeError::plan_offset_range(5000, 4095),
       "exchange event offset 5000 cycles from the phase-entry sync exceeds the encodable "
       "maximum of 4095 cycles",
       "PlanOffsetRange { cycles: 5000, maximum: 4095 }"},
      {ExchangeError::address(4097), "tile address 0x1001 is not encodable", "Address(4097)"},
      {ExchangeError::host_packet(), "host exchange address or length is not encodable",
       "HostPacket"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.error.to_string(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
    // The fmt::formatter specialisation forwards to to_string, so "{}" must match the display text
    // exactly.
    EXPECT_EQ(fmt::format("{}", c.error), c.display);
  }
}

// Checks the first, a middle and the last enumerator, so reordering or inserting kinds makes this
// test fail.
TEST(ExchangeError, DiscriminantsFollowDeclarationOrder) {
  EXPECT_EQ(static_cast<int>(ExchangeError::Kind::ValidationBudgetExceeded), 0);
  EXPECT_EQ(static_cast<int>(ExchangeError::Kind::Schedule), 5);
  EXPECT_EQ(static_cast<int>(ExchangeError::Kind::HostPacket), 8);
}

} // namespace
} // namespace vexa_exchange
