/*
 * Checks the encoding cache of a tile schedule. A result is cached and returned again; a change
 * turns the cache into the base and lowers the watermarks. Copies share chunks and encodings until
 * one is changed, and a failed encoding leaves the cache empty.
 */
#include "exchange/builder/tile_program_schedule.hpp"

#include <gtest/gtest.h>

#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange {
namespace {

// A schedule with `count` receive pointers 20 cycles apart.
TileProgramSchedule with_pointers(std::uint32_t count) {
  TileProgramSchedule tile;
  for (std::uint32_t i = 0; i < count; ++i)
    tile.insert_receive(i, ReceiveEvent::pic(20 * (i + 1), 4 * i));
  tile.raise_horizon(20 * (count + 1));
  return tile;
}

TEST(TileProgramSchedule, CachesItsEncoding) {
  const TileProgramSchedule empty;
  const auto program = empty.encoded();
  ASSERT_TRUE(program.has_value());
  // A schedule with nothing placed encodes to the return word alone.
  EXPECT_EQ((*program)->program_words(), std::vector<std::uint32_t>{layout::return_word});
  EXPECT_EQ(empty.cached_encoding(), *program);
  EXPECT_EQ(*empty.encoded(), *program);
}

TEST(TileProgramSchedule, ChangesTurnTheCachedEncodingIntoTheBase) {
  TileProgramSchedule tile = with_pointers(3);
  const auto first = *tile.encoded();

  tile.insert_receive(2, ReceiveEvent::pic(50, 0x100));
  EXPECT_EQ(tile.cached_encoding(), nullptr);
  EXPECT_EQ(tile.base(), first);
  // The watermark is the inserted index, 2. The sender watermark is the sender count, which is 0.
  EXPECT_EQ(tile.dirty_receives(), 2u);
  EXPECT_EQ(tile.dirty_senders(), 0u);

  // Without a cache the base stays; the watermark only goes down.
  tile.remove_receive(3);
  EXPECT_EQ(tile.dirty_receives(), 2u);
  tile.insert_receive(0, ReceiveEvent::pic(10, 0x200));
  EXPECT_EQ(tile.base(), first);
  EXPECT_EQ(tile.dirty_receives(), 0u);

  const auto second = *tile.encoded();
  tile.raise_horizon(tile.horizon());
  EXPECT_EQ(tile.cached_encoding(), second) << "an unchanged horizon keeps the encoding";
  tile.raise_send_floor(500);
  EXPECT_EQ(tile.cached_encoding(), second) << "the send floor is not encoded";
  tile.raise_horizon(tile.horizon() + 1);
  EXPECT_EQ(tile.base(), second);
  // The new base's watermark is the receive count: 3 + 1 − 1 + 1 = 4.
  EXPECT_EQ(tile.dirty_receives(), tile.receives().len());
  EXPECT_EQ(tile.dirty_senders(), 0u);
}

TEST(TileProgramSchedule, CopiesShareEncodingsAndChunksUntilChanged) {
  TileProgramSchedule original = with_pointers(200);
  const auto encoding = *original.encoded();
  TileProgramSchedule copy = original;
  EXPECT_EQ(copy.cached_encoding(), encoding);
  // The same address shows that the copy reads the original's storage.
  EXPECT_EQ(&copy.receives().chunk(0)[0], &original.receives().chunk(0)[0]);

  copy.insert_receive(copy.receives().len(), ReceiveEvent::pic(5000, 0));
  EXPECT_EQ(&copy.receives().chunk(0)[0], &original.receives().chunk(0)[0])
      << "a change at the end copies only the last chunk";
  EXPECT_EQ(original.receives().len(), 200u);
  // The original keeps its cache, while the copy's shared cache became the copy's base.
  EXPECT_EQ(original.cached_encoding(), encoding);
  EXPECT_EQ(copy.base(), encoding);
}

TEST(TileProgramSchedule, FailedEncodingIsNotCached) {
  TileProgramSchedule tile;
  // Two pointers cannot take effect in the same cycle.
  tile.insert_receive(0, ReceiveEvent::pic(10, 0));
  tile.insert_receive(1, ReceiveEvent::pic(10, 4));
  tile.raise_horizon(20);
  EXPECT_EQ(tile.encoded().error(),
            ExchangeError::schedule("incompatible simultaneous receive controls"));
  // The error is returned each time, and the cache stays empty.
  EXPECT_EQ(tile.cached_encoding(), nullptr);
}

} // namespace
} // namespace vexa_exchange
