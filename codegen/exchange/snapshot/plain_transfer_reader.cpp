// Reads transfers in their plain form straight from the text. Every step
// returns where the text goes on after what it read, or null when the text is
// not in the plain form there; the NUL that ends the text is no token, so it
// stops every step that meets it. Keys and names are compared a word at a
// time, which may look into the padding past the NUL but never takes it for
// text.
#include "codegen/exchange/snapshot/plain_transfer_reader.hpp"

#include <array>
#include <bit>
#include <bitset>
#include <cstring>
#include <limits>
#include <string_view>

namespace vexa_codegen::exchange::json {
namespace {

const char *skip_whitespace(const char *at) {
  while (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')
    ++at;
  return at;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal no larger than T's maximum. A leading zero before another
// digit is not JSON, and a sign, fraction or exponent is left to the On-Demand
// reader, whose errors name the value as written.
template <typename T> const char *unsigned_integer(const char *at, T &value) {
  constexpr std::size_t most_digits = std::numeric_limits<T>::digits10 + 1;
  if (!is_digit(*at) || (*at == '0' && is_digit(at[1])))
    return nullptr;
  std::uint64_t read = 0;
  std::size_t digits = 0;
  for (; is_digit(*at); ++at, ++digits) {
    if (digits == most_digits)
      return nullptr;
    read = read * 10 + static_cast<std::uint64_t>(*at - '0');
  }
  if (read > std::numeric_limits<T>::max())
    return nullptr;
  value = static_cast<T>(read);
  return at;
}

// A short run of text as little-endian words, with masks that keep only its
// bytes, so that the text is compared with it a word at a time. The NUL that
// ends the text differs from every byte of a literal.
class Literal {
public:
  consteval explicit Literal(std::string_view text) : length_(text.size()) {
    for (std::size_t at = 0; at < length_; ++at) {
      words_[at / 8] |= std::uint64_t{static_cast<unsigned char>(text[at])} << (8 * (at % 8));
      masks_[at / 8] |= std::uint64_t{0xFF} << (8 * (at % 8));
    }
  }

  // Where the text goes on after the literal, or null when the text at `at`
  // is not it.
  const char *match(const char *at) const {
    for (std::size_t word = 0; word * 8 < length_; ++word) {
      std::uint64_t chunk = 0;
      std::memcpy(&chunk, at + 8 * word, sizeof chunk);
      if constexpr (std::endian::native == std::endian::big)
        chunk = std::byteswap(chunk);
      if ((chunk & masks_[word]) != words_[word])
        return nullptr;
    }
    return at + length_;
  }

private:
  static constexpr std::size_t words = PlainTransferReader::padding / 8;
  std::array<std::uint64_t, words> words_{};
  std::array<std::uint64_t, words> masks_{};
  std::size_t length_;
};

// A string that is one of `names` (each given with its closing quote), as
// its index; a key or a variant's name. A string with an escape is none of
// them. The names are tried from `index`
// on, round to the one before it: objects written by the snapshot writer
// give their keys in order, so the first name tried is the key.
template <std::size_t N>
const char *named_string(const char *at, const std::array<Literal, N> &names, std::size_t &index) {
  if (*at != '"')
    return nullptr;
  ++at;
  for (std::size_t tried = 0; tried < N; ++tried, index = index + 1 == N ? 0 : index + 1)
    if (const char *after = names[index].match(at); after != nullptr)
      return after;
  return nullptr;
}

// An object whose keys are exactly `names`, each once, in any order; each
// value goes to `on_field` with its key's index.
template <std::size_t N, typename OnField>
const char *object(const char *at, const std::array<Literal, N> &names, OnField &&on_field) {
  if (*at != '{')
    return nullptr;
  std::bitset<N> seen;
  std::size_t index = 0;
  at = skip_whitespace(at + 1);
  for (;;) {
    at = named_string(at, names, index);
    if (at == nullptr || seen[index])
      return nullptr;
    seen[index] = true;
    at = skip_whitespace(at);
    if (*at != ':')
      return nullptr;
    at = on_field(index, skip_whitespace(at + 1));
    if (at == nullptr)
      return nullptr;
    at = skip_whitespace(at);
    if (*at == '}')
      return seen.all() ? at + 1 : nullptr;
    if (*at != ',')
      return nullptr;
    index = index + 1 == N ? 0 : index + 1;
    at = skip_whitespace(at + 1);
  }
}

// An array whose elements `element` reads.
template <typename ReadElement> const char *array(const char *at, ReadElement &&element) {
  if (*at != '[')
    return nullptr;
  at = skip_whitespace(at + 1);
  if (*at == ']')
    return at + 1;
  for (;;) {
    at = element(at);
    if (at == nullptr)
      return nullptr;
    at = skip_whitespace(at);
    if (*at == ']')
      return at + 1;
    if (*at != ',')
      return nullptr;
    at = skip_whitespace(at + 1);
  }
}

const char *width(const char *at, ExchangeItemWidth &width) {
  static constexpr std::array names{Literal("Word32\""), Literal("Paired64\"")};
  static constexpr std::array<ExchangeItemWidth, 2> widths{ExchangeItemWidth::Word32,
                                                           ExchangeItemWidth::Paired64};
  std::size_t index = 0;
  at = named_string(at, names, index);
  if (at != nullptr)
    width = widths[index];
  return at;
}

// A destination as the snapshot writer lays it out, {"tile":N,"address":N},
// read in a few steps; null for any other layout. Nearly all of a snapshot's
// text is destinations.
const char *compact_destination(const char *at, ExchangeScheduleDestination &destination) {
  static constexpr Literal tile(R"({"tile":)");
  static constexpr Literal address(R"(,"address":)");
  at = tile.match(at);
  if (at != nullptr)
    at = unsigned_integer(at, destination.tile);
  if (at != nullptr)
    at = address.match(at);
  if (at != nullptr)
    at = unsigned_integer(at, destination.address);
  if (at == nullptr || *at != '}')
    return nullptr;
  return at + 1;
}

const char *destination(const char *at, ExchangeScheduleDestination &destination) {
  if (const char *compact = compact_destination(at, destination); compact != nullptr)
    return compact;
  static constexpr std::array names{Literal("tile\""), Literal("address\"")};
  return object(at, names, [&](std::size_t index, const char *value) {
    if (index == 0)
      return unsigned_integer(value, destination.tile);
    return unsigned_integer(value, destination.address);
  });
}

} // namespace

std::size_t PlainTransferReader::read(const char *text,
                                      std::vector<ExchangeScheduleTransfer> &transfers) {
  const char *after_last = text;
  for (const char *at = skip_whitespace(text);;) {
    ExchangeScheduleTransfer read;
    at = transfer(at, read);
    if (at == nullptr)
      break;
    transfers.push_back(std::move(read));
    after_last = at;
    at = skip_whitespace(at);
    if (*at != ',')
      break;
    at = skip_whitespace(at + 1);
  }
  return static_cast<std::size_t>(after_last - text);
}

const char *PlainTransferReader::transfer(const char *at, ExchangeScheduleTransfer &transfer) {
  static constexpr std::array names{Literal("source\""), Literal("source_addresses\""),
                                    Literal("destinations\""), Literal("words\""),
                                    Literal("width\"")};
  return object(at, names, [&](std::size_t index, const char *value) -> const char * {
    switch (index) {
    case 0:
      return unsigned_integer(value, transfer.source);
    case 1:
      value = source_addresses(value);
      if (value != nullptr)
        transfer.source_addresses.assign(addresses_.begin(), addresses_.end());
      return value;
    case 2:
      value = destinations(value);
      if (value != nullptr)
        transfer.destinations.assign(destinations_.begin(), destinations_.end());
      return value;
    case 3:
      return unsigned_integer(value, transfer.words);
    default:
      return width(value, transfer.width);
    }
  });
}

const char *PlainTransferReader::source_addresses(const char *at) {
  addresses_.clear();
  return array(at, [&](const char *element) {
    std::uint32_t address = 0;
    element = unsigned_integer(element, address);
    addresses_.push_back(address);
    return element;
  });
}

const char *PlainTransferReader::destinations(const char *at) {
  destinations_.clear();
  return array(at, [&](const char *element) {
    ExchangeScheduleDestination read;
    element = destination(element, read);
    destinations_.push_back(read);
    return element;
  });
}

} // namespace vexa_codegen::exchange::json
