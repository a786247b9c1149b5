/*
 * Tests TraceDocument's JSON by parsing it with simdjson. It checks which thread each activity
 * lands on and which threads get names, and the phase track's instant marks at cycle 0 and the
 * horizon. It also checks the otherData settings and per-phase summaries, escaping of the snapshot
 * path, and the error text when the output file cannot be written.
 */
#include "bench/trace_writer.hpp"

#include <map>
#include <string>

#include <gtest/gtest.h>
#include <simdjson.h>

namespace replaykit {
namespace {

using vexa_codegen::exchange::ExchangeActivity;
using vexa_codegen::exchange::ExchangeActivityKind;
using vexa_codegen::exchange::ExchangeItemWidth;
using vexa_codegen::exchange::idle_tile_program_word;
using vexa_codegen::exchange::PhysicalExchangePhase;

// Tile 0 sends a paired transfer with tile 1 as its partner to tile 3, and
// tile 3 sends a plain one to tile 0; tile 2 is idle.
PhysicalExchangePhase paired_phase() {
  // Expected threads follow trace_thread: tile 0's send on 1 and receive on 2, and tile 1's
  // PartnerBusy on 3, since only Receive goes to rx. Tile 3's send goes on 7 and its receive on 8,
  // while tile 2 has none. Horizon 30 and lower bound 24 reappear in the summary.
  PhysicalExchangePhase phase;
  phase.phase = 7;
  phase.horizon = 30;
  phase.endpoint_lower_bound = 24;
  phase.programs.assign(4, {idle_tile_program_word});
  const ExchangeActivity paired{.transfer = 0,
                                .start = 2,
                                .end = 10,
                                .memory_end = 12,
                                .address = 0x40,
                                .words = 16,
                                .receivers = 1,
                                .kind = ExchangeActivityKind::Send,
                                .width = ExchangeItemWidth::Paired64};
  // The partner and the paired receive copy every figure of the paired send, changing only the
  // kind and, for the receive, the address.
  ExchangeActivity partner = paired;
  partner.kind = ExchangeActivityKind::PartnerBusy;
  ExchangeActivity paired_receive = paired;
  paired_receive.kind = ExchangeActivityKind::Receive;
  paired_receive.address = 0x200;
  const ExchangeActivity plain{.transfer = 1,
                               .start = 10,
                               .end = 30,
                               .memory_end = 30,
                               .address = 0x1A0,
                               .words = 20,
                               .receivers = 1,
                               .kind = ExchangeActivityKind::Send};
  ExchangeActivity plain_receive = plain;
  plain_receive.kind = ExchangeActivityKind::Receive;
  plain_receive.address = 0x80;
  phase.activities = {{paired, plain_receive}, {partner}, {}, {paired_receive, plain}};
  return phase;
}

// Positional fields: snapshot, priority "combined", no stream_words (written as null), three false
// flags and relocate_by 0; portfolio keeps its default false.
TraceSettings settings(std::string snapshot) {
  return {std::move(snapshot), "combined", std::nullopt, false, false, false, 0};
}

TEST(TraceDocument, WritesOneCompleteEventPerActivityOnItsSidesThread) {
  TraceDocument trace(settings("in.json"));
  trace.add_phase(paired_phase());
  const std::string text = trace.text();

  // The partner's busy time goes on the partner's sending thread, with the
  // transfer's own figures.
  EXPECT_NE(text.find("{\"ph\":\"X\",\"pid\":7,\"tid\":3,\"ts\":2,\"dur\":8,\"name\":\"t0 16w\","
                      "\"cat\":\"PartnerBusy\",\"args\":{\"transfer\":0,\"words\":16,"
                      "\"address\":\"0x40\",\"memoryEnd\":12,\"receivers\":1,"
                      "\"width\":\"Paired64\"}}"),
            std::string::npos)
      << text;

  simdjson::dom::parser parser;
  const simdjson::padded_string padded(text);
  simdjson::dom::element root;
  ASSERT_EQ(parser.parse(padded).get(root), simdjson::SUCCESS) << text;
  std::map<std::string, int> per_category;
  std::map<std::uint64_t, int> per_thread;
  std::map<std::uint64_t, std::string> thread_names;
  // Complete events (ph X) are tallied by category and thread. Among the rest only thread_name
  // metadata is kept, which skips process names, sort indexes and the instant marks by their
  // names.
  for (simdjson::dom::element event : root["traceEvents"].get_array()) {
    const std::string_view ph = event["ph"].get_string();
    if (ph == "X") {
      EXPECT_EQ(event["pid"].get_uint64().value(), 7u);
      ++per_category[std::string(event["cat"].get_string().value())];
      ++per_thread[event["tid"].get_uint64().value()];
    } else if (event["name"].get_string().value() == "thread_name") {
      thread_names[event["tid"].get_uint64().value()] =
          std::string(event["args"]["name"].get_string().value());
    }
  }
  // Five activities: the paired and plain sends, both receives and the one PartnerBusy.
  EXPECT_EQ(per_category,
            (std::map<std::string, int>{{"PartnerBusy", 1}, {"Receive", 2}, {"Send", 2}}));
  // Each thread carries exactly one event, so no two activities share a side.
  EXPECT_EQ(per_thread, (std::map<std::uint64_t, int>{{1, 1}, {2, 1}, {3, 1}, {7, 1}, {8, 1}}));
  // The idle tile and the partner's unused receiving side get no thread; no
  // thread is 0, and the phase track lies past every tile's.
  EXPECT_EQ(thread_names, (std::map<std::uint64_t, std::string>{{1, "tile 0 tx"},
                                                                {2, "tile 0 rx"},
                                                                {3, "tile 1 tx"},
                                                                {7, "tile 3 tx"},
                                                                {8, "tile 3 rx"},
                                                                {phase_marker_thread, "phase"}}));

  // Viewers read ts as microseconds whatever displayTimeUnit says; the
  // document does not claim another unit.
  EXPECT_EQ(root["displayTimeUnit"].error(), simdjson::NO_SUCH_FIELD);
  EXPECT_NE(
      std::string_view(root["otherData"]["timeUnit"].get_string().value()).find("microsecond"),
      std::string_view::npos);
  // The single phase's summary echoes the phase, horizon and lower bound set in paired_phase; the
  // fingerprint of its programs is expected as 16 characters of text.
  const auto summary = root["otherData"]["phases"].at(0);
  EXPECT_EQ(summary["phase"].get_uint64().value(), 7u);
  EXPECT_EQ(summary["horizon"].get_uint64().value(), 30u);
  EXPECT_EQ(summary["lowerBound"].get_uint64().value(), 24u);
  EXPECT_EQ(summary["fingerprint"].get_string().value().size(), 16u);
  // streamWords is null because settings leaves it unset; priority carries its string.
  EXPECT_TRUE(root["otherData"]["streamWords"].is_null());
  EXPECT_EQ(root["otherData"]["priority"].get_string().value(), "combined");
}

// Threads are 2 * tile + 1 for sends and 2 * tile + 2 for receives, so tile 1471 gives 2943 and
// 2944, and the phase track must lie beyond both.
TEST(TraceDocument, NumbersThreadsFromOneAndSortsThemByTile) {
  EXPECT_EQ(trace_thread(0, false), 1u);
  EXPECT_EQ(trace_thread(0, true), 2u);
  EXPECT_EQ(trace_thread(1471, false), 2943u);
  EXPECT_EQ(trace_thread(1471, true), 2944u);
  EXPECT_GT(phase_marker_thread, trace_thread(1471, true));
}

// Phase 9 has no activities and horizon 1, yet still gets both marks. Every instant is
// thread-scoped (s is t), sits on the phase track, and has a cycle argument equal to its
// timestamp. Marks are grouped by pid, which is the phase number.
TEST(TraceDocument, MarksEachPhasesCycleZeroAndHorizonOnItsPhaseTrack) {
  TraceDocument trace(settings("in.json"));
  PhysicalExchangePhase empty;
  empty.phase = 9;
  empty.horizon = 1;
  trace.add_phase(paired_phase());
  trace.add_phase(empty);

  simdjson::dom::parser parser;
  const simdjson::padded_string padded(trace.text());
  simdjson::dom::element root;
  ASSERT_EQ(parser.parse(padded).get(root), simdjson::SUCCESS) << trace.text();
  std::map<std::uint64_t, std::map<std::string, std::uint64_t>> marks;
  for (simdjson::dom::element event : root["traceEvents"].get_array()) {
    if (event["ph"].get_string().value() != "i")
      continue;
    EXPECT_EQ(event["s"].get_string().value(), "t");
    EXPECT_EQ(event["tid"].get_uint64().value(), phase_marker_thread);
    EXPECT_EQ(event["args"]["cycle"].get_uint64().value(), event["ts"].get_uint64().value());
    marks[event["pid"].get_uint64().value()][std::string(event["name"].get_string().value())] =
        event["ts"].get_uint64().value();
  }
  EXPECT_EQ(marks,
            (std::map<std::uint64_t, std::map<std::string, std::uint64_t>>{
                {7, {{"cycle 0", 0}, {"horizon", 30}}}, {9, {{"cycle 0", 0}, {"horizon", 1}}}}));
}

// The path holds a quote, a backslash and a line feed; the parse succeeds and returns it unchanged
// only if each is escaped in the text. Phase 9's summary must follow phase 7's, matching the order
// of the add_phase calls.
TEST(TraceDocument, EscapesTheSnapshotPathAndKeepsPhasesInOrder) {
  TraceDocument trace(settings("dir \"a\"\\b\n.json"));
  PhysicalExchangePhase empty;
  empty.phase = 9;
  trace.add_phase(paired_phase());
  trace.add_phase(empty);

  simdjson::dom::parser parser;
  const simdjson::padded_string padded(trace.text());
  simdjson::dom::element root;
  ASSERT_EQ(parser.parse(padded).get(root), simdjson::SUCCESS) << trace.text();
  EXPECT_EQ(root["otherData"]["snapshot"].get_string().value(), "dir \"a\"\\b\n.json");
  EXPECT_EQ(root["otherData"]["phases"].at(0)["phase"].get_uint64().value(), 7u);
  EXPECT_EQ(root["otherData"]["phases"].at(1)["phase"].get_uint64().value(), 9u);
  // A phase without activities still names its process.
  EXPECT_NE(trace.text().find("\"name\":\"process_name\",\"args\":{\"name\":\"phase 9\"}"),
            std::string::npos);
}

// The parent folder does not exist, so the write fails and the rendered error carries the
// operating-system message.
TEST(TraceDocument, AnUnwritableTargetIsReportedWithTheOperatingSystemText) {
  const auto written = write_trace_file("/nonexistent-folder/trace.json", "{}");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(render(written.error()), "Error: No such file or directory (os error 2)\n");
}

} // namespace
} // namespace replaykit
