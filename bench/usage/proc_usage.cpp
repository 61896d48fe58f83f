#include "proc_usage.h"

#include <dirent.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

namespace vl::bench_usage {
namespace {

constexpr std::string_view kWebProcess = "WebKitWebProces";  // comm keeps 15 characters

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Stat {
  pid_t ppid = 0;
  unsigned long long ticks = 0;  // utime + stime
};

bool read_stat(pid_t pid, Stat& out) {
  const std::string text = read_all(fmt::format("/proc/{}/stat", pid));
  const auto close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string field; fields >> field;) f.push_back(field);
  if (f.size() < 13) return false;
  out.ppid = static_cast<pid_t>(std::atol(f[1].c_str()));
  out.ticks = std::strtoull(f[11].c_str(), nullptr, 10) + std::strtoull(f[12].c_str(), nullptr, 10);
  return true;
}

struct Snapshot {
  std::string comm;
  unsigned long long ticks = 0;
  double pss_kb = 0;
  double private_kb = 0;
};

// The root and its descendants.
std::map<pid_t, Snapshot> snapshot(pid_t root) {
  std::map<pid_t, Stat> all;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
      Stat stat;
      if (pid > 0 && read_stat(pid, stat)) all[pid] = stat;
    }
    closedir(proc);
  }
  std::map<pid_t, Snapshot> out;
  std::deque<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t pid = todo.front();
    todo.pop_front();
    auto it = all.find(pid);
    if (it == all.end()) continue;
    Snapshot& s = out[pid];
    s.ticks = it->second.ticks;
    s.comm = read_all(fmt::format("/proc/{}/comm", pid));
    while (!s.comm.empty() && s.comm.back() == '\n') s.comm.pop_back();
    std::istringstream rollup(read_all(fmt::format("/proc/{}/smaps_rollup", pid)));
    for (std::string line; std::getline(rollup, line);) {
      const auto kb = [&] { return std::atof(line.c_str() + line.find(':') + 1); };
      if (line.starts_with("Pss:")) s.pss_kb = kb();
      if (line.starts_with("Private_Clean:") || line.starts_with("Private_Dirty:")) {
        s.private_kb += kb();
      }
    }
    for (const auto& [child, stat] : all) {
      if (stat.ppid == pid) todo.push_back(child);
    }
  }
  return out;
}

}  // namespace

double Phase::total_cpu() const {
  double sum = 0;
  for (const auto& [pid, u] : processes) sum += u.cpu_percent;
  return sum;
}

double Phase::total_pss_mb() const {
  double sum = 0;
  for (const auto& [pid, u] : processes) sum += u.pss_mb;
  return sum;
}

double Phase::total_private_mb() const {
  double sum = 0;
  for (const auto& [pid, u] : processes) sum += u.private_mb;
  return sum;
}

double Phase::cpu_of(pid_t pid) const {
  auto it = processes.find(pid);
  return it == processes.end() ? 0 : it->second.cpu_percent;
}

double Phase::pss_mb_of(pid_t pid) const {
  auto it = processes.find(pid);
  return it == processes.end() ? 0 : it->second.pss_mb;
}

double Phase::private_mb_of(pid_t pid) const {
  auto it = processes.find(pid);
  return it == processes.end() ? 0 : it->second.private_mb;
}

pid_t Phase::busiest_web_process() const {
  pid_t best = 0;
  for (const auto& [pid, u] : processes) {
    if (u.comm == kWebProcess && (best == 0 || u.cpu_percent > cpu_of(best))) best = pid;
  }
  return best;
}

double Phase::busiest_web_cpu() const { return cpu_of(busiest_web_process()); }

Sampler::Sampler(pid_t root) : root_(root), began_(now_seconds()) {}

std::string Sampler::label(pid_t pid, const std::string& comm) const {
  if (auto it = labels_.find(pid); it != labels_.end()) return it->second;
  if (pid == root_) return "program";
  if (comm == "WebKitNetworkPr") return "network";
  if (comm == kWebProcess) return fmt::format("web {}", pid);
  return comm;
}

Phase Sampler::run(const std::string& name, int seconds, int every) {
  Phase phase;
  phase.name = name;
  phase.root = root_;
  const long tick_rate = sysconf(_SC_CLK_TCK);
  const auto first = snapshot(root_);
  const double start = now_seconds();
  std::map<pid_t, Snapshot> last = first;
  std::map<pid_t, int> samples;
  std::map<pid_t, Snapshot> sums;
  for (int done = 0; done < seconds; done += every) {
    std::this_thread::sleep_for(std::chrono::seconds(std::min(every, seconds - done)));
    const auto now = snapshot(root_);
    double total = 0;
    for (const auto& [pid, s] : now) {
      last[pid] = s;
      sums[pid].pss_kb += s.pss_kb;
      sums[pid].private_kb += s.private_kb;
      ++samples[pid];
      total += s.pss_kb;
    }
    phase.pss_series.emplace_back(now_seconds() - began_, total / 1024);
  }
  phase.seconds = now_seconds() - start;
  for (const auto& [pid, s] : last) {
    auto before = first.find(pid);
    const unsigned long long from = before == first.end() ? 0 : before->second.ticks;
    Usage& u = phase.processes[pid];
    u.comm = s.comm;
    u.cpu_percent = static_cast<double>(s.ticks - std::min(s.ticks, from)) /
                    static_cast<double>(tick_rate) / phase.seconds * 100;
    if (const int n = samples[pid]) {
      u.pss_mb = sums[pid].pss_kb / n / 1024;
      u.private_mb = sums[pid].private_kb / n / 1024;
    }
  }
  return phase;
}

std::string table(const std::vector<const Phase*>& phases, const Sampler& sampler) {
  std::string out =
      "| state | CPU of one core | PSS | by process (CPU, PSS) |\n|---|---|---|---|\n";
  for (const Phase* phase : phases) {
    std::vector<std::pair<pid_t, Usage>> rows(phase->processes.begin(), phase->processes.end());
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.second.pss_mb > b.second.pss_mb; });
    std::string by;
    for (const auto& [pid, u] : rows) {
      if (!by.empty()) by += "; ";
      by +=
          fmt::format("{} {:.2f} % {:.0f} MB", sampler.label(pid, u.comm), u.cpu_percent, u.pss_mb);
    }
    out += fmt::format("| {} ({:.0f} s) | {:.2f} % | {:.0f} MB | {} |\n", phase->name,
                       phase->seconds, phase->total_cpu(), phase->total_pss_mb(), by);
  }
  return out;
}

double slope_mb_per_hour(const std::vector<const Phase*>& phases) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Phase* phase : phases) {
    for (const auto& [x, y] : phase->pss_series) {
      n += 1;
      sx += x;
      sy += y;
      sxx += x * x;
      sxy += x * y;
    }
  }
  const double d = n * sxx - sx * sx;
  return n < 2 || d == 0 ? 0 : (n * sxy - sx * sy) / d * 3600;
}

std::string load_average() {
  std::istringstream in(read_all("/proc/loadavg"));
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace vl::bench_usage
