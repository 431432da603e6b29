// The program's strings are Windows-1252 bytes; Qt's are Unicode.
#pragma once

#include <QString>

#include <string>

namespace plat {

QString fromCp1252(const char* text, int n);  // n < 0: up to the first zero byte
std::string toCp1252(const QString& text);    // characters outside the set become '?'
bool representableInCp1252(const QString& text);

}  // namespace plat
