#include "engine/dual_simplex.h"

#include "engine/call_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace eng {

namespace {

// The sum of value[l] x[index[l]] over l < n, in four partial sums (a single sum waits on
// each addition before the next).
inline double sparse_dot(const double* value, const int32_t* index, int32_t n, const double* x) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int32_t l = 0;
  for (; l + 4 <= n; l += 4) {
    s0 += value[l] * x[index[l]];
    s1 += value[l + 1] * x[index[l + 1]];
    s2 += value[l + 2] * x[index[l + 2]];
    s3 += value[l + 3] * x[index[l + 3]];
  }
  for (; l < n; ++l) s0 += value[l] * x[index[l]];
  return (s0 + s1) + (s2 + s3);
}

// The bits set in x (without the processor's own count, which the build does not assume).
inline int32_t bit_count(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return int32_t((x * 0x0101010101010101u) >> 56);
}

}  // namespace

bool dual_simplex::load(const program_form& p, const search_settings& settings) {
  settings_ = settings;
  held_ = false;
  const int32_t m = p.m;
  m_ = m;
  e_ = p.e;
  col_start_.assign(p.column_start, p.column_start + m + 1);
  const int32_t entries = col_start_[size_t(m)];
  col_index_.assign(p.column_index, p.column_index + entries);
  col_value_.resize(size_t(entries));
  scale_ = 0;
  for (int32_t l = 0; l < entries; ++l) {
    const double x = double(p.column_value[l]);
    if (!std::isfinite(x)) return false;
    col_value_[size_t(l)] = x;
    scale_ = std::max(scale_, std::fabs(x));
  }
  cost_.assign(size_t(2 * m), 0.0);
  shift_.assign(size_t(2 * m), 0.0);
  column_scale_.assign(size_t(m), 0.0);
  double largest_cost = 0;
  for (int32_t j = 0; j < m; ++j) {
    const double c = j < e_ ? 0 : double(p.diagonal[j]);
    if (!std::isfinite(c)) return false;
    cost_[size_t(j)] = c;
    largest_cost = std::max(largest_cost, std::fabs(c));
    double big = 0;
    for (int32_t l = col_start_[size_t(j)]; l < col_start_[size_t(j) + 1]; ++l)
      big = std::max(big, std::fabs(col_value_[size_t(l)]));
    column_scale_[size_t(j)] = big > 0 ? big : 1;
  }
  if (!load_rhs(p)) return false;
  tol_dual_ = settings_.dual_tolerance * (largest_cost > 0 ? largest_cost : (scale_ > 0 ? scale_ : 1));
  return true;
}

bool dual_simplex::load_rhs(const program_form& p) {
  const int32_t m = m_;
  rhs_.resize(size_t(m));
  double largest = 0;
  for (int32_t i = 0; i < m; ++i) {
    const double b = double(p.rhs[i]);
    if (!std::isfinite(b)) {
      held_ = false;
      return false;
    }
    rhs_[size_t(i)] = b;
    largest = std::max(largest, std::fabs(b));
  }
  double largest_cost = 0;
  for (int32_t j = e_; j < m; ++j) largest_cost = std::max(largest_cost, cost_[size_t(j)]);
  const double least = std::numeric_limits<double>::min();
  tol_row_ = std::max(settings_.primal_tolerance * largest, least);
  tol_force_ = std::max(largest_cost > 0 ? tol_row_ / largest_cost : tol_row_, least);
  return true;
}

// Whether an exchange's pivot, from the entering column, agrees with the pivot row's (both
// solved on the same factors: they differ by the factors' error).
bool dual_simplex::pivots_agree(double pivot, double alpha) const {
  return std::fabs(pivot - alpha) <= settings_.pivot_agreement * std::fabs(alpha);
}

// The reduced cost's tolerance of variable v.
double dual_simplex::dual_tolerance(int32_t v) const {
  return v < m_ ? tol_dual_ : tol_dual_ / column_scale_[size_t(v - m_)];
}

bool dual_simplex::set_start(const int32_t* start) {
  const int32_t m = m_;
  pos_of_.assign(size_t(2 * m), -1);
  var_at_.assign(size_t(m), -1);
  weight_.assign(size_t(m), 1.0);
  std::vector<uint8_t>& basic = flags_;
  basic.assign(size_t(2 * m), 0);  // forces, then slacks
  if (!start) {
    for (int32_t i = 0; i < m; ++i) basic[size_t(m + i)] = 1;
  } else {
    int32_t forces = 0, tight = 0;
    for (int32_t j = 0; j < m; ++j) {
      if (start[j] & (kBasicPositive | kBasicNegative)) {
        basic[size_t(j)] = 1;
        ++forces;
      }
      if (start[j] & kTight)
        ++tight;
      else
        basic[size_t(m + j)] = 1;
    }
    // A start of more tight rows than basic forces (or fewer) is made square: rows whose
    // own force is not basic leave the tight set first, unilateral ones before equalities;
    // forces whose own row is not tight leave the basis first.
    for (int32_t pass = 0; pass < 3 && tight > forces; ++pass)
      for (int32_t i = m - 1; i >= 0 && tight > forces; --i) {
        if (basic[size_t(m + i)]) continue;
        if (pass == 0 && (basic[size_t(i)] || i < e_)) continue;
        if (pass == 1 && basic[size_t(i)]) continue;
        basic[size_t(m + i)] = 1;
        --tight;
      }
    for (int32_t pass = 0; pass < 3 && forces > tight; ++pass)
      for (int32_t j = m - 1; j >= 0 && forces > tight; --j) {
        if (!basic[size_t(j)]) continue;
        if (pass == 0 && (!basic[size_t(m + j)] || j < e_)) continue;
        if (pass == 1 && !basic[size_t(m + j)]) continue;
        basic[size_t(j)] = 0;
        --forces;
      }
  }
  int32_t p = 0;
  for (int32_t v = 0; v < 2 * m; ++v)
    if (basic[size_t(v)]) {
      var_at_[size_t(p)] = v;
      pos_of_[size_t(v)] = p;
      weight_[size_t(p)] = v < m ? 1.0 / (column_scale_[size_t(v)] * column_scale_[size_t(v)]) : 1.0;
      ++p;
    }
  nonbasic_.clear();
  for (int32_t v = 0; v < 2 * m; ++v)
    if (may_enter(v)) nonbasic_.push_back(v);
  return p == m;
}

// The kernel's pairs (row krow_[c], column kcol_[c]) put in an order of little fill: the
// minimum degree over the pattern of K + K^T, the pairs as its nodes, on bit rows of the
// elimination graph (each step joins the eliminated node's neighbours into a clique). The
// pairs themselves, and so the basis's positions, stay as they are. Kernels above
// the settings' ordered_kernel pairs keep their order (the bit rows grow as the square).
void dual_simplex::order_kernel() {
  const int32_t k = k_;
  if (k < 3 || k > settings_.ordered_kernel) return;
  const size_t words = size_t(k + 63) / 64;
  adjacent_.assign(size_t(k) * words, 0);
  alive_.assign(words, 0);
  for (int32_t c = 0; c < k; ++c) alive_[size_t(c) / 64] |= uint64_t(1) << (c % 64);
  col_place_.assign(size_t(m_), -1);
  for (int32_t c = 0; c < k; ++c) col_place_[size_t(kcol_[size_t(c)])] = c;
  auto join = [&](int32_t a, int32_t b) {
    if (a == b) return;
    adjacent_[size_t(a) * words + size_t(b) / 64] |= uint64_t(1) << (b % 64);
    adjacent_[size_t(b) * words + size_t(a) / 64] |= uint64_t(1) << (a % 64);
  };
  for (int32_t c = 0; c < k; ++c) {
    // Column kcol_[c] over the kernel's rows; row krow_[c] (A is symmetric: column krow_[c])
    // over its columns.
    const int32_t j = kcol_[size_t(c)], i = krow_[size_t(c)];
    for (int32_t l = col_start_[size_t(j)]; l < col_start_[size_t(j) + 1]; ++l) {
      const int32_t r = row_place_[size_t(col_index_[size_t(l)])];
      if (r >= 0) join(c, r);
    }
    for (int32_t l = col_start_[size_t(i)]; l < col_start_[size_t(i) + 1]; ++l) {
      const int32_t q = col_place_[size_t(col_index_[size_t(l)])];
      if (q >= 0) join(c, q);
    }
  }
  // Each node in the list of its degree (head_[d], linked by next_ and prev_).
  degree_.resize(size_t(k));
  head_.assign(size_t(k), -1);
  next_.resize(size_t(k));
  prev_.resize(size_t(k));
  auto unlink = [&](int32_t c) {
    const int32_t d = degree_[size_t(c)];
    if (prev_[size_t(c)] >= 0) next_[size_t(prev_[size_t(c)])] = next_[size_t(c)];
    else head_[size_t(d)] = next_[size_t(c)];
    if (next_[size_t(c)] >= 0) prev_[size_t(next_[size_t(c)])] = prev_[size_t(c)];
  };
  auto link = [&](int32_t c, int32_t d) {
    degree_[size_t(c)] = d;
    prev_[size_t(c)] = -1;
    next_[size_t(c)] = head_[size_t(d)];
    if (head_[size_t(d)] >= 0) prev_[size_t(head_[size_t(d)])] = c;
    head_[size_t(d)] = c;
  };
  for (int32_t c = k - 1; c >= 0; --c) {
    int32_t d = 0;
    for (size_t w = 0; w < words; ++w) d += bit_count(adjacent_[size_t(c) * words + w]);
    link(c, d);
  }
  order_.clear();
  int32_t least = 0;
  for (int32_t step = 0; step < k; ++step) {
    while (head_[size_t(least)] < 0) ++least;
    const int32_t p = head_[size_t(least)];
    unlink(p);
    order_.push_back(p);
    alive_[size_t(p) / 64] &= ~(uint64_t(1) << (p % 64));
    const uint64_t* np = adjacent_.data() + size_t(p) * words;
    for (size_t w = 0; w < words; ++w) {
      uint64_t bits = np[w] & alive_[w];
      while (bits) {
        const int32_t n = int32_t(w * 64) + __builtin_ctzll(bits);
        bits &= bits - 1;
        uint64_t* nn = adjacent_.data() + size_t(n) * words;
        int32_t d = 0;
        for (size_t x = 0; x < words; ++x) {
          nn[x] = (nn[x] | np[x]) & alive_[x];
          d += bit_count(nn[x]);
        }
        nn[size_t(n) / 64] &= ~(uint64_t(1) << (n % 64));
        unlink(n);
        link(n, d - 1);
        least = std::min(least, d - 1);
      }
    }
  }
  std::vector<int32_t>& rows = rows_;
  rows.resize(size_t(k));
  for (int32_t s = 0; s < k; ++s) rows[size_t(s)] = krow_[size_t(order_[size_t(s)])];
  for (int32_t s = 0; s < k; ++s) order_[size_t(s)] = kcol_[size_t(order_[size_t(s)])];
  krow_.assign(rows.begin(), rows.end());
  kcol_.assign(order_.begin(), order_.end());
  for (int32_t s = 0; s < k; ++s) row_place_[size_t(krow_[size_t(s)])] = s;
}

// The kernel A[T, X] factored column by column, left-looking: column c is solved against
// the columns of L found so far, L x = a_c, over a dense work column, visiting only the rows
// its solution reaches (a depth-first search from a_c's rows through L's columns gives them,
// and an order in which each row's value is final before it is used). K = L U, L's columns
// listed over the kernel's rows (pivot row perm_[c] at step c, unit diagonal), U's over the
// steps. A diagonal pivot stands while it is at least a share of its column's largest entry
// outside the rows already pivoted.
bool dual_simplex::factor_kernel() {
  const int32_t k = k_;
  const size_t n = size_t(k);
  dense_.assign(n, 0.0);
  double* x = dense_.data();
  perm_.resize(n);
  step_of_.assign(n, -1);
  mark_.assign(n, -1);
  stack_.resize(n);
  child_.resize(n);
  reached_.resize(n);
  l_start_.assign(n + 1, 0);
  u_start_.assign(n + 1, 0);
  l_index_.clear();
  l_value_.clear();
  u_index_.clear();
  u_value_.clear();
  u_diag_.resize(n);
  const double floor = settings_.singular_pivot * scale_;
  int32_t* mark = mark_.data();
  int32_t* stack = stack_.data();
  int32_t* child = child_.data();
  int32_t* reached = reached_.data();  // the rows reached, each after every row it waits on
  const int32_t* step = step_of_.data();
  const int32_t* lstart = l_start_.data();
  for (int32_t c = 0; c < k; ++c) {
    const int32_t j = kcol_[size_t(c)];
    const int32_t* lindex = l_index_.data();  // L's columns so far (it grows after each)
    int32_t count = 0;
    for (int32_t l = col_start_[size_t(j)]; l < col_start_[size_t(j) + 1]; ++l) {
      const int32_t r = row_place_[size_t(col_index_[size_t(l)])];
      if (r < 0) continue;
      x[r] = col_value_[size_t(l)];
      if (mark[r] == c) continue;
      // Depth first from r: a pivoted row's successors are the rows of its L column; a row
      // not yet pivoted has none and finishes as soon as it is reached.
      mark[r] = c;
      if (step[r] < 0) {
        reached[count++] = r;
        continue;
      }
      int32_t depth = 0;
      stack[0] = r;
      child[0] = lstart[step[r]];
      while (depth >= 0) {
        const int32_t t = stack[depth];
        const int32_t end = lstart[step[t] + 1];
        int32_t e = child[depth], deeper = -1;
        while (e < end) {
          const int32_t i = lindex[e++];
          if (mark[i] == c) continue;
          mark[i] = c;
          if (step[i] < 0) {
            reached[count++] = i;
            continue;
          }
          deeper = i;
          break;
        }
        if (deeper < 0) {
          reached[count++] = t;  // after every row below it
          --depth;
          continue;
        }
        child[depth] = e;
        stack[++depth] = deeper;
        child[depth] = lstart[step[deeper]];
      }
    }
    // The rows in reverse order of finishing: each pivoted row's value final before it is
    // used.
    for (int32_t h = count - 1; h >= 0; --h) {
      const int32_t r = reached[h];
      const int32_t q = step_of_[size_t(r)];
      if (q < 0) continue;
      const double xr = x[r];
      if (xr == 0) continue;
      u_index_.push_back(q);
      u_value_.push_back(xr);
      for (int32_t l = l_start_[size_t(q)]; l < l_start_[size_t(q) + 1]; ++l)
        x[l_index_[size_t(l)]] -= l_value_[size_t(l)] * xr;
    }
    u_start_[size_t(c) + 1] = int32_t(u_index_.size());
    double big = 0;
    int32_t at = -1;
    for (int32_t h = 0; h < count; ++h) {
      const int32_t i = reached[h];
      if (step_of_[size_t(i)] >= 0) continue;
      const double v = std::fabs(x[i]);
      if (v > big || (v == big && at >= 0 && i < at)) {
        big = v;
        at = i;
      }
    }
    if (!(big > floor)) {
      for (int32_t h = 0; h < count; ++h) x[reached[h]] = 0;
      return false;
    }
    if (mark[c] == c && step_of_[size_t(c)] < 0 && std::fabs(x[c]) >= settings_.diagonal_preference * big) at = c;
    const double pivot = x[at];
    perm_[size_t(c)] = at;
    step_of_[size_t(at)] = c;
    u_diag_[size_t(c)] = pivot;
    for (int32_t h = 0; h < count; ++h) {
      const int32_t i = reached[h];
      const double v = x[i];
      x[i] = 0;
      if (v == 0 || step_of_[size_t(i)] >= 0) continue;  // U's entries (taken above) and the pivot
      l_index_.push_back(i);
      l_value_.push_back(v / pivot);
    }
    l_start_[size_t(c) + 1] = int32_t(l_index_.size());
  }
  // U listed by its rows too (each row's entries in the order of their columns), for the
  // transposed solve.
  ur_start_.assign(n + 1, 0);
  for (const int32_t q : u_index_) ++ur_start_[size_t(q) + 1];
  for (size_t c = 0; c < n; ++c) ur_start_[c + 1] += ur_start_[c];
  ur_index_.resize(u_index_.size());
  ur_value_.resize(u_index_.size());
  child_.assign(ur_start_.begin(), ur_start_.end() - 1);
  for (int32_t c = 0; c < k; ++c)
    for (int32_t l = u_start_[size_t(c)]; l < u_start_[size_t(c) + 1]; ++l) {
      const int32_t at = child_[size_t(u_index_[size_t(l)])]++;
      ur_index_[size_t(at)] = c;
      ur_value_[size_t(at)] = u_value_[size_t(l)];
    }
  return true;
}

// v (k, by the kernel's rows) receives the solution of A[T, X] z = v (by its columns).
void dual_simplex::kernel_solve(double* v) {
  const int32_t k = k_;
  double* t = kwork2_.data();
  std::copy(v, v + k, t);
  for (int32_t c = 0; c < k; ++c) {
    const double x = t[perm_[size_t(c)]];
    v[c] = x;
    if (x == 0) continue;
    for (int32_t l = l_start_[size_t(c)]; l < l_start_[size_t(c) + 1]; ++l)
      t[l_index_[size_t(l)]] -= l_value_[size_t(l)] * x;
  }
  for (int32_t c = k - 1; c >= 0; --c) {
    const double x = v[c] / u_diag_[size_t(c)];
    v[c] = x;
    if (x == 0) continue;
    for (int32_t l = u_start_[size_t(c)]; l < u_start_[size_t(c) + 1]; ++l)
      v[u_index_[size_t(l)]] -= u_value_[size_t(l)] * x;
  }
}

// v (k, by the kernel's columns) receives the solution of A[T, X]^T u = v (by its rows).
void dual_simplex::kernel_solve_transposed(double* v) {
  const int32_t k = k_;
  double* t = kwork2_.data();
  // U^T t = v by U's rows: each step's value, once final, taken out of the later steps it
  // reaches (a value of 0, the most of them, reaches none). Up to v's first entry that is
  // not 0, the solution is 0.
  int32_t first = 0;
  while (first < k && v[first] == 0) t[first++] = 0;
  for (int32_t c = first; c < k; ++c) {
    const double x = v[c] / u_diag_[size_t(c)];
    t[c] = x;
    if (x == 0) continue;
    for (int32_t l = ur_start_[size_t(c)]; l < ur_start_[size_t(c) + 1]; ++l)
      v[ur_index_[size_t(l)]] -= ur_value_[size_t(l)] * x;
  }
  // The rows of L's column c were pivoted after step c: their values are in v already.
  // (Its columns are short: one sum.)
  const int32_t* lstart = l_start_.data();
  const int32_t* lindex = l_index_.data();
  const double* lvalue = l_value_.data();
  for (int32_t c = k - 1; c >= 0; --c) {
    double s = t[c];
    for (int32_t l = lstart[c]; l < lstart[c + 1]; ++l) s -= lvalue[l] * v[lindex[l]];
    v[perm_[size_t(c)]] = s;
  }
}

// z (by positions) = B^-1 a (a by rows). At the factorisation the force kcol_[c] stands at
// position krow_[c] and the slack of each row outside the kernel at the row's own.
void dual_simplex::ftran(const double* a, double* z) {
  const int32_t m = m_, k = k_;
  double* u = kwork_.data();
  for (int32_t r = 0; r < k; ++r) u[r] = a[krow_[size_t(r)]];
  kernel_solve(u);
  // Every position from -a (the kernel's rows' are set just below).
  for (int32_t i = 0; i < m; ++i) z[i] = -a[i];
  for (int32_t c = 0; c < k; ++c) {
    const double x = u[c];
    z[krow_[size_t(c)]] = x;
    if (x == 0) continue;
    for (int32_t l = border_start_[size_t(c)]; l < border_start_[size_t(c) + 1]; ++l)
      z[border_index_[size_t(l)]] += border_value_[size_t(l)] * x;
  }
  apply_etas(z);
}

// z (by positions) taken through the etas in their order. Each eta sets its pivot's entry to
// its multiplier and takes that times its entries from the others: the values at the pivots
// are followed through every eta first (the multipliers come from them alone), then every
// other position goes through all the etas whose multiplier is not 0 in one pass, each
// position's products in the same order as applying the etas one by one.
void dual_simplex::apply_etas(double* z) {
  const int32_t m = m_;
  const int32_t etas = int32_t(eta_pivot_.size());
  if (etas == 0) return;
  const size_t pivots = eta_pivots_.size();
  double* at_pivot = eta_work_.data();
  for (size_t i = 0; i < pivots; ++i) at_pivot[i] = z[eta_pivots_[i]];
  active_.clear();
  for (int32_t q = 0; q < etas; ++q) {
    const int32_t slot = eta_slot_[size_t(eta_pivot_[size_t(q)])];
    const double x = at_pivot[slot] / eta_diag_[size_t(q)];
    at_pivot[slot] = x;
    if (x == 0) continue;
    active_.push_back(q);
    eta_multiplier_[size_t(q)] = x;
    const double* __restrict w = eta_at_pivots_.data() + size_t(q) * pivot_stride_;
    for (size_t i = 0; i < pivots; ++i) at_pivot[i] -= w[i] * x;
  }
  const size_t n = active_.size();
  if (n > 0) {
    const double* dense = eta_dense_.data();
    const int32_t* act = active_.data();
    const double* mult = eta_multiplier_.data();
    // Positions [p, p + B) through every active eta, held in registers.
    auto block = [&]<int32_t B>(int32_t p) {
      double y[B];
      for (int32_t i = 0; i < B; ++i) y[i] = z[p + i];
      for (size_t a = 0; a < n; ++a) {
        const double* __restrict e = dense + size_t(act[a]) * size_t(m) + size_t(p);
        const double x = mult[act[a]];
        for (int32_t i = 0; i < B; ++i) y[i] -= e[i] * x;
      }
      for (int32_t i = 0; i < B; ++i) z[p + i] = y[i];
    };
    int32_t p = 0;
    for (; p + 16 <= m; p += 16) block.template operator()<16>(p);
    for (; p + 4 <= m; p += 4) block.template operator()<4>(p);
    for (; p < m; ++p) block.template operator()<1>(p);
  }
  for (size_t i = 0; i < pivots; ++i) z[eta_pivots_[i]] = at_pivot[i];
}

// rho (by rows) = B^-T g (g by positions, overwritten).
void dual_simplex::btran(double* g, double* rho) {
  const int32_t m = m_, k = k_;
  for (int32_t q = int32_t(eta_pivot_.size()) - 1; q >= 0; --q) {
    const int32_t r = eta_pivot_[size_t(q)];
    const double* e = eta_dense_.data() + size_t(q) * size_t(m);
    double s[4] = {0, 0, 0, 0};
    int32_t p = 0;
    for (; p + 4 <= m; p += 4)
      for (int32_t i = 0; i < 4; ++i) s[i] += e[p + i] * g[p + i];
    for (; p < m; ++p) s[0] += e[p] * g[p];
    g[r] = (g[r] - ((s[0] + s[1]) + (s[2] + s[3]))) / eta_diag_[size_t(q)];
  }
  double* h = kwork_.data();
  for (int32_t c = 0; c < k; ++c) h[c] = border_dot(c, g, g[krow_[size_t(c)]]);
  finish_btran(g, h, rho);
}

// s plus the products of kernel column c's border with g (by positions), in its order.
double dual_simplex::border_dot(int32_t c, const double* g, double s) const {
  for (int32_t l = border_start_[size_t(c)]; l < border_start_[size_t(c) + 1]; ++l)
    s += border_value_[size_t(l)] * g[border_index_[size_t(l)]];
  return s;
}

// A backward solve's last part, from g gone back through the etas and h (k) its kernel's
// right-hand side: rho over the rows outside the kernel from g, over its rows from the
// kernel's solve.
void dual_simplex::finish_btran(const double* g, double* h, double* rho) {
  const int32_t m = m_, k = k_;
  // Every row from -g (the kernel's rows' are set from the kernel's solve below).
  for (int32_t i = 0; i < m; ++i) rho[i] = -g[i];
  kernel_solve_transposed(h);
  for (int32_t c = 0; c < k; ++c) rho[krow_[size_t(c)]] = h[c];
}

// rho (by rows) = B^-T e_r. Going back through the etas, each changes only its own pivot
// entry, so the vector is 0 outside r and the pivots met so far: each eta's product is
// taken over those alone (their entries from its dense copy, in one sum), and the border's
// products only for the kernel's columns that reach them.
void dual_simplex::btran_unit(int32_t r, double* rho) {
  const int32_t m = m_, k = k_;
  double* g = work_.data();
  std::fill(g, g + m, 0.0);
  g[r] = 1;
  support_.assign(1, r);
  for (int32_t q = int32_t(eta_pivot_.size()) - 1; q >= 0; --q) {
    const int32_t p = eta_pivot_[size_t(q)];
    const double* e = eta_dense_.data() + size_t(q) * size_t(m);
    double s = 0;
    for (const int32_t i : support_) s += e[i] * g[i];
    g[p] = (g[p] - s) / eta_diag_[size_t(q)];
    const auto at = std::lower_bound(support_.begin(), support_.end(), p);
    if (at == support_.end() || *at != p) support_.insert(at, p);
  }
  double* h = kwork_.data();
  for (int32_t c = 0; c < k; ++c) h[c] = g[krow_[size_t(c)]];
  touched_.clear();
  for (const int32_t i : support_) {
    if (row_place_[size_t(i)] >= 0 || g[i] == 0) continue;
    for (int32_t l = reach_start_[size_t(i)]; l < reach_start_[size_t(i) + 1]; ++l) {
      const int32_t c = reach_step_[size_t(l)];
      if (touch_mark_[size_t(c)]) continue;
      touch_mark_[size_t(c)] = 1;
      touched_.push_back(c);
    }
  }
  for (const int32_t c : touched_) {
    touch_mark_[size_t(c)] = 0;
    h[c] = border_dot(c, g, h[c]);
  }
  finish_btran(g, h, rho);
}

// The kernel's border, from its columns in their order: each column's entries in the rows
// outside T, and for each such row the steps whose columns reach it.
void dual_simplex::make_border() {
  const int32_t m = m_, k = k_;
  border_start_.assign(size_t(k) + 1, 0);
  border_index_.clear();
  border_value_.clear();
  reach_start_.assign(size_t(m) + 1, 0);
  for (int32_t c = 0; c < k; ++c) {
    const int32_t j = kcol_[size_t(c)];
    for (int32_t l = col_start_[size_t(j)]; l < col_start_[size_t(j) + 1]; ++l) {
      const int32_t i = col_index_[size_t(l)];
      if (row_place_[size_t(i)] >= 0) continue;
      border_index_.push_back(i);
      border_value_.push_back(col_value_[size_t(l)]);
      ++reach_start_[size_t(i) + 1];
    }
    border_start_[size_t(c) + 1] = int32_t(border_index_.size());
  }
  for (int32_t i = 0; i < m; ++i) reach_start_[size_t(i) + 1] += reach_start_[size_t(i)];
  reach_step_.resize(border_index_.size());
  // Each row's start moves to its end as its steps are placed, then back.
  for (int32_t c = 0; c < k; ++c)
    for (int32_t l = border_start_[size_t(c)]; l < border_start_[size_t(c) + 1]; ++l)
      reach_step_[size_t(reach_start_[size_t(border_index_[size_t(l)])]++)] = c;
  for (int32_t i = m; i > 0; --i) reach_start_[size_t(i)] = reach_start_[size_t(i) - 1];
  reach_start_[0] = 0;
  touch_mark_.assign(size_t(k), 0);
}

bool dual_simplex::refactor() {
  const int32_t m = m_;
  ++factorisations_;
  // The weights go with their variables, whose positions change.
  weight_of_.resize(size_t(2 * m));
  for (int32_t p = 0; p < m; ++p) weight_of_[size_t(var_at_[size_t(p)])] = weight_[size_t(p)];
  // The kernel's pairs: each tight row whose own force is basic with that force (its
  // diagonal entry A_ii, the program's cost, is the pair's pivot of choice), then the other
  // tight rows with the other basic forces, each in their order.
  krow_.clear();
  kcol_.clear();
  lone_rows_.clear();
  lone_cols_.clear();
  for (int32_t i = 0; i < m; ++i) {
    const bool tight = pos_of_[size_t(m + i)] < 0, basic = pos_of_[size_t(i)] >= 0;
    if (tight && basic) {
      krow_.push_back(i);
      kcol_.push_back(i);
    } else if (tight) {
      lone_rows_.push_back(i);
    } else if (basic) {
      lone_cols_.push_back(i);
    }
  }
  if (lone_rows_.size() != lone_cols_.size()) return false;
  krow_.insert(krow_.end(), lone_rows_.begin(), lone_rows_.end());
  kcol_.insert(kcol_.end(), lone_cols_.begin(), lone_cols_.end());
  row_place_.assign(size_t(m), -1);
  for (size_t c = 0; c < krow_.size(); ++c) row_place_[size_t(krow_[c])] = int32_t(c);
  k_ = int32_t(krow_.size());
  kwork_.resize(size_t(std::max(k_, 1)));
  kwork2_.resize(size_t(std::max(k_, 1)));
  for (const int32_t p : eta_pivots_) eta_slot_[size_t(p)] = -1;
  eta_slot_.resize(size_t(m), -1);
  eta_pivots_.clear();
  eta_at_pivots_.clear();
  // The distinct pivots number at most the etas a factorisation takes and the positions.
  pivot_stride_ = size_t(std::max(std::min(settings_.refactor_every, m), 1));
  eta_pivot_.clear();
  eta_diag_.clear();
  eta_dense_.clear();
  order_kernel();
  make_border();
  if (!factor_kernel()) return false;
  for (int32_t i = 0; i < m; ++i)
    if (row_place_[size_t(i)] < 0) {
      var_at_[size_t(i)] = m + i;
      pos_of_[size_t(m + i)] = i;
    }
  for (int32_t c = 0; c < k_; ++c) {
    var_at_[size_t(krow_[size_t(c)])] = kcol_[size_t(c)];
    pos_of_[size_t(kcol_[size_t(c)])] = krow_[size_t(c)];
  }
  for (int32_t p = 0; p < m; ++p) weight_[size_t(p)] = weight_of_[size_t(var_at_[size_t(p)])];
  compute_primal();
  compute_duals();
  return true;
}

void dual_simplex::compute_primal() {
  xb_.resize(size_t(m_));
  ftran(rhs_.data(), xb_.data());
}

double dual_simplex::row_dot(int32_t j, const double* rho) const {
  const int32_t from = col_start_[size_t(j)];
  return sparse_dot(col_value_.data() + from, col_index_.data() + from, col_start_[size_t(j) + 1] - from, rho);
}

void dual_simplex::compute_duals() {
  const int32_t m = m_;
  work_.resize(size_t(m));
  rho_.resize(size_t(m));
  for (int32_t p = 0; p < m; ++p) {
    const int32_t v = var_at_[size_t(p)];
    work_[size_t(p)] = cost_[size_t(v)] + shift_[size_t(v)];
  }
  btran(work_.data(), rho_.data());
  d_.resize(size_t(2 * m));
  for (int32_t j = 0; j < m; ++j)
    d_[size_t(j)] = pos_of_[size_t(j)] >= 0 ? 0.0 : cost_[size_t(j)] + shift_[size_t(j)] - row_dot(j, rho_.data());
  for (int32_t i = 0; i < m; ++i)
    d_[size_t(m + i)] = pos_of_[size_t(m + i)] >= 0 ? 0.0 : shift_[size_t(m + i)] + rho_[size_t(i)];
}

// Whether every nonbasic variable's reduced cost is of the right sign within its tolerance
// (an equality row's slack is fixed: any).
bool dual_simplex::prices_feasible() const {
  for (const int32_t v : nonbasic_) {
    const double d = d_[size_t(v)], tol = dual_tolerance(v);
    if (v < e_ ? !(std::fabs(d) <= tol) : !(d >= -tol)) return false;
  }
  return true;
}

// Shifts the cost of each variable whose reduced cost is of the wrong sign so that it is
// 0. True when any was shifted.
bool dual_simplex::mend_prices() {
  bool shifted = false;
  for (const int32_t v : nonbasic_) {
    const double d = d_[size_t(v)], tol = dual_tolerance(v);
    if (v < e_ ? std::fabs(d) <= tol : d >= -tol) continue;
    shift_[size_t(v)] -= d;
    d_[size_t(v)] = 0;
    shifted = true;
  }
  return shifted;
}

dual_simplex::outcome dual_simplex::solve(const int32_t* start, int32_t limit) {
  if (!begin(start)) return outcome::singular;
  return go_on(limit);
}

bool dual_simplex::begin(const int32_t* start) {
  held_ = false;
  iterations_ = 0;
  factorisations_ = 0;
  std::fill(shift_.begin(), shift_.end(), 0.0);
  return set_start(start) && refactor();
}

bool dual_simplex::far_infeasible(double margin) const {
  for (int32_t p = 0; p < m_; ++p)
    if (off_bound(p, margin)) return true;
  return false;
}

dual_simplex::outcome dual_simplex::go_on(int32_t limit) {
  mend_prices();
  return iterate(limit);
}

dual_simplex::outcome dual_simplex::resume(int32_t limit) {
  iterations_ = 0;
  factorisations_ = 0;
  if (!held_) return outcome::singular;
  held_ = false;
  compute_primal();
  return iterate(limit);
}

dual_simplex::outcome dual_simplex::iterate(int32_t limit) {
  const int32_t m = m_;
  column_.resize(size_t(m));
  rho_.resize(size_t(m));
  work_.resize(size_t(m));
  alpha_.resize(size_t(2 * m));
  bool fresh = false;  // the basis was factored since the last exchange
  int32_t disagreements = 0;
  for (;;) {
    // The leaving variable: the largest infeasibility over its weight.
    int32_t r = -1;
    double best = 0;
    for (int32_t p = 0; p < m; ++p) {
      if (!off_bound(p, 1)) continue;
      const double x = xb_[size_t(p)];
      const double score = x * x / weight_[size_t(p)];
      if (score > best) {
        best = score;
        r = p;
      }
    }
    if (r < 0) {
      if (!fresh && !eta_pivot_.empty()) {
        // The values afresh from the factors and etas, in case the updates drifted.
        compute_primal();
        fresh = true;
        continue;
      }
      if (std::any_of(shift_.begin(), shift_.end(), [](double s) { return s != 0; })) {
        std::fill(shift_.begin(), shift_.end(), 0.0);
        compute_duals();
      }
      if (!prices_feasible()) return primal(limit);
      held_ = true;
      return outcome::optimal;
    }
    if (iterations_ >= limit) return outcome::limit;
    const double delta = xb_[size_t(r)];  // every bound is 0
    const bool to_lower = delta < 0;
    pivot_row(r);
    // Candidates: the nonbasic variables that move the leaving one toward its bound, each
    // entry measured against its column's scale.
    double largest = 0;
    candidates_.clear();
    for (const int32_t v : nonbasic_) {
      const double alpha = alpha_[size_t(v)];
      const double g = to_lower ? -alpha : alpha;
      const double toward = v < e_ ? std::fabs(g) : g;
      if (!(toward > 0)) continue;  // its size below would not be above 0 either
      const double size = toward / (v < m ? column_scale_[size_t(v)] : 1.0);
      if (!(size > 0)) continue;
      largest = std::max(largest, size);
      candidates_.push_back(v);
    }
    // Harris's two passes: the largest step that keeps every candidate's reduced cost
    // within its tolerance, then of the candidates within that step the largest pivot.
    const double least = settings_.pivot_share * largest;
    double step = std::numeric_limits<double>::infinity();
    size_t kept = 0;
    for (const int32_t v : candidates_) {
      const double alpha = alpha_[size_t(v)];
      const double g = std::fabs(alpha);
      if (g / (v < m ? column_scale_[size_t(v)] : 1.0) < least) continue;
      candidates_[kept++] = v;
      const double d = v < e_ ? std::fabs(d_[size_t(v)]) : d_[size_t(v)];
      step = std::min(step, (std::max(d, 0.0) + dual_tolerance(v)) / g);
    }
    candidates_.resize(kept);
    int32_t q = -1;
    double pivot_size = 0;
    for (const int32_t v : candidates_) {
      const double alpha = alpha_[size_t(v)];
      const double g = std::fabs(alpha);
      const double d = v < e_ ? std::fabs(d_[size_t(v)]) : d_[size_t(v)];
      if (d / g > step) continue;
      const double size = g / (v < m ? column_scale_[size_t(v)] : 1.0);
      if (size > pivot_size) {
        pivot_size = size;
        q = v;
      }
    }
    if (q < 0) {
      if (!fresh && !eta_pivot_.empty()) {
        if (!refactor()) return outcome::singular;
        fresh = true;
        continue;
      }
      return outcome::infeasible;
    }
    entering_column(q);
    const double alpha_q = alpha_[size_t(q)];
    const double pivot = column_[size_t(r)];
    if (!pivots_agree(pivot, alpha_q)) {
      if (fresh || ++disagreements > 3 || !refactor()) return outcome::singular;
      fresh = true;
      continue;
    }
    // The dual step; a reduced cost of the wrong sign (within its tolerance) taken up by
    // shifting its cost to 0.
    double dq = d_[size_t(q)];
    if (q < e_ || dq < 0) {
      shift_[size_t(q)] -= dq;
      dq = 0;
    }
    if (!exchange(r, q, delta / pivot, dq / alpha_q)) return outcome::singular;
    fresh = eta_pivot_.empty();
    report_count(Extended(iterations_), Extended(limit + 1));
  }
}

// Position r's variable leaves the basis and q enters with the value `entering`, the
// reduced costs moving by theta_d times the pivot row (alpha_, by variables): column_ holds
// B^-1 a_q, rho_ the pivot row's B^-T e_r. False where the basis factored afresh is
// singular.
bool dual_simplex::exchange(int32_t r, int32_t q, double entering, double theta_d) {
  const int32_t m = m_;
  const double pivot = column_[size_t(r)];
  if (theta_d != 0)
    for (const int32_t v : nonbasic_) d_[size_t(v)] -= theta_d * alpha_[size_t(v)];
  // The weights, as a reference framework's (each row's weight at least its share of the
  // pivot row's, the pivot row's own the norm of rho).
  double wr = 0;
  for (int32_t i = 0; i < m; ++i) wr += rho_[size_t(i)] * rho_[size_t(i)];
  // The exchange's eta at the pivots; then the basic values, the weights and the eta's dense
  // copy (whose new elements are 0) in one pass over the entering column.
  eta_pivot_.push_back(r);
  const size_t etas = eta_pivot_.size();
  if (eta_slot_[size_t(r)] < 0) {
    // A new pivot: the earlier etas' entries there (the new eta's own is 0).
    const size_t slot = eta_pivots_.size();
    eta_slot_[size_t(r)] = int32_t(slot);
    eta_pivots_.push_back(r);
    eta_work_.resize(eta_pivots_.size());
    for (size_t q = 0; q + 1 < etas; ++q)
      eta_at_pivots_[q * pivot_stride_ + slot] = eta_dense_[q * size_t(m) + size_t(r)];
  }
  eta_multiplier_.resize(etas);
  eta_at_pivots_.resize(etas * pivot_stride_);
  for (size_t i = 0; i < eta_pivots_.size(); ++i) {
    const double z = column_[size_t(eta_pivots_[i])];
    eta_at_pivots_[(etas - 1) * pivot_stride_ + i] = eta_pivots_[i] == r || z == 0 ? 0.0 : z;
  }
  eta_diag_.push_back(pivot);
  const size_t at = eta_dense_.size();
  eta_dense_.resize(at + size_t(m));
  double* dense = eta_dense_.data() + at;
  for (int32_t p = 0; p < m; ++p) {
    const double z = column_[size_t(p)];
    if (z == 0 || p == r) continue;
    xb_[size_t(p)] -= entering * z;
    const double ratio = z / pivot;
    weight_[size_t(p)] = std::max(weight_[size_t(p)], ratio * ratio * wr);
    dense[p] = z;
  }
  xb_[size_t(r)] = entering;
  weight_[size_t(r)] = std::max(wr / (pivot * pivot), settings_.least_weight);
  const int32_t leaving = var_at_[size_t(r)];
  pos_of_[size_t(leaving)] = -1;
  d_[size_t(leaving)] = -theta_d;
  var_at_[size_t(r)] = q;
  pos_of_[size_t(q)] = r;
  d_[size_t(q)] = 0;
  // The list of the variables that may enter stays in their order.
  nonbasic_.erase(std::lower_bound(nonbasic_.begin(), nonbasic_.end(), q));
  if (!is_fixed(leaving))
    nonbasic_.insert(std::lower_bound(nonbasic_.begin(), nonbasic_.end(), leaving), leaving);
  ++iterations_;
  if (int32_t(eta_pivot_.size()) >= settings_.refactor_every) return refactor();
  return true;
}

// The pivot row of position r: rho_ = B^-T e_r, alpha_ over the nonbasic variables that
// may enter (a fixed slack never does).
void dual_simplex::pivot_row(int32_t r) {
  const int32_t m = m_;
  btran_unit(r, rho_.data());
  for (const int32_t v : nonbasic_) {
    alpha_[size_t(v)] = v < m ? row_dot(v, rho_.data()) : -rho_[size_t(v - m)];
  }
}

// column_ = B^-1 a_q.
void dual_simplex::entering_column(int32_t q) {
  const int32_t m = m_;
  std::fill(work_.begin(), work_.end(), 0.0);
  if (q < m) {
    for (int32_t l = col_start_[size_t(q)]; l < col_start_[size_t(q) + 1]; ++l)
      work_[size_t(col_index_[size_t(l)])] = col_value_[size_t(l)];
  } else {
    work_[size_t(q - m)] = -1;
  }
  ftran(work_.data(), column_.data());
}

// The primal simplex from a basis whose values are feasible (within the tolerances) to one
// whose prices are too: the entering variable the one whose reduced cost is the most wrong
// over its reference weight (devex), the leaving one by Harris's two passes over the basic
// values.
dual_simplex::outcome dual_simplex::primal(int32_t limit) {
  const int32_t m = m_;
  bool fresh = false;
  int32_t disagreements = 0;
  // Reference weights of the columns (a force's by its column's scale), each at least its
  // share of the entering column's by the pivot row.
  column_weight_.resize(size_t(2 * m));
  for (int32_t v = 0; v < 2 * m; ++v)
    column_weight_[size_t(v)] = v < m ? column_scale_[size_t(v)] * column_scale_[size_t(v)] : 1.0;
  for (;;) {
    int32_t q = -1;
    double best = 0;
    for (const int32_t v : nonbasic_) {
      const double d = d_[size_t(v)], tol = dual_tolerance(v);
      const double wrong = v < e_ ? std::fabs(d) - tol : -d - tol;
      if (!(wrong > 0)) continue;
      const double score = d * d / column_weight_[size_t(v)];
      if (score > best) {
        best = score;
        q = v;
      }
    }
    if (q < 0) {
      if (!fresh && !eta_pivot_.empty()) {
        compute_duals();
        fresh = true;
        continue;
      }
      held_ = true;
      return outcome::optimal;
    }
    if (iterations_ >= limit) return outcome::limit;
    const double dir = d_[size_t(q)] < 0 ? 1.0 : -1.0;  // a free force may move either way
    entering_column(q);
    // Basic values move by -dir t z: each bounded one falling toward 0 (an equality row's
    // fixed slack either way) blocks.
    double biggest = 0;
    for (int32_t p = 0; p < m; ++p) biggest = std::max(biggest, std::fabs(column_[size_t(p)]));
    const double least = settings_.pivot_share * biggest;
    // The distance position p's value may go before it passes its bound (within the
    // tolerance `slack` in the first pass, exactly in the second), or -1 where it does not
    // block: free, moving away from its bound, or moving too little.
    auto room = [&](int32_t p, bool slack) {
      const double rate = -dir * column_[size_t(p)];
      const int32_t v = var_at_[size_t(p)];
      if (std::fabs(rate) <= least || v < e_) return -1.0;
      const double tol = slack ? (v < m ? tol_force_ : tol_row_) : 0.0;
      const double x = xb_[size_t(p)];
      if (rate < 0) return (std::max(x, 0.0) + tol) / -rate;
      if (is_fixed(v)) return (std::max(-x, 0.0) + tol) / rate;
      return -1.0;
    };
    double step = std::numeric_limits<double>::infinity();
    for (int32_t p = 0; p < m; ++p) {
      const double t = room(p, true);
      if (t >= 0) step = std::min(step, t);
    }
    int32_t r = -1;
    double pivot_size = 0, ratio_r = 0;
    for (int32_t p = 0; p < m; ++p) {
      const double t = room(p, false);
      if (t < 0 || t > step) continue;
      const double size = std::fabs(column_[size_t(p)]);
      if (size > pivot_size) {
        pivot_size = size;
        r = p;
        ratio_r = t;
      }
    }
    if (r < 0) return outcome::unbounded;
    pivot_row(r);
    const double alpha_q = alpha_[size_t(q)];
    const double pivot = column_[size_t(r)];
    if (!pivots_agree(pivot, alpha_q)) {
      if (fresh || ++disagreements > 3 || !refactor()) return outcome::singular;
      fresh = true;
      continue;
    }
    {  // the reference weights after the exchange
      const double wq = column_weight_[size_t(q)];
      for (const int32_t v : nonbasic_) {
        if (v == q) continue;
        const double ratio = alpha_[size_t(v)] / alpha_q;
        column_weight_[size_t(v)] = std::max(column_weight_[size_t(v)], ratio * ratio * wq);
      }
      const int32_t leaving = var_at_[size_t(r)];
      const double own = leaving < m ? column_scale_[size_t(leaving)] * column_scale_[size_t(leaving)] : 1.0;
      column_weight_[size_t(leaving)] = std::max(wq / (alpha_q * alpha_q), own);
    }
    // The leaving value reaches its bound exactly; the entering one's value follows.
    if (!exchange(r, q, dir * ratio_r, d_[size_t(q)] / alpha_q)) return outcome::singular;
    fresh = eta_pivot_.empty();
    report_count(Extended(iterations_), Extended(limit + 1));
  }
}

void dual_simplex::basis(int32_t* flags) const {
  const int32_t m = m_;
  for (int32_t j = 0; j < m; ++j) {
    int32_t f = 0;
    const int32_t p = pos_of_[size_t(j)];
    if (p >= 0) f |= (j < e_ && xb_[size_t(p)] < 0) ? kBasicNegative : kBasicPositive;
    if (pos_of_[size_t(m + j)] < 0) f |= kTight;
    flags[j] = f;
  }
}

}  // namespace eng
