#include "codegen/exchange/snapshot/streamed_snapshot_reader.hpp"

#include <array>
#include <bitset>
#include <optional>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "codegen/exchange/snapshot/file_window.hpp"
#include "codegen/exchange/snapshot/plain_transfer_reader.hpp"
#include "codegen/exchange/snapshot/record_reader.hpp"
#include "codegen/exchange/snapshot/string_boundary.hpp"

namespace vexa_codegen::exchange {
namespace {

namespace od = simdjson::ondemand;

template <typename T> using Streamed = std::expected<T, StreamedReadStop>;

std::unexpected<StreamedReadStop> needs_whole_text() {
  return std::unexpected(StreamedReadStop{.reason = StreamedReadStop::Reason::NeedsWholeText});
}

std::unexpected<StreamedReadStop> read_failed(int error_number) {
  return std::unexpected(StreamedReadStop{.reason = StreamedReadStop::Reason::ReadFailed,
                                          .error_number = error_number});
}

bool is_whitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A byte that may end a number in a record: anything else after its digits
// (a fraction, an exponent, a stray byte) is for the whole-text reader.
bool ends_number(char c) { return is_whitespace(c) || c == ',' || c == '}' || c == ']'; }

// Puts a byte of the reader's own after a run of the window's text (a
// closing bracket for the parser, a NUL for the plain reader) and gives the
// byte it covered back when the run has been read.
class RunEnd {
public:
  RunEnd(char *at, char end) : at_(at), covered_(*at) { *at_ = end; }
  ~RunEnd() { *at_ = covered_; }
  RunEnd(const RunEnd &) = delete;
  RunEnd &operator=(const RunEnd &) = delete;

private:
  char *at_;
  char covered_;
};

class StreamedSnapshotReader {
public:
  StreamedSnapshotReader(int fd, std::size_t window_bytes)
      // One byte beyond the parser's padding holds the closing bracket.
      : window_(fd, simdjson::SIMDJSON_PADDING + 1), window_bytes_(window_bytes) {}

  Streamed<ExchangeScheduleSnapshot> read();

private:
  Streamed<std::optional<char>> next_token();
  Streamed<void> expect(char token);
  // Opens an array at the cursor: true when it is empty, and then closed.
  Streamed<bool> open_array();
  // After an element: true when the array closes, false when another
  // element follows.
  Streamed<bool> array_closes();
  template <std::size_t N> Streamed<std::size_t> key(const std::array<std::string_view, N> &names);
  template <std::size_t N, typename OnField>
  Streamed<void> object(const std::array<std::string_view, N> &names, OnField &&on_field);
  Streamed<std::uint64_t> unsigned_integer(std::uint64_t maximum);
  Streamed<std::vector<ExchangeScheduleProblem>> problems();
  Streamed<ExchangeScheduleProblem> problem();
  Streamed<std::vector<ExchangeScheduleTransfer>> transfers();
  Streamed<std::size_t> read_window(std::size_t wanted,
                                    std::vector<ExchangeScheduleTransfer> &transfers);
  std::size_t parse_window(std::vector<ExchangeScheduleTransfer> &transfers);

  FileWindow window_;
  std::size_t window_bytes_;
  json::PlainTransferReader plain_;
  od::parser parser_;
};

// The next byte that is not whitespace, left unconsumed; none at the end of
// the file.
Streamed<std::optional<char>> StreamedSnapshotReader::next_token() {
  for (;;) {
    auto next = window_.peek();
    if (!next)
      return read_failed(next.error());
    if (!*next || !is_whitespace(**next))
      return *next;
    window_.consume(1);
  }
}

Streamed<void> StreamedSnapshotReader::expect(char token) {
  auto next = next_token();
  if (!next)
    return std::unexpected(next.error());
  if (*next != token)
    return needs_whole_text();
  window_.consume(1);
  return {};
}

Streamed<bool> StreamedSnapshotReader::open_array() {
  if (auto opened = expect('['); !opened)
    return std::unexpected(opened.error());
  auto next = next_token();
  if (!next)
    return std::unexpected(next.error());
  if (*next != ']')
    return false;
  window_.consume(1);
  return true;
}

Streamed<bool> StreamedSnapshotReader::array_closes() {
  auto next = next_token();
  if (!next)
    return std::unexpected(next.error());
  if (*next != ',' && *next != ']')
    return needs_whole_text();
  window_.consume(1);
  return *next == ']';
}

// The index of the key at the cursor among `names`. A key written with an
// escape, or one that is none of the names, is left to the whole-text reader.
template <std::size_t N>
Streamed<std::size_t> StreamedSnapshotReader::key(const std::array<std::string_view, N> &names) {
  if (auto opened = expect('"'); !opened)
    return std::unexpected(opened.error());
  constexpr std::size_t longest = 16;
  std::array<char, longest> text{};
  std::size_t length = 0;
  for (;;) {
    auto next = window_.peek();
    if (!next)
      return read_failed(next.error());
    if (!*next || **next == '\\' || length == longest)
      return needs_whole_text();
    window_.consume(1);
    if (**next == '"')
      break;
    text[length++] = **next;
  }
  const std::string_view written(text.data(), length);
  for (std::size_t index = 0; index < N; ++index)
    if (written == names[index])
      return index;
  return needs_whole_text();
}

// An object whose keys are exactly `names`, each once, in any order.
template <std::size_t N, typename OnField>
Streamed<void> StreamedSnapshotReader::object(const std::array<std::string_view, N> &names,
                                              OnField &&on_field) {
  if (auto opened = expect('{'); !opened)
    return opened;
  std::bitset<N> seen;
  for (;;) {
    auto index = key(names);
    if (!index)
      return std::unexpected(index.error());
    if (seen[*index])
      return needs_whole_text();
    seen[*index] = true;
    if (auto colon = expect(':'); !colon)
      return colon;
    if (auto field = on_field(*index); !field)
      return field;
    auto next = next_token();
    if (!next)
      return std::unexpected(next.error());
    if (*next != ',' && *next != '}')
      return needs_whole_text();
    window_.consume(1);
    if (*next == '}')
      break;
  }
  if (!seen.all())
    return needs_whole_text();
  return {};
}

// A plain decimal integer no larger than `maximum`.
Streamed<std::uint64_t> StreamedSnapshotReader::unsigned_integer(std::uint64_t maximum) {
  auto first = next_token();
  if (!first)
    return std::unexpected(first.error());
  if (!*first || !is_digit(**first))
    return needs_whole_text();
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (;;) {
    auto next = window_.peek();
    if (!next)
      return read_failed(next.error());
    if (!*next || !is_digit(**next)) {
      if (!*next || !ends_number(**next))
        return needs_whole_text();
      return value;
    }
    const auto digit = static_cast<std::uint64_t>(**next - '0');
    // A leading zero makes the number invalid JSON.
    if ((digits == 1 && value == 0) || value > (maximum - digit) / 10)
      return needs_whole_text();
    value = value * 10 + digit;
    ++digits;
    window_.consume(1);
  }
}

Streamed<ExchangeScheduleSnapshot> StreamedSnapshotReader::read() {
  static constexpr std::array<std::string_view, 3> names{"schema_version", "tile_count", "phases"};
  ExchangeScheduleSnapshot snapshot;
  auto read = object(names, [&](std::size_t index) -> Streamed<void> {
    switch (index) {
    case 0: {
      auto version = unsigned_integer(UINT32_MAX);
      if (!version)
        return std::unexpected(version.error());
      snapshot.schema_version = static_cast<std::uint32_t>(*version);
      return {};
    }
    case 1: {
      auto tiles = unsigned_integer(UINT16_MAX);
      if (!tiles)
        return std::unexpected(tiles.error());
      snapshot.tile_count = static_cast<std::uint16_t>(*tiles);
      return {};
    }
    default: {
      auto phases = problems();
      if (!phases)
        return std::unexpected(phases.error());
      snapshot.phases = std::move(*phases);
      return {};
    }
    }
  });
  if (!read)
    return std::unexpected(read.error());
  // Only whitespace may follow the snapshot.
  auto trailing = next_token();
  if (!trailing)
    return std::unexpected(trailing.error());
  if (*trailing)
    return needs_whole_text();
  return snapshot;
}

Streamed<std::vector<ExchangeScheduleProblem>> StreamedSnapshotReader::problems() {
  std::vector<ExchangeScheduleProblem> phases;
  auto empty = open_array();
  if (!empty)
    return std::unexpected(empty.error());
  if (*empty)
    return phases;
  for (;;) {
    auto phase = problem();
    if (!phase)
      return std::unexpected(phase.error());
    phases.push_back(std::move(*phase));
    auto closes = array_closes();
    if (!closes)
      return std::unexpected(closes.error());
    if (*closes)
      return phases;
  }
}

Streamed<ExchangeScheduleProblem> StreamedSnapshotReader::problem() {
  static constexpr std::array<std::string_view, 2> names{"phase", "transfers"};
  ExchangeScheduleProblem problem;
  auto read = object(names, [&](std::size_t index) -> Streamed<void> {
    if (index == 0) {
      auto phase = unsigned_integer(UINT32_MAX);
      if (!phase)
        return std::unexpected(phase.error());
      problem.phase = static_cast<std::uint32_t>(*phase);
      return {};
    }
    auto read = transfers();
    if (!read)
      return std::unexpected(read.error());
    problem.transfers = std::move(*read);
    return {};
  });
  if (!read)
    return std::unexpected(read.error());
  return problem;
}

// The transfers, a window at a time. Each window starts at a transfer; the
// window's text up to the last point outside a string is parsed as an array
// between the reader's own brackets, and every transfer that ends in it is
// kept. The last one may be cut short: it is read again at the start of the
// next window, which grows while a single transfer does not fit.
Streamed<std::vector<ExchangeScheduleTransfer>> StreamedSnapshotReader::transfers() {
  std::vector<ExchangeScheduleTransfer> transfers;
  auto empty = open_array();
  if (!empty)
    return std::unexpected(empty.error());
  if (*empty)
    return transfers;
  std::size_t wanted = window_bytes_;
  for (;;) {
    auto consumed = read_window(wanted, transfers);
    if (!consumed)
      return std::unexpected(consumed.error());
    if (*consumed == 0) {
      // Nothing ended in the window: a transfer longer than the window, or
      // text that is not a transfer at all.
      if (window_.at_end_of_file())
        return needs_whole_text();
      wanted *= 2;
      continue;
    }
    wanted = window_bytes_;
    window_.consume(*consumed);
    auto closes = array_closes();
    if (!closes)
      return std::unexpected(closes.error());
    if (*closes)
      return transfers;
    auto next = next_token();
    if (!next)
      return std::unexpected(next.error());
    if (!*next || *next == ']')
      return needs_whole_text();
  }
}

// Reads the transfers that end in the window and returns how many bytes of
// text they and the separators between them take. Plain transfers are read
// straight from the text; a window that starts with any other is parsed.
Streamed<std::size_t>
StreamedSnapshotReader::read_window(std::size_t wanted,
                                    std::vector<ExchangeScheduleTransfer> &transfers) {
  if (auto filled = window_.fill(wanted); !filled)
    return read_failed(filled.error());
  {
    // The NUL takes the first byte past the text; the parser's padding
    // follows it.
    static_assert(json::PlainTransferReader::padding <= simdjson::SIMDJSON_PADDING);
    char *const begin = window_.cursor();
    const RunEnd end(begin + window_.available().size(), '\0');
    if (const std::size_t plain = plain_.read(begin, transfers); plain > 0)
      return plain;
  }
  return parse_window(transfers);
}

// Parses the transfers that end in the window with the On-Demand reader.
std::size_t StreamedSnapshotReader::parse_window(std::vector<ExchangeScheduleTransfer> &transfers) {
  const std::size_t length = json::string_closed_prefix(window_.available());
  if (length == 0)
    return 0;
  char *const begin = window_.cursor();
  begin[-1] = '[';
  const RunEnd closing(begin + length, ']');
  const simdjson::padded_string_view text(begin - 1, length + 2,
                                          window_.capacity_after_cursor() + 1);
  od::document document;
  od::array array;
  if (parser_.iterate(text).get(document) || document.get_array().get(array))
    return 0;
  std::size_t consumed = 0;
  for (auto element_result : array) {
    od::value element;
    if (std::move(element_result).get(element))
      break;
    auto transfer = json::read_transfer(element);
    if (!transfer)
      break;
    // A transfer that ran into the closing bracket is cut short: there is no
    // token after it.
    const char *after = nullptr;
    if (document.current_location().get(after))
      break;
    transfers.push_back(std::move(*transfer));
    consumed = static_cast<std::size_t>(after - begin);
    if (consumed == length || *after != ',')
      break;
  }
  return consumed;
}

} // namespace

std::expected<ExchangeScheduleSnapshot, StreamedReadStop>
read_streamed_snapshot(int fd, std::size_t window_bytes) {
  return StreamedSnapshotReader(fd, window_bytes).read();
}

} // namespace vexa_codegen::exchange
