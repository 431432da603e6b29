/*
 * Reads and rewrites INI settings files as plain lines; nothing parsed is kept between calls, so
 * each access reads the file again. ProfilePath turns the given name into a path, putting a bare
 * name in the configuration directory and applying the confinement if one is set. ReadLines then
 * supplies the lines, and SectionOf and KeyOf classify them as views into those strings, which
 * must outlive the views. A read stops at the first match, while a write builds the whole new list
 * of lines and swaps it in through a temporary file. The confinement is state of the whole process
 * and affects only paths asked for after it is set.
 */
#include "platform/profile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/cp1252.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Only a to z are folded, so accented letters must match byte for byte.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// The text of a file's name and path is Windows-1252 in the program and UTF-8 outside.
fs::path NativePath(const std::string& cp1252) {
  return fs::path(FromCp1252(cp1252).toUtf8().toStdString());
}

// A file that cannot be opened gives no lines, just like an empty one: readers then fall back to
// the default and the writer starts a new file.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(fs::path(path), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode leaves the CR of a CRLF ending in place. It is dropped here, and a rewrite ends
    // lines with LF alone.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A "[name]" line gives the section's name.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  // Text behind the bracket is ignored: "[ Main ] x" names the section "Main".
  size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// A "key=value" line outside comments.
bool KeyOf(std::string_view line, std::string_view* key, std::string_view* value) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c".
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  // A line such as "=5" is no key line. The outputs may have been set by then, so they count only
  // when the answer is true.
  return !key->empty();
}

std::string_view Unquote(std::string_view v) {
  // The length test keeps a lone quote from serving as both ends. Just one pair is taken off, and
  // the two quotes must be of the same kind.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Copies a list of names, each ended by a zero, with a second zero after the last.
int CopyList(const std::vector<std::string>& names, char* buffer, int size) {
  if (size < 2) {
    if (size == 1) buffer[0] = 0;
    return 0;
  }
  int at = 0;
  for (const std::string& n : names) {
    for (char c : n) {
      // Two bytes stay reserved for the closing zeros. With "ab" and "c" in a buffer of 5, the
      // limit is 3: "ab" and its zero fill it, "c" is dropped, and the answer is 3.
      if (at >= size - 2) break;
      buffer[at++] = c;
    }
    if (at >= size - 2) break;
    buffer[at++] = 0;
  }
  // The position is at most size - 2 here, so both zeros fit; an empty list becomes two zeros.
  buffer[at] = 0;
  buffer[at + 1 < size ? at + 1 : at] = 0;
  return at;
}

int CopyValue(std::string_view v, char* buffer, int size) {
  if (size <= 0) return 0;
  // One byte is kept for the final zero: "hello" into a buffer of 4 gives "hel" and the answer 3.
  int n = static_cast<int>(v.size() < static_cast<size_t>(size - 1) ? v.size() : static_cast<size_t>(size - 1));
  std::memcpy(buffer, v.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

}  // namespace

std::string ConfigDirectoryFrom(const char* skConfigDir, const char* xdgConfigHome, const char* home) {
  if (skConfigDir && *skConfigDir) return skConfigDir;
  if (xdgConfigHome && *xdgConfigHome) return std::string(xdgConfigHome) + "/sk";
  // Without a home directory the result is relative to the working directory: "./.config/sk".
  return std::string(home && *home ? home : ".") + "/.config/sk";
}

namespace {
struct Confinement {
  fs::path root;  // absolute and normal; empty: not confined
  ConfigRefusal refused = nullptr;
};
Confinement& confinement() {
  static Confinement c;
  return c;
}

// Resolves "." and ".." in the text of the path alone, so the directory need not exist, and
// "/r/../x" is not taken to lie in "/r".
fs::path Normal(const std::string& dir) { return fs::absolute(fs::path(dir)).lexically_normal(); }

// Compares whole path elements, not characters: "/tmp/ab" is not inside "/tmp/a". Both paths must
// have gone through Normal.
bool Inside(const fs::path& dir, const fs::path& root) {
  auto [r, d] = std::mismatch(root.begin(), root.end(), dir.begin(), dir.end());
  // A trailing separator of the root leaves an empty last element.
  return r == root.end() || (std::next(r) == root.end() && r->empty());
}
}  // namespace

void ConfineConfigDirectory(const std::string& root, ConfigRefusal refused) {
  // The root is made absolute now, so a later change of working directory does not move it.
  confinement() = {Normal(root), refused};
}

namespace {
// The directory itself, or the confinement's root in place of one outside it.
std::string Confined(const std::string& dir) {
  const Confinement& c = confinement();
  // A directory that passes is returned as it was given, not in its normal form.
  if (c.root.empty() || Inside(Normal(dir), c.root)) return dir;
  if (c.refused) c.refused(dir, c.root.string());
  return c.root.string();
}
}  // namespace

std::string ConfigDirectory() {
  return Confined(ConfigDirectoryFrom(std::getenv("SK_CONFIG_DIR"), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
}

std::string ProfilePath(const char* file) {
  std::string name = file && *file ? file : "sk.ini";
  // The name is the program's text; the configuration directory the operating system's.
  if (name.find('/') != std::string::npos) {
    // A name with a folder skips the configuration directory but not the confinement. Only the
    // folder is replaced: with root "/tmp/t", "/home/a.ini" becomes "/tmp/t/a.ini".
    fs::path path = NativePath(name);
    return (fs::path(Confined(path.parent_path().string())) / path.filename()).string();
  }
  return (fs::path(ConfigDirectory()) / NativePath(name)).string();
}

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* buffer, int size, const char* file) {
  if (buffer == nullptr || size <= 0) return 0;
  std::vector<std::string> lines = ReadLines(ProfilePath(file));
  if (section == nullptr) {
    std::vector<std::string> names;
    for (const std::string& l : lines)
      if (auto s = SectionOf(l)) names.emplace_back(*s);
    return CopyList(names, buffer, size);
  }
  bool inside = false;
  std::vector<std::string> keys;
  for (const std::string& l : lines) {
    if (auto s = SectionOf(l)) {
      if (inside) break;  // the first section of that name decides
      inside = SameName(*s, section);
      continue;
    }
    std::string_view k, v;
    if (!inside || !KeyOf(l, &k, &v)) continue;
    if (key == nullptr) {
      keys.emplace_back(k);
    } else if (SameName(k, key)) {
      // The first matching key in the section wins. Quotes are taken off before the cut to size,
      // so they use up no room.
      return CopyValue(Unquote(v), buffer, size);
    }
  }
  if (key == nullptr) return CopyList(keys, buffer, size);
  // The default is copied as it stands, quotes included.
  return CopyValue(defaultValue ? defaultValue : "", buffer, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
  if (section == nullptr || key == nullptr) return defaultValue;
  // The marker tells a missing key from an empty value: "k=" gives 0, not the default.
  constexpr char kMissing[] = "\x01missing";
  char buf[64];
  GetPrivateProfileString(section, key, kMissing, buf, sizeof buf, file);
  if (std::strcmp(buf, kMissing) == 0) return defaultValue;
  std::string_view v = Trim(buf);
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  long long n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    // Capping at every digit keeps long numbers from overflowing. The cap is one above the largest
    // int so that "-2147483648" still comes out exactly; positive numbers lose that one below.
    if (n > 2147483648LL) n = 2147483648LL;
  }
  if (negative) n = -n;
  if (n > 2147483647LL) n = 2147483647LL;
  return static_cast<int>(n);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  if (section == nullptr) return false;
  const std::string path = ProfilePath(file);
  std::vector<std::string> lines = ReadLines(path);
  std::vector<std::string> out;
  bool found = false, done = false, inside = false;
  size_t insertAt = 0;  // behind the last key line of the section
  for (const std::string& l : lines) {
    if (auto s = SectionOf(l)) {
      // Just the first section of that name is edited; a later one with the same name passes
      // through unchanged, since reads stop at the first too.
      inside = !found && SameName(*s, section);
      if (inside) {
        found = true;
        if (key == nullptr) continue;  // the whole section goes
        out.push_back(l);
        insertAt = out.size();
        continue;
      }
      out.push_back(l);
      continue;
    }
    if (inside) {
      if (key == nullptr) continue;
      std::string_view k, v;
      if (KeyOf(l, &k, &v)) {
        if (!done && SameName(k, key)) {
          done = true;
          // The key keeps its spelling from the file. A null value writes no line, but the key
          // still counts as done, so nothing is added below.
          if (value != nullptr) out.push_back(std::string(k) + "=" + value);
          insertAt = out.size();
          continue;
        }
        out.push_back(l);
        insertAt = out.size();
        continue;
      }
    }
    out.push_back(l);
  }
  if (key != nullptr && value != nullptr && !done) {
    std::string line = std::string(key) + "=" + value;
    if (found) {
      // A new key goes right behind the section's last key line, ahead of blank lines and comments
      // that trail the section.
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
    } else {
      // A blank line sets off the new section, unless the file is empty or already ends with one.
      if (!out.empty() && !Trim(out.back()).empty()) out.emplace_back();
      out.push_back(std::string("[") + section + "]");
      out.push_back(line);
    }
  }

  std::error_code ec;
  fs::path target(path);
  // The error is not looked at here: without the directory, opening the temporary file fails and
  // the answer is false.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  fs::path temp = target;
  // The temporary file lies beside the target so that the rename stays within one file system and
  // replaces the file in one step. The process id keeps two processes from writing the same one.
  temp += ".tmp" + std::to_string(getpid());
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    for (const std::string& l : out) o << l << '\n';
    // Flushing brings out write errors, such as a full disk, before the test; the end of the block
    // closes the file before the rename.
    o.flush();
    if (!o) {
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace plat
