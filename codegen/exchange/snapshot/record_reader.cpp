// The On-Demand readers of the snapshot records.
#include "codegen/exchange/snapshot/record_reader.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <type_traits>

#include <fmt/format.h>

#include "codegen/exchange/snapshot/snapshot_file_text.hpp"

namespace vexa_codegen::exchange::json {
namespace {

using Unit = Parsed<void>;

// Moves a parsed value into `field`, or passes its error on and leaves the field as it was;
// returning Unit lets each field lambda end in `return assign(...)`.
template <typename T> Unit assign(T &field, Parsed<T> parsed) {
  if (!parsed)
    return std::unexpected(std::move(parsed.error()));
  field = std::move(*parsed);
  return {};
}

// The index of a key among `names` (N when it is none of them), compared on
// the key's bytes as written: the padded input guarantees the comparison may
// read past a short key.
template <std::size_t N>
std::size_t field_index(od::raw_json_string key, const std::array<std::string_view, N> &names) {
  // Compares raw bytes in `names` order. A key spelled with an escape sequence never matches here
  // even when its unescaped text would, so the caller falls back to has_escape and unescaping.
  for (std::size_t index = 0; index < N; ++index)
    if (key.unsafe_is_equal(names[index]))
      return index;
  return N;
}

// Whether a key as written contains an escape sequence, in which case only
// its unescaped text can be compared.
bool has_escape(od::raw_json_string key) {
  // Scans the raw key up to its closing quote; an escaped quote inside the key is preceded by its
  // backslash, so the loop returns true before it could take that quote for the end.
  for (const char *c = key.raw(); *c != '"'; ++c)
    if (*c == '\\')
      return true;
  return false;
}

// Reads a record given as an object: known keys go to `on_field` with their
// index in `names`; unknown keys are skipped; every known key must appear
// exactly once.
template <std::size_t N, typename OnField>
Unit read_object_fields(od::object object, const std::array<std::string_view, N> &names,
                        OnField &&on_field) {
  // One bit per name: a set bit turns a second occurrence into an error, and any bit still clear
  // after the loop is a missing field, reported in `names` order.
  std::bitset<N> seen;
  for (auto field_result : object) {
    od::field field;
    if (auto error = std::move(field_result).get(field))
      return std::unexpected(syntax_error(error));
    auto index = field_index(field.key(), names);
    // Most unknown keys are settled here without unescaping, since a raw mismatch with no
    // backslash cannot be any name. A skipped key's value is left unread, and advancing the object
    // iterator skips it whatever its shape.
    if (index == N) {
      if (!has_escape(field.key()))
        continue;
      std::string_view key;
      if (auto error = field.unescaped_key().get(key))
        return std::unexpected(syntax_error(error));
      // std::find gives end() when nothing matches, so the distance is N and the key is skipped
      // like any other unknown one.
      index = static_cast<std::size_t>(std::find(names.begin(), names.end(), key) - names.begin());
      if (index == N)
        continue;
    }
    // Checked before the value is read, so a repeated key fails even when its value would not
    // parse.
    if (seen[index])
      return std::unexpected(fmt::format("duplicate field `{}`", names[index]));
    seen[index] = true;
    if (auto read = on_field(index, field.value()); !read)
      return read;
  }
  // Runs only after the whole object has been iterated, so a missing field is reported at the
  // object's end.
  for (std::size_t index = 0; index < N; ++index)
    if (!seen[index])
      return std::unexpected(fmt::format("missing field `{}`", names[index]));
  return {};
}

// Reads a record given as an array of its field values in declaration order.
template <std::size_t N, typename OnField>
Unit read_array_fields(od::array array, std::string_view record, OnField &&on_field) {
  // Counts every element but passes only the first N to on_field, so an overlong array is still
  // reported with its real length: five values for a two-field record give `invalid length 5`.
  std::size_t count = 0;
  for (auto element_result : array) {
    od::value element;
    if (auto error = std::move(element_result).get(element))
      return std::unexpected(syntax_error(error));
    if (count < N)
      if (auto read = on_field(count, element); !read)
        return read;
    ++count;
  }
  if (count != N)
    return std::unexpected(
        fmt::format("invalid length {}, expected struct {} with {} elements", count, record, N));
  return {};
}

// Accepts a record as an object keyed by `names` or as an array of values. In both forms on_field
// gets the index into `names`, so array element 0 fills the field of the first name; any other
// JSON type is a type error naming `struct <record>`.
template <std::size_t N, typename OnField>
Unit read_record(od::value &value, std::string_view record,
                 const std::array<std::string_view, N> &names, OnField &&on_field) {
  od::json_type type;
  if (auto error = value.type().get(type))
    return std::unexpected(syntax_error(error));
  if (type == od::json_type::object) {
    od::object object;
    if (auto error = value.get_object().get(object))
      return std::unexpected(syntax_error(error));
    return read_object_fields(object, names, on_field);
  }
  if (type == od::json_type::array) {
    od::array array;
    if (auto error = value.get_array().get(array))
      return std::unexpected(syntax_error(error));
    return read_array_fields<N>(array, record, on_field);
  }
  return std::unexpected(type_error(value, fmt::format("struct {}", record)));
}

// The file text being read, if its pages may be released behind the reader.
// Set for the duration of one file read on this thread.
thread_local SnapshotFileText *releasable_text = nullptr;

template <typename T, typename ReadElement>
Parsed<std::vector<T>> read_sequence(od::value &value, ReadElement &&read_element) {
  od::json_type type;
  if (auto error = value.type().get(type))
    return std::unexpected(syntax_error(error));
  if (type != od::json_type::array)
    return std::unexpected(type_error(value, "a sequence"));
  od::array array;
  if (auto error = value.get_array().get(array))
    return std::unexpected(syntax_error(error));
  // Small elements are collected in a buffer kept between calls, so each
  // sequence is allocated once at its exact size instead of growing.
  constexpr bool small = std::is_trivially_copyable_v<T>;
  // Each T has its own buffer, so a transfer sequence and the address sequences read inside it
  // never share one. Its capacity survives clear(), so it stops growing once it has held the
  // longest sequence of that type on this thread.
  static thread_local std::vector<T> buffer;
  std::vector<T> direct;
  std::vector<T> &elements = small ? buffer : direct;
  elements.clear();
  for (auto element_result : array) {
    od::value element;
    if (auto error = std::move(element_result).get(element))
      return std::unexpected(syntax_error(error));
    // Only sequences of non-trivially-copyable records, transfers and problems, release text, and
    // only while a ReleaseBehind is alive on this thread. Text before the element about to be read
    // has been consumed; release_before keeps a margin and acts in large steps.
    if constexpr (!small)
      if (releasable_text != nullptr)
        releasable_text->release_before(element.raw_json_token().data());
    auto read = read_element(element);
    if (!read)
      return std::unexpected(std::move(read.error()));
    elements.push_back(std::move(*read));
  }
  // Copied out at its exact length; the buffer keeps its contents until the next sequence of this
  // type clears it.
  if constexpr (small)
    return std::vector<T>(buffer.begin(), buffer.end());
  else
    return direct;
}

Parsed<ExchangeItemWidth> width_from_name(std::string_view name) {
  if (name == "Word32")
    return ExchangeItemWidth::Word32;
  if (name == "Paired64")
    return ExchangeItemWidth::Paired64;
  return std::unexpected(
      fmt::format("unknown variant `{}`, expected `Word32` or `Paired64`", name));
}

// A width is the variant's name as a string, or an object with that single
// key mapped to null.
Parsed<ExchangeItemWidth> read_width(od::value &value) {
  // A string names the variant; an object must hold exactly one key, a variant name, mapped to
  // null. Numbers and other types fail as not an enum.
  od::json_type type;
  if (auto error = value.type().get(type))
    return std::unexpected(syntax_error(error));
  if (type == od::json_type::string) {
    std::string_view name;
    if (auto error = value.get_string().get(name))
      return std::unexpected(syntax_error(error));
    return width_from_name(name);
  }
  if (type != od::json_type::object)
    return std::unexpected(type_error(value, "enum ExchangeItemWidth"));
  od::object object;
  if (auto error = value.get_object().get(object))
    return std::unexpected(syntax_error(error));
  std::optional<ExchangeItemWidth> width;
  for (auto field_result : object) {
    od::field field;
    if (auto error = std::move(field_result).get(field))
      return std::unexpected(syntax_error(error));
    // A second key fails before it is examined, so an object naming both variants is rejected; an
    // empty object leaves `width` unset and fails after the loop with the same message.
    if (width)
      return std::unexpected(std::string("invalid type: map, expected enum ExchangeItemWidth"));
    std::string_view key;
    if (auto error = field.unescaped_key().get(key))
      return std::unexpected(syntax_error(error));
    auto named = width_from_name(key);
    if (!named)
      return named;
    bool is_null = false;
    // Only null is a unit variant's value: {"Paired64": null} is accepted, {"Paired64": 1} is not.
    if (auto error = field.value().is_null().get(is_null))
      return std::unexpected(syntax_error(error));
    if (!is_null)
      return std::unexpected(type_error(field.value(), "unit variant"));
    width = *named;
  }
  if (!width)
    return std::unexpected(std::string("invalid type: map, expected enum ExchangeItemWidth"));
  return *width;
}

Parsed<ExchangeScheduleDestination> read_destination(od::value &value) {
  static constexpr std::array<std::string_view, 2> names{"tile", "address"};
  ExchangeScheduleDestination destination;
  auto read = read_record(value, "ExchangeScheduleDestination", names,
                          [&](std::size_t index, od::value &field) -> Unit {
                            if (index == 0)
                              return assign(destination.tile, read_u16(field));
                            return assign(destination.address, read_u32(field));
                          });
  if (!read)
    return std::unexpected(std::move(read.error()));
  return destination;
}

Parsed<ExchangeScheduleProblem> read_problem(od::value &value);

} // namespace

Parsed<ExchangeScheduleTransfer> read_transfer(od::value &value) {
  // The order of `names` is also the element order of the array form, so reordering it would read
  // arrays into the wrong fields. The cases follow these indices, with `width` as the default for
  // index 4.
  static constexpr std::array<std::string_view, 5> names{"source", "source_addresses",
                                                         "destinations", "words", "width"};
  ExchangeScheduleTransfer transfer;
  auto read = read_record(
      value, "ExchangeScheduleTransfer", names, [&](std::size_t index, od::value &field) -> Unit {
        switch (index) {
        case 0:
          return assign(transfer.source, read_u16(field));
        case 1:
          return assign(transfer.source_addresses, read_sequence<std::uint32_t>(field, read_u32));
        case 2:
          return assign(transfer.destinations,
                        read_sequence<ExchangeScheduleDestination>(field, read_destination));
        case 3:
          return assign(transfer.words, read_u32(field));
        default:
          return assign(transfer.width, read_width(field));
        }
      });
  if (!read)
    return std::unexpected(std::move(read.error()));
  return transfer;
}

namespace {

Parsed<ExchangeScheduleProblem> read_problem(od::value &value) {
  static constexpr std::array<std::string_view, 2> names{"phase", "transfers"};
  ExchangeScheduleProblem problem;
  auto read = read_record(
      value, "ExchangeScheduleProblem", names, [&](std::size_t index, od::value &field) -> Unit {
        if (index == 0)
          return assign(problem.phase, read_u32(field));
        return assign(problem.transfers,
                      read_sequence<ExchangeScheduleTransfer>(field, read_transfer));
      });
  if (!read)
    return std::unexpected(std::move(read.error()));
  return problem;
}

} // namespace

Parsed<ExchangeScheduleSnapshot> read_snapshot(od::value &value) {
  // `tile_count` must fit a u16, and `phases` is a sequence of problems whose transfer sequences
  // release text behind the reader.
  static constexpr std::array<std::string_view, 3> names{"schema_version", "tile_count", "phases"};
  ExchangeScheduleSnapshot snapshot;
  auto read = read_record(
      value, "ExchangeScheduleSnapshot", names, [&](std::size_t index, od::value &field) -> Unit {
        switch (index) {
        case 0:
          return assign(snapshot.schema_version, read_u32(field));
        case 1:
          return assign(snapshot.tile_count, read_u16(field));
        default:
          return assign(snapshot.phases,
                        read_sequence<ExchangeScheduleProblem>(field, read_problem));
        }
      });
  if (!read)
    return std::unexpected(std::move(read.error()));
  return snapshot;
}

// Points `releasable_text` at `text` for this object's lifetime. The destructor resets it to null,
// not to an earlier value, so only one instance at a time may live on a thread.
ReleaseBehind::ReleaseBehind(SnapshotFileText &text) { releasable_text = &text; }
ReleaseBehind::~ReleaseBehind() { releasable_text = nullptr; }

} // namespace vexa_codegen::exchange::json
