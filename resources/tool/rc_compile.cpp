/*
 * Compiles line-based resource sources into the bytes of one resource file. Add splits a source
 * into Line objects and hands each statement to the method for its keyword; a block's method pulls
 * its body lines through Body, which moves the same pos_ as the outer loop. The methods build byte
 * vectors and pass them to Store, which gathers the items of all sources in one map keyed by type
 * and name. Write then lays out header, directory and data from that map. An error is thrown from
 * Line::Fail as a CompileError and ends in Compile, which turns it into a false result.
 */
#include "rc_compile.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "platform/cp1252_table.h"
#include "platform/resource_format.h"

namespace rc {
namespace {

// A resource type or name, either a number or a text. The unused half must stay 0 or empty,
// because the ordering compares all three fields and a leftover value would make equal keys
// differ. Texts sort before numbers, since false sorts before true.
struct Key {
  bool isNumber;
  int32_t number;
  std::string text;
  bool operator<(const Key& o) const {
    return std::tie(isNumber, number, text) < std::tie(o.isNumber, o.number, o.text);
  }
};

struct Item {
  Key type, name;
  std::vector<uint8_t> bytes;
  // Source name and line of the definition, quoted when a second one collides with it.
  std::string where;
};

struct CompileError {
  std::string what;
};

// A reading cursor over one source line. The methods only move at_ forward, so code that has to
// look ahead works on a copy of the Line.
class Line {
 public:
  Line(std::string text, std::string where) : s_(std::move(text)), where_(std::move(where)) {}
  const std::string& where() const { return where_; }
  [[noreturn]] void Fail(const std::string& what) const { throw CompileError{where_ + ": " + what}; }

  void SkipBlanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r')) ++at_;
  }
  // Only a '#' met where a token could start counts as the end; inside a quoted text, Quoted
  // consumes it as an ordinary character. As a side effect at_ moves past blanks.
  bool AtEnd() {
    SkipBlanks();
    return at_ >= s_.size() || s_[at_] == '#';
  }
  // Gives an empty string at the end of the line instead of failing, so callers must treat that
  // case as an unknown word. A quote does not end a word: without a blank, item"Open" is read as
  // one piece.
  std::string Word() {
    SkipBlanks();
    size_t start = at_;
    while (at_ < s_.size() && s_[at_] != ' ' && s_[at_] != '\t' && s_[at_] != '\r' && s_[at_] != '#') ++at_;
    return s_.substr(start, at_ - start);
  }
  int64_t Number(int64_t lo, int64_t hi) {
    std::string w = Word();
    if (w.empty()) Fail("a number is missing");
    size_t i = 0;
    bool neg = false;
    // Steps past either sign; a sign with no digits after it then fails the next check.
    if (w[0] == '-' || w[0] == '+') neg = w[i++] == '-';
    if (i >= w.size()) Fail("not a number: " + w);
    int64_t v = 0;
    for (; i < w.size(); ++i) {
      if (w[i] < '0' || w[i] > '9') Fail("not a number: " + w);
      v = v * 10 + (w[i] - '0');
      // Tested after each digit, so v is at most 2 to the 40th before the next multiplication by
      // ten and cannot overflow int64_t. The exact limits are applied below, once the sign is
      // known.
      if (v > (int64_t{1} << 40)) Fail("number out of range: " + w);
    }
    if (neg) v = -v;
    if (v < lo || v > hi) Fail("number out of range: " + w);
    return v;
  }
  // A quoted text, converted from UTF-8 to Windows-1252.
  std::string Quoted() {
    SkipBlanks();
    if (at_ >= s_.size() || s_[at_] != '"') Fail("a quoted text is missing");
    ++at_;
    std::string out;
    while (true) {
      if (at_ >= s_.size()) Fail("unterminated text");
      unsigned char c = static_cast<unsigned char>(s_[at_++]);
      if (c == '"') break;
      if (c == '\\') {
        if (at_ >= s_.size()) Fail("unterminated text");
        char e = s_[at_++];
        switch (e) {
          case 'n': out.push_back('\n'); break;
          case 't': out.push_back('\t'); break;
          case '"': out.push_back('"'); break;
          case '\\': out.push_back('\\'); break;
          case 'x': {
            // at_ is at most size() here, so the unsigned subtraction cannot wrap.
            if (s_.size() - at_ < 2) Fail("\\x needs two hex digits");
            int v = 0;
            for (int k = 0; k < 2; ++k) {
              char h = s_[at_++];
              int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                      : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
              if (d < 0) Fail("\\x needs two hex digits");
              v = v * 16 + d;
            }
            // The byte goes in as given, without the conversion that other characters get: \x41
            // gives 4 * 16 + 1 = 65.
            out.push_back(static_cast<char>(v));
            break;
          }
          default: Fail(std::string("unknown escape \\") + e);
        }
        continue;
      }
      char32_t u = c;
      // The lead byte tells how many continuation bytes follow. For the bytes C3 A9, more is 1, u
      // starts as C3 & 1F = 3, and (3 << 6) | 29 gives E9, all in hex.
      int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
      if (more < 0) Fail("text is not UTF-8");
      if (more > 0) u = c & (0x3F >> more);
      for (int k = 0; k < more; ++k) {
        if (at_ >= s_.size() || (static_cast<unsigned char>(s_[at_]) & 0xC0) != 0x80) Fail("text is not UTF-8");
        u = (u << 6) | (static_cast<unsigned char>(s_[at_++]) & 0x3F);
      }
      // Each character becomes one byte, so the limits of 255 that callers put on size() count
      // stored characters, not the UTF-8 bytes of the source.
      int byte = plat::Cp1252ByteOf(u);
      if (byte < 0) Fail("a character Windows-1252 cannot hold");
      out.push_back(static_cast<char>(byte));
    }
    return out;
  }
  bool NextIsQuoted() {
    SkipBlanks();
    return at_ < s_.size() && s_[at_] == '"';
  }
  void ExpectEnd() {
    // AtEnd has already skipped the blanks, so the message starts at the offending text.
    if (!AtEnd()) Fail("unexpected text: " + s_.substr(at_));
  }

 private:
  std::string s_;
  std::string where_;
  size_t at_ = 0;
};

// Low byte first. The cast keeps the low 16 bits, so signed and unsigned values both fit: -1 and
// 65535 are each stored as FF FF. The range has to be checked by the caller.
void Put16(std::vector<uint8_t>& b, int64_t v) {
  auto u = static_cast<uint16_t>(v);
  b.push_back(static_cast<uint8_t>(u));
  b.push_back(static_cast<uint8_t>(u >> 8));
}
void Put32(std::vector<uint8_t>& b, int64_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(u >> (8 * k)));
}
// The leading tag byte tells which form follows. A text's length takes a single byte, so keys
// longer than 255 characters must be refused before they get here, as KeyToken and Image do.
void PutKey(std::vector<uint8_t>& b, const Key& k) {
  if (k.isNumber) {
    b.push_back(plat::kKeyNumber);
    Put32(b, k.number);
  } else {
    b.push_back(plat::kKeyText);
    b.push_back(static_cast<uint8_t>(k.text.size()));
    b.insert(b.end(), k.text.begin(), k.text.end());
  }
}

// One 24-character record of an error table: three numbers at characters 1, 9 and 17.
void PutErrsRecord(std::vector<uint8_t>& b, int64_t low, int64_t high, int64_t n) {
  char rec[32];
  // Each number takes seven columns and a space, and three of them make 24 characters. That holds
  // because the callers limit values to -32768 to 32767, at most six characters. The zero that
  // snprintf adds is not copied.
  std::snprintf(rec, sizeof rec, "%7d %7d %7d ", static_cast<int>(low), static_cast<int>(high),
                static_cast<int>(n));
  b.insert(b.end(), rec, rec + 24);
}

// Items stay from one Add to the next, so definitions in different sources can collide, while
// lines_, pos_ and folder_ belong to the source being read and are reset by each Add.
class Compiler {
 public:
  void Add(const Source& src) {
    std::istringstream in(src.text);
    std::string text;
    int number = 0;
    lines_.clear();
    while (std::getline(in, text)) lines_.emplace_back(text, src.name + ":" + std::to_string(++number));
    pos_ = 0;
    size_t slash = src.name.rfind('/');
    // Keeps the slash, so the folder can be put straight before a relative path: "res/main.txt"
    // gives "res/", and a name without a slash gives an empty folder.
    folder_ = slash == std::string::npos ? std::string() : src.name.substr(0, slash + 1);
    while (pos_ < lines_.size()) {
      // The reference stays valid throughout the statement, because lines_ does not grow after the
      // loop above. Handlers depend on this: they keep the head line for their errors while Body
      // moves pos_ on.
      Line& l = lines_[pos_++];
      if (l.AtEnd()) continue;
      std::string kw = l.Word();
      if (kw == "stringlist") StringList(l);
      else if (kw == "strings") Strings(l);
      else if (kw == "errs") Errs(l);
      else if (kw == "hier") Hier(l);
      else if (kw == "resource") Typed(l);
      else if (kw == "bitmap") Image(l, plat::kRtBitmap);
      else if (kw == "icon") Image(l, plat::kRtIcon);
      else if (kw == "cursor") Image(l, plat::kRtCursor);
      else if (kw == "menu") Menu(l);
      else if (kw == "accelerators") Accelerators(l);
      else if (kw == "dialog") Dialog(l);
      else if (kw == "descriptions") Descriptions(l);
      else l.Fail("unknown statement: " + kw);
    }
  }

  // Works in two passes, because the offsets in the directory count from the start of the file and
  // so depend on the directory's full length. Items come out in map order, not in the order of the
  // sources.
  std::vector<uint8_t> Write() const {
    std::vector<uint8_t> dir;
    dir.insert(dir.end(), plat::kResourceMagic, plat::kResourceMagic + 4);
    Put16(dir, plat::kResourceVersion);
    Put16(dir, 0);
    Put32(dir, static_cast<int64_t>(items_.size()));
    size_t dirSize = dir.size();
    for (const auto& [key, item] : items_) {
      std::vector<uint8_t> e;
      PutKey(e, item.type);
      PutKey(e, item.name);
      // The 8 bytes are the item's offset and size. With a single item whose type and name are
      // numbers, the directory takes 12 + 5 + 5 + 8 = 30 bytes, and the data begins at offset 30.
      dirSize += e.size() + 8;
    }
    std::vector<uint8_t> data;
    for (const auto& [key, item] : items_) {
      PutKey(dir, item.type);
      PutKey(dir, item.name);
      Put32(dir, static_cast<int64_t>(dirSize + data.size()));
      Put32(dir, static_cast<int64_t>(item.bytes.size()));
      data.insert(data.end(), item.bytes.begin(), item.bytes.end());
    }
    dir.insert(dir.end(), data.begin(), data.end());
    return dir;
  }

 private:
  // The body lines of a block up to its "end".
  template <class F>
  void Body(const Line& head, F&& each) {
    // Blocks can nest because all calls share pos_: an inner Body consumes its own "end", and the
    // outer one goes on with the line after it.
    while (true) {
      // No line is left to blame at this point, so the error names the line that opened the block.
      if (pos_ >= lines_.size()) head.Fail("block has no end");
      Line& l = lines_[pos_++];
      if (l.AtEnd()) continue;
      // The test for "end" runs on a copy, so each receives its line unread.
      Line probe = l;
      if (probe.Word() == "end") {
        probe.ExpectEnd();
        return;
      }
      each(l);
    }
  }

  // Type and name together identify a resource, and a repeat is an error, not a replacement. The
  // line passed in becomes the place recorded with the item, which is why Strings and Descriptions
  // pass the entry's own line instead of the block's head.
  void Store(const Line& l, Key type, Key name, std::vector<uint8_t> bytes) {
    Key k{type.isNumber, type.number, type.text};
    auto id = std::make_pair(k, name);
    if (items_.count(id)) l.Fail("resource defined twice (first at " + items_.at(id).where + ")");
    items_.emplace(id, Item{type, name, std::move(bytes), l.where()});
  }

  void StringList(Line& l) {
    int64_t list = l.Number(0, 65535);
    l.ExpectEnd();
    std::map<int64_t, std::string> entries;
    Body(l, [&](Line& b) {
      int64_t index = b.Number(1, 65535);
      std::string t = b.Quoted();
      b.ExpectEnd();
      if (t.size() > 255) b.Fail("a string has at most 255 characters");
      if (!entries.emplace(index, t).second) b.Fail("index " + std::to_string(index) + " given twice");
    });
    std::vector<uint8_t> bytes;
    // The map is ordered, so its last key is the highest index and sets the length of the list.
    // Missing indices are stored as empty strings: entries 1 and 3 alone give a count of 3, with a
    // zero length byte for entry 2.
    int64_t count = entries.empty() ? 0 : entries.rbegin()->first;
    Put16(bytes, count);
    for (int64_t i = 1; i <= count; ++i) {
      auto it = entries.find(i);
      std::string t = it == entries.end() ? std::string() : it->second;
      bytes.push_back(static_cast<uint8_t>(t.size()));
      bytes.insert(bytes.end(), t.begin(), t.end());
    }
    Store(l, Key{false, 0, plat::kStringListType}, Key{true, static_cast<int32_t>(list), ""}, bytes);
  }

  void Strings(Line& l) {
    l.ExpectEnd();
    Body(l, [&](Line& b) {
      int64_t id = b.Number(0, 65535);
      std::string t = b.Quoted();
      b.ExpectEnd();
      if (t.size() > 255) b.Fail("a string has at most 255 characters");
      // Each entry becomes a resource of its own. The text is stored without length or terminator,
      // since the directory holds its size.
      Store(b, Key{true, plat::kRtString, ""}, Key{true, static_cast<int32_t>(id), ""},
            std::vector<uint8_t>(t.begin(), t.end()));
    });
  }

  // The entries of a menu or popup up to its "end": u16 count, then each entry.
  std::vector<uint8_t> MenuBody(const Line& head, int depth) {
    // The menu itself is depth 0, so popups are accepted down to depth 8. The limit also bounds
    // the recursion.
    if (depth > 8) head.Fail("menus nest at most 8 deep");
    std::vector<uint8_t> entries;
    int64_t count = 0;
    Body(head, [&](Line& b) {
      std::string kind = b.Word();
      uint16_t flags = 0, id = 0;
      std::string text;
      if (kind == "separator") {
        flags = plat::kMenuSeparator;
      } else if (kind == "item" || kind == "popup") {
        text = b.Quoted();
        if (text.size() > 255) b.Fail("a menu text has at most 255 characters");
        if (kind == "item") id = static_cast<uint16_t>(b.Number(1, 65535));
        else flags = plat::kMenuPopup;
      } else {
        b.Fail("expected item, popup or separator: " + kind);
      }
      while (!b.AtEnd()) {
        std::string f = b.Word();
        if (f == "grayed") flags |= plat::kMenuGrayed;
        else if (f == "checked") flags |= plat::kMenuChecked;
        else b.Fail("unknown menu flag: " + f);
      }
      Put16(entries, flags);
      Put16(entries, id);
      entries.push_back(static_cast<uint8_t>(text.size()));
      entries.insert(entries.end(), text.begin(), text.end());
      // A popup's entries follow its own record at once, led by a count of their own, so a reader
      // has to recurse in the same way. They do not raise count, which covers this level only.
      if (flags & plat::kMenuPopup) {
        std::vector<uint8_t> sub = MenuBody(b, depth + 1);
        entries.insert(entries.end(), sub.begin(), sub.end());
      }
      ++count;
    });
    // The count comes before the entries but is known only after the whole block has been read, so
    // the entries are gathered apart.
    std::vector<uint8_t> bytes;
    Put16(bytes, count);
    bytes.insert(bytes.end(), entries.begin(), entries.end());
    return bytes;
  }

  void Menu(Line& l) {
    Key name = KeyToken(l, "name");
    l.ExpectEnd();
    Store(l, Key{true, plat::kRtMenu, ""}, name, MenuBody(l, 0));
  }

  // Lines: a key ("Z" for the letter or digit key, or vk NUMBER), the command id, modifiers.
  void Accelerators(Line& l) {
    Key name = KeyToken(l, "name");
    l.ExpectEnd();
    std::vector<uint8_t> entries;
    int64_t count = 0;
    Body(l, [&](Line& b) {
      int64_t key = 0;
      if (b.NextIsQuoted()) {
        std::string k = b.Quoted();
        if (k.size() != 1 || !((k[0] >= 'A' && k[0] <= 'Z') || (k[0] >= '0' && k[0] <= '9')))
          b.Fail("a key text is one capital letter or digit");
        // The character code of a capital letter or digit equals its virtual key code, so "Z" and
        // vk 90 give the same entry.
        key = k[0];
      } else {
        if (b.Word() != "vk") b.Fail("expected a quoted key or vk NUMBER");
        key = b.Number(1, 255);
      }
      int64_t id = b.Number(1, 65535);
      // Set for quoted keys as well, since both forms store a virtual key code. An entry takes
      // five bytes: the flags, then two each for key and command id.
      uint8_t flags = plat::kAccelVirtKey;
      while (!b.AtEnd()) {
        std::string f = b.Word();
        if (f == "ctrl") flags |= plat::kAccelControl;
        else if (f == "shift") flags |= plat::kAccelShift;
        else if (f == "alt") flags |= plat::kAccelAlt;
        else b.Fail("unknown modifier: " + f);
      }
      entries.push_back(flags);
      Put16(entries, key);
      Put16(entries, id);
      ++count;
    });
    std::vector<uint8_t> bytes;
    Put16(bytes, count);
    bytes.insert(bytes.end(), entries.begin(), entries.end());
    Store(l, Key{true, plat::kRtAccelerator, ""}, name, bytes);
  }

  // A dialog template: its rectangle in dialog units, caption and font, then its controls.
  void Dialog(Line& l) {
    Key name = KeyToken(l, "name");
    std::string caption = l.Quoted();
    if (caption.size() > 255) l.Fail("a caption has at most 255 characters");
    int64_t rect[4];
    for (int64_t& v : rect) v = l.Number(0, 32767);
    std::string font = "Sans Serif";
    int64_t points = 8;
    while (!l.AtEnd()) {
      std::string w = l.Word();
      if (w == "font") {
        font = l.Quoted();
        if (font.empty() || font.size() > 255) l.Fail("a font name needs 1 to 255 characters");
        points = l.Number(1, 72);
      } else {
        l.Fail("unknown dialog option: " + w);
      }
    }
    std::vector<uint8_t> controls;
    std::set<int64_t> ids;
    int64_t count = 0;
    Body(l, [&](Line& b) {
      std::string kind = b.Word();
      auto k = plat::DialogControlKindOf(kind.c_str());
      if (k == 0) b.Fail("unknown control kind: " + kind);
      int64_t id = b.Number(-1, 32767);
      // Only -1 may occur more than once in a dialog; Put16 stores it as FF FF.
      if (id != -1 && !ids.insert(id).second) b.Fail("control id " + std::to_string(id) + " given twice");
      std::string text = b.Quoted();
      if (text.size() > 255) b.Fail("a control text has at most 255 characters");
      int64_t r[4];
      for (int64_t& v : r) v = b.Number(0, 32767);
      uint8_t flags = 0;
      while (!b.AtEnd()) {
        std::string f = b.Word();
        if (f == "default") flags |= plat::kControlDefault;
        else if (f == "hidden") flags |= plat::kControlHidden;
        else if (f == "disabled") flags |= plat::kControlDisabled;
        else b.Fail("unknown control flag: " + f);
      }
      // A control takes 13 bytes and its text: kind, flags, id, four rectangle values and the
      // text's length.
      controls.push_back(k);
      controls.push_back(flags);
      Put16(controls, id);
      for (int64_t v : r) Put16(controls, v);
      controls.push_back(static_cast<uint8_t>(text.size()));
      controls.insert(controls.end(), text.begin(), text.end());
      ++count;
    });
    // The stored order differs from that of the statement: rectangle, point size, font, caption,
    // control count, controls. The font is written even when the source names none, with the
    // defaults above.
    std::vector<uint8_t> bytes;
    for (int64_t v : rect) Put16(bytes, v);
    Put16(bytes, points);
    bytes.push_back(static_cast<uint8_t>(font.size()));
    bytes.insert(bytes.end(), font.begin(), font.end());
    bytes.push_back(static_cast<uint8_t>(caption.size()));
    bytes.insert(bytes.end(), caption.begin(), caption.end());
    Put16(bytes, count);
    bytes.insert(bytes.end(), controls.begin(), controls.end());
    Store(l, Key{true, plat::kRtDialog, ""}, name, bytes);
  }

  // Dialog descriptions: a table of their own, one string of at most 255 characters each.
  void Descriptions(Line& l) {
    l.ExpectEnd();
    Body(l, [&](Line& b) {
      int64_t id = b.Number(0, 65535);
      std::string t = b.Quoted();
      b.ExpectEnd();
      if (t.size() > 255) b.Fail("a description string has at most 255 characters");
      // The text type keeps these ids apart from the string table, so description 100 and string
      // 100 can both exist.
      Store(b, Key{false, 0, plat::kDescriptionType}, Key{true, static_cast<int32_t>(id), ""},
            std::vector<uint8_t>(t.begin(), t.end()));
    });
  }

  void Errs(Line& l) {
    int64_t number = l.Number(-32768, 32767);
    l.ExpectEnd();
    std::vector<uint8_t> bytes;
    Body(l, [&](Line& b) {
      // The copy decides between the two line forms; b stays unread, because in the other form its
      // first word is already the low number.
      Line probe = b;
      if (probe.Word() == "list") {
        int64_t list = probe.Number(-32768, 32767);
        probe.ExpectEnd();
        // Selecting a list is stored as a record whose range is 0 to 0: "list 128" gives the
        // numbers 0, 0 and 128. Records must keep their source order, as this one governs those
        // after it.
        PutErrsRecord(bytes, 0, 0, list);
        return;
      }
      int64_t low = b.Number(-32768, 32767), high = b.Number(-32768, 32767), n = b.Number(-32768, 32767);
      b.ExpectEnd();
      // Only the start value matters, so a range across zero such as -5 to 5 is accepted.
      if (low == 0) b.Fail("a range cannot start at 0 (that record selects a list); use \"list\"");
      if (high < low) b.Fail("range ends before it starts");
      PutErrsRecord(bytes, low, high, n);
    });
    // The closing record is an E padded to the 24 characters of the others. An empty block still
    // gets one.
    std::string end = "E";
    end.resize(24, ' ');
    bytes.insert(bytes.end(), end.begin(), end.end());
    Store(l, Key{false, 0, "errs"}, Key{true, static_cast<int32_t>(number), ""}, bytes);
  }

  void Hier(Line& l) {
    int64_t number = l.Number(-32768, 32767);
    l.ExpectEnd();
    std::vector<std::pair<int64_t, int64_t>> pairs;
    std::set<int64_t> seen;
    Body(l, [&](Line& b) {
      int64_t cls = b.Number(-32768, 32767), parent = b.Number(-32768, 32767);
      b.ExpectEnd();
      // Only the class ids are checked for repeats. Several classes may share a parent, and a
      // parent need not be listed itself.
      if (!seen.insert(cls).second) b.Fail("class " + std::to_string(cls) + " listed twice");
      pairs.emplace_back(cls, parent);
    });
    // Without this check an empty block would store -1, that is FF FF, as the index of its last
    // pair.
    if (pairs.empty()) l.Fail("a hierarchy needs at least one class");
    std::vector<uint8_t> bytes;
    Put16(bytes, static_cast<int64_t>(pairs.size()) - 1);  // the index of the last pair
    for (auto [c, p] : pairs) {
      Put16(bytes, c);
      Put16(bytes, p);
    }
    Store(l, Key{false, 0, "HIER"}, Key{true, static_cast<int32_t>(number), ""}, bytes);
  }

  // A number or a quoted text of 1 to 255 characters.
  static Key KeyToken(Line& l, const char* what) {
    // The quotes decide the form: "12" in quotes is a text key and differs from the number 12.
    if (l.NextIsQuoted()) {
      std::string t = l.Quoted();
      if (t.empty() || t.size() > 255) l.Fail(std::string("a resource ") + what + " needs 1 to 255 characters");
      return Key{false, 0, t};
    }
    return Key{true, static_cast<int32_t>(l.Number(INT32_MIN, INT32_MAX)), ""};
  }

  void Typed(Line& l) {
    Key type = KeyToken(l, "type");
    Key name = KeyToken(l, "name");
    l.ExpectEnd();
    std::vector<uint8_t> bytes;
    Body(l, [&](Line& b) {
      std::string kind = b.Word();
      if (kind == "i16" || kind == "i32" || kind == "u8") {
        // The body runs before the test, so a kind word without a value fails in Number instead of
        // adding nothing.
        do {
          // The range spans the signed and the unsigned reading of 16 bits, and the i32 range
          // below does the same for 32.
          if (kind == "i16") Put16(bytes, b.Number(-32768, 65535));
          else if (kind == "i32") Put32(bytes, b.Number(INT32_MIN, UINT32_MAX));
          else bytes.push_back(static_cast<uint8_t>(b.Number(0, 255)));
        } while (!b.AtEnd());
      } else if (kind == "text" || kind == "cstr" || kind == "pstr") {
        std::string t = b.Quoted();
        b.ExpectEnd();
        if (kind == "pstr") {
          if (t.size() > 255) b.Fail("a pstr has at most 255 characters");
          bytes.push_back(static_cast<uint8_t>(t.size()));
        }
        bytes.insert(bytes.end(), t.begin(), t.end());
        if (kind == "cstr") bytes.push_back(0);
      } else if (kind == "fixed") {
        int64_t width = b.Number(1, 255);
        std::string t = b.Quoted();
        b.ExpectEnd();
        // Equality is refused too, which leaves at least one zero after the text: a width of 8
        // takes up to 7 characters.
        if (t.size() >= static_cast<size_t>(width)) b.Fail("the text does not fit its field with its terminator");
        t.resize(static_cast<size_t>(width), '\0');
        bytes.insert(bytes.end(), t.begin(), t.end());
      } else if (kind == "file") {
        std::string path = b.Quoted();
        b.ExpectEnd();
        if (path.empty() || path[0] != '/') path = folder_ + path;
        std::ifstream in(path, std::ios::binary);
        if (!in) b.Fail("cannot read " + path);
        bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      } else {
        b.Fail("unknown item: " + kind);
      }
    });
    // A block without items is accepted and gives a resource of zero bytes.
    Store(l, type, name, bytes);
  }

  // An image: the quoted lines of an XPM image (values, colours, pixel rows), stored as the
  // text of an XPM file. Named by a number or a quoted name.
  void Image(Line& l, int32_t type) {
    Line probe = l;
    Key name{true, 0, ""};
    // Searching backwards from position 0 tests only the start of the word, that is, whether the
    // name is quoted. The copy was used for this, so l still stands before the name.
    if (probe.Word().rfind('"', 0) == 0) {
      name = Key{false, 0, l.Quoted()};
      if (name.text.empty() || name.text.size() > 255) l.Fail("a name needs 1 to 255 characters");
    } else {
      name.number = static_cast<int32_t>(l.Number(-32768, 65535));
    }
    l.ExpectEnd();
    std::string xpm = "/* XPM */\nstatic const char* image[] = {\n";
    int rows = 0;
    Body(l, [&](Line& b) {
      std::string t = b.Quoted();
      b.ExpectEnd();
      // The line is put between quotes again below without any escaping, so a quote or backslash
      // in it would break the string in the stored XPM text.
      if (t.find('"') != std::string::npos || t.find('\\') != std::string::npos) b.Fail("an image line cannot hold quotes");
      // The separator goes before each line except the first, so no comma follows the last one.
      xpm += (rows++ ? ",\n\"" : "\"") + t + "\"";
    });
    if (rows < 2) l.Fail("an image needs its values line, colours and rows");
    xpm += "};\n";
    Store(l, Key{true, type, ""}, name, std::vector<uint8_t>(xpm.begin(), xpm.end()));
  }

  std::vector<Line> lines_;
  // Index of the next line to read, shared by Add and Body.
  size_t pos_ = 0;
  std::string folder_;
  std::map<std::pair<Key, Key>, Item> items_;
};

}  // namespace

// Stops at the first error. *out is assigned only after all sources have compiled, so on an error
// it keeps its former contents. Other exceptions, such as running out of memory, pass through to
// the caller.
bool Compile(const std::vector<Source>& sources, std::vector<uint8_t>* out, std::string* error) {
  try {
    Compiler c;
    for (const Source& s : sources) c.Add(s);
    *out = c.Write();
    return true;
  } catch (const CompileError& e) {
    *error = e.what;
    return false;
  }
}

}  // namespace rc
