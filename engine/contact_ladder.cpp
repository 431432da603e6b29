#include "engine/contact_ladder.h"

#include "engine/call_frame.h"

#include <coin/ClpEventHandler.hpp>
#include <coin/ClpSimplex.hpp>

#include <exception>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace eng {

namespace {

// The double search's feasibility and optimality tolerances (on the program as the search
// scales it): tighter than its defaults, so that its final basis mostly passes the Extended
// check, which is tighter still.
constexpr double kSearchPrimalTolerance = 1e-10;
constexpr double kSearchDualTolerance = 1e-10;
// The most iterations a search takes per row of its program before it gives up (its answer
// then goes on to the next rung).
constexpr int32_t kSearchIterationsPerRow = 20;
constexpr int32_t kSearchLeastIterations = 200;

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
  ClpSimplex model;
  std::vector<CoinBigIndex> start;
  std::vector<double> value, column_lower, column_upper, cost, row_lower, row_upper;
  int32_t iterations = 0;
  int32_t limit = 0;  // the iterations a search may take
  int32_t reported = 0;  // the iterations reported
  std::exception_ptr abort;
  // The rows and equality rows of the program the model holds with its final basis (-1:
  // none), and that basis.
  int32_t held_rows = -1, held_equalities = 0;
  std::vector<int32_t> held_basis;
  impl() {
    model.setLogLevel(0);
    const search_progress progress{&abort, &reported, &limit};
    model.passInEventHandler(&progress);  // the model keeps a copy
  }
  void set_status(const int32_t* from, int32_t m, int32_t e);
  bool run(int32_t m, int32_t e, int32_t* basis, search_method method, int32_t options);
};

// Kept from one search to the next: the library's work areas and factors (its arrays are
// not taken and given back at every program, which cost page faults a program), and for a
// search of the same program over other right-hand sides its factors of the basis it starts
// from.
constexpr int32_t kKeepWorkAreas = 1;
constexpr int32_t kFactorsOfStart = 2;

double_search::double_search() : impl_(std::make_unique<impl>()) {}
double_search::~double_search() = default;

int32_t double_search::iterations() const { return impl_->iterations; }

bool double_search::solve(const program_form& p, const int32_t* start, int32_t* basis,
                          search_method method) {
  impl& w = *impl_;
  const int32_t m = p.m, e = p.e;
  w.iterations = 0;
  w.held_rows = -1;
  const double inf = std::numeric_limits<double>::infinity();
  const int32_t entries = p.column_start[m];
  w.start.assign(p.column_start, p.column_start + m + 1);  // widened where the library's is
  w.value.resize(size_t(entries));
  for (int32_t l = 0; l < entries; ++l) {
    const double x = double(p.column_value[l]);
    if (!std::isfinite(x)) return false;  // beyond a double's range
    w.value[size_t(l)] = x;
  }
  w.column_lower.resize(size_t(m));
  w.column_upper.assign(size_t(m), inf);
  w.cost.resize(size_t(m));
  w.row_lower.resize(size_t(m));
  w.row_upper.resize(size_t(m));
  for (int32_t j = 0; j < m; ++j) {
    const double b = double(p.rhs[j]);
    const double c = j < e ? 0 : double(p.diagonal[j]);
    // The library stops the process on a cost or bound that is not finite: no search then.
    if (!std::isfinite(b) || !std::isfinite(c)) return false;
    w.column_lower[size_t(j)] = j < e ? -inf : 0;
    w.cost[size_t(j)] = c;
    w.row_lower[size_t(j)] = b;
    w.row_upper[size_t(j)] = j < e ? b : inf;
  }
  ClpSimplex& model = w.model;
  model.loadProblem(m, m, w.start.data(), p.column_index, w.value.data(), w.column_lower.data(),
                    w.column_upper.data(), w.cost.data(), w.row_lower.data(),
                    w.row_upper.data());
  model.setPrimalTolerance(kSearchPrimalTolerance);
  model.setDualTolerance(kSearchDualTolerance);
  w.limit = std::max(kSearchLeastIterations, kSearchIterationsPerRow * m);
  model.setMaximumIterations(w.limit);
  model.createStatus();
  if (start) w.set_status(start, m, e);
  const bool ended = w.run(m, e, basis, method, kKeepWorkAreas);
  if (ended) {
    w.held_rows = m;
    w.held_equalities = e;
  }
  return ended;
}

bool double_search::resolve(const program_form& p, const int32_t* start, int32_t* basis) {
  impl& w = *impl_;
  const int32_t m = p.m, e = p.e;
  if (!start || w.held_rows != m || w.held_equalities != e) return solve(p, start, basis);
  w.iterations = 0;
  w.held_rows = -1;
  ClpSimplex& model = w.model;
  double* lower = model.rowLower();
  double* upper = model.rowUpper();
  for (int32_t j = 0; j < m; ++j) {
    const double b = double(p.rhs[j]);
    if (!std::isfinite(b)) return false;
    lower[j] = b;
    upper[j] = j < e ? b : std::numeric_limits<double>::infinity();
  }
  // The row bounds changed (the library's marks of what did not change say otherwise).
  constexpr int32_t kRowLowerSame = 16, kRowUpperSame = 32;
  model.setWhatsChanged(model.whatsChanged() & ~(kRowLowerSame | kRowUpperSame));
  int32_t options = kKeepWorkAreas;
  if (std::equal(start, start + m, w.held_basis.begin()))
    options |= kFactorsOfStart;
  else
    w.set_status(start, m, e);
  const bool ended = w.run(m, e, basis, search_method::dual, options);
  if (ended) {
    w.held_rows = m;
    w.held_equalities = e;
  }
  return ended;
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

// The search from the statuses the model holds; its final basis into `basis` and
// held_basis. True when it ended at an optimum.
bool double_search::impl::run(int32_t m, int32_t e, int32_t* basis, search_method method,
                              int32_t options) {
  abort = nullptr;
  reported = 0;
  if (method == search_method::primal)
    model.primal(0, options);
  else
    model.dual(0, options);
  iterations = model.numberIterations();
  if (abort) std::rethrow_exception(std::exchange(abort, nullptr));
  if (model.status() != 0) return false;
  const double* x = model.primalColumnSolution();
  held_basis.resize(size_t(m));
  for (int32_t j = 0; j < m; ++j) {
    int32_t f = 0;
    if (model.getColumnStatus(j) == ClpSimplex::basic)
      f |= (j < e && x[j] < 0) ? kBasicNegative : kBasicPositive;
    if (model.getRowStatus(j) != ClpSimplex::basic) f |= kTight;
    basis[j] = f;
    held_basis[size_t(j)] = f;
  }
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
