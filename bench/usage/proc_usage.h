#pragma once

// CPU time and memory of a process and its descendants, read from /proc.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace vl::bench_usage {

// What one process cost over a phase.
struct Usage {
  std::string comm;
  double cpu_percent = 0;  // utime+stime over the phase's time, as a share of one core
  double pss_mb = 0;       // mean over the phase's samples
  double private_mb = 0;   // mean private (clean+dirty) memory over the samples
};

struct Phase {
  std::string name;
  pid_t root = 0;  // the program
  double seconds = 0;
  std::map<pid_t, Usage> processes;
  // The total PSS at each sample: seconds since the sampler began, MB.
  std::vector<std::pair<double, double>> pss_series;

  double total_cpu() const;
  double total_pss_mb() const;
  // Memory no other process shares: unlike PSS, the same whatever else maps WebKit.
  double total_private_mb() const;
  double cpu_of(pid_t pid) const;
  double pss_mb_of(pid_t pid) const;
  double private_mb_of(pid_t pid) const;
  // The web content process with the most CPU over the phase, or 0.
  pid_t busiest_web_process() const;
  double busiest_web_cpu() const;
};

class Sampler {
 public:
  explicit Sampler(pid_t root);
  // Samples the tree every `every` seconds for `seconds`.
  Phase run(const std::string& name, int seconds, int every);
  void name(pid_t pid, std::string label) { labels_[pid] = std::move(label); }
  std::string label(pid_t pid, const std::string& comm) const;

 private:
  pid_t root_;
  double began_;
  std::map<pid_t, std::string> labels_;
};

// The phases as one Markdown table with the totals.
std::string table(const std::vector<const Phase*>& phases, const Sampler& sampler);
// The least-squares slope of the total PSS over the phases' samples.
double slope_mb_per_hour(const std::vector<const Phase*>& phases);
std::string load_average();

}  // namespace vl::bench_usage
