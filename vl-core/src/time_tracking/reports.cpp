#include "time_tracking/reports.h"

#include <fmt/format.h>

#include <optional>
#include <system_error>

#include "platform/local_time.h"
#include "state/cells.h"

namespace vl::time_tracking {

namespace {

using state::TaskSeconds;
using state::TimeTrackingData;
using ProjectTasks = std::map<std::uint64_t, TaskSeconds>;

std::string today() {
  return platform::local_day(static_cast<std::int64_t>(platform::unix_seconds()));
}

std::uint64_t sum(const TaskSeconds& tasks) {
  std::uint64_t total = 0;
  for (const auto& [task, seconds] : tasks) total += seconds;
  return total;
}

std::uint64_t sum(const ProjectTasks& projects) {
  std::uint64_t total = 0;
  for (const auto& [project, tasks] : projects) total += sum(tasks);
  return total;
}

const ProjectTasks* day_entry(const TimeTrackingData& data, const std::string& day) {
  auto it = data.daily_project_task_times.find(day);
  return it == data.daily_project_task_times.end() ? nullptr : &it->second;
}

const TaskSeconds* project_today(const TimeTrackingData& data, std::uint64_t project_id) {
  const ProjectTasks* day = day_entry(data, today());
  if (!day) return nullptr;
  auto it = day->find(project_id);
  return it == day->end() ? nullptr : &it->second;
}

// Reads a run of digits at `pos`, at least one and at most `max_digits`.
struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  bool at_end() const { return pos >= text.size(); }
  bool digit() const { return !at_end() && text[pos] >= '0' && text[pos] <= '9'; }

  // Empty when no digit is there; the caller tells the end of input from a wrong byte.
  std::optional<long long> number(std::size_t max_digits) {
    long long value = 0;
    std::size_t read = 0;
    while (read < max_digits && digit()) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
      ++read;
    }
    if (read == 0) return std::nullopt;
    return value;
  }
};

constexpr const char* kPremature = "premature end of input";
constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kOutOfRange = "input is out of range";

}  // namespace

Result<std::chrono::year_month_day> parse_day(std::string_view text) {
  Cursor in{text};
  auto field = [&](std::size_t max_digits) -> Result<long long> {
    if (in.at_end()) return Err{kPremature};
    auto value = in.number(max_digits);
    if (!value) return Err{kInvalid};
    return *value;
  };
  auto dash = [&]() -> Status<> {
    if (in.at_end()) return Err{kPremature};
    if (text[in.pos] != '-') return Err{kInvalid};
    ++in.pos;
    return ok_unit;
  };

  bool negative = false;
  if (!in.at_end() && (text[in.pos] == '+' || text[in.pos] == '-')) {
    negative = text[in.pos] == '-';
    ++in.pos;
  }
  // Nine digits cannot overflow; a longer year is out of range anyway.
  auto year = field(9);
  if (!year) return Err{year.error()};
  if (in.digit()) return Err{kOutOfRange};
  if (auto d = dash(); !d) return Err{d.error()};
  auto month = field(2);
  if (!month) return Err{month.error()};
  if (auto d = dash(); !d) return Err{d.error()};
  auto day = field(2);
  if (!day) return Err{day.error()};
  if (!in.at_end()) return Err{std::string("trailing input")};

  const long long y = negative ? -*year : *year;
  if (y < static_cast<int>(std::chrono::year::min()) ||
      y > static_cast<int>(std::chrono::year::max())) {
    return Err{kOutOfRange};
  }
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(y)),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return Err{kOutOfRange};
  return date;
}

std::uint64_t get_task_time_today(std::uint64_t project_id, std::uint64_t task_id) {
  try {
    auto data = state::TIME_TRACKING_DATA->lock();
    const TaskSeconds* tasks = project_today(*data, project_id);
    if (!tasks) return 0;
    auto it = tasks->find(task_id);
    return it == tasks->end() ? 0 : it->second;
  } catch (const std::system_error&) {
    return 0;
  }
}

std::uint64_t get_project_time_today(std::uint64_t project_id) {
  try {
    auto data = state::TIME_TRACKING_DATA->lock();
    const TaskSeconds* tasks = project_today(*data, project_id);
    return tasks ? sum(*tasks) : 0;
  } catch (const std::system_error&) {
    return 0;
  }
}

TodayBreakdown get_today_time_breakdown() {
  TodayBreakdown answer{.date = today()};
  try {
    auto data = state::TIME_TRACKING_DATA->lock();
    const ProjectTasks* day = day_entry(*data, answer.date);
    if (!day) return answer;
    answer.total_seconds = state::DAILY_TOTAL_SECONDS->load();
    for (const auto& [project_id, tasks] : *day) {
      ProjectToday project{.project_id = project_id, .total_seconds = sum(tasks)};
      for (const auto& [task_id, seconds] : tasks) {
        if (task_id != 0) project.tasks.push_back({.task_id = task_id, .seconds = seconds});
      }
      answer.projects.push_back(std::move(project));
    }
  } catch (const std::system_error&) {
    return TodayBreakdown{.date = answer.date};
  }
  return answer;
}

Result<TimeRange> get_time_tracking_range(std::string_view start_date, std::string_view end_date) {
  auto start = parse_day(start_date);
  if (!start) return Err{fmt::format("Invalid start date: {}", start.error())};
  auto end = parse_day(end_date);
  if (!end) return Err{fmt::format("Invalid end date: {}", end.error())};

  TimeRange answer{.start_date = std::string(start_date), .end_date = std::string(end_date)};
  json::Value::Object days;
  try {
    auto data = state::TIME_TRACKING_DATA->lock();
    for (const auto& [key, projects] : data->daily_project_task_times) {
      auto day = parse_day(key);
      if (!day) continue;
      const auto when = std::chrono::sys_days(*day);
      if (when < std::chrono::sys_days(*start) || when > std::chrono::sys_days(*end)) continue;
      days.insert_or_assign(key, json::to_json_value(projects));
      answer.total_seconds += sum(projects);
    }
  } catch (const std::system_error&) {
    return Err{std::string("Failed to access time tracking data")};
  }
  answer.daily_breakdown = std::move(days);
  return answer;
}

AllTimeStats get_all_time_stats() {
  AllTimeStats answer;
  try {
    auto data = state::TIME_TRACKING_DATA->lock();
    for (const auto& [project_id, seconds] : data->total_project_times) {
      answer.grand_total_seconds += seconds;
      ProjectStats project{.project_id = project_id, .total_seconds = seconds};
      if (auto it = data->total_task_times.find(project_id); it != data->total_task_times.end()) {
        project.task_breakdown = json::to_json_value(it->second);
      }
      answer.projects.push_back(std::move(project));
    }
  } catch (const std::system_error&) {
    return AllTimeStats{};
  }
  return answer;
}

}  // namespace vl::time_tracking
