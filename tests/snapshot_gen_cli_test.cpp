// snapshot-gen through its binary: every family yields a snapshot the bench
// accepts, with the requested shape and the family's character; output bytes
// depend only on the arguments; bad arguments exit with status 2.
#ifdef SNAPSHOT_GEN_BINARY

#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "codegen/exchange/problem/snapshot_validation.hpp"
#include "codegen/exchange/snapshot/snapshot_json.hpp"
#include "tests/run_binary.hpp"

namespace replaykit_tests {
namespace {

using vexa_codegen::exchange::ExchangeItemWidth;
using vexa_codegen::exchange::ExchangeScheduleSnapshot;
using vexa_codegen::exchange::ExchangeScheduleTransfer;

// Runs the snapshot generator with the parent's environment, minus the two logging variables.
ProcessResult run_generator(const std::vector<std::string> &args) {
  return run_process(SNAPSHOT_GEN_BINARY, args);
}

// Raw bytes of a file, empty if it cannot be read. Used to compare generator outputs byte for
// byte.
std::string bytes_of(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts the output path first, as the positional argument, then requires status 0 and nothing
// printed on either stream before reading the file back. If the read fails, it records a failure
// and returns an empty snapshot so the caller's checks can still run. `error()` is only evaluated
// in the failure message.
ExchangeScheduleSnapshot generated(const std::string &name, std::vector<std::string> args) {
  const std::string path = temp_path(name);
  args.insert(args.begin(), path);
  const auto result = run_generator(args);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  auto snapshot = vexa_codegen::exchange::read_snapshot_file(path);
  EXPECT_TRUE(snapshot.has_value()) << snapshot.error().cause;
  return snapshot.value_or(ExchangeScheduleSnapshot{});
}

// True when every transfer of every phase satisfies `predicate`. It stops at the first transfer
// that does not, and a snapshot with no transfers passes.
bool all_transfers(const ExchangeScheduleSnapshot &snapshot,
                   const std::function<bool(const ExchangeScheduleTransfer &)> &predicate) {
  for (const auto &problem : snapshot.phases)
    for (const auto &transfer : problem.transfers)
      if (!predicate(transfer))
        return false;
  return true;
}

// Destinations must come in consecutive pairs whose tiles differ only in the lowest bit, with both
// addresses multiples of 8. Example: tiles 6 and 7 at addresses 0x40 and 0x88 pass, while tiles 7
// and 8 fail. The word count must also be even, and the first source address a multiple of 8.
bool destinations_in_partner_pairs(const ExchangeScheduleTransfer &transfer) {
  const auto &d = transfer.destinations;
  if (d.size() % 2 != 0)
    return false;
  for (std::size_t i = 0; i < d.size(); i += 2)
    if ((d[i].tile ^ 1) != d[i + 1].tile || d[i].address % 8 != 0 || d[i + 1].address % 8 != 0)
      return false;
  return transfer.words % 2 == 0 && transfer.source_addresses[0] % 8 == 0;
}

// Some transfer reads bytes that an earlier transfer of the phase wrote.
bool reads_earlier_writes(const ExchangeScheduleSnapshot &snapshot) {
  for (const auto &problem : snapshot.phases)
    for (std::size_t later = 0; later < problem.transfers.size(); ++later)
      for (std::size_t earlier = 0; earlier < later; ++earlier) {
        const auto &reader = problem.transfers[later];
        for (const auto &write : problem.transfers[earlier].destinations)
          if (write.tile == reader.source &&
              reader.source_addresses[0] < write.address + 4 * problem.transfers[earlier].words &&
              write.address < reader.source_addresses[0] + 4 * reader.words)
            return true;
      }
  return false;
}

TEST(SnapshotGen, EveryFamilyValidatesWithTheRequestedShape) {
  using Check = std::function<bool(const ExchangeScheduleSnapshot &)>;
  // Turns a per-transfer predicate into a whole-snapshot check, so families can mix per-transfer
  // and whole-snapshot checks in one table.
  const auto every = [](std::function<bool(const ExchangeScheduleTransfer &)> predicate) {
    return Check(
        [predicate](const ExchangeScheduleSnapshot &s) { return all_transfers(s, predicate); });
  };
  const auto word32 = [](const ExchangeScheduleTransfer &t) {
    return t.width == ExchangeItemWidth::Word32;
  };
  // One entry per family name the generator accepts. The `mixed` and `cycle` checks ask only that
  // every item is 32-bit wide.
  const std::vector<std::pair<std::string, Check>> families{
      {"mixed", every(word32)},
      {"all-to-all", every([](const auto &t) { return t.destinations.size() == 1; })},
      {"halo", every([](const auto &t) { return t.destinations.size() == 1; })},
      {"broadcast", every([](const auto &t) { return t.destinations.size() > 1; })},
      {"repeat", every([](const auto &t) { return t.source_addresses.size() >= 2; })},
      {"paired-friendly",
       every([&](const auto &t) { return word32(t) && destinations_in_partner_pairs(t); })},
      {"paired64", every([](const auto &t) {
         return t.width == ExchangeItemWidth::Paired64 && destinations_in_partner_pairs(t);
       })},
      {"chain", reads_earlier_writes},
      {"cycle", every(word32)},
  };
  for (const auto &[family, check] : families) {
    SCOPED_TRACE(family);
    // 4 and 1472 sit just inside the tile counts 3 and 1473, which the bad-arguments test expects
    // to be rejected.
    for (const std::string tiles : {"4", "1472"}) {
      const auto snapshot =
          generated(family + tiles + ".json",
                    {"--family", family, "--tiles", tiles, "--transfers", "97", "--phases", "3"});
      EXPECT_TRUE(vexa_codegen::exchange::validate_snapshot(snapshot).has_value());
      EXPECT_EQ(std::to_string(snapshot.tile_count), tiles);
      ASSERT_EQ(snapshot.phases.size(), 3u);
      for (std::uint32_t i = 0; i < 3; ++i) {
        // Phases are numbered 0, 1, 2 in file order, and each holds exactly the 97 transfers
        // requested.
        EXPECT_EQ(snapshot.phases[i].phase, i);
        EXPECT_EQ(snapshot.phases[i].transfers.size(), 97u);
      }
      EXPECT_TRUE(check(snapshot));
    }
  }
}

// The same seed run twice must give identical bytes in different files. A different seed must give
// different bytes, so the seed is not ignored.
TEST(SnapshotGen, BytesDependOnlyOnTheArguments) {
  const auto write = [](const std::string &name, const std::string &seed) {
    const std::string path = temp_path(name);
    EXPECT_EQ(run_generator({path, "--seed", seed, "--transfers", "64"}).status, 0);
    return bytes_of(path);
  };
  const std::string first = write("seed_a.json", "42");
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, write("seed_b.json", "42"));
  EXPECT_NE(first, write("seed_c.json", "43"));
}

// With 2 distinct phases out of 5, phase i copies phase i % 2 with its addresses moved by 0x100 ×
// (i / 2). Example: phase 3 copies phase 1 moved by 0x100, and phase 4 copies phase 0 moved by
// 0x200. Only the first source address and the first destination are compared.
TEST(SnapshotGen, RepeatedPhasesAreRelocatedCopies) {
  const auto snapshot = generated("distinct.json", {"--tiles", "32", "--transfers", "20",
                                                    "--phases", "5", "--distinct-phases", "2"});
  ASSERT_EQ(snapshot.phases.size(), 5u);
  for (std::size_t i = 2; i < 5; ++i) {
    const auto &copy = snapshot.phases[i].transfers;
    const auto &original = snapshot.phases[i % 2].transfers;
    const std::uint32_t shift = 0x100 * static_cast<std::uint32_t>(i / 2);
    ASSERT_EQ(copy.size(), original.size());
    for (std::size_t t = 0; t < copy.size(); ++t) {
      EXPECT_EQ(copy[t].source, original[t].source);
      EXPECT_EQ(copy[t].words, original[t].words);
      EXPECT_EQ(copy[t].source_addresses[0], original[t].source_addresses[0] + shift);
      ASSERT_EQ(copy[t].destinations.size(), original[t].destinations.size());
      EXPECT_EQ(copy[t].destinations[0].address, original[t].destinations[0].address + shift);
    }
  }
}

TEST(SnapshotGen, EmptyPhasesAndNoPhases) {
  // Zero transfers still yields the requested number of phases, each empty. Zero phases yields
  // none.
  const auto empty_phases = generated("empty_phases.json", {"--transfers", "0", "--phases", "2"});
  ASSERT_EQ(empty_phases.phases.size(), 2u);
  EXPECT_TRUE(empty_phases.phases[0].transfers.empty());
  EXPECT_TRUE(generated("no_phases.json", {"--phases", "0"}).phases.empty());
}

TEST(SnapshotGen, BadArgumentsExitWithStatusTwo) {
  const std::string path = temp_path("never_written.json");
  // Each case needs status 2 and some message. For an empty argument list the label is the empty
  // string.
  for (const auto &args : std::vector<std::vector<std::string>>{
           {},
           {path, "--tiles", "3"},
           {path, "--tiles", "1473"},
           {path, "--family", "ring"},
           {path, "--distinct-phases", "0"},
           {path, "--seed", "-1"},
       }) {
    const auto result = run_generator(args);
    EXPECT_EQ(result.status, 2) << (args.empty() ? "" : args.back());
    EXPECT_NE(result.err, "");
  }
  // An unknown family is named in the message, followed by the full list of accepted families.
  EXPECT_EQ(run_generator({path, "--family", "ring"}).err,
            "Error: unknown family \"ring\"; expected cycle, mixed, all-to-all, halo, broadcast, "
            "repeat, paired-friendly, paired64, chain\n");
  // An output that cannot be written exits with status 1, not 2. Only the prefix is pinned,
  // because the text after it is the system's error.
  const auto unwritable = run_generator({"/nonexistent-directory/out.json"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_TRUE(unwritable.err.starts_with("Error: write /nonexistent-directory/out.json: "))
      << unwritable.err;
}

} // namespace
} // namespace replaykit_tests

#endif
