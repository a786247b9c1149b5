// The memory elements a byte span touches, walked in place. A placement asks
// the hazard histories about the source and every destination at each
// candidate offset and records them once more when it commits; most spans
// touch one or two elements, so listing them in a fresh vector every time
// cost more than the histories' own searches.
#pragma once

#include <cstdint>
#include <iterator>

#include "codegen/exchange/hazards/memory_element.hpp"

namespace vexa_codegen::exchange::hazards {

// The elements of [address, address + 4 * words), ascending and without
// duplicates, with the end saturating at 0xFFFFFFFF: the same elements, in
// the same order, as `span_memory_elements`, which is built from this walk.
class MemoryElementWalk {
public:
  class iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ExchangeMemoryElement;
    using difference_type = std::ptrdiff_t;
    using pointer = const ExchangeMemoryElement *;
    using reference = ExchangeMemoryElement;

    iterator() = default;

    ExchangeMemoryElement operator*() const { return memory_element_of(position_); }
    // Each step starts at the previous element's end, so the walk visits every
    // element once and stops at the saturated end.
    iterator &operator++() {
      position_ = memory_element_end(memory_element_of(position_));
      if (position_ >= end_)
        position_ = end_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator &a, const iterator &b) {
      return a.position_ == b.position_;
    }

  private:
    friend class MemoryElementWalk;
    iterator(std::uint32_t position, std::uint32_t end) : position_(position), end_(end) {}

    std::uint32_t position_ = 0;
    std::uint32_t end_ = 0;
  };

  MemoryElementWalk(std::uint32_t address, std::uint32_t words);

  // An empty span starts at its end.
  iterator begin() const { return {start_, end_}; }
  iterator end() const { return {end_, end_}; }
  bool empty() const { return start_ == end_; }

private:
  std::uint32_t start_ = 0;
  std::uint32_t end_ = 0;
};

} // namespace vexa_codegen::exchange::hazards
