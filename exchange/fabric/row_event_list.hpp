// The receive events of one instruction row. A row has at most eight words
// after its entry sync, so it yields at most eight events; keeping them inline
// lets the phase program builder recompute a receiver's window at many
// candidate offsets without allocating.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "exchange/words/receive_event.hpp"
#include "runtime/invariant.hpp"

namespace vexa_exchange {

class RowEventList {
public:
  static constexpr std::size_t capacity = 8;

  RowEventList() = default;
  RowEventList(std::initializer_list<ReceiveEvent> events) {
    for (const ReceiveEvent &event : events)
      push_back(event);
  }

  void push_back(const ReceiveEvent &event) {
    VEXA_INVARIANT(size_ < capacity, "row events fit a row");
    events_[size_++] = event;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const ReceiveEvent &operator[](std::size_t i) const { return events_[i]; }
  ReceiveEvent &operator[](std::size_t i) { return events_[i]; }
  const ReceiveEvent *begin() const { return events_.data(); }
  const ReceiveEvent *end() const { return events_.data() + size_; }
  ReceiveEvent *begin() { return events_.data(); }
  ReceiveEvent *end() { return events_.data() + size_; }
  std::span<const ReceiveEvent> span() const { return {begin(), end()}; }

  // Removes the events matching `drop`, keeping the order of the others.
  template <typename Predicate> void erase_if(Predicate drop) {
    const auto kept = std::remove_if(begin(), end(), drop);
    size_ = static_cast<std::uint8_t>(kept - begin());
  }

  // Insertion sort: stable, and without the buffer std::stable_sort allocates.
  void stable_sort_by_time() {
    for (std::size_t i = 1; i < size_; ++i) {
      const ReceiveEvent moving = events_[i];
      std::size_t j = i;
      for (; j > 0 && events_[j - 1].time > moving.time; --j)
        events_[j] = events_[j - 1];
      events_[j] = moving;
    }
  }

  friend bool operator==(const RowEventList &a, const RowEventList &b) {
    return std::ranges::equal(a.span(), b.span());
  }

private:
  std::array<ReceiveEvent, capacity> events_{};
  std::uint8_t size_ = 0;
};

} // namespace vexa_exchange
