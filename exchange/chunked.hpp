// A sequence stored as reference-counted chunks of 128 elements. The phase
// program builder copies whole tile schedules to try a placement and then keeps
// or discards the copy; with chunks shared between copies, a copy costs one
// reference per chunk and a later change copies only the chunks it touches.
//
// Every chunk but the last holds exactly `chunk_size` elements and the last
// holds 1..chunk_size, so element i lives in chunk i / chunk_size at position
// i % chunk_size and there is never an empty chunk. A chunk referenced by more
// than one container is never changed in place: the changing container first
// replaces its reference with a private copy (copy-on-write).
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/invariant.hpp"

namespace vexa_exchange {

// A contiguous run of a `Chunked` sequence: a borrowed view of one chunk when
// the run lies inside it, otherwise an owned copy of the elements.
template <typename T> class ChunkedSlice {
public:
  explicit ChunkedSlice(std::span<const T> borrowed) : storage_(borrowed) {}
  explicit ChunkedSlice(std::vector<T> owned) : storage_(std::move(owned)) {}

  bool borrowed() const { return std::holds_alternative<std::span<const T>>(storage_); }

  std::span<const T> elements() const {
    if (const auto *view = std::get_if<std::span<const T>>(&storage_))
      return *view;
    return std::get<std::vector<T>>(storage_);
  }
  std::size_t size() const { return elements().size(); }
  bool empty() const { return elements().empty(); }
  const T &operator[](std::size_t i) const { return elements()[i]; }
  auto begin() const { return elements().begin(); }
  auto end() const { return elements().end(); }

private:
  std::variant<std::span<const T>, std::vector<T>> storage_;
};

template <typename T> class Chunked {
public:
  static constexpr std::size_t chunk_size = 128;

  class const_iterator;

  Chunked() = default;
  // Copies share every chunk; see `clone`.
  Chunked(const Chunked &) = default;
  Chunked &operator=(const Chunked &) = default;
  Chunked(Chunked &&other) noexcept
      : chunks_(std::move(other.chunks_)), len_(std::exchange(other.len_, 0)) {
    other.chunks_.clear();
  }
  Chunked &operator=(Chunked &&other) noexcept {
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    len_ = std::exchange(other.len_, 0);
    return *this;
  }

  // A container sharing all of this one's chunks: one reference per chunk.
  Chunked clone() const { return *this; }

  std::size_t len() const { return len_; }
  bool empty() const { return len_ == 0; }

  const T &get(std::size_t index) const {
    VEXA_INVARIANT(index < len_, "assertion failed: index < self.len");
    return (*chunks_[index / chunk_size])[index % chunk_size];
  }
  const T &operator[](std::size_t index) const { return get(index); }

  // The chunk structure, for callers that reason about sharing and layout.
  std::size_t chunk_count() const { return chunks_.size(); }
  std::span<const T> chunk(std::size_t k) const { return *chunks_[k]; }
  std::size_t chunk_capacity(std::size_t k) const { return chunks_[k]->capacity(); }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, len_); }

  // The elements start..end in order.
  std::ranges::subrange<const_iterator> range(std::size_t start, std::size_t end) const {
    check_range(start, end);
    return {const_iterator(this, start), const_iterator(this, end)};
  }

  // The elements start..end as one contiguous run, borrowed when the run is
  // empty or lies inside one chunk.
  ChunkedSlice<T> slice(std::size_t start, std::size_t end) const {
    check_range(start, end);
    if (start == end)
      return ChunkedSlice<T>(std::span<const T>());
    const std::size_t first_chunk = start / chunk_size;
    if (first_chunk == (end - 1) / chunk_size)
      return ChunkedSlice<T>(chunk(first_chunk).subspan(start % chunk_size, end - start));
    std::vector<T> owned;
    owned.reserve(end - start);
    for (const T &value : range(start, end))
      owned.push_back(value);
    return ChunkedSlice<T>(std::move(owned));
  }

  // The index of the first element for which `before` is false, the
  // elements being partitioned by it (every true before every false), as
  // std::partition_point finds it. It searches the chunks' last elements
  // first and then one chunk's contiguous elements: the schedules' binary
  // searches run on every candidate offset, and stepping an iterator through
  // the chunk table at each probe cost more than the comparisons.
  template <typename Predicate> std::size_t partition_point(Predicate before) const {
    const auto chunk_passes = [&](const ChunkPtr &c) { return before(c->back()); };
    const auto chunk = std::partition_point(chunks_.begin(), chunks_.end(), chunk_passes);
    if (chunk == chunks_.end())
      return len_;
    const std::span<const T> elements = **chunk;
    const auto inside = std::partition_point(elements.begin(), elements.end(), before);
    return static_cast<std::size_t>(chunk - chunks_.begin()) * chunk_size +
           static_cast<std::size_t>(inside - elements.begin());
  }

  void push(T value) {
    if (len_ % chunk_size == 0)
      chunks_.push_back(new_chunk());
    growable_chunk(chunks_.size() - 1).push_back(std::move(value));
    ++len_;
  }

  // Pushes the values in order (the two words of a paired send, for example).
  template <std::ranges::input_range R> void extend(R &&values) {
    for (auto &&value : values)
      push(T(std::forward<decltype(value)>(value)));
  }
  void extend(std::initializer_list<T> values) {
    for (const T &value : values)
      push(value);
  }

  // Inserts before `index`; each following chunk passes its overflowing last
  // element to the front of the next one. A full chunk hands its last element
  // on before it takes the new one, so it never reallocates past
  // `chunk_size`.
  void insert(std::size_t index, T value) {
    VEXA_INVARIANT(index <= len_, "assertion failed: index <= self.len");
    if (index == len_) {
      push(std::move(value));
      return;
    }
    std::size_t k = index / chunk_size;
    std::size_t position = index % chunk_size;
    for (;;) {
      if (k == chunks_.size())
        chunks_.push_back(new_chunk());
      std::vector<T> &current = growable_chunk(k);
      std::optional<T> carried;
      if (current.size() == chunk_size) {
        carried.emplace(std::move(current.back()));
        current.pop_back();
      }
      current.insert(current.begin() + static_cast<std::ptrdiff_t>(position), std::move(value));
      if (!carried)
        break;
      value = std::move(*carried);
      ++k;
      position = 0;
    }
    ++len_;
  }

  // Removes and returns the element at `index`; each following chunk passes
  // its first element to the end of the previous one.
  T remove(std::size_t index) {
    VEXA_INVARIANT(index < len_, "assertion failed: index < self.len");
    std::size_t k = index / chunk_size;
    std::vector<T> *previous = &writable_chunk(k);
    const auto position = previous->begin() + static_cast<std::ptrdiff_t>(index % chunk_size);
    T removed = std::move(*position);
    previous->erase(position);
    for (++k; k < chunks_.size(); ++k) {
      std::vector<T> &next = writable_chunk(k);
      previous->push_back(std::move(next.front()));
      next.erase(next.begin());
      previous = &next;
    }
    --len_;
    if (len_ % chunk_size == 0)
      chunks_.pop_back();
    return removed;
  }

  // Keeps the first `new_len` elements. Whole chunks past the end are released
  // without visiting their elements.
  void truncate(std::size_t new_len) {
    VEXA_INVARIANT(new_len <= len_, "assertion failed: len <= self.len");
    chunks_.resize((new_len + chunk_size - 1) / chunk_size);
    len_ = new_len;
    const std::size_t tail = new_len % chunk_size;
    if (tail == 0 || chunks_.back()->size() == tail)
      return;
    if (chunks_.back().use_count() == 1) {
      std::vector<T> &last = *chunks_.back();
      last.erase(last.begin() + static_cast<std::ptrdiff_t>(tail), last.end());
    } else {
      chunks_.back() = copy_chunk(chunk(chunks_.size() - 1).first(tail));
    }
  }

  friend bool operator==(const Chunked &a, const Chunked &b) {
    return a.len_ == b.len_ && std::ranges::equal(a, b);
  }

private:
  using ChunkPtr = std::shared_ptr<std::vector<T>>;

  // Chunks grow as they fill rather than being reserved whole: most of a
  // phase's sequences (one per tile for sends, receives, words and encoder
  // checkpoints) are short, and 1,472 tiles' worth of chunks reserved for
  // 128 elements each held more memory than the elements themselves.
  static ChunkPtr new_chunk() { return std::make_shared<std::vector<T>>(); }

  static ChunkPtr copy_chunk(std::span<const T> elements) {
    return std::make_shared<std::vector<T>>(elements.begin(), elements.end());
  }

  // The room a chunk of `size` elements grows to when it is full: doubling
  // up to a full chunk, so that a chunk never holds room past `chunk_size`
  // it will not use.
  static std::size_t grown_capacity(std::size_t size) {
    return std::min(chunk_size, std::max<std::size_t>(4, size * 2));
  }

  // Chunk k, made private to this container first if another one shares it.
  std::vector<T> &writable_chunk(std::size_t k) {
    if (chunks_[k].use_count() != 1)
      chunks_[k] = copy_chunk(*chunks_[k]);
    return *chunks_[k];
  }

  // Chunk k, writable and with room for one more element unless it is full.
  // A shared chunk is copied straight into that room: copying it exactly and
  // then growing it allocated and copied twice on every first change after a
  // placement was tried on a copy of the schedule.
  std::vector<T> &growable_chunk(std::size_t k) {
    std::vector<T> &chunk = *chunks_[k];
    const std::size_t size = chunk.size();
    const std::size_t room = size < chunk_size ? grown_capacity(size) : chunk_size;
    if (chunks_[k].use_count() != 1) {
      auto copy = std::make_shared<std::vector<T>>();
      copy->reserve(room);
      copy->assign(chunk.begin(), chunk.end());
      chunks_[k] = std::move(copy);
      return *chunks_[k];
    }
    if (size == chunk.capacity() && size < chunk_size)
      chunk.reserve(room);
    return chunk;
  }

  void check_range(std::size_t start, std::size_t end) const {
    VEXA_INVARIANT(start <= end && end <= len_,
                   "assertion failed: range.start <= range.end && range.end <= self.len");
  }

  std::vector<ChunkPtr> chunks_;
  std::size_t len_ = 0;
};

// Random access by element index, so binary searches over a schedule's
// ordered events work directly on the chunked sequence.
template <typename T> class Chunked<T>::const_iterator {
public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T *;
  using reference = const T &;

  const_iterator() = default;

  reference operator*() const { return owner_->get(index_); }
  pointer operator->() const { return &owner_->get(index_); }
  reference operator[](difference_type n) const { return *(*this + n); }

  const_iterator &operator++() {
    ++index_;
    return *this;
  }
  const_iterator operator++(int) {
    const_iterator old = *this;
    ++index_;
    return old;
  }
  const_iterator &operator--() {
    --index_;
    return *this;
  }
  const_iterator operator--(int) {
    const_iterator old = *this;
    --index_;
    return old;
  }
  const_iterator &operator+=(difference_type n) {
    index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
    return *this;
  }
  const_iterator &operator-=(difference_type n) { return *this += -n; }
  friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
  friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
  friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const const_iterator &a, const const_iterator &b) {
    return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
  }
  friend bool operator==(const const_iterator &a, const const_iterator &b) {
    return a.index_ == b.index_;
  }
  friend std::strong_ordering operator<=>(const const_iterator &a, const const_iterator &b) {
    return a.index_ <=> b.index_;
  }

private:
  friend class Chunked;
  const_iterator(const Chunked *owner, std::size_t index) : owner_(owner), index_(index) {}

  const Chunked *owner_ = nullptr;
  std::size_t index_ = 0;
};

} // namespace vexa_exchange
