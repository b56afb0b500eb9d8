/*
 * Holds a set of enumerators of E as bits of one 32-bit word, so E's values must lie in 0 to 31.
 * << and >> add and remove an element in place, while +, - and * give the union, difference and
 * intersection as new sets; FromBits wraps a ready mask.
 */
#pragma once
// A small set of enumerators, as the programs use for shift states, font styles and anchors.
// Enumerator n is bit n.
#include <cstdint>
#include <initializer_list>

template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Elements) {
    for (E e : Elements) bits_ |= Bit(e);
  }
  constexpr bool Contains(E Element) const { return (bits_ & Bit(Element)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& operator<<(E Element) {
    bits_ |= Bit(Element);
    return *this;
  }
  constexpr TSet& operator>>(E Element) {
    bits_ &= ~Bit(Element);
    return *this;
  }
  constexpr TSet operator+(TSet Other) const { return FromBits(bits_ | Other.bits_); }
  constexpr TSet operator-(TSet Other) const { return FromBits(bits_ & ~Other.bits_); }
  constexpr TSet operator*(TSet Other) const { return FromBits(bits_ & Other.bits_); }
  constexpr bool operator==(const TSet&) const = default;
  static constexpr TSet FromBits(std::uint32_t Bits) {
    TSet s;
    s.bits_ = Bits;
    return s;
  }

 private:
  // Enumerator 3 gives the mask 0x8.
  static constexpr std::uint32_t Bit(E e) { return std::uint32_t{1} << static_cast<unsigned>(e); }
  std::uint32_t bits_ = 0;
};
