/*
 * Exercises Chunked<std::uint32_t> against plain vectors: chunk layout after push, extend, insert,
 * remove and truncate, copy-on-write sharing between clones, borrowed and owned slices, binary
 * searches, moves and the precondition aborts. The helpers build a 0..n sequence, report each
 * chunk's length and flatten contents into a vector, so layout and contents are compared as plain
 * vectors. Sharing is checked through chunk data pointers: equal pointers mean the clone and the
 * source still hold the same chunk. The randomized tests replay edits on a vector model and check
 * the chunk-size layout after every step.
 */
#include "exchange/chunked.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexa_exchange {
namespace {

using Words = Chunked<std::uint32_t>;

// The ranges binary searches in RangesAndBinarySearchCrossChunks take the container and its
// iterator directly, so both concepts must hold.
static_assert(std::random_access_iterator<Words::const_iterator>);
static_assert(std::ranges::random_access_range<Words>);

Words iota(std::uint32_t count) {
  Words words;
  for (std::uint32_t i = 0; i < count; ++i)
    words.push(i);
  return words;
}

std::vector<std::size_t> chunk_lengths(const Words &words) {
  std::vector<std::size_t> lengths;
  for (std::size_t k = 0; k < words.chunk_count(); ++k)
    lengths.push_back(words.chunk(k).size());
  return lengths;
}

std::vector<std::uint32_t> elements(const Words &words) { return {words.begin(), words.end()}; }

std::vector<std::uint32_t> iota_vector(std::uint32_t count) {
  std::vector<std::uint32_t> values(count);
  std::iota(values.begin(), values.end(), 0u);
  return values;
}

TEST(Chunked, PushFillsChunksOf128) {
  EXPECT_EQ(chunk_lengths(iota(0)), (std::vector<std::size_t>{}));
  // 128 elements fill exactly one chunk; the 129th opens a second chunk that holds one.
  EXPECT_EQ(chunk_lengths(iota(128)), (std::vector<std::size_t>{128}));
  Words words = iota(129);
  EXPECT_EQ(chunk_lengths(words), (std::vector<std::size_t>{128, 1}));
  EXPECT_EQ(words.len(), 129u);
  // Index 127 is the last element of chunk 0 and index 128 the first of chunk 1.
  EXPECT_EQ(words.get(127), 127u);
  EXPECT_EQ(words.get(128), 128u);
}

TEST(Chunked, ExtendPushesInOrder) {
  Words words = iota(127);
  // 127 + 2: the value 1000 completes chunk 0 at index 127, 1001 opens chunk 1, and 1002 joins it,
  // giving lengths 128 and 2.
  words.extend({1000u, 1001u});
  words.extend(std::vector<std::uint32_t>{1002u});
  EXPECT_EQ(chunk_lengths(words), (std::vector<std::size_t>{128, 2}));
  EXPECT_EQ(words.get(126), 126u);
  EXPECT_EQ(words.get(127), 1000u);
  EXPECT_EQ(words.get(128), 1001u);
  EXPECT_EQ(words.get(129), 1002u);
}

TEST(Chunked, RemoveShiftsOneElementPerFollowingChunk) {
  Words words = iota(129);
  // Removing index 5 of 129 pulls element 128 forward from chunk 1; chunk 1 is then dropped
  // because len falls to 128, a multiple of the chunk size.
  EXPECT_EQ(words.remove(5), 5u);
  EXPECT_EQ(chunk_lengths(words), (std::vector<std::size_t>{128}));
  EXPECT_EQ(words.get(127), 128u);

  Words three = iota(300);
  EXPECT_EQ(three.remove(0), 0u);
  // 300 - 1 = 299 = 128 + 128 + 43, since each later chunk gave its first element to the one
  // before it.
  EXPECT_EQ(chunk_lengths(three), (std::vector<std::size_t>{128, 128, 43}));
  EXPECT_EQ(three.get(127), 128u);
  EXPECT_EQ(three.get(255), 256u);

  Words single = iota(1);
  EXPECT_EQ(single.remove(0), 0u);
  // A length of 0 is also a multiple of 128, so the only chunk is released.
  EXPECT_EQ(single.chunk_count(), 0u);
  EXPECT_TRUE(single.empty());
}

TEST(Chunked, InsertCarriesOverflowIntoFollowingChunks) {
  Words words = iota(256);
  // Inserting at 0 into two full chunks carries 127 into chunk 1 and 255 into a newly created
  // third chunk.
  words.insert(0, 1000u);
  EXPECT_EQ(chunk_lengths(words), (std::vector<std::size_t>{128, 128, 1}));
  EXPECT_EQ(words.get(0), 1000u);
  EXPECT_EQ(words.get(128), 127u);
  EXPECT_EQ(words.get(256), 255u);

  Words tail = iota(200);
  // Index 200 equals len, so this is a plain push; inserting at 128 then puts 8 at the front of
  // chunk 1, whose 73 elements leave room, so nothing is carried: 128 + 74.
  tail.insert(200, 7u);
  tail.insert(128, 8u);
  EXPECT_EQ(chunk_lengths(tail), (std::vector<std::size_t>{128, 74}));
  EXPECT_EQ(tail.get(127), 127u);
  EXPECT_EQ(tail.get(128), 8u);
  // 7 was pushed at index 200 and moved to 201 by the insert at 128.
  EXPECT_EQ(tail.get(201), 7u);

  Words empty;
  // Inserting at index 0 of an empty container takes the index == len path and pushes.
  empty.insert(0, 3u);
  EXPECT_EQ(elements(empty), (std::vector<std::uint32_t>{3}));
}

TEST(Chunked, TruncateDropsWholeChunksAndShortensTheLast) {
  Words words = iota(300);
  // 256 is a chunk edge, so the third chunk is released without its elements being visited.
  words.truncate(256);
  EXPECT_EQ(chunk_lengths(words), (std::vector<std::size_t>{128, 128}));
  // 130 = 128 + 2, so chunk 1 is cut to its first 2 elements.
  words.truncate(130);
  EXPECT_EQ(chunk_lengths(words), (std::vector<std::size_t>{128, 2}));
  EXPECT_EQ(elements(words), iota_vector(130));
  // Truncating to the current length changes nothing.
  words.truncate(130);
  EXPECT_EQ(words.len(), 130u);
  words.truncate(0);
  EXPECT_EQ(words.chunk_count(), 0u);
  EXPECT_TRUE(words.empty());
  // With no chunks left after truncate(0), push must open a fresh chunk.
  words.push(9u);
  EXPECT_EQ(elements(words), (std::vector<std::uint32_t>{9}));
}

TEST(Chunked, CloneSharesChunksUntilAChange) {
  const Words source = iota(300);
  // clone shares all three chunks, so the data pointers match.
  Words copy = source.clone();
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(copy.chunk(k).data(), source.chunk(k).data());

  // Pushing onto the shared 44-element last chunk copies it for the clone only, while chunk 1
  // stays shared and the source keeps 300 elements.
  copy.push(1000u);
  EXPECT_EQ(source.chunk(2).size(), 44u);
  EXPECT_EQ(source.len(), 300u);
  EXPECT_NE(copy.chunk(2).data(), source.chunk(2).data());
  EXPECT_EQ(copy.chunk(1).data(), source.chunk(1).data());

  // An insert copies the chunks from the changed one to the last, no earlier.
  Words inserted = source.clone();
  // Index 200 lies in chunk 1; the change gives the clone a private chunk 1 while chunk 0 stays
  // shared.
  inserted.insert(200, 1000u);
  EXPECT_EQ(inserted.chunk(0).data(), source.chunk(0).data());
  EXPECT_NE(inserted.chunk(1).data(), source.chunk(1).data());
  EXPECT_EQ(elements(source), iota_vector(300));

  Words removed = source.clone();
  // Removing index 0 shifts every later element back by one, so after truncating to 150 the value
  // 150 sits at index 149; the source keeps 0..299.
  removed.remove(0);
  removed.truncate(150);
  EXPECT_EQ(elements(source), iota_vector(300));
  EXPECT_EQ(removed.len(), 150u);
  EXPECT_EQ(removed.get(149), 150u);

  // A chunk that is no longer shared is changed in place.
  Words alone = iota(10);
  // Ten pushes grow the chunk's room through 4 and 8 to at least 16, so one insert stays within it
  // and the pointer would change only if the chunk were copied.
  const std::uint32_t *before = alone.chunk(0).data();
  alone.insert(3, 77u);
  alone.remove(0);
  EXPECT_EQ(alone.chunk(0).data(), before);
}

TEST(Chunked, SliceBorrowsInsideOneChunkAndCopiesAcross) {
  const Words words = iota(300);
  // 10..20 lies inside chunk 0, so the slice is a span starting 10 elements into that chunk.
  const auto inside = words.slice(10, 20);
  EXPECT_TRUE(inside.borrowed());
  EXPECT_EQ(inside.elements().data(), words.chunk(0).data() + 10);
  EXPECT_EQ(inside.size(), 10u);

  // 120..130 crosses the edge at 128, so the elements are copied into an owned vector.
  const auto across = words.slice(120, 130);
  EXPECT_FALSE(across.borrowed());
  EXPECT_EQ(std::vector<std::uint32_t>(across.begin(), across.end()),
            (std::vector<std::uint32_t>{120, 121, 122, 123, 124, 125, 126, 127, 128, 129}));

  // 256..300 is the whole 44-element last chunk, so it is borrowed and index 43 is 299.
  const auto last = words.slice(256, 300);
  EXPECT_TRUE(last.borrowed());
  EXPECT_EQ(last[43], 299u);

  // An empty range borrows an empty span, even on an empty container.
  EXPECT_TRUE(words.slice(5, 5).empty());
  EXPECT_TRUE(words.slice(5, 5).borrowed());
  EXPECT_TRUE(Words().slice(0, 0).empty());
}

TEST(Chunked, RangesAndBinarySearchCrossChunks) {
  const Words words = iota(1000);
  // 126..131 crosses the chunk edge at 128 through the random-access iterator.
  const auto middle = words.range(126, 131);
  EXPECT_EQ(std::vector<std::uint32_t>(middle.begin(), middle.end()),
            (std::vector<std::uint32_t>{126, 127, 128, 129, 130}));
  EXPECT_TRUE(words.range(1000, 1000).empty());
  EXPECT_EQ(*std::ranges::lower_bound(words, 640u), 640u);
  EXPECT_EQ(std::ranges::upper_bound(words, 5000u), words.end());
  // 384 = 3 × 128 is the first element of chunk 3; the iterator difference gives its index.
  EXPECT_EQ(std::ranges::lower_bound(words, 384u) - words.begin(), 384);
}

// Sorted runs with repeats, cut at every point, against the same search on a
// plain vector: the chunk-level step must land on the same index at chunk
// edges, inside runs that span chunks and past the end.
TEST(Chunked, PartitionPointMatchesTheSearchOnAVector) {
  std::mt19937 random(23);
  // The sizes cover empty, one short of a chunk, exactly one chunk, one past it, and several
  // chunks.
  for (const std::size_t size : {0u, 1u, 127u, 128u, 129u, 256u, 1000u}) {
    std::vector<std::uint32_t> model(size);
    std::uint32_t value = 0;
    for (std::uint32_t &element : model) {
      // Steps of 0, 1 or 2 give repeats and gaps, so some cuts fall inside runs that can cross
      // chunk edges.
      value += random() % 3;
      element = value;
    }
    Words words;
    words.extend(model);
    // Cuts run from 0, where no element is below the cut and the result is 0, to value + 1, where
    // every element is below it and the result is len.
    for (std::uint32_t cut = 0; cut <= value + 1; ++cut) {
      const auto below = [&](std::uint32_t element) { return element < cut; };
      const auto expected = std::ranges::partition_point(model, below) - model.begin();
      ASSERT_EQ(words.partition_point(below), static_cast<std::size_t>(expected))
          << "size " << size << " cut " << cut;
    }
  }
}

// Inserting into full chunks, shared with a clone or not, carries elements
// on without any chunk growing past `chunk_size`; the clone keeps its
// contents.
TEST(Chunked, InsertsIntoFullChunksKeepEveryChunkWithinItsSize) {
  Words words = iota(300);
  std::vector<std::uint32_t> model(300);
  std::iota(model.begin(), model.end(), 0u);
  const Words clone = words.clone();
  for (std::uint32_t step = 0; step < 400; ++step) {
    // Multiplying by 37 and wrapping at size + 1 spreads the insert points over the whole range,
    // including the end.
    const std::size_t index = (step * 37) % (model.size() + 1);
    words.insert(index, 1000 + step);
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(index), 1000 + step);
    // chunk_capacity shows that a full chunk hands its last element on before it takes a new one,
    // so no chunk holds room past 128.
    for (std::size_t k = 0; k < words.chunk_count(); ++k)
      ASSERT_LE(words.chunk_capacity(k), Words::chunk_size) << "chunk " << k << " step " << step;
  }
  EXPECT_TRUE(std::ranges::equal(words, model));
  // The clone was taken before every edit, so any write through a shared chunk would show up here.
  EXPECT_EQ(clone, iota(300));
}

TEST(Chunked, MoveLeavesTheSourceEmpty) {
  Words words = iota(200);
  Words moved = std::move(words);
  EXPECT_EQ(moved.len(), 200u);
  // The move constructor clears the source's chunk table and zeroes its length, so the source is
  // empty and can take pushes again.
  EXPECT_EQ(words.len(), 0u); // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(words.chunk_count(), 0u);
  words.push(1u);
  EXPECT_EQ(words.len(), 1u);
}

// Random edits against a plain vector, with a clone taken now and then that
// must keep its contents while the original changes. Strings make a move out
// of a shared chunk visible in the clone.
TEST(Chunked, MatchesAVectorUnderRandomEditsAndKeepsClonesIntact) {
  std::mt19937 random(20240611);
  Chunked<std::string> chunked;
  std::vector<std::string> model;
  Chunked<std::string> frozen;
  std::vector<std::string> frozen_model;
  for (int step = 0; step < 20000; ++step) {
    // Of 16 choices, 7 push, 4 insert and 4 remove; the last one truncates in 1 case of 8 and
    // otherwise takes a clone snapshot.
    const auto choice = random() % 16;
    const auto position = model.empty() ? 0 : random() % (model.size() + 1);
    std::string value = std::to_string(step);
    if (choice < 7 || model.empty()) {
      chunked.push(value);
      model.push_back(value);
    } else if (choice < 11) {
      chunked.insert(position, value);
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(position), value);
    } else if (choice < 15) {
      // position can equal the size, so it is wrapped to a valid element index.
      const auto index = position % model.size();
      ASSERT_EQ(chunked.remove(index), model[index]);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
    } else if (random() % 8 == 0) {
      const auto length = random() % (model.size() + 1);
      chunked.truncate(length);
      model.resize(length);
    } else {
      frozen = chunked.clone();
      frozen_model = model;
    }
    ASSERT_EQ(chunked.len(), model.size());
    // After every step: ceil(len / 128) chunks, every chunk but the last full.
    ASSERT_EQ(chunked.chunk_count(), (model.size() + 127) / 128);
    for (std::size_t k = 0; k + 1 < chunked.chunk_count(); ++k)
      ASSERT_EQ(chunked.chunk(k).size(), 128u);
    // Contents are compared only on every 97th step and at the end, while the layout is checked on
    // every step.
    if (step % 97 == 0) {
      ASSERT_TRUE(std::ranges::equal(chunked, model));
      ASSERT_TRUE(std::ranges::equal(frozen, frozen_model));
    }
  }
  EXPECT_TRUE(std::ranges::equal(chunked, model));
  EXPECT_TRUE(std::ranges::equal(frozen, frozen_model));
}

TEST(ChunkedDeathTest, PreconditionsAbortWithTheirAssertion) {
  Words words = iota(3);
  // Each message is matched as a regular expression, so the dots in self.len are escaped.
  EXPECT_DEATH(words.insert(4, 0u), "assertion failed: index <= self\\.len");
  EXPECT_DEATH(words.remove(3), "assertion failed: index < self\\.len");
  EXPECT_DEATH(words.truncate(4), "assertion failed: len <= self\\.len");
  EXPECT_DEATH(words.slice(2, 1),
               "assertion failed: range\\.start <= range\\.end && range\\.end <= self\\.len");
  // slice(0, 4) fails only the end-bound half of the combined check.
  EXPECT_DEATH(words.slice(0, 4), "range\\.end <= self\\.len");
}

} // namespace
} // namespace vexa_exchange
