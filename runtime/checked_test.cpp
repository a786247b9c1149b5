/*
 * Checks at the edges of the 32-bit range that the checked helpers return an empty optional on
 * overflow, underflow or a value too wide to narrow, and that the saturating ones stop at the
 * maximum.
 */
#include "runtime/checked.hpp"

#include <cstdint>
#include <gtest/gtest.h>

namespace vexa_runtime {
namespace {

TEST(Checked, OverflowIsReportedNotWrapped) {
  EXPECT_EQ(checked_add<std::uint32_t>(0xFFFFFFFEu, 1u), 0xFFFFFFFFu);
  EXPECT_EQ(checked_add<std::uint32_t>(0xFFFFFFFFu, 1u), std::nullopt);
  EXPECT_EQ(checked_sub<std::uint32_t>(3u, 4u), std::nullopt);
  EXPECT_EQ(checked_mul<std::uint32_t>(0x10000u, 0x10000u), std::nullopt);
  EXPECT_EQ((checked_cast<std::uint16_t, std::uint32_t>(65536u)), std::nullopt);
  EXPECT_EQ((checked_cast<std::uint16_t, std::uint32_t>(65535u)), 65535u);
}

TEST(Checked, SaturatingStopsAtMaximum) {
  EXPECT_EQ(saturating_add<std::uint32_t>(0xFFFFFFF0u, 0x20u), 0xFFFFFFFFu);
  // Four times 0x40000000 is exactly 2^32, one past the maximum, so it clamps; four times
  // 0x3FFFFFFF still fits.
  EXPECT_EQ(saturating_mul<std::uint32_t>(4u, 0x40000000u), 0xFFFFFFFFu);
  EXPECT_EQ(saturating_mul<std::uint32_t>(4u, 0x3FFFFFFFu), 0xFFFFFFFCu);
}

} // namespace
} // namespace vexa_runtime
