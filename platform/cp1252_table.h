// The characters of Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the character set
// leaves undefined, which map to the C1 control of the same number both ways.
#pragma once

namespace plat {
inline constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of a character, or -1 when Windows-1252 cannot hold it.
constexpr int Cp1252ByteOf(char32_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<int>(u);
  if (u >= 0x80 && u < 0xA0) return kCp1252High[u - 0x80] == 0 ? static_cast<int>(u) : -1;
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] != 0 && kCp1252High[k] == u) return 0x80 + k;
  return -1;
}
}  // namespace plat
