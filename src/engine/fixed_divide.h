#pragma once
// Division by a divisor that stays the same over many numerators, as a multiplication and a
// shift: the quotient equals n / d exactly for every numerator 0 <= n <= kMaxNumerator.
//
// Why it is exact: with l = ceil(log2 d), s = 31 + l and m = ceil(2^s / d), write
// m * d = 2^s + e with 0 <= e < d <= 2^l. Then n * m / 2^s = n / d + n * e / (d * 2^s), and
// n * e < 2^31 * 2^l = 2^s makes the added part smaller than 1 / d. The fraction of n / d is at
// most (d - 1) / d, so the sum stays below the next integer and the floor is n / d.
// Sizes: m = 2^31 when d is a power of two; otherwise d >= 2^(l-1) + 1 and
// m < 2^32 / (1 + 2^(1-l)) + 1 <= 2^32 - 3 for l <= 31, so m fits 32 bits and n * m < 2^63.
#include <cstdint>

namespace orv {

class TReciprocal {
 public:
  static constexpr uint32_t kMaxNumerator = 0x7FFFFFFF;
  static constexpr uint64_t kMaxDivisor = uint64_t{1} << 31;

  // divisor must lie in 1..kMaxDivisor.
  explicit constexpr TReciprocal(uint64_t divisor) {
    int l = 0;
    while ((uint64_t{1} << l) < divisor)
      ++l;
    shift_ = 31 + l;
    magic_ = static_cast<uint32_t>(((uint64_t{1} << shift_) - 1) / divisor + 1);
  }

  constexpr uint32_t Divide(uint32_t n) const {
    return static_cast<uint32_t>((uint64_t{n} * magic_) >> shift_);
  }

  constexpr uint32_t Magic() const { return magic_; }
  constexpr int Shift() const { return shift_; }

 private:
  uint32_t magic_ = 0;
  int shift_ = 0;
};

}  // namespace orv
