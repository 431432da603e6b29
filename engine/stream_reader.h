// The reader of the world record stream, in its binary form (magic "JqqX": 16-bit
// little-endian integers, 10-byte reals, length-prefixed strings) and its text form
// (magic "KVMX": tokens between separators and comments). Primitives record the first
// error they meet instead of raising; the error is raised once the records are read.
// Nothing outside the given bytes is ever read.
#pragma once

#include "engine/ext80.h"
#include "engine/pose.h"

#include <cstdint>

namespace eng {

struct handle_array;
class property_value;
class world_state;

// Reader codes.
namespace reader_code {
constexpr int32_t data_ended = 1000;       // a byte was needed after the end (or a 0 byte in text)
constexpr int32_t no_real = 1001;          // a real was expected and the token holds no number
constexpr int32_t no_integer = 1002;       // an integer was expected and the token holds none
constexpr int32_t bad_character = 1006;    // text: a byte that starts no token, a '/' starting no comment
constexpr int32_t too_many_tokens = 1007;  // a skipped form-2 body claims more than 100 tokens
constexpr int32_t too_many_bytes = 1008;   // a skipped form-1 body claims more than 32767 bytes
constexpr int32_t open_comment = 1009;     // a comment is not closed before the data ends
constexpr int32_t long_string = 1011;      // a quoted string of 99 or more characters
constexpr int32_t long_token = 1012;       // a bare token of 99 or more characters
constexpr int32_t missing_record = 1013;   // a body needs a following sub-record that is missing
constexpr int32_t bad_form = 1015;         // a body form that is neither 1 nor 2
constexpr int32_t nested_comment = 1016;   // a comment opens inside a comment
constexpr int32_t defective = 1017;        // binary: an unknown record type, or the data ends inside an object
}  // namespace reader_code

class stream_reader {
 public:
  static constexpr int32_t kTokenBuffer = 1000;  // 999 characters and a terminator
  static constexpr int32_t kTextTokenMax = 98;   // characters of a quoted or bare text token

  stream_reader(const uint8_t* data, int32_t length);

  bool binary() const { return mode_ == 1; }
  int32_t error() const { return error_; }
  int32_t line() const { return line_; }
  int32_t position() const { return position_; }
  int32_t length() const { return length_; }
  const char* token() const { return token_; }

  // Character level.
  int32_t next_char();
  int32_t peek();
  // Records the code unless an error is already recorded; answers the recorded error.
  int32_t fail(int32_t code);
  void clear_error() { error_ = 0; }

  // Text helpers.
  void skip_separators(int32_t code);
  void skip_comment();
  void read_quoted(char* buffer);
  void read_bare(char* buffer);

  // Tokens and values, both forms. Each answers what it read; after an error the answer
  // is 0 (or an empty token) and the error stays recorded.
  void read_token(char* buffer);
  int32_t read_char();
  int32_t read_int();
  Extended read_real();
  vect2 read_vect2();
  pose read_vect3();
  void read_value_field(property_value& value);
  void skip_text_token();

  // Record framing.
  void check_body_header();
  void skip_record();
  void skip_line_and_bytes(int32_t n);
  // Reads record types, skipping the unwanted, until `type`, the end marker or an error;
  // answers whether `type` was found. The end marker is consumed.
  bool find_record(int32_t type);

  // Stream level: the header, then object records until the data ends.
  void read_header();
  // One object record; answers whether to go on. Objects read are appended to `read_list`.
  bool read_record(handle_array& read_list);

 private:
  bool is_separator(int32_t c) const;
  void consume_link_only();

  const uint8_t* data_;
  int32_t length_;
  int32_t position_ = 0;
  int32_t line_ = 1;
  int32_t error_ = 0;
  int16_t mode_ = 0;  // 0 text, 1 binary
  char token_[kTokenBuffer] = {};
};

// Reads a whole stream into the read list (emptied first). On a failure every object read
// is destroyed, the list is emptied and the failure passes on.
void read_world_records(world_state& w, const uint8_t* data, int32_t length,
                        handle_array& read_list);

}  // namespace eng
