// Programs with their memory addresses cleared. The recipe cache compares the
// shape of two schedules' programs independently of where their data lives;
// clearing every address field makes programs that differ only in addresses
// compare equal.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vexa_exchange {

// `words` with every send operand and receive-pointer address cleared. A
// SENDPICP is read as two words; its second word's address bits are cleared
// only when the pair carries a receive pointer (not a paired-format marker).
std::vector<std::uint32_t> normalized_exchange_address_words(std::span<const std::uint32_t> words);

} // namespace vexa_exchange
