#include "tests/resources/named_resources.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ranges>
#include <regex>
#include <sstream>
#include <variant>

#include "platform/resource_format.h"

namespace resource_scan {
namespace {

namespace fs = std::filesystem;

struct Source {
  std::string path;
  std::string text;  // comments blanked out
};

// A value an argument can take: a number or a text.
using Value = std::variant<long long, std::string>;

// A four-character code, quoted as the program writes it (and so told apart from a name).
Value CodeValue(const std::string& four) {
  std::string v = "'";
  (v += four) += "'";
  return v;
}

// The index of the quote that ends the string or character literal opened at `i`.
size_t LiteralEnd(const std::string& s, size_t i) {
  const char q = s[i];
  for (++i; i < s.size() && s[i] != q; ++i)
    if (s[i] == '\\') ++i;
  return i;
}

// Comments become blanks (line breaks kept); string and character literals stay as they are.
std::string WithoutComments(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size(); ++i) {
    char c = out[i];
    if (c == '"' || c == '\'') {
      i = LiteralEnd(out, i);
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
      for (; i < out.size() && out[i] != '\n'; ++i) out[i] = ' ';
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
      size_t end = out.find("*/", i + 2);
      end = end == std::string::npos ? out.size() : end + 2;
      for (; i < end; ++i)
        if (out[i] != '\n') out[i] = ' ';
      --i;
    }
  }
  return out;
}

std::string Trim(std::string s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Index just past the bracket that closes the one at `open` (npos when unbalanced).
size_t Closing(const std::string& s, size_t open) {
  const char o = s[open], c = o == '(' ? ')' : o == '{' ? '}' : ']';
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == '"' || s[i] == '\'') {
      i = LiteralEnd(s, i);
      continue;
    }
    if (s[i] == o) ++depth;
    if (s[i] == c && --depth == 0) return i + 1;
  }
  return std::string::npos;
}

// Where `word` stands as a whole word in s[from, to).
std::vector<size_t> Occurrences(const std::string& s, const std::string& word, size_t from, size_t to) {
  auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::vector<size_t> at;
  for (size_t k = s.find(word, from); k != std::string::npos && k + word.size() <= to; k = s.find(word, k + 1))
    if ((k == 0 || !part(s[k - 1])) && (k + word.size() == s.size() || !part(s[k + word.size()]))) at.push_back(k);
  return at;
}

// The first `c` at or after `from` outside brackets and literals (npos when none).
size_t TopLevel(const std::string& s, char c, size_t from = 0) {
  int depth = 0;
  for (size_t i = from; i < s.size(); ++i) {
    char x = s[i];
    if (x == '"' || x == '\'') {
      i = LiteralEnd(s, i);
    } else if (x == '(' || x == '[' || x == '{') {
      ++depth;
    } else if (x == ')' || x == ']' || x == '}') {
      --depth;
    } else if (x == c && depth == 0) {
      return i;
    }
  }
  return std::string::npos;
}

// Splits at the top-level occurrences of `sep`.
std::vector<std::string> SplitTop(const std::string& s, char sep) {
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    size_t at = TopLevel(s, sep, from);
    parts.push_back(Trim(s.substr(from, at == std::string::npos ? std::string::npos : at - from)));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

class Scanner {
 public:
  explicit Scanner(std::vector<Source> sources) : sources_(std::move(sources)) { ReadConstants(); }

  // The values an expression can take at `at` in `file`; empty when one of them is unknown.
  std::vector<Value> Values(std::string e, const Source& file, size_t at, int depth = 0) {
    e = Trim(e);
    if (depth > 4 || e.empty()) return {};
    // A choice: the condition decides nothing here; both sides count.
    if (size_t q = TopLevel(e, '?'); q != std::string::npos) {
      size_t colon = MatchingColon(e, q);
      if (colon == std::string::npos) return {};
      return Both(Values(e.substr(q + 1, colon - q - 1), file, at, depth + 1),
                  Values(e.substr(colon + 1), file, at, depth + 1));
    }
    std::smatch m;
    static const std::regex kCast(R"re(^(?:static_cast<[^>]*>|int|int16_t|int32_t|uint16_t|UINT|short|(?:plat::)?ResKey|(?:plat::)?MAKEINTRESOURCE)\s*\(([\s\S]*)\)$)re");
    if (e.front() == '(' && Closing(e, 0) == e.size()) return Values(e.substr(1, e.size() - 2), file, at, depth);
    if (std::regex_match(e, m, kCast)) return Values(m[1], file, at, depth);
    static const std::regex kText(R"re(^"([^"\\]*)"$)re");
    if (std::regex_match(e, m, kText)) return {Value(std::string(m[1]))};
    static const std::regex kNumber(R"re(^-?\s*\d+$)re");
    if (std::regex_match(e, m, kNumber)) {
      std::string digits = e;
      std::erase_if(digits, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
      return {Value(std::stoll(digits))};
    }
    static const std::regex kName(R"re(^(?:\w+::)*(\w+)$)re");
    if (std::regex_match(e, m, kName)) {
      const std::string name = m[1];
      if (auto c = constants_.find(name); c != constants_.end()) {
        if (!c->second) return {};  // defined twice with different values
        return {*c->second};
      }
      return Local(name, file, at, depth);
    }
    static const std::regex kEntry(R"re(^(\w+)\s*\[[^\]]*\]$)re");
    if (std::regex_match(e, m, kEntry)) return TableEntries(m[1], depth);
    static const std::regex kCode(R"re(^MakeFourCharCode\s*\(\s*"([^"]{4})"\s*\)$)re");
    if (std::regex_match(e, m, kCode)) return {CodeValue(m[1])};
    static const std::regex kCall(R"re(^(\w+)\s*\(([\s\S]*)\)$)re");
    if (std::regex_match(e, m, kCall)) return Returns(m[1], depth);
    return {};
  }

  const std::vector<Source>& sources() const { return sources_; }

 private:
  // The ':' that ends the true side of the '?' at `q` (nested choices counted).
  static size_t MatchingColon(const std::string& s, size_t q) {
    int open = 0, depth = 0;
    for (size_t i = q + 1; i < s.size(); ++i) {
      char x = s[i];
      if (x == '(' || x == '[' || x == '{') ++depth;
      else if (x == ')' || x == ']' || x == '}') --depth;
      else if (depth == 0 && x == '?') ++open;
      else if (depth == 0 && x == ':' && !(i + 1 < s.size() && s[i + 1] == ':') && !(i > 0 && s[i - 1] == ':')) {
        if (open == 0) return i;
        --open;
      }
    }
    return std::string::npos;
  }

  static std::vector<Value> Both(std::vector<Value> a, const std::vector<Value>& b) {
    if (a.empty() || b.empty()) return {};
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // Named integer constants and four-character codes of every scanned file. A name given two
  // different values is known to be ambiguous and resolves to nothing.
  void ReadConstants() {
    static const std::regex kInt(
        R"re(\b(?:constexpr|const)\s+(?:int16_t|int32_t|uint16_t|int|UINT|long|short)\s+(\w+)\s*=\s*(-?\s*\d+)\s*;)re");
    static const std::regex kCode(R"re(\b(\w+)\s*=\s*MakeFourCharCode\s*\(\s*"([^"]{4})"\s*\)\s*;)re");
    // Line by line: a definition is written on one line, and short texts keep the matching fast.
    for (const Source& f : sources_) {
      std::istringstream lines(f.text);
      for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (line.find("const") != std::string::npos && std::regex_search(line, m, kInt)) {
          std::string digits = m[2];
          std::erase_if(digits, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
          Note(m[1], Value(std::stoll(digits)));
        } else if (line.find("MakeFourCharCode") != std::string::npos && std::regex_search(line, m, kCode)) {
          Note(m[1], CodeValue(m[2]));
        }
      }
    }
  }
  void Note(const std::string& name, const Value& v) {
    auto [it, fresh] = constants_.emplace(name, v);
    if (!fresh && it->second != v) it->second.reset();
  }

  // A local declared with an initialiser before `at` in the same file (indented: inside a
  // function; a variable of the file may change at run time): its initialiser.
  std::vector<Value> Local(const std::string& name, const Source& file, size_t at, int depth) {
    const std::regex decl("^[ \\t]+(?:const\\s+)?(?:int16_t|int32_t|uint16_t|int|UINT|short|auto|FourCharCode)\\s+" +
                          name + "\\s*=\\s*([^;]+);");
    for (size_t k : Occurrences(file.text, name, 0, at) | std::views::reverse) {
      size_t line = file.text.rfind('\n', k);
      line = line == std::string::npos ? 0 : line + 1;
      std::string text = file.text.substr(line, file.text.find('\n', k) - line);
      std::smatch m;
      if (std::regex_search(text, m, decl)) return Values(m[1], file, line, depth + 1);
    }
    return {};
  }

  // The first braced block (the braces included) whose opening `head` matches, ending in
  // '{', in any scanned file.
  struct Block {
    const Source* file = nullptr;
    size_t open = 0;
    std::string text;
  };
  std::optional<Block> FindBlock(const std::regex& head) const {
    for (const Source& f : sources_) {
      std::smatch m;
      if (!std::regex_search(f.text, m, head)) continue;
      size_t open = size_t(m.position(0) + m.length(0) - 1), close = Closing(f.text, open);
      if (close == std::string::npos) return std::nullopt;
      return Block{&f, open, f.text.substr(open, close - open)};
    }
    return std::nullopt;
  }

  // Every value of every expression; nothing when one of them is unknown.
  std::vector<Value> AllOf(const std::vector<std::pair<std::string, size_t>>& expressions, const Source& file,
                           int depth) {
    std::vector<Value> all;
    for (const auto& [e, at] : expressions) {
      std::vector<Value> v = Values(e, file, at, depth + 1);
      if (v.empty()) return {};
      all.insert(all.end(), v.begin(), v.end());
    }
    return all;
  }

  // The entries of a constant table `name[] = {...}` of any scanned file.
  std::vector<Value> TableEntries(const std::string& name, int depth) {
    std::optional<Block> b = FindBlock(std::regex("\\b" + name + "\\s*\\[[^\\]]*\\]\\s*=\\s*\\{"));
    if (!b) return {};
    std::vector<std::pair<std::string, size_t>> entries;
    for (const std::string& entry : SplitTop(b->text.substr(1, b->text.size() - 2), ','))
      if (!entry.empty()) entries.emplace_back(entry, b->open);
    return AllOf(entries, *b->file, depth);
  }

  // What a function of that name returns, over every return of its definition.
  std::vector<Value> Returns(const std::string& name, int depth) {
    std::optional<Block> b = FindBlock(std::regex("\\b" + name + "\\s*\\([^;{)]*\\)\\s*(?:const\\s*)?\\{"));
    if (!b) return {};
    static const std::regex ret(R"re(\breturn\s+([^;]+);)re");
    std::vector<std::pair<std::string, size_t>> returns;
    for (std::sregex_iterator it(b->text.begin(), b->text.end(), ret), end; it != end; ++it)
      returns.emplace_back((*it)[1], b->open + size_t(it->position(0)));
    return AllOf(returns, *b->file, depth);
  }

  std::vector<Source> sources_;
  std::map<std::string, std::optional<Value>> constants_;
};

// A loader and what its arguments name.
struct Loader {
  const char* name;
  Kind kind;
  int first;   // the argument of the list, number or name
  int second;  // StringList: the entry's argument; Typed: the number's; else -1
  int rtType;  // Named: the platform's resource type
};

constexpr Loader kLoaders[] = {
    {"skGetIndString", Kind::StringList, 1, 2, 0},
    {"MakeMessage", Kind::StringList, 0, 1, 0},
    {"skShowMessage", Kind::Message, 0, -1, 0},
    {"WarningAlert", Kind::Message, 0, -1, 0},
    {"skSubstituteParams", Kind::Message, 1, -1, 0},
    {"skGetResource", Kind::Typed, 0, 1, 0},
    {"skLookupErrorString", Kind::ErrorTable, 1, -1, 0},
    {"skLookupErrorStringOverride", Kind::ErrorTable, 1, -1, 0},
    {"LoadMenu", Kind::Named, 1, -1, plat::kRtMenu},
    {"LoadResMenu", Kind::Named, 0, -1, plat::kRtMenu},
    {"LoadAccelerators", Kind::Named, 1, -1, plat::kRtAccelerator},
    {"LoadIcon", Kind::Named, 1, -1, plat::kRtIcon},
    {"skLoadToolIcon", Kind::Named, 0, -1, plat::kRtIcon},
    {"LoadBitmap", Kind::Named, 1, -1, plat::kRtBitmap},
    {"LoadCursor", Kind::Named, 1, -1, plat::kRtCursor},
    {"RunDialogById", Kind::Named, 0, -1, plat::kRtDialog},
    {"skNewMessageDialog", Kind::Named, 2, -1, plat::kRtDialog},
};

}  // namespace

Scan ScanSources(const std::string& sourceRoot) {
  std::vector<Source> sources;
  for (const char* dir : {"toolbox", "app", "world", "dialogs", "run", "worldview"}) {
    fs::path folder = fs::path(sourceRoot) / dir;
    if (!fs::exists(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      sources.push_back({fs::relative(entry.path(), sourceRoot).string(), WithoutComments(text.str())});
    }
  }
  Scanner scanner(std::move(sources));
  Scan scan;
  for (const Loader& loader : kLoaders) {
    bool spelled = false;
    for (const Source& f : scanner.sources()) {
      for (size_t start : Occurrences(f.text, loader.name, 0, f.text.size())) {
        size_t open = f.text.find_first_not_of(" \t\r\n", start + std::strlen(loader.name));
        if (open == std::string::npos || f.text[open] != '(') continue;
        spelled = true;
        size_t close = Closing(f.text, open);
        if (close == std::string::npos) continue;
        std::vector<std::string> args = SplitTop(f.text.substr(open + 1, close - open - 2), ',');
        auto arg = [&](int i) { return i >= 0 && size_t(i) < args.size() ? args[size_t(i)] : std::string(); };
        const std::string where = f.path + ": " + f.text.substr(start, close - start);
        // A loader of the platform's own cursors takes no library.
        if (loader.kind == Kind::Named && loader.rtType == plat::kRtCursor && Trim(arg(0)) == "nullptr") continue;
        std::vector<Value> first = scanner.Values(arg(loader.first), f, open);
        std::vector<Value> second = loader.second >= 0 ? scanner.Values(arg(loader.second), f, open) : std::vector<Value>{Value(0LL)};
        for (const Value& a : first)
          for (const Value& b : second) {
            Reference r{loader.kind, "", loader.rtType, 0, 0, "", where};
            const long long* an = std::get_if<long long>(&a);
            const long long* bn = std::get_if<long long>(&b);
            switch (loader.kind) {
              case Kind::StringList:
                if (!an || !bn || *an < 0) continue;  // a negative list marks a second code
                r.number = *an;
                r.index = *bn;
                break;
              case Kind::Message:
              case Kind::ErrorTable:
                if (!an) continue;
                r.number = *an;
                break;
              case Kind::Typed: {
                const std::string* code = std::get_if<std::string>(&a);
                if (!code || !bn) continue;
                r.type = code->substr(1, 4);
                r.number = *bn;
                break;
              }
              case Kind::Named:
                if (an) r.number = *an;
                else r.name = std::get<std::string>(a);
                break;
            }
            scan.references.push_back(std::move(r));
          }
      }
    }
    if (!spelled) scan.loadersNotFound.push_back(loader.name);
  }
  return scan;
}

}  // namespace resource_scan
