// CPU and memory of every process of the real program while it tracks, measured as a new user
// would run it: signed in against the fake service, every page visited once, then tracking
// with the tracker page shown and then hidden to the tray, with no input. Before that a floor:
// the same shell and web context showing a one-line clock, how little a shown page can cost.
//
//   usage_bench [--shown S] [--hidden S] [--floor S] [--every S] [--periods TEXT]
//               [--program PATH]
//
// The program is the one this build made (or PATH), a release build with the test hooks.
// CPU is utime+stime of each process over the phase, as a share of one core; memory is the
// proportional set size (smaps_rollup Pss), averaged over the phase's samples. A long run with
// short periods (--periods) reports the memory's slope over the tracking phases.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>

#include "driven_agent.h"
#include "proc_usage.h"

namespace vl::e2e {
namespace {

using bench_usage::Phase;
using bench_usage::Sampler;

struct Options {
  int shown = 120;
  int hidden = 120;
  int floor = 60;
  int every = 5;
  std::string periods;
  std::string program = VL_APP_BINARY;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string_view value = argv[++i];
    if (arg == "--periods") {
      o.periods = value;
      continue;
    }
    if (arg == "--program") {
      o.program = value;
      continue;
    }
    int number = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (ec != std::errc{} || end != value.data() + value.size() || number < 1) return std::nullopt;
    if (arg == "--shown") {
      o.shown = number;
    } else if (arg == "--hidden") {
      o.hidden = number;
    } else if (arg == "--floor") {
      o.floor = number;
    } else if (arg == "--every") {
      o.every = number;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

// The one-line page whose clock changes once a second.
constexpr std::string_view kFloorPage = R"js(
  if (location.href !== "about:blank") {
    setTimeout(() => { location.href = "about:blank"; }, 0);
    return false;
  }
  if (!window.__floor) {
    window.__floor = true;
    document.body.innerHTML = '<p id="clock"></p>';
    const clock = document.getElementById("clock");
    const tick = () => { clock.textContent = new Date().toLocaleTimeString(); };
    tick();
    setInterval(tick, 1000);
  }
  return true;
)js";

// Opens the page at `path` from the sidebar; true once it shows and has had a moment to load
// what it shows.
constexpr std::string_view kVisit = R"js(
  if (location.pathname !== path) {
    document.querySelector(`button[data-path="${path}"]`)?.click();
    return false;
  }
  await new Promise((resolve) => setTimeout(resolve, 1500));
  return location.pathname === path;
)js";

constexpr std::string_view kPaths[] = {"/analytics", "/snapshots", "/edit-time", "/requests",
                                       "/settings",  "/help",      "/"};

constexpr std::string_view kMinimizeToTray = R"js(
  await window.vlShell.invoke("minimize_to_tray");
  return true;
)js";

[[noreturn]] void fail(std::string_view what, const Agent& agent) {
  std::cerr << "usage_bench: " << what << agent.logs() << '\n';
  std::exit(1);
}

int run(const Options& options) {
  // The fake service takes the port every end-to-end run shares.
  const int lock = ::open("/tmp/vl-8787.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    std::cerr << "usage_bench: cannot lock /tmp/vl-8787.lock\n";
    return 1;
  }
  Service service;
  // The floor in a run of its own, so the measured run's pages load as a user's would.
  Phase floor;
  {
    Agent agent(service, options.program);
    if (!agent.start(options.periods)) fail("the program did not start", agent);
    Sampler sampler(agent.program().pid);
    std::cout << "Floor page for " << options.floor << " s ..." << std::endl;
    if (!agent.until(kFloorPage, 60s)) fail("no floor page", agent);
    // The countdown's page goes too: only the one-line page runs.
    if (!agent.until(R"js(
      if (location.href !== "about:blank") location.href = "about:blank";
      return true;
    )js",
                     10s, "countdown")) {
      fail("the countdown page stayed", agent);
    }
    std::this_thread::sleep_for(3s);
    floor = sampler.run("floor page, shown", options.floor, options.every);
  }

  Agent agent(service, options.program);
  if (!agent.start(options.periods)) fail("the program did not start", agent);
  Sampler sampler(agent.program().pid);
  std::cout << "Signing in, starting, visiting every page ..." << std::endl;
  if (!agent.until(kSignInFormReady)) fail("no sign-in form", agent);
  if (!agent.until(Agent::with(kSignIn, {{"email", std::string(kEmail)}, {"password", "secret-1"}}),
                   10s)) {
    fail("no sign-in", agent);
  }
  if (!agent.until(kSignedIn)) fail("not signed in", agent);
  if (!agent.start_tracking()) fail("tracking did not start", agent);
  std::this_thread::sleep_for(5s);
  const Phase started = sampler.run("after sign-in and start", options.every, options.every);
  for (std::string_view path : kPaths) {
    if (!agent.until(Agent::with(kVisit, {{"path", std::string(path)}}), 60s)) {
      fail(fmt::format("page {} not shown", path), agent);
    }
  }
  if (!agent.until(kSignedIn)) fail("no tracker page", agent);
  std::this_thread::sleep_for(5s);
  const Phase visited = sampler.run("after every page was visited", options.every, options.every);

  std::cout << "Tracker page shown for " << options.shown << " s ..." << std::endl;
  const Phase shown = sampler.run("window shown, no input", options.shown, options.every);
  std::cout << "Hidden to the tray for " << options.hidden << " s ..." << std::endl;
  if (!agent.until(kMinimizeToTray, 10s)) fail("not hidden", agent);
  std::this_thread::sleep_for(3s);
  const Phase hidden = sampler.run("hidden to the tray, no input", options.hidden, options.every);

  if (agent.count("📊 Activity logged") == 0 && options.shown + options.hidden >= 120) {
    fail("tracking logged nothing", agent);
  }

  // The web process that costs most with the tracker shown is the page's.
  const pid_t page = shown.busiest_web_process();
  sampler.name(page, "page");
  sampler.name(floor.busiest_web_process(), "page");
  std::vector<const Phase*> phases{&floor, &started, &visited, &shown, &hidden};
  std::cout << '\n' << bench_usage::table(phases, sampler) << '\n';

  for (const Phase* phase : {&visited, &shown, &hidden}) {
    std::cout << fmt::format("Private memory, {}: {:.0f} MB (page {:.0f}, program {:.0f})\n",
                             phase->name, phase->total_private_mb(), phase->private_mb_of(page),
                             phase->private_mb_of(agent.program().pid));
  }
  const double floor_page = floor.busiest_web_cpu();
  const double shown_page = shown.cpu_of(page);
  std::cout << fmt::format("Tracker page CPU / floor page CPU: {:.1f} % / {:.1f} % = {:.1f}x\n",
                           shown_page, floor_page, floor_page > 0 ? shown_page / floor_page : 0);
  std::cout << fmt::format(
      "Program process: {:.2f} % shown, {:.2f} % hidden; private {:.1f} MB, PSS {:.1f} MB\n",
      shown.cpu_of(agent.program().pid), hidden.cpu_of(agent.program().pid),
      hidden.private_mb_of(agent.program().pid), hidden.pss_mb_of(agent.program().pid));
  std::cout << fmt::format(
      "PSS slope over the tracking phases: {:+.1f} MB per hour{}\n",
      bench_usage::slope_mb_per_hour({&shown, &hidden}),
      shown.seconds + hidden.seconds < 1200 ? " (too short a run to tell)" : "");
  std::cout << "Machine load (1, 5, 15 min): " << bench_usage::load_average() << '\n';

  // Leaves as a user would: the page quits the program.
  agent.until(R"js(
    setTimeout(() => window.vlShell.invoke("quit_app").catch(() => {}), 0);
    return true;
  )js",
              10s);
  if (agent.program().wait_exit(60s) != 0) std::cerr << "usage_bench: the program did not quit\n";
  return 0;
}

}  // namespace
}  // namespace vl::e2e

int main(int argc, char** argv) {
  const auto options = vl::e2e::parse_options(argc, argv);
  if (!options) {
    std::cerr << "usage: usage_bench [--shown S] [--hidden S] [--floor S] [--every S] "
                 "[--periods TEXT] [--program PATH]\n";
    return 2;
  }
  return vl::e2e::run(*options);
}
