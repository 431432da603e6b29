#include "engine/contact_ladder.h"

#include "engine/call_frame.h"
#include "engine/dual_simplex.h"

#include <coin/ClpEventHandler.hpp>
#include <coin/ClpSimplex.hpp>

#include <exception>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace eng {

namespace {

// Reports the search's progress at the end of every iteration, so that the program's
// callback can stop a long search. The report's abort cannot pass through the library's
// frames: it is caught, the search is told to stop, and it is raised again once the search
// has returned.
class search_progress : public ClpEventHandler {
 public:
  search_progress(std::exception_ptr* abort, int32_t* done, const int32_t* limit)
      : abort_(abort), done_(done), limit_(limit) {}
  int event(Event what) override {
    if (what != endOfIteration) return -1;
    try {
      report_count(Extended(++*done_), Extended(*limit_ + 1));
    } catch (...) {
      *abort_ = std::current_exception();
      return 0;  // stops the search
    }
    return -1;
  }
  ClpEventHandler* clone() const override { return new search_progress(*this); }

 private:
  std::exception_ptr* abort_;
  int32_t* done_;
  const int32_t* limit_;
};

}  // namespace

struct double_search::impl {
  const search_settings& settings;
  dual_simplex own;
  // Whether the last search ended at an optimum of the own simplex, its final basis in
  // held_basis.
  bool own_held = false;
  std::vector<int32_t> held_basis;
  // Whether the own simplex holds the factored start begun_basis of the program last given
  // to far_infeasible (a dual solve from that start goes on from there).
  bool begun = false;
  std::vector<int32_t> begun_basis;
  ClpSimplex model;
  std::vector<CoinBigIndex> start;
  std::vector<double> value, column_lower, column_upper, cost, row_lower, row_upper;
  int32_t iterations = 0;
  int64_t searches = 0;  // the searches begun
  int32_t limit = 0;  // the iterations a search may take
  int32_t reported = 0;  // the iterations reported
  std::exception_ptr abort;
  explicit impl(const search_settings& settings) : settings(settings) {
    model.setLogLevel(0);
    const search_progress progress{&abort, &reported, &limit};
    model.passInEventHandler(&progress);  // the model keeps a copy
  }
  // A search of a program of m rows begins: no iterations yet, no optimum held, no
  // screened start held, its iteration limit.
  void begin_search(int32_t m) {
    ++searches;
    iterations = 0;
    own_held = false;
    begun = false;
    limit = std::max(settings.least_iterations, settings.iterations_per_row * m);
  }
  // A start whose tight rows outnumber its basic forces, or the other way, is no basis: its
  // surplus is taken off the rows that hold one standing without the other (unilateral rows
  // before equalities, those whose right-hand sides ask least for a force first: their
  // slacks, or the rows the forces left, are then the likeliest to stand feasible), so that
  // a search factors a square kernel at once rather than mending it. Answers `from` where
  // the two are even, else the evened start (held in `evened` until the next evening).
  const int32_t* even_start(const program_form& p, const int32_t* from);
  std::vector<int32_t> evened, surplus;
  void set_status(const int32_t* from, int32_t m, int32_t e);
  bool own_answer(dual_simplex::outcome o, int32_t m, int32_t* basis);
  bool library_search(const program_form& p, const int32_t* start, int32_t* basis,
                      search_method method);
};

namespace {
// The thresholds of a search made without the solver's.
const search_settings default_settings{};
}  // namespace

double_search::double_search() : double_search(default_settings) {}
double_search::double_search(const search_settings& settings)
    : impl_(std::make_unique<impl>(settings)) {}
double_search::~double_search() = default;

int32_t double_search::iterations() const { return impl_->iterations; }
int64_t double_search::searches() const { return impl_->searches; }

bool double_search::holds_basis(const int32_t* basis, int32_t m) const {
  const impl& w = *impl_;
  return w.own_held && w.own.holds_optimum() && w.own.rows() == m &&
         int32_t(w.held_basis.size()) == m && std::equal(basis, basis + m, w.held_basis.begin());
}
void double_search::held_solve(const double* a, double* z) { impl_->own.basis_solve(a, z); }
void double_search::held_solve_transposed(double* g, double* rho) {
  impl_->own.basis_solve_transposed(g, rho);
}
int32_t double_search::held_position(int32_t j) const { return impl_->own.position(j); }
double double_search::held_value(int32_t p) const { return impl_->own.value(p); }
double double_search::held_dual(int32_t i) const {
  return impl_->own.reduced_cost(impl_->own.rows() + i);
}

bool double_search::solve(const program_form& p, const int32_t* start, int32_t* basis,
                          search_method method) {
  impl& w = *impl_;
  w.begin_search(p.m);
  if (start) start = w.even_start(p, start);
  if (method == search_method::dual) {
    if (!w.own.load(p, w.settings)) return false;  // beyond a double's range
    if (w.own_answer(w.own.solve(start, w.limit), p.m, basis)) return true;
  }
  return w.library_search(p, start, basis, method);
}

bool double_search::solve_screened(const program_form& p, const int32_t* start, int32_t* basis) {
  impl& w = *impl_;
  if (!std::exchange(w.begun, false) || !start || w.own.rows() != p.m ||
      !std::equal(start, start + p.m, w.begun_basis.begin()))
    return solve(p, start, basis);
  w.begin_search(p.m);
  if (w.own_answer(w.own.go_on(w.limit), p.m, basis)) return true;
  return w.library_search(p, w.even_start(p, start), basis, search_method::dual);
}

bool double_search::far_infeasible(const program_form& p, const int32_t* start) {
  impl& w = *impl_;
  w.begin_search(p.m);
  if (!w.own.load(p, w.settings) || !w.own.begin(start ? w.even_start(p, start) : nullptr))
    return false;
  w.begun = true;
  w.begun_basis.assign(start, start + p.m);
  return w.own.far_infeasible(w.settings.far_infeasible);
}

bool double_search::resolve(const program_form& p, const int32_t* start, int32_t* basis) {
  impl& w = *impl_;
  const int32_t m = p.m;
  int32_t resumed = 0;  // the iterations of a resumption that ended at no optimum
  w.begun = false;  // whatever it holds is not this program's
  if (start && w.own_held && w.own.rows() == m && w.own.equalities() == p.e &&
      w.own.holds_optimum() && std::equal(start, start + m, w.held_basis.begin())) {
    w.begin_search(m);
    if (!w.own.load_rhs(p)) return false;  // beyond a double's range
    if (w.own_answer(w.own.resume(w.limit), m, basis)) return true;
    resumed = w.iterations;
  }
  const bool ended = solve(p, start, basis);
  w.iterations += resumed;
  return ended;
}

// The library's search (where the own simplex gave no optimum, and for the primal simplex).
bool double_search::impl::library_search(const program_form& p, const int32_t* from,
                                         int32_t* basis, search_method method) {
  const int32_t m = p.m, e = p.e;
  const double inf = std::numeric_limits<double>::infinity();
  const int32_t entries = p.column_start[m];
  start.assign(p.column_start, p.column_start + m + 1);  // widened where the library's is
  value.resize(size_t(entries));
  for (int32_t l = 0; l < entries; ++l) {
    const double x = double(p.column_value[l]);
    if (!std::isfinite(x)) return false;  // beyond a double's range
    value[size_t(l)] = x;
  }
  column_lower.resize(size_t(m));
  column_upper.assign(size_t(m), inf);
  cost.resize(size_t(m));
  row_lower.resize(size_t(m));
  row_upper.resize(size_t(m));
  for (int32_t j = 0; j < m; ++j) {
    const double b = double(p.rhs[j]);
    const double c = j < e ? 0 : double(p.diagonal[j]);
    // The library stops the process on a cost or bound that is not finite: no search then.
    if (!std::isfinite(b) || !std::isfinite(c)) return false;
    column_lower[size_t(j)] = j < e ? -inf : 0;
    cost[size_t(j)] = c;
    row_lower[size_t(j)] = b;
    row_upper[size_t(j)] = j < e ? b : inf;
  }
  model.loadProblem(m, m, start.data(), p.column_index, value.data(), column_lower.data(),
                    column_upper.data(), cost.data(), row_lower.data(), row_upper.data());
  model.setPrimalTolerance(settings.library_primal_tolerance);
  model.setDualTolerance(settings.library_dual_tolerance);
  model.setMaximumIterations(limit);
  model.createStatus();
  if (from) set_status(from, m, e);
  abort = nullptr;
  reported = 0;
  // Each search starts from work areas of its own: areas kept from one search to the next
  // carried the last program's state into the next search, so that its answer depended on
  // the program searched before it, and a run of searches of about a thousand rows ended in
  // a corrupted heap inside the library.
  if (method == search_method::primal)
    model.primal(0);
  else
    model.dual(0);
  iterations += model.numberIterations();
  if (abort) std::rethrow_exception(std::exchange(abort, nullptr));
  if (model.status() != 0) return false;
  const double* x = model.primalColumnSolution();
  for (int32_t j = 0; j < m; ++j) {
    int32_t f = 0;
    if (model.getColumnStatus(j) == ClpSimplex::basic)
      f |= (j < e && x[j] < 0) ? kBasicNegative : kBasicPositive;
    if (model.getRowStatus(j) != ClpSimplex::basic) f |= kTight;
    basis[j] = f;
  }
  return true;
}

const int32_t* double_search::impl::even_start(const program_form& p, const int32_t* from) {
  const int32_t m = p.m;
  constexpr int32_t kForce = kBasicPositive | kBasicNegative;
  int32_t forces = 0, tight = 0;
  for (int32_t j = 0; j < m; ++j) {
    forces += (from[j] & kForce) != 0;
    tight += (from[j] & kTight) != 0;
  }
  if (forces == tight) return from;
  // The rows of the surplus standing held without the other.
  const bool tight_over = tight > forces;
  surplus.clear();
  for (int32_t j = 0; j < m; ++j) {
    const bool force = (from[j] & kForce) != 0, held = (from[j] & kTight) != 0;
    if (tight_over ? held && !force : force && !held) surplus.push_back(j);
    // A right-hand side that is not finite orders nothing: no search takes the program.
    if (!std::isfinite(p.rhs[j])) return from;
  }
  // There are at least as many of them as the surplus: it is their count less the rows
  // holding the other standing alone.
  const auto over = std::abs(tight - forces);
  std::partial_sort(surplus.begin(), surplus.begin() + over, surplus.end(),
                    [&](int32_t a, int32_t b) {
                      if ((a < p.e) != (b < p.e)) return b < p.e;
                      return p.rhs[a] < p.rhs[b] || (p.rhs[a] == p.rhs[b] && a < b);
                    });
  evened.assign(from, from + m);
  for (int32_t q = 0; q < over; ++q)
    evened[size_t(surplus[size_t(q)])] &= tight_over ? ~kTight : ~kForce;
  return evened.data();
}

void double_search::impl::set_status(const int32_t* from, int32_t m, int32_t e) {
  for (int32_t j = 0; j < m; ++j) {
    const int32_t f = from[j];
    if (f & (kBasicPositive | kBasicNegative))
      model.setColumnStatus(j, ClpSimplex::basic);
    else
      model.setColumnStatus(j, j < e ? ClpSimplex::isFree : ClpSimplex::atLowerBound);
    model.setRowStatus(j, (f & kTight) ? ClpSimplex::atLowerBound : ClpSimplex::basic);
  }
}

// The own simplex's outcome: at an optimum its final basis goes into `basis` and
// held_basis. The iterations it took count either way.
bool double_search::impl::own_answer(dual_simplex::outcome o, int32_t m, int32_t* basis) {
  iterations += own.iterations();
  if (o != dual_simplex::outcome::optimal) return false;
  own.basis(basis);
  held_basis.assign(basis, basis + m);
  own_held = true;
  return true;
}

int32_t answer_program(program_rungs& rungs, rung& answered) {
  answered = rung::kept;
  if (rungs.kept_vertex()) return 0;
  answered = rung::searched;
  if (rungs.searched_vertex()) return 0;
  answered = rung::tableau;
  return rungs.tableau();
}

}  // namespace eng
