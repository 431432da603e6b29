#include "engine/equation_compiler.h"

#include <algorithm>
#include <cstring>

#include "engine/decimal.h"

namespace eng {

namespace {

// A code raised inside the compiler is answered as its negation: every construct hands it
// on at once, up to the innermost operand, which ends with it, or to the whole compilation.
// (Answered rather than thrown: a failure deep in a long formula passes hundreds of frames.)
constexpr bool raised(int rc) { return rc < 0; }

// Thrown when a text needs more work than any formula of 256 characters reasonably can; it
// passes every operand and ends the compilation with 1180.
struct compile_exhausted {};

// True when the n characters at s are exactly one decimal number; its value goes to out.
// A number beyond the range of Extended is no literal.
bool read_decimal(const char* s, size_t n, Extended& out) {
  if (n == 0 || n > static_cast<size_t>(kMaxFormulaLength) || scan_decimal_real(s, n) != n)
    return false;
  char copy[kMaxFormulaLength + 1];
  std::memcpy(copy, s, n);
  copy[n] = 0;
  size_t used = 0;
  return leading_real(copy, &out, &used) == number_result::ok && used == n;
}

// Ranges compiled afresh (not answered from the record of failures) in one compilation;
// a text of 256 characters has about 33000 ranges.
constexpr long kWorkBudget = 200000;

struct part {
  int32_t type = 0;
  unit3 unit{};
};

enum class call_mode { unary, binary, list };

struct range {
  int32_t b, e;
};

constexpr int kMaxArguments = 4;

class compiler {
 public:
  compiler(const char* text, int32_t length, const symbol_table& table,
           const context_name* names, int32_t name_count, compile_buffers& buf)
      : t_(text), len_(length), tab_(table), names_(names), name_count_(name_count),
        buf_(buf) {
    // Parenthesis depth and non-blank count before each position, so that the splits can
    // test their parts without rescanning them.
    depth_[0] = nonblank_[0] = 0;
    for (int i = 0; i < len_; ++i) {
      depth_[i + 1] = depth_[i] + (t_[i] == '(') - (t_[i] == ')');
      nonblank_[i + 1] = nonblank_[i] + (t_[i] != ' ');
    }
    index_text();
    new_success_stamp();
  }
  int expression(int b, int e, part& out, int& pos);

 private:
  int binary(int b, int e, part& out, int& pos, uint32_t& lefts_fail);
  bool left_fails(int b, int i, int pos, uint32_t& lefts_fail) const;
  compile_buffers::success_entry* success_slot(int b, int e) const;
  bool reuse_success(int b, int e, part& out, int& pos);
  void keep_success(int b, int e, const part& out, int pos, int end, bool overflowed);
  void new_success_stamp();
  int prefix(int b, int e, part& out, int& pos);
  int operand(int b, int e, part& out, int& pos);
  int operand_forms(int b, int e, part& out, int& pos);
  int literal(int b, int e, part& out, int& pos);
  int constant(int b, int e, part& out, int& pos);
  int parenthesized(int b, int e, part& out, int& pos);
  int enclosed(int b, int e, part& out, int& pos);
  int member(int b, int e, part& out, int& pos);
  int indexed_object(int b, int e, part& out, int& pos);
  int context(int b, int e, part& out, int& pos);
  int indexed_word(int b, int e, part& out, int& pos);
  int function_call(int b, int e, part& out, int& pos);
  int call(call_mode mode, routine_list variants, const range* ranges, part& out, int& pos);
  // The emitters answer 0, or a raised code: "not a formula" for a routine the table does
  // not know, "code too long" when the instruction does not fit the buffer.
  int emit_routine(const routine_record& entry, int32_t id, const unit3& u1, const unit3& u2,
                   part& out, int& pos);
  int emit(int& pos, int32_t op, const void* operand, int operand_size);
  int emit_constant(int& pos, Extended x);
  int overflow() {
    ++overflows_;
    return -kCodeTooLong;
  }

  bool unbalanced(int b, int e) const;
  bool blank(int b, int e) const;
  void trim(int& b, int& e) const;
  bool equals(int b, int e, const char* word) const;
  void index_text();
  int min_depth(int b, int e) const;
  bool cannot_end(int b, int e) const;

  const char* t_;
  int32_t len_;
  const symbol_table& tab_;
  const context_name* names_;
  int32_t name_count_;
  compile_buffers& buf_;
  long work_ = 0;
  long overflows_ = 0;
  uint32_t stamp_ = 0;     // of this compilation's successes
  int32_t code_used_ = 0;  // bytes of buf_.success_code in use
  int depth_[kMaxFormulaLength + 1];
  int nonblank_[kMaxFormulaLength + 1];

  // An index of the text, built once, that answers every question the forms ask of a range
  // in constant time, so that a compilation's cost follows the ranges it tries and not
  // their lengths.
  static constexpr int kSide = kMaxFormulaLength + 1;
  static constexpr int kLevels = 9;  // 2^9 > kSide
  static constexpr int kOperatorChars = 12;
  // Minimum of depth_ over [i, i + 2^k).
  int16_t min_table_[kLevels][kSide];
  int16_t log2_[kSide + 1];
  // The first non-blank position at or after i, the last before i (-1 for none).
  int16_t next_nonblank_[kSide];
  int16_t prev_nonblank_[kSide];
  // The last '.' before i; the first '(' and '[' at or after i (len_ for none).
  int16_t last_dot_[kSide];
  int16_t next_paren_[kSide];
  int16_t next_bracket_[kSide];
  // Characters that no formula ends with: those of the binary and prefix operators, the
  // comma and the opening brackets.
  bool no_end_[256];
  // Operator characters: for the first character of a binary operator its slot, else -1.
  int8_t op_slot_[256];
  // For each slot and position p, the last occurrence before p of the character at p's
  // depth: one chain of every occurrence, and one of those that can split a range at
  // levels 3 to 5, where a split whose left part cannot compile is passed over.
  int16_t last_any_[kOperatorChars][kSide];
  int16_t last_split_[kOperatorChars][kSide];
  // For each occurrence, the previous one of its character at its depth, in either chain.
  int16_t prev_any_[kSide];
  int16_t prev_split_[kSide];
};

void compiler::index_text() {
  for (int i = 0; i <= len_; ++i) min_table_[0][i] = static_cast<int16_t>(depth_[i]);
  for (int k = 1; k < kLevels; ++k)
    for (int i = 0; i + (1 << k) <= len_ + 1; ++i)
      min_table_[k][i] = std::min(min_table_[k - 1][i], min_table_[k - 1][i + (1 << (k - 1))]);
  log2_[1] = 0;
  for (int i = 2; i <= len_ + 1; ++i) log2_[i] = static_cast<int16_t>(log2_[i / 2] + 1);

  int16_t next = static_cast<int16_t>(len_), paren = next, bracket = next;
  for (int i = len_; i >= 0; --i) {
    if (i < len_ && t_[i] != ' ') next = static_cast<int16_t>(i);
    if (i < len_ && t_[i] == '(') paren = static_cast<int16_t>(i);
    if (i < len_ && t_[i] == '[') bracket = static_cast<int16_t>(i);
    next_nonblank_[i] = next;
    next_paren_[i] = paren;
    next_bracket_[i] = bracket;
  }
  int16_t prev = -1, dot = -1;
  for (int i = 0; i <= len_; ++i) {
    prev_nonblank_[i] = prev;
    last_dot_[i] = dot;
    if (i < len_ && t_[i] != ' ') prev = static_cast<int16_t>(i);
    if (i < len_ && t_[i] == '.') dot = static_cast<int16_t>(i);
  }

  std::memset(no_end_, 0, sizeof no_end_);
  std::memset(op_slot_, -1, sizeof op_slot_);
  int slots = 0;
  for (int k = 0; k < tab_.binary_count; ++k) {
    const operator_record* op = tab_.binary_ops[k];
    if (!op) continue;
    for (int c = 0; c < 2 && op->op[c]; ++c) no_end_[static_cast<uint8_t>(op->op[c])] = true;
    const uint8_t first = static_cast<uint8_t>(op->op[0]);
    if (op_slot_[first] < 0 && slots < kOperatorChars)
      op_slot_[first] = static_cast<int8_t>(slots++);
  }
  for (int k = 0; k < tab_.prefix_count; ++k)
    if (const operator_record* op = tab_.prefix_ops[k])
      no_end_[static_cast<uint8_t>(op->op[0])] = true;
  for (char c : {',', '(', '['}) no_end_[static_cast<uint8_t>(c)] = true;

  // The chains, by depth: last occurrence so far of each slot at each depth (depths lie in
  // [-len_, len_]).
  int16_t seen_any[kOperatorChars][2 * kSide + 1];
  int16_t seen_split[kOperatorChars][2 * kSide + 1];
  for (int c = 0; c < slots; ++c)
    for (int d = 0; d <= 2 * len_; ++d) seen_any[c][d] = seen_split[c][d] = -1;
  for (int i = 0; i <= len_; ++i) {
    const int d = depth_[i] + len_;
    for (int c = 0; c < slots; ++c) {
      last_any_[c][i] = seen_any[c][d];
      last_split_[c][i] = seen_split[c][d];
    }
    if (i == len_) break;
    const int c = op_slot_[static_cast<uint8_t>(t_[i])];
    if (c < 0) continue;
    prev_any_[i] = seen_any[c][d];
    prev_split_[i] = seen_split[c][d];
    seen_any[c][d] = static_cast<int16_t>(i);
    // A split at i has a left part that ends at the last non-blank character before i: when
    // that character cannot end a formula, or there is none, the left part never compiles.
    const int before = prev_nonblank_[i];
    const bool exponent = (t_[i] == '+' || t_[i] == '-') && i >= 2 && t_[i - 1] == 'e' &&
                          t_[i - 2] >= '0' && t_[i - 2] <= '9';
    if (before >= 0 && !no_end_[static_cast<uint8_t>(t_[before])] && !exponent)
      seen_split[c][d] = static_cast<int16_t>(i);
  }
}

// The smallest depth over positions [b, e), e > b.
int compiler::min_depth(int b, int e) const {
  const int k = log2_[e - b];
  return std::min(min_table_[k][b], min_table_[k][e - (1 << k)]);
}

// Counting ( as +1 and ) as -1 from b, the count goes below 0 or does not end at 0.
bool compiler::unbalanced(int b, int e) const {
  if (depth_[e] != depth_[b]) return true;
  return e - b >= 2 && min_depth(b + 1, e) < depth_[b];
}

bool compiler::blank(int b, int e) const { return nonblank_[e] == nonblank_[b]; }

void compiler::trim(int& b, int& e) const {
  if (b >= e) return;
  b = std::min<int>(next_nonblank_[b], e);
  if (b == e) return;
  e = prev_nonblank_[e] + 1;
}

// The range, not blank, ends with a character that no formula ends with: every form fails on
// it with "not a formula", whichever way it is tried.
bool compiler::cannot_end(int b, int e) const {
  const int last = prev_nonblank_[e];
  return last >= b && no_end_[static_cast<uint8_t>(t_[last])];
}

bool compiler::equals(int b, int e, const char* word) const {
  size_t n = std::strlen(word);
  return static_cast<size_t>(e - b) == n && std::memcmp(t_ + b, word, n) == 0;
}

// One instruction: its opcode, then the operand's bytes (a routine index or an id, 4 bytes;
// a constant's 10-byte image).
static_assert(kCallSize == 4 + 4 && kIdSize == 4 + 4 && kConstantSize == 4 + kExtendedImage);
int compiler::emit(int& pos, int32_t op, const void* operand, int operand_size) {
  const int size = 4 + operand_size;
  if (pos > kCodeBufferSize - size) return overflow();
  std::memcpy(buf_.code + pos, &op, 4);
  std::memcpy(buf_.code + pos + 4, operand, static_cast<size_t>(operand_size));
  pos += size;
  return 0;
}

int compiler::emit_constant(int& pos, Extended x) {
  uint8_t image[kExtendedImage];
  store_ext(image, x);
  return emit(pos, kOpConstant, image, kExtendedImage);
}

int compiler::emit_routine(const routine_record& entry, int32_t id, const unit3& u1,
                           const unit3& u2, part& out, int& pos) {
  out.type = entry.result_type;
  if (out.type == kTimeOrOutput) {
    const context_name* found = nullptr;
    for (int i = 0; i < name_count_ && !found; ++i)
      if (names_[i].id == id) found = &names_[i];
    if (found) {
      out.type = found->count;
      out.unit = found->unit;
    } else {
      out.type = kOutputRecord;
      apply_unit_rule(entry.rule, u1, u2, out.unit);
    }
  } else {
    apply_unit_rule(entry.rule, u1, u2, out.unit);
  }
  const int32_t index = entry.routine ? routine_index(tab_, entry.routine) : -1;
  if (index < 0) return -kNotFormula;
  return emit(pos, kOpCall, &index, 4);
}

int compiler::expression(int b, int e, part& out, int& pos) {
  compile_buffers::memo_entry& m = buf_.memo[b * kMemoSide + e];
  bool known = m.generation == buf_.generation;
  if (known && pos <= m.max_pos) return m.code;  // a raised code is kept negated
  if (reuse_success(b, e, out, pos)) return 0;
  if (++work_ > kWorkBudget) throw compile_exhausted{};
  if (unbalanced(b, e)) return kNotFormula;
  if (blank(b, e)) return kBlankText;
  if (cannot_end(b, e)) return kNotFormula;
  long overflows = overflows_;
  // A failure that met no full buffer depends on the text alone, and so holds at every
  // lower code position too.
  uint32_t lefts_fail = 0;
  auto remember = [&](int code) {
    if (overflows != overflows_) return code;
    m.generation = buf_.generation;
    m.max_pos = static_cast<int16_t>(known ? std::max<int>(m.max_pos, pos) : pos);
    m.code = static_cast<int16_t>(code);
    m.lefts_fail = raised(code) ? 0 : lefts_fail;
    return code;
  };
  // Every attempt works on its own copy of the position; only a success hands it back.
  int p = pos;
  int rc = binary(b, e, out, p, lefts_fail);
  if (raised(rc)) return remember(rc);
  if (rc != 0) rc = prefix(b, e, out, p = pos);
  if (raised(rc)) return remember(rc);
  if (rc != 0) rc = operand(b, e, out, p = pos);
  if (rc == 0) {
    keep_success(b, e, out, pos, p, overflows != overflows_);
    pos = p;
    return 0;
  }
  return remember(rc);
}

// A range compiles the same way whenever it is asked for at the same code position: the
// code it wrote then is written again, and a full buffer met inside counts again. One that
// met no full buffer compiles the same way at every lower position too, its code fitting
// there as well.
compile_buffers::success_entry* compiler::success_slot(int b, int e) const {
  if (!buf_.successes) return nullptr;
  const uint32_t key = uint32_t(b) * 257u + uint32_t(e);
  return &buf_.successes[(key * 2654435761u >> 16) % uint32_t(kSuccessSlots)];
}

bool compiler::reuse_success(int b, int e, part& out, int& pos) {
  compile_buffers::success_entry* s = success_slot(b, e);
  if (!s || s->stamp != stamp_ || s->b != b || s->e != e) return false;
  if (pos != s->pos && (s->overflowed || pos > s->pos)) return false;
  std::memcpy(buf_.code + pos, buf_.success_code + s->code_at, size_t(s->length));
  if (s->overflowed) ++overflows_;
  out.type = s->type;
  out.unit = s->unit;
  pos += s->length;
  return true;
}

void compiler::keep_success(int b, int e, const part& out, int pos, int end, bool overflowed) {
  compile_buffers::success_entry* s = success_slot(b, e);
  if (!s) return;
  const int length = end - pos;
  if (code_used_ + length > kSuccessCodeSize) new_success_stamp();  // start the record again
  s->stamp = stamp_;
  s->b = static_cast<int16_t>(b);
  s->e = static_cast<int16_t>(e);
  s->pos = static_cast<int16_t>(pos);
  s->length = static_cast<int16_t>(length);
  s->type = out.type;
  s->unit = out.unit;
  s->code_at = code_used_;
  s->overflowed = overflowed ? 1 : 0;
  std::memcpy(buf_.success_code + code_used_, buf_.code + pos, size_t(length));
  code_used_ += length;
}

void compiler::new_success_stamp() {
  code_used_ = 0;
  if (++buf_.success_stamp == 0) {
    if (buf_.successes)
      std::memset(buf_.successes, 0, sizeof(compile_buffers::success_entry) * kSuccessSlots);
    buf_.success_stamp = 1;
  }
  stamp_ = buf_.success_stamp;
}

// Whether the left part [b, i) of a split is known to fail at this code position in a way that
// only passes the split by (a failure, or "not a formula" raised); then also what the record
// knows of the splits of that left part.
bool compiler::left_fails(int b, int i, int pos, uint32_t& lefts_fail) const {
  const compile_buffers::memo_entry& m = buf_.memo[b * kMemoSide + i];
  if (m.generation != buf_.generation || pos > m.max_pos) return false;
  if (m.code <= 0 && m.code != -kNotFormula) return false;
  lefts_fail = m.lefts_fail;
  return true;
}

int compiler::binary(int b, int e, part& out, int& pos, uint32_t& lefts_fail) {
  // The range balances (expression has checked it), so a split is valid only at depth_[b]:
  // the chains of the index give the occurrences there, rightmost first.
  const int top = depth_[b];
  for (int level = 5; level >= 1; --level) {
    // At levels 3 to 5 a split whose left part cannot compile only passes on to the next
    // occurrence; those splits are left out of the chain walked.
    const bool passing = level > 2;
    for (int k = 0; k < tab_.binary_count; ++k) {
      const operator_record* op = tab_.binary_ops[k];
      if (!op || op->level != level) continue;
      const int slot = op_slot_[static_cast<uint8_t>(op->op[0])];
      if (slot < 0) continue;
      // Whether every split at this operator fails for its left part. The splits left of i
      // at the same depth are the splits of the left part [b, i) itself: when that part's
      // record says all their left parts fail, none of them needs trying.
      bool all_lefts_fail = passing;
      const uint32_t bit = uint32_t{1} << (k & 31);
      for (int i = passing ? last_split_[slot][e] : last_any_[slot][e]; i >= b;
           i = passing ? prev_split_[i] : prev_any_[i]) {
        int right = i + 1;
        if (op->op[1]) {
          if (i + 1 >= e || t_[i + 1] != op->op[1]) continue;
          right = i + 2;
        }
        if (depth_[i] != top || blank(b, i) || depth_[right] != top || blank(right, e)) continue;
        if ((op->op[0] == '+' || op->op[0] == '-') && i >= 2 && t_[i - 1] == 'e' &&
            t_[i - 2] >= '0' && t_[i - 2] <= '9')
          continue;  // the sign of an exponent
        range args[2] = {{b, i}, {right, e}};
        int rc = call(call_mode::binary, op->variants, args, out, pos);
        if (raised(rc)) {
          // An operand that raised "not a formula" (a product or power whose parts do not
          // compile, as in the "2*3<" of the split of 2*3<=7 at its =) only rules out this
          // split, so that the operators tried later still get their turn.
          if (level <= 2 || rc != -kNotFormula) return rc;
          rc = kNotFormula;
        }
        if (rc == 0) return 0;
        if (level <= 2 || rc == kNoVariant) return -kNotFormula;
        uint32_t inner = 0;
        if (!left_fails(b, i, pos, inner)) {
          all_lefts_fail = false;
        } else if (inner & bit) {
          break;  // every split further left fails for its left part too
        }
      }
      if (all_lefts_fail && k < 32) lefts_fail |= bit;
    }
  }
  return kNotFormula;
}

int compiler::prefix(int b, int e, part& out, int& pos) {
  trim(b, e);
  if (e - b < 2) return kNotFormula;
  for (int k = 0; k < tab_.prefix_count; ++k) {
    const operator_record* op = tab_.prefix_ops[k];
    if (!op || t_[b] != op->op[0]) continue;
    range arg{b + 1, e};
    return call(call_mode::unary, op->variants, &arg, out, pos);
  }
  return kNotFormula;
}

int compiler::operand(int b, int e, part& out, int& pos) {
  trim(b, e);
  // A code raised inside the operand ends it with that code.
  const int rc = operand_forms(b, e, out, pos);
  return raised(rc) ? -rc : rc;
}

int compiler::operand_forms(int b, int e, part& out, int& pos) {
  using form = int (compiler::*)(int, int, part&, int&);
  static constexpr form forms[] = {&compiler::literal,       &compiler::parenthesized,
                                   &compiler::enclosed,      &compiler::member,
                                   &compiler::indexed_object, &compiler::context,
                                   &compiler::indexed_word,  &compiler::function_call};
  int rc = kNotFormula;
  for (form f : forms) {
    int p = pos;
    rc = (this->*f)(b, e, out, p);
    if (rc == 0) {
      pos = p;
      return 0;
    }
    if (raised(rc)) return rc;
  }
  return rc;
}

int compiler::literal(int b, int e, part& out, int& pos) {
  Extended x;
  if (b < e && read_decimal(t_ + b, e - b, x)) {
    if (int rc = emit_constant(pos, x)) return rc;
    out.type = kScalar;
    out.unit = unit3{};
    return 0;
  }
  return constant(b, e, out, pos);
}

int compiler::constant(int b, int e, part& out, int& pos) {
  for (int k = 0; k < tab_.constant_count; ++k) {
    const constant_record* c = tab_.constants[k];
    if (!c || !equals(b, e, c->name)) continue;
    int p = pos;
    for (int i = 0; i < c->count; ++i)
      if (int rc = emit_constant(p, c->values[i])) return rc;
    pos = p;
    out.type = c->count;
    out.unit = c->unit;
    return 0;
  }
  return kNotFormula;
}

int compiler::parenthesized(int b, int e, part& out, int& pos) {
  if (e - b < 2 || t_[b] != '(' || t_[e - 1] != ')' || unbalanced(b + 1, e - 1))
    return kNotFormula;
  return expression(b + 1, e - 1, out, pos);
}

int compiler::enclosed(int b, int e, part& out, int& pos) {
  if (e - b < 2) return kNotFormula;
  for (int k = 0; k < tab_.enclosing_count; ++k) {
    const operator_record* op = tab_.enclosing_ops[k];
    if (!op || t_[b] != op->op[0] || t_[e - 1] != op->op[0]) continue;
    range arg{b + 1, e - 1};
    return call(call_mode::unary, op->variants, &arg, out, pos);
  }
  return kNotFormula;
}

int compiler::member(int b, int e, part& out, int& pos) {
  const int dot = last_dot_[e];
  if (dot < b) return kNotFormula;
  int nb = dot + 1, ne = e;
  trim(nb, ne);
  auto find_member = [&](const type_record* type) -> const routine_record* {
    for (routine_list m = type ? type->members : nullptr; m && *m; ++m)
      if ((*m)->name && equals(nb, ne, (*m)->name)) return *m;
    return nullptr;
  };
  bool known = false;
  for (int k = 0; k < tab_.type_count && !known; ++k) known = find_member(tab_.types[k]);
  if (!known) return kNotFormula;
  int p = pos;
  part object;
  const int rc = expression(b, dot, object, p);
  if (raised(rc)) return rc;
  if (rc != 0) return kNotFormula;
  const routine_record* m = find_member(type_of(tab_, object.type));
  if (!m) return kNotFormula;
  if (int r = emit_routine(*m, 0, object.unit, unit3{}, out, p)) return r;
  pos = p;
  return 0;
}

int compiler::indexed_object(int b, int e, part& out, int& pos) {
  if (e - b < 2 || t_[e - 1] != ']') return kNotFormula;
  for (int k = 0; k < tab_.type_count; ++k) {
    const type_record* type = tab_.types[k];
    if (!type || !type->own.name) continue;
    int n = static_cast<int>(std::strlen(type->own.name));
    if (e - b < n || std::memcmp(t_ + b, type->own.name, n) != 0) continue;
    int i = b + n;
    while (i < e && t_[i] == ' ') ++i;
    if (i >= e - 1 || t_[i] != '[') continue;
    int ib = i + 1, ie = e - 1;
    trim(ib, ie);
    int j = ib;
    bool negative = false;
    if (j < ie && (t_[j] == '+' || t_[j] == '-')) negative = t_[j++] == '-';
    if (j >= ie) return kNotFormula;
    int64_t v = 0;
    for (; j < ie; ++j) {
      if (t_[j] < '0' || t_[j] > '9') return kNotFormula;
      v = v * 10 + (t_[j] - '0');
      if (v > int64_t{1} << 31) return kNotFormula;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return kNotFormula;
    const int32_t id_value = static_cast<int32_t>(v);
    int p = pos;
    if (int rc = emit(p, kOpId, &id_value, 4)) return rc;
    out.unit = unit3{};
    if (int rc = emit_routine(type->own, static_cast<int32_t>(v), unit3{}, unit3{}, out, p))
      return rc;
    pos = p;
    return 0;
  }
  return kNotFormula;
}

int compiler::context(int b, int e, part& out, int& pos) {
  for (int i = 0; i < name_count_; ++i) {
    const context_name& c = names_[i];
    if (!equals(b, e, c.name)) continue;
    const type_record* type = nullptr;
    for (int k = 0; k < tab_.type_count && !type; ++k)
      if (tab_.types[k] && tab_.types[k]->own.type_code == c.value_type) type = tab_.types[k];
    if (!type) return -kNoContextType;
    int p = pos;
    if (int rc = emit(p, kOpId, &c.id, 4)) return rc;
    out.unit = unit3{};
    if (int rc = emit_routine(type->own, c.id, unit3{}, unit3{}, out, p)) return rc;
    pos = p;
    return 0;
  }
  return kNotFormula;
}

int compiler::indexed_word(int b, int e, part& out, int& pos) {
  if (e - b < 2 || t_[e - 1] != ']') return kNotFormula;
  const int k = next_bracket_[b];
  if (k >= e - 1) return kNotFormula;
  int nb = b, ne = k;
  trim(nb, ne);
  for (int w = 0; w < tab_.indexed_count; ++w) {
    const function_record* word = tab_.indexed_words[w];
    if (!word || !equals(nb, ne, word->name)) continue;
    range arg{k + 1, e - 1};
    return call(call_mode::unary, word->variants, &arg, out, pos);
  }
  return kNotFormula;
}

int compiler::function_call(int b, int e, part& out, int& pos) {
  if (e - b < 2 || t_[e - 1] != ')') return kNotFormula;
  const int k = next_paren_[b];
  if (k >= e) return kNotFormula;
  int nb = b, ne = k;
  trim(nb, ne);
  int rc = kNotFormula;
  for (int f = 0; f < tab_.function_count; ++f) {
    const function_record* fn = tab_.functions[f];
    if (!fn || !equals(nb, ne, fn->name)) continue;
    range list{k, e};
    rc = call(call_mode::list, fn->variants, &list, out, pos);
    if (rc != kNotFormula) return rc;
  }
  return rc;
}

int compiler::call(call_mode mode, routine_list variants, const range* ranges, part& out,
                   int& pos) {
  range args[kMaxArguments + 1];
  int count = 0;
  if (mode == call_mode::unary) {
    args[count++] = ranges[0];
  } else if (mode == call_mode::binary) {
    args[count++] = ranges[0];
    args[count++] = ranges[1];
  } else {
    int b = ranges[0].b, e = ranges[0].e;
    if (e - b < 2 || t_[b] != '(' || t_[e - 1] != ')' || unbalanced(b + 1, e - 1))
      return kNotFormula;
    int start = b + 1, depth = 0;
    for (int i = b + 1; i <= e - 1; ++i) {
      bool end = i == e - 1;
      if (!end) {
        if (t_[i] == '(') ++depth;
        else if (t_[i] == ')') --depth;
        if (t_[i] != ',' || depth != 0) continue;
      }
      if (end && blank(start, i)) break;  // a last blank piece is no argument
      if (count == kMaxArguments) return kNotFormula;
      args[count++] = range{start, i};
      start = i + 1;
    }
  }
  int p = pos;
  part got[kMaxArguments];
  for (int i = 0; i < count; ++i) {
    const int rc = expression(args[i].b, args[i].e, got[i], p);
    if (raised(rc)) return rc;
    if (rc != 0) return kNotFormula;
  }
  for (routine_list v = variants; v && *v; ++v) {
    const int32_t* types = (*v)->arg_types;
    if (!types) continue;
    int n = 0;
    while (types[n] != 0 && n < count && types[n] == got[n].type) ++n;
    if (n != count || types[n] != 0) continue;
    if (int rc = emit_routine(**v, 0, count > 0 ? got[0].unit : unit3{},
                              count > 1 ? got[1].unit : unit3{}, out, p))
      return rc;
    pos = p;
    return 0;
  }
  return kNoVariant;
}

}  // namespace

int32_t equation_compile(const context_name* names, int32_t name_count,
                         const symbol_table& table, compile_buffers& buffers, char* text,
                         compile_result& out) {
  out.code_length = 0;
  out.code = nullptr;
  size_t n = 0;
  while (n <= static_cast<size_t>(kMaxFormulaLength) && text[n]) ++n;
  if (n > static_cast<size_t>(kMaxFormulaLength)) return kTextTooLong;
  for (size_t i = 0; i < n; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');

  size_t b = 0, e = n;
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  Extended x;
  if (b < e && read_decimal(text + b, e - b, x)) {
    out.value_type = kScalar;
    out.unit = unit3{};
    out.literal = x;
    return 0;
  }

  if (++buffers.generation == 0) {
    std::memset(buffers.memo, 0, sizeof(compile_buffers::memo_entry) * kMemoSide * kMemoSide);
    buffers.generation = 1;
  }
  compiler c(text, static_cast<int32_t>(n), table, names, name_count, buffers);
  part result;
  int pos = 0;
  int rc;
  try {
    rc = c.expression(0, static_cast<int>(n), result, pos);
    if (raised(rc)) rc = -rc;
  } catch (const compile_exhausted&) {
    rc = kNotFormula;
  }
  if (rc != 0) return rc;
  out.value_type = result.type;
  out.unit = result.unit;
  out.code_length = pos;
  out.code = buffers.code;
  return 0;
}

}  // namespace eng
