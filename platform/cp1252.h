// The program's strings are Windows-1252 bytes; Qt and the operating system speak UTF-8.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace plat {

QString FromCp1252(std::string_view bytes);
// Characters Windows-1252 cannot hold become '?'; `lossless` (when given) tells whether any did.
std::string ToCp1252(const QString& text, bool* lossless = nullptr);

}  // namespace plat
