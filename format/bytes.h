// Little-endian loads and stores on byte buffers. Every multi-byte integer
// in the system's files goes through these; buffers are never cast to
// structs. Callers check bounds first (the views of glossary.h,
// nax_record.h and nax_file.h do), so these take fixed-size spans.
#ifndef FORMAT_BYTES_H_
#define FORMAT_BYTES_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace format {

inline std::uint16_t LoadU16(std::span<const std::uint8_t, 2> b) {
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}
inline std::uint32_t LoadU32(std::span<const std::uint8_t, 4> b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
inline std::uint64_t LoadU64(std::span<const std::uint8_t, 8> b) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[static_cast<std::size_t>(i)];
  return v;
}
inline std::int16_t LoadI16(std::span<const std::uint8_t, 2> b) {
  return static_cast<std::int16_t>(LoadU16(b));
}
inline double LoadF64(std::span<const std::uint8_t, 8> b) { return std::bit_cast<double>(LoadU64(b)); }

inline void StoreU16(std::span<std::uint8_t, 2> b, std::uint16_t v) {
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreU32(std::span<std::uint8_t, 4> b, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void StoreU64(std::span<std::uint8_t, 8> b, std::uint64_t v) {
  for (std::size_t i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void StoreI16(std::span<std::uint8_t, 2> b, std::int16_t v) {
  StoreU16(b, static_cast<std::uint16_t>(v));
}
inline void StoreF64(std::span<std::uint8_t, 8> b, double v) { StoreU64(b, std::bit_cast<std::uint64_t>(v)); }

// Offset forms for code that holds a whole buffer. REQUIRES: at + width <= buf.size().
inline std::uint16_t LoadU16At(std::span<const std::uint8_t> buf, std::size_t at) {
  return LoadU16(buf.subspan(at).first<2>());
}
inline std::uint32_t LoadU32At(std::span<const std::uint8_t> buf, std::size_t at) {
  return LoadU32(buf.subspan(at).first<4>());
}
inline double LoadF64At(std::span<const std::uint8_t> buf, std::size_t at) {
  return LoadF64(buf.subspan(at).first<8>());
}
inline void StoreU16At(std::span<std::uint8_t> buf, std::size_t at, std::uint16_t v) {
  StoreU16(buf.subspan(at).first<2>(), v);
}
inline void StoreU32At(std::span<std::uint8_t> buf, std::size_t at, std::uint32_t v) {
  StoreU32(buf.subspan(at).first<4>(), v);
}
inline void StoreF64At(std::span<std::uint8_t> buf, std::size_t at, double v) {
  StoreF64(buf.subspan(at).first<8>(), v);
}

}  // namespace format

#endif  // FORMAT_BYTES_H_
