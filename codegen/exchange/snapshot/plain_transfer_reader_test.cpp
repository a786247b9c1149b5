// The plain transfer reader against the whole-document reader: what it
// reads must be what the document reader gives, and whatever it declines
// must be left untouched for the On-Demand reader.
#include "codegen/exchange/snapshot/plain_transfer_reader.hpp"

#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace vexa_codegen::exchange::json {
namespace {

// `text` with the NUL that ends it and the padding the reader expects.
std::string terminated(std::string_view text) {
  return std::string(text) + std::string(PlainTransferReader::padding + 1, '\0');
}

// The transfers of a one-phase snapshot around `transfers`, as the whole
// document reader reads them, or its error.
std::expected<std::vector<ExchangeScheduleTransfer>, std::string>
try_read_as_document(std::string_view transfers) {
  const std::string text =
      R"({"schema_version":3,"tile_count":4,"phases":[{"phase":0,"transfers":[)" +
      std::string(transfers) + "]}]}";
  auto snapshot = parse_snapshot(text);
  if (!snapshot)
    return std::unexpected(snapshot.error());
  return std::move(snapshot->phases[0].transfers);
}

std::vector<ExchangeScheduleTransfer> read_as_document(std::string_view transfers) {
  auto read = try_read_as_document(transfers);
  EXPECT_TRUE(read) << transfers << ": " << read.error();
  return read ? std::move(*read) : std::vector<ExchangeScheduleTransfer>{};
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
    EXPECT_EQ(reader.read(terminated(text).c_str(), read), text.size()) << text;
    EXPECT_EQ(read, read_as_document(text)) << text;
  }
}

// Every field, given decimals of every length around the ranges' ends: the
// plain reader takes exactly those the document reader takes, as the same
// values. Numbers in other forms, which the document reader may take too,
// are left to it.
TEST(PlainTransferReader, ReadsDecimalsAsTheDocumentReaderReadsThem) {
  const std::string_view decimals[] = {
      "0",          "7",          "10",          "99",        "65535",     "65536",
      "1234567",    "12345678",   "99999999",    "100000000", "999999999", "4294967295",
      "4294967296", "9999999999", "99999999999", "00",        "07",        "0012",
  };
  const std::string_view other_forms[] = {"0.5", "1.0", "1e3", "1E3", "-0", "-1"};
  const std::string_view fields[] = {
      R"({{"source":{},"source_addresses":[],"destinations":[],"words":1,"width":"Word32"}})",
      R"({{"source":1,"source_addresses":[4,{},8],"destinations":[],"words":1,"width":"Word32"}})",
      R"({{"source":1,"source_addresses":[],"destinations":[{{"tile":{},"address":0}}],)"
      R"("words":1,"width":"Word32"}})",
      R"({{"source":1,"source_addresses":[],"destinations":[{{"tile":0,"address":{} }}],)"
      R"("words":1,"width":"Word32"}})",
      R"({{"source":1,"source_addresses":[],"destinations":[],"words":{},"width":"Word32"}})",
  };
  PlainTransferReader reader;
  for (const std::string_view field : fields) {
    for (const std::string_view decimal : decimals) {
      const std::string text = fmt::format(fmt::runtime(field), decimal);
      const auto document = try_read_as_document(text);
      std::vector<ExchangeScheduleTransfer> read;
      const std::size_t length = reader.read(terminated(text).c_str(), read);
      EXPECT_EQ(length, document ? text.size() : 0) << text;
      if (document) {
        EXPECT_EQ(read, *document) << text;
      }
    }
    for (const std::string_view number : other_forms) {
      const std::string text = fmt::format(fmt::runtime(field), number);
      std::vector<ExchangeScheduleTransfer> read;
      EXPECT_EQ(reader.read(terminated(text).c_str(), read), 0u) << text;
    }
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
    EXPECT_EQ(reader.read(terminated(c.text).c_str(), read), c.length) << c.text;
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
    EXPECT_EQ(reader.read(terminated(text).c_str(), read), 0u) << text;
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
    EXPECT_EQ(reader.read(terminated(text).c_str(), read), first.size()) << text;
    EXPECT_EQ(read.size(), 1u) << text;
  }
}

} // namespace
} // namespace vexa_codegen::exchange::json
