// A word sink over a tile program held as a chunked word list, so that the
// receive-event lowering and delay filling can write straight into a program
// whose earlier words are shared with a previous encoding.
#pragma once

#include <cstdint>

#include "exchange/chunked.hpp"
#include "exchange/words/word_sink.hpp"

namespace vexa_exchange {

class ChunkedWordSink final : public WordSink {
public:
  explicit ChunkedWordSink(Chunked<std::uint32_t> &words) : words_(&words) {}
  void push(std::uint32_t word) override { words_->push(word); }
  std::size_t words_written() const override { return words_->len(); }

private:
  Chunked<std::uint32_t> *words_;
};

} // namespace vexa_exchange
