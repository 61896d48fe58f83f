#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vl::db {

// Reads a stored text that holds a whole number (the last-sync mark, user and organisation
// ids): an optional sign, then digits only, within 64 bits; nothing for any other text.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

// Counts and sizes that records hold in 32 bits live in 64-bit columns. A 32-bit value is
// stored as its unsigned reading (0 to 4294967295), and a stored value is read back by its
// low 32 bits, so a signed value comes back as it went in.
template <typename T>
concept Integer32 = std::integral<T> && sizeof(T) == 4;

template <Integer32 T>
constexpr T low_32_bits(std::int64_t v) {
  return static_cast<T>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}
template <Integer32 T>
constexpr std::optional<T> low_32_bits(std::optional<std::int64_t> v) {
  if (!v) return std::nullopt;
  return low_32_bits<T>(*v);
}
template <Integer32 T>
constexpr std::optional<std::int64_t> unsigned_reading(std::optional<T> v) {
  if (!v) return std::nullopt;
  return static_cast<std::int64_t>(static_cast<std::uint32_t>(*v));
}

}  // namespace vl::db
