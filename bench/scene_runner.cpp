// The side-by-side comparison: every scene on our engine and on the peer engines, timed as
// medians of several runs, judged by the metrics, and written as bench/results.md with the
// data and the gnuplot script of the cost plot.
//   scene_runner [--runs N] [--out DIR] [--only NAME] [--skip NAME]... [--write-streams DIR]
//                [--before REPORT]
// --before names the report this run replaces: its costs are shown beside the new ones.
// --skip leaves our engine out of the scenes whose name contains NAME (the peers still run
// them): for a scene whose run to its end would take longer than the run can wait; the report
// names what was left out.
#include "backends.h"
#include "engine_stream.h"
#include "metrics.h"
#include "scene.h"

#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace skbench {
namespace {

struct result {
  std::string engine;    // "engine", "Box2D", "Chipmunk"
  std::string settings;  // a short label of the settings
  bool ok = false;
  std::string error;
  double cost = 0;  // median wall seconds per simulated second
  metrics m;
};

int g_runs = 5;

// The scenes of up to this many free bodies must run faster than real time.
constexpr int kRealTimeBodies = 55;
// These scenes must cost at most this many times Box2D at its customary 60 Hz.
const char* const kPeerCostScenes[] = {"pyramid 10", "pyramid 15", "pyramid 20", "rain 100"};
constexpr double kPeerCostFactor = 20;
// The chain family's cost must grow with an exponent below this from its smallest to its
// largest variant.
constexpr double kChainExponent = 1.2;

// The report of an earlier run (bench/results.md before this run overwrites it): its date
// and, by scene, our engine's cost cell and its ratio to Box2D at 60 Hz from the cost table.
struct earlier_report {
  std::string date;
  std::map<std::string, std::pair<std::string, std::string>> costs;
};

// The cells of one table row "| a | b | ... |", trimmed; none for another line.
std::vector<std::string> table_cells(const std::string& line) {
  std::vector<std::string> cells;
  if (line.size() < 2 || line.front() != '|' || line.back() != '|') return cells;
  size_t from = 1;
  for (size_t bar = line.find('|', from); bar != std::string::npos; bar = line.find('|', from)) {
    std::string cell = line.substr(from, bar - from);
    const size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    from = bar + 1;
  }
  return cells;
}

// Reads an earlier report; a file that is missing or holds no cost table gives none.
earlier_report read_earlier(const std::string& path) {
  earlier_report r;
  std::ifstream in(path);
  std::string line;
  bool in_costs = false;
  const std::string written = "Written by `bench/run` on ";
  while (std::getline(in, line)) {
    if (line.rfind(written, 0) == 0) r.date = line.substr(written.size(), line.find(" (") - written.size());
    if (line.rfind("## ", 0) == 0) in_costs = line == "## Cost";
    if (!in_costs) continue;
    const std::vector<std::string> cells = table_cells(line);
    // scene, free bodies, engine, the four peers, engine / Box2D, engine / Chipmunk
    if (cells.size() != 9 || cells[0] == "scene" || cells[0].rfind("---", 0) == 0) continue;
    r.costs[cells[0]] = {cells[2], cells[7]};
  }
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs one engine on one scene: the metrics from the first run, the cost as the median over
// the runs (fewer when one run takes long).
template <class Run>
result measure(const scene& s, const std::string& engine, const std::string& label, Run run) {
  result r;
  r.engine = engine;
  r.settings = label;
  std::vector<double> costs;
  for (int k = 0; k < g_runs; ++k) {
    tracker tr(s);
    const bool detail = k == 0;  // later runs only time the computation
    // The accuracy scenes and the stacks are watched at every step of the first run; the
    // others only at the end.
    const bool watch = detail && (s.accuracy || s.watch_from >= 0);
    const outcome o = run([&](double t, const std::vector<body_state>& st) { tr.observe(t, st); }, watch);
    if (!o.ok || o.simulated <= 0) {
      r.error = o.error.empty() ? "no time simulated" : o.error;
      return r;
    }
    if (detail) r.m = tr.result();
    costs.push_back(o.wall / o.simulated);
    if (k == 0 && o.wall > 2 && g_runs > 3) {
      // A long scene: three runs make the median.
      for (int j = 1; j < 3; ++j) {
        tracker t2(s);
        const outcome o2 = run([&](double t, const std::vector<body_state>& st) { t2.observe(t, st); }, false);
        if (o2.ok) costs.push_back(o2.wall / o2.simulated);
      }
      break;
    }
  }
  r.ok = true;
  r.cost = median(costs);
  return r;
}

std::string fmt(double v, const char* f = "%.3g");

std::string engine_label(const run_settings& rs) {
  std::string label = rs.mode == preset::standard ? "standard" : "accurate";
  if (rs.frame_step != run_settings{}.frame_step || rs.accuracy != run_settings{}.accuracy)
    label += ", frame " + fmt(rs.frame_step) + " s, accuracy " + fmt(rs.accuracy);
  return label;
}

result engine_result(const scene& s, const run_settings& rs) {
  return measure(s, "engine", engine_label(rs),
                 [&](const observer& obs, bool every) { return run_engine(s, rs, obs, every); });
}

result engine_result(const scene& s, preset p) {
  run_settings rs;
  rs.mode = p;
  return engine_result(s, rs);
}

peer_settings customary_box2d() { return {"60 Hz, 8/3 iterations", 60, 8, 3}; }
peer_settings tuned_box2d() { return {"600 Hz, 30/10 iterations", 600, 30, 10}; }
peer_settings customary_chipmunk() { return {"60 Hz, 10 iterations", 60, 10, 0}; }
peer_settings tuned_chipmunk() { return {"600 Hz, 30 iterations", 600, 30, 0}; }

result peer_result(const scene& s, const std::string& engine, const peer_settings& ps) {
  return measure(s, engine, ps.label, [&](const observer& obs, bool every) {
    return engine == "Box2D" ? run_box2d(s, ps, obs, every) : run_chipmunk(s, ps, obs, every);
  });
}

std::string fmt(double v, const char* f) {
  if (v < 0 || !std::isfinite(v)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// A body faster than this has been flung out of any scene here.
bool diverged(const result& r) { return !r.m.finite || r.m.max_speed > 1e3; }

std::string cell(const result& r) {
  if (!r.ok) return "n/a (" + r.error + ")";
  std::string c = fmt(r.cost);
  if (diverged(r)) c += " (diverged)";
  return c;
}

std::string ratio(const result& a, const result& b) {
  if (!a.ok || !b.ok || b.cost <= 0) return "-";
  return fmt(a.cost / b.cost, "%.2f");
}

// The error a peer reaches at a given wall time, from its sweep of step rates, by
// interpolation of log error against log cost (clamped to the sweep's ends).
double error_at_cost(std::vector<std::pair<double, double>> sweep, double cost, bool* clamped) {
  std::sort(sweep.begin(), sweep.end());
  *clamped = false;
  if (sweep.empty()) return -1;
  if (cost <= sweep.front().first) {
    *clamped = cost < sweep.front().first;
    return sweep.front().second;
  }
  if (cost >= sweep.back().first) {
    *clamped = cost > sweep.back().first;
    return sweep.back().second;
  }
  for (size_t i = 1; i < sweep.size(); ++i)
    if (cost <= sweep[i].first) {
      const auto [c0, e0] = sweep[i - 1];
      const auto [c1, e1] = sweep[i];
      const double u = (std::log(cost) - std::log(c0)) / (std::log(c1) - std::log(c0));
      return std::exp(std::log(e0) + u * (std::log(e1) - std::log(e0)));
    }
  return sweep.back().second;
}

// The smaller of the peers' errors at that wall time.
double best_at_cost(const std::map<std::string, std::vector<std::pair<double, double>>>& sweeps, double cost,
                    bool* clamped) {
  double best = -1;
  *clamped = false;
  for (const auto& [peer, sweep] : sweeps) {
    bool c = false;
    const double e = error_at_cost(sweep, cost, &c);
    if (e > 0 && (best < 0 || e < best)) {
      best = e;
      *clamped = c;
    }
  }
  return best;
}

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown CPU";
}

int main_impl(int argc, char** argv) {
  std::string out_dir = ".", only, streams_dir, before_path;
  std::vector<std::string> skipped;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) g_runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--out" && i + 1 < argc) out_dir = argv[++i];
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--skip" && i + 1 < argc) skipped.push_back(argv[++i]);
    else if (a == "--write-streams" && i + 1 < argc) streams_dir = argv[++i];
    else if (a == "--before" && i + 1 < argc) before_path = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: %s [--runs N] [--out DIR] [--only NAME] [--skip NAME]... [--write-streams DIR] "
                   "[--before REPORT]\n",
                   argv[0]);
      return 2;
    }
  }
  const std::vector<scene> scenes = all_scenes();
  auto names = [&](const std::string& part) {
    return std::any_of(scenes.begin(), scenes.end(), [&](const scene& s) { return s.name.find(part) != std::string::npos; });
  };
  for (const std::string& part : skipped)
    if (!names(part)) {
      std::fprintf(stderr, "no scene's name contains \"%s\"\n", part.c_str());
      return 2;
    }
  if (!only.empty() && !names(only)) {
    std::fprintf(stderr, "no scene's name contains \"%s\"; the scenes are:", only.c_str());
    for (const scene& s : scenes) std::fprintf(stderr, " \"%s\"", s.name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  if (!streams_dir.empty()) {
    // The scenes' record streams, for instance as seeds of the frame-run fuzz target.
    for (const scene& s : scenes) {
      std::string name = s.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      const std::vector<uint8_t> bytes = engine_stream(s, run_settings{});
      std::ofstream(streams_dir + "/" + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return 0;
  }
  const bool box2d = have_box2d(), chipmunk = have_chipmunk();
  if (init_engine() != 0) {
    std::fprintf(stderr, "the engine does not start\n");
    return 1;
  }

  const earlier_report before = before_path.empty() ? earlier_report{} : read_earlier(before_path);
  std::ostringstream cost_rows, acc_rows, sweep_all, stack_rows, growth_rows, targets, peer_targets, compared;
  bool all_near_peer = true;
  int peer_scenes = 0;
  std::map<std::string, std::vector<std::pair<int, double>>> series;  // "engine|family" -> (bodies, cost)
  std::map<std::string, std::map<std::string, std::map<int, double>>> growth;
  std::map<std::string, std::vector<int>> diverged_variants;  // our engine's, by family
  bool all_real_time = true;
  int engine_runs = 0;
  std::vector<std::string> left_out;  // scenes our engine was not run on (--skip)

  for (const scene& s : scenes) {
    if (!only.empty() && s.name.find(only) == std::string::npos) continue;
    std::fprintf(stderr, "%s\n", s.name.c_str());
    const int bodies = s.free_bodies();
    const bool skip = std::any_of(skipped.begin(), skipped.end(),
                                  [&](const std::string& part) { return s.name.find(part) != std::string::npos; });
    if (skip) left_out.push_back(s.name);
    const result eng_std = skip ? [] {
      result r;
      r.engine = "engine";
      r.error = "not run";
      return r;
    }() : engine_result(s, preset::standard);
    std::vector<result> peers;
    if (box2d) peers.push_back(peer_result(s, "Box2D", customary_box2d()));
    if (chipmunk) peers.push_back(peer_result(s, "Chipmunk", customary_chipmunk()));
    if (box2d) peers.push_back(peer_result(s, "Box2D", tuned_box2d()));
    if (chipmunk) peers.push_back(peer_result(s, "Chipmunk", tuned_chipmunk()));
    auto find = [&](const std::string& e, bool tuned) -> result {
      for (const result& r : peers)
        if (r.engine == e && (r.settings.rfind("600", 0) == 0) == tuned) return r;
      result missing;
      missing.engine = e;
      missing.error = "not installed";
      return missing;
    };
    const result b60 = find("Box2D", false), c60 = find("Chipmunk", false);
    const result btu = find("Box2D", true), ctu = find("Chipmunk", true);
    if (eng_std.ok) ++engine_runs;

    if (!s.accuracy) {
      cost_rows << "| " << s.name << " | " << bodies << " | " << cell(eng_std) << " | " << cell(b60) << " | "
                << cell(c60) << " | " << cell(btu) << " | " << cell(ctu) << " | " << ratio(eng_std, b60)
                << " | " << ratio(eng_std, c60) << " |\n";
      if (!before.costs.empty()) {
        const auto was = before.costs.find(s.name);
        compared << "| " << s.name << " | " << (was != before.costs.end() ? was->second.first : "-") << " | "
                 << (was != before.costs.end() ? was->second.second : "-") << " | " << cell(eng_std) << " | "
                 << ratio(eng_std, b60) << " |\n";
      }
      if (std::any_of(std::begin(kPeerCostScenes), std::end(kPeerCostScenes),
                      [&](const char* name) { return s.name == name; })) {
        ++peer_scenes;
        const bool near = eng_std.ok && b60.ok && !diverged(eng_std) && eng_std.cost <= kPeerCostFactor * b60.cost;
        all_near_peer = all_near_peer && near;
        peer_targets << "- " << s.name << ": "
                     << (eng_std.ok && b60.ok ? ratio(eng_std, b60) + " times Box2D, " +
                                                    (near ? "met" : diverged(eng_std) ? "DIVERGED" : "NOT met")
                                              : "not measured (" + (eng_std.ok ? b60.error : eng_std.error) + ")")
                     << "\n";
      }
      for (const result* r : {&eng_std, &b60, &c60})
        if (r->ok) {
          series[r->engine + "|" + s.family].push_back({bodies, r->cost});
          growth[s.family][r->engine][bodies] = r->cost;
        }
      if (eng_std.ok && diverged(eng_std)) diverged_variants[s.family].push_back(bodies);
      if (s.watch_from >= 0)
        stack_rows << "| " << s.name << " | " << fmt(eng_std.ok ? eng_std.m.max_speed : -1) << " | "
                   << fmt(b60.ok ? b60.m.max_speed : -1) << " | " << fmt(c60.ok ? c60.m.max_speed : -1) << " | "
                   << fmt(btu.ok ? btu.m.max_speed : -1) << " | " << fmt(ctu.ok ? ctu.m.max_speed : -1) << " |\n";
      if (bodies <= kRealTimeBodies) {
        const bool real_time = eng_std.ok && eng_std.cost < 1 && !diverged(eng_std);
        all_real_time = all_real_time && real_time;
        targets << "- " << s.name << " (" << bodies << " bodies): "
                << (eng_std.ok ? fmt(eng_std.cost) + " s per simulated second, " +
                                     (real_time ? "faster than real time"
                                      : diverged(eng_std) ? "DIVERGED"
                                                          : "SLOWER than real time")
                               : "not measured (" + eng_std.error + ")")
                << "\n";
      }
      continue;
    }

    // Accuracy scenes: the engine over a sweep of its own settings (each preset, frame step
    // and accuracy; the first is the standard preset as measured above), the peers over a
    // sweep of step rates. The accurate preset's error control bounds each step's estimated
    // position error (in metres) by the accuracy, its steps never longer than the frame step:
    // an accuracy above the error of a frame-long step (about 1e-5 m for the pendulum at
    // 0.01 s) leaves its steps as they are, so the sweep reaches down to 1e-8.
    std::vector<result> engine_sweep{eng_std};
    for (preset p : {preset::standard, preset::accurate})
      for (double frame : {0.01, 0.001})
        for (double accuracy : {1e-2, 1e-4, 1e-6, 1e-8}) {
          if (p == preset::standard && frame == 0.01 && accuracy == 1e-2) continue;
          run_settings rs;
          rs.mode = p;
          rs.frame_step = frame;
          rs.accuracy = accuracy;
          engine_sweep.push_back(engine_result(s, rs));
        }
    std::map<std::string, std::vector<std::pair<double, double>>> sweep_period, sweep_energy;  // per peer
    std::ostringstream sweep_rows;
    for (const std::string peer : {"Box2D", "Chipmunk"}) {
      if ((peer == "Box2D" && !box2d) || (peer == "Chipmunk" && !chipmunk)) continue;
      for (double hz : {60.0, 120.0, 240.0, 480.0, 960.0, 1920.0, 3840.0, 7680.0}) {
        peer_settings ps = peer == "Box2D" ? customary_box2d() : customary_chipmunk();
        ps.hz = hz;
        ps.label = fmt(hz, "%.0f") + " Hz";
        const result r = peer_result(s, peer, ps);
        if (!r.ok) continue;
        if (r.m.period_error > 0) sweep_period[peer].push_back({r.cost, r.m.period_error});
        if (r.m.energy_drift > 0) sweep_energy[peer].push_back({r.cost, r.m.energy_drift});
        sweep_rows << "| " << s.name << " | " << peer << " | " << ps.label << " | " << fmt(r.cost) << " | "
                   << fmt(r.m.period_error) << " | " << fmt(r.m.energy_drift) << " |\n";
      }
    }
    for (const result& engine_row : engine_sweep) {
      const result* e = &engine_row;
      if (!e->ok) {
        acc_rows << "| " << s.name << " | engine " << e->settings << " | n/a (" << e->error
                 << ") | - | - | - | - | - | - |\n";
        continue;
      }
      bool cp = false, ce = false;
      const double peer_p = best_at_cost(sweep_period, e->cost, &cp);
      const double peer_e = best_at_cost(sweep_energy, e->cost, &ce);
      auto r = [](double mine, double theirs) {
        return mine > 0 && theirs > 0 ? fmt(theirs / mine, "%.3g") : std::string(mine == 0 ? "inf" : "-");
      };
      acc_rows << "| " << s.name << " | engine " << e->settings << " | " << fmt(e->cost) << " | "
               << fmt(e->m.period_error) << " | " << fmt(peer_p) << (cp ? "*" : "") << " | "
               << r(e->m.period_error, peer_p) << " | " << fmt(e->m.energy_drift) << " | " << fmt(peer_e)
               << (ce ? "*" : "") << " | " << r(e->m.energy_drift, peer_e) << " |\n";
    }
    for (const result* p : {&b60, &c60, &btu, &ctu})
      if (p->ok)
        acc_rows << "| " << s.name << " | " << p->engine << " " << p->settings << " | " << fmt(p->cost) << " | "
                 << fmt(p->m.period_error) << " | | | " << fmt(p->m.energy_drift) << " | | |\n";
    sweep_all << sweep_rows.str();
  }

  // Cost growth from the smallest to the largest variant of each family.
  std::string chain_target = "not measured";
  for (const auto& [family, engines] : growth)
    for (const auto& [engine, points] : engines) {
      if (points.size() < 2) continue;
      const auto lo = *points.begin(), hi = *points.rbegin();
      const double exponent = std::log(hi.second / lo.second) / std::log(double(hi.first) / lo.first);
      if (family == "chain" && engine == "engine") {
        // A diverged run's cost is no cost of the scene: the target is not met on it.
        std::string lost;
        for (const int links : diverged_variants[family])
          lost += (lost.empty() ? "" : ", ") + std::to_string(links);
        const bool met = exponent < kChainExponent && lost.empty();
        chain_target = (met ? "met" : "NOT met") + std::string(" (") + fmt(exponent, "%.2f") +
                       " from " + std::to_string(lo.first) + " to " + std::to_string(hi.first) +
                       " links" + (lost.empty() ? "" : "; diverged at " + lost + " links") + ")";
      }
      growth_rows << "| " << family << " | " << engine << " | " << lo.first << " -> " << hi.first << " | "
                  << fmt(hi.second / lo.second, "%.2f") << " | " << fmt(exponent, "%.2f") << " |\n";
    }

  namespace fs = std::filesystem;
  fs::create_directories(out_dir);
  {
    std::ofstream dat(fs::path(out_dir) / "cost.dat");
    std::ofstream gp(fs::path(out_dir) / "cost.gp");
    gp << "set terminal pngcairo size 900,600 font 'sans,10'\nset output 'cost.png'\n"
          "set logscale xy\nset xlabel 'bodies'\nset ylabel 'wall seconds per simulated second'\n"
          "set title 'Cost against world size (engine: standard preset; peers: 60 Hz, default iterations)'\n"
          "set key outside right\nset grid\n";
    std::vector<std::string> plots;
    int block = 0;
    const std::map<std::string, int> colour = {{"engine", 1}, {"Box2D", 2}, {"Chipmunk", 4}};
    const std::map<std::string, int> point = {{"chain", 7}, {"pyramid", 5}, {"rain", 9}, {"gravity", 11}, {"lattice", 13}};
    for (auto& [key, pts] : series) {
      std::sort(pts.begin(), pts.end());
      const std::string engine = key.substr(0, key.find('|')), family = key.substr(key.find('|') + 1);
      dat << "# " << key << "\n";
      for (auto [b, c] : pts) dat << b << " " << c << "\n";
      dat << "\n\n";
      char buf[256];
      std::snprintf(buf, sizeof buf, "'cost.dat' index %d with linespoints lc %d pt %d title '%s %s'", block++,
                    colour.count(engine) ? colour.at(engine) : 7, point.count(family) ? point.at(family) : 1,
                    engine.c_str(), family.c_str());
      plots.push_back(buf);
    }
    gp << "plot ";
    for (size_t i = 0; i < plots.size(); ++i) gp << (i ? ", \\\n     " : "") << plots[i];
    gp << (plots.empty() ? "1/0 notitle" : "") << "\n";
  }

  std::ofstream md(fs::path(out_dir) / "results.md");
  char date[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  md << "# Engine benchmarks\n\n"
     << "Written by `bench/run` on " << date << " (" << cpu_model() << "), one process, one core. "
     << (g_runs == 1 ? std::string("Times are of one run")
                     : "Times are medians of " + std::to_string(g_runs) + " runs" +
                           (g_runs > 3 ? " (3 for runs of more than 2 s)" : ""))
     << ", in wall seconds per "
     << "simulated second: below 1 is faster than real time. Every run goes to the end of its "
        "scene, however long it takes. \"diverged\" marks a run with a body faster than 1000 m/s "
        "(stacks: at any frame of their last 5 s; the others: at the end) or a state that is not "
        "finite. Chipmunk's Debian build has its debug checks on.\n\n"
     << "- engine: our engine through its exported calls, one `run_world` per frame of 0.01 s, accuracy "
        "0.01; *standard* is the program's standard preset (predictor-corrector, locked step, checks on), "
        "*accurate* its accurate preset (variable step with error control).\n"
     << "- Box2D 2.4.1 (Debian libbox2d-dev): customary 60 Hz with 8 velocity and 3 position iterations; "
        "tuned 600 Hz with 30/10.\n"
     << "- Chipmunk2D 7.0.3 (Debian libchipmunk-dev): customary 60 Hz with 10 iterations; tuned 600 Hz with 30.\n"
     << "- Every engine builds each scene from one description (bench/scene.cpp); the peers get the "
        "pairwise attraction as forces applied before each step.\n";
  if (!left_out.empty()) {
    md << "- Not run on our engine in this run (`--skip`), so its cells read \"not run\": ";
    for (size_t i = 0; i < left_out.size(); ++i) md << (i ? ", " : "") << left_out[i];
    md << ".\n";
  }
  md << "\n";
  md << "## Cost\n\n| scene | free bodies | engine | Box2D 60 Hz | Chipmunk 60 Hz | Box2D tuned | Chipmunk tuned | "
        "engine / Box2D | engine / Chipmunk |\n|---|---|---|---|---|---|---|---|---|\n"
     << cost_rows.str() << "\n![cost against world size](cost.png)\n\n";
  md << "## Cost growth\n\nFrom the smallest to the largest variant of a family; the exponent is the slope "
        "of cost against bodies on log scales.\n\n| family | engine | bodies | cost ratio | exponent |\n"
        "|---|---|---|---|---|\n"
     << growth_rows.str() << "\n";
  md << "## Accuracy\n\nPeriod error is |T - T_exact| / T_exact (pendulum of 60 degrees amplitude, exact "
        "period from the elliptic integral; circular two-body orbit); energy drift is the largest "
        "|E - E0| over the run, relative to m g L (pendulum) or |E0| (orbit). \"Best peer\" is the "
        "smaller error of Box2D and Chipmunk at the engine's wall time, interpolated over their sweep "
        "of step rates (* where the engine's time lies outside the sweep and its end is taken); the "
        "ratio is best peer error / engine error (the target is at least 100). The engine is swept "
        "over its own settings as the peers are over their step rates: each preset at frame steps "
        "of 0.01 and 0.001 s and accuracies from 0.01 to 1e-8, so that its rows and the peers' "
        "sweeps are two work-precision curves compared at equal wall time. The accurate preset "
        "bounds each step's estimated position error (m) by the accuracy, with no step longer "
        "than the frame step: accuracies above the error of a frame-long step leave the steps, "
        "and so the errors, as they are.\n\n"
        "| scene | engine, settings | cost | period error | best peer | ratio | energy drift | best peer | "
        "ratio |\n|---|---|---|---|---|---|---|---|---|\n";
  md << acc_rows.str() << "\n### Peer sweeps\n\n| scene | peer | step rate | cost | period error | energy drift |\n"
        "|---|---|---|---|---|---|\n"
     << sweep_all.str() << "\n";
  md << "## Stack drift\n\nLargest box speed (m/s) over the last 5 s of 10 s, started at rest in touch.\n\n"
        "| scene | engine | Box2D 60 Hz | "
        "Chipmunk 60 Hz | Box2D tuned | Chipmunk tuned |\n|---|---|---|---|---|---|\n"
     << stack_rows.str() << "\n";
  md << "## Targets\n\nEvery scene of up to " << kRealTimeBodies
     << " bodies faster than real time (frame step 0.01 s, accuracy "
        "0.01, standard preset): "
     << (engine_runs == 0 ? "not measured" : all_real_time ? "met" : "NOT met") << ".\n\n"
     << targets.str() << "\n"
     << "The pyramids of 10, 15 and 20 rows and the rain of 100 discs each at most " << fmt(kPeerCostFactor, "%.0f")
     << " times Box2D at 60 Hz: " << (peer_scenes == 0 ? "not measured" : all_near_peer ? "met" : "NOT met")
     << ".\n\n"
     << peer_targets.str() << "\n"
     << "The chain family's cost growing with an exponent below " << fmt(kChainExponent, "%.1f") << ": "
     << chain_target << ".\n\n";
  if (!before.costs.empty())
    md << "## Before and after\n\nOur engine's cost (wall seconds per simulated second) and its ratio to Box2D "
          "at 60 Hz in the report this run replaces"
       << (before.date.empty() ? std::string() : ", written on " + before.date) << ", beside this run's.\n\n"
       << "| scene | before | before / Box2D | after | after / Box2D |\n|---|---|---|---|---|\n"
       << compared.str() << "\n";
  std::fprintf(stderr, "wrote %s\n", (fs::path(out_dir) / "results.md").c_str());
  return 0;
}

}  // namespace
}  // namespace skbench

int main(int argc, char** argv) { return skbench::main_impl(argc, argv); }
