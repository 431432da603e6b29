/*
 * Converts between code page 1252 bytes and Qt strings, using a table for bytes 0x80 to 0x9F;
 * other bytes equal their code points. Decode and encode are inverses, so bytes turned into a
 * string come back unchanged.
 */
#include "platform/charset.h"

#include <cstring>

namespace plat {
namespace {
// Code points of bytes 0x80..0x9F; 0 where the byte is unassigned (kept as the C1 control).
const char16_t kHigh[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                            0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

char16_t decode(unsigned char c) {
  if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80]) return kHigh[c - 0x80];
  return char16_t(c);
}

bool encode(char16_t u, char& out) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
    out = char(u);
    return true;
  }
  // 0x20AC matches entry 0 and gives byte 0x80; 0x81 meets an empty entry and gives itself.
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == u || (kHigh[i] == 0 && u == char16_t(0x80 + i))) {
      out = char(0x80 + i);
      return true;
    }
  return false;
}
}  // namespace

QString fromCp1252(const char* text, int n) {
  if (!text) return {};
  // Zero bytes inside the text are kept only when a length is given.
  if (n < 0) n = int(std::strlen(text));
  QString s;
  s.reserve(n);
  for (int i = 0; i < n; ++i) s.append(QChar(decode(static_cast<unsigned char>(text[i]))));
  return s;
}

std::string toCp1252(const QString& text) {
  std::string out;
  out.reserve(size_t(text.size()));
  // Goes by UTF-16 unit, so a surrogate pair becomes two question marks.
  for (QChar c : text) {
    char b;
    out.push_back(encode(c.unicode(), b) ? b : '?');
  }
  return out;
}

bool representableInCp1252(const QString& text) {
  char b;
  for (QChar c : text)
    if (!encode(c.unicode(), b)) return false;
  return true;
}

}  // namespace plat
