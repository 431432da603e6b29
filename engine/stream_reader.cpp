/*
 * Turns a text or binary byte stream into world objects. read_world_records reads the header,
 * which picks the mode, then calls read_record until it answers false; each object's own read
 * pulls its fields through the same reader. The readers share one position and one error code: the
 * first failure is kept and later reads give 0 or an empty token at once, so callers can read
 * several fields in a row and test the error afterwards. Failures of the stream are only recorded
 * on the way and raised at the end of read_world_records.
 */
#include "engine/stream_reader.h"

#include "engine/call_frame.h"
#include "engine/containers.h"
#include "engine/decimal.h"
#include "engine/engine_manager.h"
#include "engine/fault.h"
#include "engine/property_value.h"
#include "engine/value_fields.h"
#include "engine/world_object.h"
#include "engine/world_state.h"

#include <cstring>

namespace eng {

namespace {

// The letters cover exponents and a word such as inf; other text has to be quoted.
bool is_bare_char(int32_t c) {
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    case '+': case '-': case '.':
    case 'e': case 'E': case 'i': case 'I': case 'n': case 'N': case 'f': case 'F': return true;
    default: return false;
  }
}

constexpr int32_t kTextTokenLimit = stream_reader::kTextTokenMax + 1;  // 99 taken is too long

}  // namespace

stream_reader::stream_reader(const uint8_t* data, int32_t length)
    : data_(data), length_(data && length > 0 ? length : 0) {}

int32_t stream_reader::fail(int32_t code) {
  if (error_ == 0) error_ = code;
  return error_;
}

// Bytes come back signed, so 0xFF gives -1. A result of 0 can be a real zero byte or the end of
// the data; only the end records an error.
int32_t stream_reader::next_char() {
  if (position_ >= length_) {
    fail(reader_code::data_ended);
    return 0;
  }
  return static_cast<int8_t>(data_[position_++]);
}

// Standing exactly at the end gives 0 without an error, which leaves the choice of code to the
// caller.
int32_t stream_reader::peek() {
  if (position_ == length_) return 0;
  if (position_ > length_) {
    fail(reader_code::data_ended);
    return 0;
  }
  return static_cast<int8_t>(data_[position_]);
}

bool stream_reader::is_separator(int32_t c) const {
  switch (c) {
    case ' ': case '\t': case '\r': case '\f': case ',': case ':': case ';': case '\n': return true;
    default: return false;
  }
}

void stream_reader::skip_separators(int32_t code) {
  for (;;) {
    const int32_t c = peek();
    // A zero byte in the text ends it just as the real end does.
    if (c == 0) {
      fail(code);
      return;
    }
    if (c == '/') {
      skip_comment();
      if (error_) return;
      continue;
    }
    if (!is_separator(c)) return;
    if (c == '\n') ++line_;
    ++position_;
  }
}

// Returns with the position behind the closing mark. The search starts after the opening star, so
// that star cannot also serve as the closing one.
void stream_reader::skip_comment() {
  next_char();  // the '/'
  if (peek() != '*') {
    fail(reader_code::bad_character);
    return;
  }
  ++position_;
  const int32_t start_line = line_;
  while (position_ < length_) {
    const uint8_t c = data_[position_++];
    const uint8_t after = position_ < length_ ? data_[position_] : 0;
    if (c == '\n') {
      ++line_;
    } else if (c == '*' && after == '/') {
      ++position_;
      return;
    } else if (c == '/' && after == '*') {
      ++position_;
      fail(reader_code::nested_comment);
      return;
    }
  }
  // The error is reported at the line where the comment opened, not at the end of the data.
  line_ = start_line;
  fail(reader_code::open_comment);
}

void stream_reader::read_quoted(char* buffer) {
  next_char();  // the opening quote
  const int32_t start_line = line_;
  int32_t n = 0;
  // A quoted string may span lines and has no escapes: the next quote ends it.
  while (n < kTextTokenLimit && position_ < length_ && data_[position_] != '"') {
    const uint8_t c = data_[position_++];
    if (c == '\n') ++line_;
    buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = 0;
  if (n == kTextTokenLimit) {
    line_ = start_line;
    fail(reader_code::long_string);
    return;
  }
  next_char();  // the closing quote; at the end of the data this records 1000
}

void stream_reader::read_bare(char* buffer) {
  int32_t n = 0;
  // The first character that does not fit is left unread: "3,4" yields 3 and leaves the comma for
  // the next separator skip.
  while (n < kTextTokenLimit && position_ < length_ && data_[position_] != 0 &&
         is_bare_char(static_cast<int8_t>(data_[position_])))
    buffer[n++] = static_cast<char>(data_[position_++]);
  buffer[n] = 0;
  if (n == kTextTokenLimit) fail(reader_code::long_token);
}

// The buffer must hold kTokenBuffer characters, since the binary form may fill it up to the
// closing zero. On an earlier error it receives an empty string.
void stream_reader::read_token(char* buffer) {
  buffer[0] = 0;
  if (error_) return;
  if (binary()) {
    const int32_t n = read_int();
    if (error_) return;
    if (n < 0 || n >= kTokenBuffer) {
      fail(reader_code::defective);
      return;
    }
    if (n > length_ - position_) {
      position_ = length_;
      fail(reader_code::data_ended);
      return;
    }
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
    buffer[n] = 0;
    position_ += n;
    // Odd lengths are padded to an even size: a text of 3 bytes takes 2 for the length, 3 for
    // itself and 1 of padding.
    if (n & 1) next_char();
    return;
  }
  skip_separators(reader_code::data_ended);
  if (error_) return;
  const int32_t c = peek();
  if (c == '"') read_quoted(buffer);
  else if (is_bare_char(c)) read_bare(buffer);
  else fail(reader_code::bad_character);
}

int32_t stream_reader::read_char() {
  if (error_) return 0;
  if (!binary()) {
    skip_separators(reader_code::data_ended);
    if (error_) return 0;
  }
  return next_char();
}

int32_t stream_reader::read_int() {
  if (error_) return 0;
  if (binary()) {
    if (length_ - position_ < 2) {
      position_ = length_;
      fail(reader_code::data_ended);
      return 0;
    }
    // Low byte first, then taken as signed: the bytes FE FF give -2. Binary integers are thus
    // limited to 16 bits, while text ones fill 32.
    const auto v = static_cast<int16_t>(data_[position_] | (data_[position_ + 1] << 8));
    position_ += 2;
    return v;
  }
  read_token(token_);
  if (error_) return 0;
  int32_t v = 0;
  if (leading_integer(token_, &v) != number_result::ok) {
    fail(reader_code::no_integer);
    return 0;
  }
  return v;
}

Extended stream_reader::read_real() {
  if (error_) return 0;
  if (binary()) {
    if (length_ - position_ < kExtendedImage) {
      position_ = length_;
      fail(reader_code::data_ended);
      return 0;
    }
    const Extended v = load_ext(data_ + position_);
    position_ += kExtendedImage;
    return v;
  }
  read_token(token_);
  if (error_) return 0;
  Extended v = 0;
  if (leading_real(token_, &v) != number_result::ok) {
    fail(reader_code::no_real);
    return 0;
  }
  return v;
}

vect2 stream_reader::read_vect2() {
  vect2 v;
  v.x = read_real();
  v.y = read_real();
  return v;
}

pose stream_reader::read_vect3() {
  pose p;
  p.x = read_real();
  p.y = read_real();
  p.angle = read_real();
  return p;
}

// On an error the value keeps what it held before. In the binary form a number decides between
// constant and text; in the text form the token itself does.
void stream_reader::read_value_field(property_value& value) {
  if (error_) return;
  if (binary()) {
    const int32_t kind = read_int();
    if (kind == 1) {
      const Extended x = read_real();
      if (!error_) set_constant(value, x);
    } else {
      read_token(token_);
      if (!error_) set_text(value, token_);
    }
    return;
  }
  read_token(token_);
  if (error_) return;
  Extended x = 0;
  size_t used = 0;
  if (token_[0] == 0) {
    set_constant(value, 0);
  } else if (leading_real(token_, &x, &used) == number_result::ok && token_[used] == 0) {
    set_constant(value, x);
  } else {
    set_text(value, token_);
  }
}

void stream_reader::skip_text_token() {
  if (!binary()) read_token(token_);
}

// Text records begin with a form and a count. Both are consumed here, so the caller's next read is
// the first field; a binary stream has neither.
void stream_reader::check_body_header() {
  if (binary() || error_) return;
  const int32_t form = read_int();
  read_int();  // the count
  if (!error_ && form != 1 && form != 2) fail(reader_code::bad_form);
}

void stream_reader::skip_record() {
  if (error_) return;
  if (binary()) {
    // A binary stream carries no record lengths: a record it cannot read cannot be skipped.
    fail(reader_code::defective);
    return;
  }
  const int32_t form = read_int();
  const int32_t count = read_int();
  if (error_) return;
  // Form 1 counts raw bytes after the header line, form 2 counts tokens.
  if (form == 1) {
    skip_line_and_bytes(count);
  } else if (form == 2) {
    if (count > 100) {
      fail(reader_code::too_many_tokens);
      return;
    }
    for (int32_t i = 0; i < count && !error_; ++i) skip_text_token();
  } else {
    fail(reader_code::bad_form);
  }
}

// Drops the rest of the current line with its newline, then n bytes. Comparing n with what
// remains, not adding it to the position first, keeps the sum from overflowing.
void stream_reader::skip_line_and_bytes(int32_t n) {
  while (position_ < length_ && data_[position_] != 0) {
    if (data_[position_++] == '\n') {
      ++line_;
      break;
    }
  }
  if (n > 32767 || n < 0) {
    fail(reader_code::too_many_bytes);
    return;
  }
  if (n > length_ - position_) {
    position_ = length_;
    fail(reader_code::data_ended);
    return;
  }
  position_ += n;
}

// On success the position is just behind the type number, ready for the record's body. False means
// that the end marker was consumed or that an error is recorded.
bool stream_reader::find_record(int32_t type) {
  int32_t t = read_int();
  while (!error_ && t != type && t != type_code::end_marker) {
    skip_record();
    t = read_int();
  }
  return !error_ && t == type;
}

void stream_reader::read_header() {
  const int32_t first = peek();
  if (first == 'J') {
    mode_ = 1;
    for (int i = 0; i < 4; ++i) read_char();
    read_token(token_);
  } else if (first == 'K') {
    mode_ = 0;
    for (int i = 0; i < 8; ++i) read_char();  // the magic, then the version
    for (int i = 0; i < 10; ++i) read_token(token_);
  } else {
    // On an empty stream this read records data_ended, which read_world_records later turns back
    // into success.
    mode_ = 0;
    read_int();
  }
}

void stream_reader::consume_link_only() {
  // An object sent by reference only: its header and common tail, no object made. A
  // value-fields tail is read into a scratch object so that exactly its bytes are taken.
  check_body_header();
  if (!find_record(type_code::value_fields)) return;
  auto* scratch = create_object(current_manager(), type_code::value_fields);
  try {
    scratch->read(*this);
  } catch (...) {
    destroy_object(current_manager(), scratch);
    throw;
  }
  destroy_object(current_manager(), scratch);
}

// Reads one object: its id, then records up to the first whose type can be created, which decides
// the class. True means go on with the next object; false means the normal end or a recorded
// error.
bool stream_reader::read_record(handle_array& read_list) {
  if (error_) return false;
  const int32_t id = read_int();
  if (error_ == reader_code::data_ended) {
    clear_error();  // the data ended where the next object was due: the normal end
    return false;
  }
  if (error_) return false;
  int32_t t = read_int();
  world_object* obj = nullptr;
  while (!error_ && t != type_code::end_marker) {
    if (t == type_code::link_only) {
      consume_link_only();
      return true;
    }
    try {
      obj = create_object(current_manager(), t);
      break;
    } catch (const engine_failure& f) {
      // An unknown type is no failure here: its record is skipped and the next one tried. In a
      // binary stream skip_record fails instead, which ends the loop.
      if (f.code != kUnknownType) throw;
    }
    skip_record();
    t = read_int();
  }
  // The end marker came before a known type: nothing is created, but reading goes on with the next
  // id.
  if (!obj) return error_ == 0;
  try {
    obj->id = id;
    obj->read(*this);
    // The list takes over a valid object even if its read recorded an error; the next call then
    // returns false and read_world_records destroys the whole list.
    if (obj->is_valid()) read_list.append_handle(obj);
    else destroy_object(current_manager(), obj);
  } catch (...) {
    destroy_object(current_manager(), obj);
    throw;
  }
  return true;
}

// On success the list holds the objects read; on any failure they are destroyed, the list is
// emptied and the failure is passed on.
void read_world_records(world_state& w, const uint8_t* data, int32_t length,
                        handle_array& read_list) {
  stream_reader reader(data, length);
  w.reader = &reader;
  read_list.clear();
  try {
    reader.read_header();
    while (reader.read_record(read_list)) report_fraction(0);
    int32_t code = reader.error();
    if (code == reader_code::data_ended && reader.length() == 0) code = 0;  // the empty stream
    // The data ended inside an object (or its header): text streams say so; in the binary
    // form there is no telling how much is missing, so the stream is defective.
    if (code == reader_code::data_ended && reader.binary()) code = reader_code::defective;
    if (code) raise_error(code);
  } catch (...) {
    // The reader lives on this function's stack, so the world's pointer must be cleared on both
    // ways out.
    w.reader = nullptr;
    for (int32_t i = 0; i < read_list.count(); ++i)
      destroy_object(current_manager(), static_cast<world_object*>(read_list.at(i)));
    read_list.free_storage();
    throw;
  }
  w.reader = nullptr;
}

}  // namespace eng
