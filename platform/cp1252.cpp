#include "platform/cp1252.h"

namespace plat {
namespace {
// 0x80..0x9F; 0 marks the five bytes the character set leaves undefined, kept as C1 controls.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t Decode(unsigned char c) {
  if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] != 0) return kHigh[c - 0x80];
  return c;
}
}  // namespace

QString FromCp1252(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) out.append(QChar(Decode(static_cast<unsigned char>(c))));
  return out;
}

std::string ToCp1252(const QString& text, bool* lossless) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  bool ok = true;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char16_t u = text.at(i).unicode();
    int byte = -1;
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      byte = u;
    } else if (u >= 0x80 && u < 0xA0) {
      if (kHigh[u - 0x80] == 0) byte = u;  // an undefined byte maps to itself both ways
    }
    if (byte < 0) {
      for (int k = 0; k < 32; ++k)
        if (kHigh[k] == u) byte = 0x80 + k;
    }
    if (byte < 0) {
      ok = false;
      byte = '?';
      if (text.at(i).isHighSurrogate() && i + 1 < text.size()) ++i;
    }
    out.push_back(static_cast<char>(byte));
  }
  if (lossless) *lossless = ok;
  return out;
}

}  // namespace plat
