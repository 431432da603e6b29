/*
 * Converts between Windows-1252 bytes and Qt's UTF-16 strings through one shared table, so both
 * directions agree on every byte.
 */
#include "platform/cp1252.h"

#include "platform/cp1252_table.h"

namespace plat {
namespace {
char16_t Decode(unsigned char c) {
  // An undefined byte such as 0x81 has a zero in the table and falls through to U+0081.
  if (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80] != 0) return kCp1252High[c - 0x80];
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
    char32_t u = text.at(i).unicode();
    // A surrogate pair is one character, so it becomes one '?' rather than two.
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      u = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      ++i;
    }
    int byte = Cp1252ByteOf(u);
    if (byte < 0) {
      ok = false;
      byte = '?';
    }
    out.push_back(static_cast<char>(byte));
  }
  if (lossless) *lossless = ok;
  return out;
}

}  // namespace plat
