// The transfers of one ready group: transfers ready at the start that share
// all endpoints, of which only the best waits in the head heap. Their keys
// are never refreshed while they wait here, so the order in which they are
// handed out is fixed once the group is complete: the members are sorted
// once and then taken from the end.
#pragma once

#include <algorithm>
#include <vector>

#include "codegen/exchange/construct/ready_transfer.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {

class ReadyGroup {
public:
  void add(const ReadyTransfer &entry) { members_.push_back(entry); }
  // Orders the members once every one has been added.
  void seal() {
    std::ranges::sort(
        members_, [](const ReadyTransfer &a, const ReadyTransfer &b) { return outranks(b, a); });
  }

  bool empty() const { return members_.empty(); }
  const ReadyTransfer &top() const {
    VEXA_INVARIANT(!members_.empty(), "nonempty ready group");
    return members_.back();
  }
  void pop() {
    VEXA_INVARIANT(!members_.empty(), "nonempty ready group");
    members_.pop_back();
  }

private:
  // Sorted so that the best member is last.
  std::vector<ReadyTransfer> members_;
};

} // namespace vexa_codegen::exchange
