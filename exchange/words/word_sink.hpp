// Where emitted instruction words go. The receive-event lowering and delay
// filling write into rows under construction (a plain vector) and into whole
// tile programs (the encoder's chunked word list) alike; SENDPICP alignment
// depends on the index a word lands at in the whole program, so a sink also
// reports how many program words precede the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexa_exchange {

class WordSink {
public:
  virtual void push(std::uint32_t word) = 0;
  // Program index of the next word pushed.
  virtual std::size_t words_written() const = 0;

protected:
  WordSink() = default;
  WordSink(const WordSink &) = default;
  WordSink &operator=(const WordSink &) = default;
  ~WordSink() = default;
};

// Appends to a vector that holds the program from its first word.
class VectorWordSink final : public WordSink {
public:
  explicit VectorWordSink(std::vector<std::uint32_t> &words) : words_(&words) {}
  void push(std::uint32_t word) override { words_->push_back(word); }
  std::size_t words_written() const override { return words_->size(); }

private:
  std::vector<std::uint32_t> *words_;
};

} // namespace vexa_exchange
