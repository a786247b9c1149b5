// The plain transfer reader against the whole-document reader: what it
// reads must be what the document reader gives, and whatever it declines
// must be left untouched for the On-Demand reader.
#include "codegen/exchange/snapshot/plain_transfer_reader.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace vexa_codegen::exchange::json {
namespace {

// The transfers of a one-phase snapshot around `transfers`, as the whole
// document reader reads them.
std::vector<ExchangeScheduleTransfer> read_as_document(std::string_view transfers) {
  const std::string text =
      R"({"schema_version":3,"tile_count":4,"phases":[{"phase":0,"transfers":[)" +
      std::string(transfers) + "]}]}";
  auto snapshot = parse_snapshot(text);
  EXPECT_TRUE(snapshot) << transfers << ": " << snapshot.error();
  if (!snapshot)
    return {};
  return std::move(snapshot->phases[0].transfers);
}

TEST(PlainTransferReader, ReadsWhatTheDocumentReaderReads) {
  const std::string_view cases[] = {
      // As the snapshot writer and the generator lay it out.
      R"({"source":3,"source_addresses":[0,64],"destinations":[{"tile":1,"address":16}],)"
      R"("words":8,"width":"Word32"})",
      // Keys in another order, empty sequences, the other width.
      R"({"width":"Paired64","words":2,"destinations":[],"source_addresses":[],"source":0})",
      // Whitespace between every two tokens, destination keys reversed.
      "{ \"source\" :\n1 ,\t\"source_addresses\" : [ 4 , 8 ] ,\r\n \"destinations\" : [ { "
      "\"address\" : 12 , \"tile\" : 2 } , {\"tile\":3,\"address\":0} ] , \"words\" : 1 , "
      "\"width\" : \"Word32\" }",
      // The largest value of every field.
      R"({"source":65535,"source_addresses":[4294967295],"destinations":[{"tile":65535,)"
      R"("address":4294967295}],"words":4294967295,"width":"Word32"})",
  };
  PlainTransferReader reader;
  for (const std::string_view text : cases) {
    std::vector<ExchangeScheduleTransfer> read;
    const std::string terminated(text);
    EXPECT_EQ(reader.read(terminated.c_str(), read), text.size()) << text;
    EXPECT_EQ(read, read_as_document(text)) << text;
  }
}

TEST(PlainTransferReader, ReadsCommaSeparatedTransfersUpToTheFirstThatIsNotPlain) {
  const std::string first =
      R"({"source":1,"source_addresses":[0],"destinations":[],"words":1,"width":"Word32"})";
  const std::string second =
      R"({"source":2,"source_addresses":[],"destinations":[{"tile":0,"address":4}],)"
      R"("words":3,"width":"Paired64"})";
  const std::string unusual =
      R"({"source":2,"source_addresses":[],"destinations":[],"words":3,"width":"Word32","x":0})";
  struct Case {
    std::string text;
    std::size_t length;
    std::size_t transfers;
  };
  const Case cases[] = {
      {first + " ,\n" + second + "]", first.size() + 3 + second.size(), 2},
      {first + "," + unusual + "," + second, first.size(), 1},
      {unusual + "," + first, 0, 0},
      // What follows a transfer is the caller's to judge.
      {first + "}", first.size(), 1},
      {first + "," + second + ",]", first.size() + 1 + second.size(), 2},
  };
  PlainTransferReader reader;
  for (const auto &c : cases) {
    std::vector<ExchangeScheduleTransfer> read;
    EXPECT_EQ(reader.read(c.text.c_str(), read), c.length) << c.text;
    EXPECT_EQ(read.size(), c.transfers) << c.text;
  }
}

TEST(PlainTransferReader, DeclinesEveryOtherForm) {
  const std::string_view cases[] = {
      // Keys: unknown, repeated, missing, escaped.
      R"({"source":1,"source_addresses":[],"destinations":[],"words":1,"width":"Word32","n":1})",
      R"({"source":1,"source":1,"source_addresses":[],"destinations":[],"words":1,"width":"Word32"})",
      R"({"source":1,"source_addresses":[],"destinations":[],"width":"Word32"})",
      R"({"sourc\u0065":1,"source_addresses":[],"destinations":[],"words":1,"width":"Word32"})",
      R"({"source":1,"source_addresses":[],"destinations":[{"tile":1}],"words":1,"width":"Word32"})",
      R"({"source":1,"source_addresses":[],"destinations":[{"tile":1,"address":2,"tile":1}],)"
      R"("words":1,"width":"Word32"})",
      R"({})",
      // Numbers that are not plain in-range decimals.
      R"({"source":01,"source_addresses":[],"destinations":[],"words":1,"width":"Word32"})",
      R"({"source":-1,"source_addresses":[],"destinations":[],"words":1,"width":"Word32"})",
      R"({"source":1.0,"source_addresses":[],"destinations":[],"words":1,"width":"Word32"})",
      R"({"source":1e2,"source_addresses":[],"destinations":[],"words":1,"width":"Word32"})",
      R"({"source":65536,"source_addresses":[],"destinations":[],"words":1,"width":"Word32"})",
      R"({"source":1,"source_addresses":[4294967296],"destinations":[],"words":1,"width":"Word32"})",
      R"({"source":1,"source_addresses":[],"destinations":[],"words":00000000001,"width":"Word32"})",
      R"({"source":1,"source_addresses":[],"destinations":[],"words":true,"width":"Word32"})",
      R"({"source":1,"source_addresses":[],"destinations":[],"words":"1","width":"Word32"})",
      // Widths: the variant as a map, an unknown one, an escape.
      R"({"source":1,"source_addresses":[],"destinations":[],"words":1,"width":{"Word32":null}})",
      R"({"source":1,"source_addresses":[],"destinations":[],"words":1,"width":"Word64"})",
      R"({"source":1,"source_addresses":[],"destinations":[],"words":1,"width":"Word3\u0032"})",
      // Records as arrays, trailing and missing commas, stray bytes.
      R"([1,[0],[[1,2]],1,"Word32"])",
      R"({"source":1,"source_addresses":[1,],"destinations":[],"words":1,"width":"Word32"})",
      R"({"source":1,"source_addresses":[1 2],"destinations":[],"words":1,"width":"Word32"})",
      R"({"source":1,"source_addresses":[],"destinations":[],"words":1,"width":"Word32",})",
      R"({"source":1 "source_addresses":[],"destinations":[],"words":1,"width":"Word32"})",
      R"({"source":1x,"source_addresses":[],"destinations":[],"words":1,"width":"Word32"})",
      "{\"source\":1,\"source_addresses\":[],\"destinations\":[],\"words\":1,\"width\":"
      "\"Word32\"\v}",
  };
  PlainTransferReader reader;
  for (const std::string_view text : cases) {
    std::vector<ExchangeScheduleTransfer> read;
    const std::string terminated(text);
    EXPECT_EQ(reader.read(terminated.c_str(), read), 0u) << text;
    EXPECT_TRUE(read.empty()) << text;
  }
}

TEST(PlainTransferReader, ReadsNoTransferThatIsCutShort) {
  const std::string first =
      R"({"source":1,"source_addresses":[0],"destinations":[],"words":1,"width":"Word32"})";
  const std::string second =
      R"({"source":12,"source_addresses":[640,4],"destinations":[{"tile":3,"address":128}],)"
      R"("words":16,"width":"Paired64"})";
  PlainTransferReader reader;
  for (std::size_t cut = 0; cut < second.size(); ++cut) {
    std::vector<ExchangeScheduleTransfer> read;
    const std::string text = first + "," + second.substr(0, cut);
    EXPECT_EQ(reader.read(text.c_str(), read), first.size()) << text;
    EXPECT_EQ(read.size(), 1u) << text;
  }
}

} // namespace
} // namespace vexa_codegen::exchange::json
