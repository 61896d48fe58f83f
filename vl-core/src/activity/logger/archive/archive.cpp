#include "activity/logger/archive/archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <system_error>
#include <vector>

#include "base/utf8.h"
#include "db/activity_queries.h"
#include "db/database.h"
#include "device/folders.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace vl::activity::logger {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIntervalsPrefix = "intervals_";
constexpr std::string_view kBrowserEventsPrefix = "browser_events_";
constexpr std::string_view kSummaryPrefix = "session_summary_";

std::string short_id(std::string_view id) { return std::string(id.substr(0, 8)); }

std::string entry_name(const fs::directory_entry& entry, std::string_view invalid) {
  std::string name = entry.path().filename().string();
  return base::is_valid_utf8(name) ? name : std::string(invalid);
}

// A folder entry itself, never a link to one.
bool is_real_dir(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.symlink_status(ec).type() == fs::file_type::directory;
}

bool names_session(std::string_view name, std::string_view prefix, std::string_view id) {
  return !id.empty() && name.starts_with(prefix) && name.find(id) != std::string_view::npos;
}

Status<> make_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Err{ec.message()};
  return ok_unit;
}

// Moves an entry, replacing one of the same name.
Status<> move_into(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return Err{ec.message()};
  return ok_unit;
}

// The next entry of a listing, or an error; none at the end.
struct Listing {
  fs::directory_iterator it;
  bool ok = false;

  explicit Listing(const fs::path& dir) {
    std::error_code ec;
    it = fs::directory_iterator(dir, ec);
    ok = !ec;
  }

  Result<std::optional<fs::directory_entry>> next(bool& first) {
    if (!first) {
      std::error_code ec;
      it.increment(ec);
      if (ec) return Err{ec.message()};
    }
    first = false;
    if (it == fs::directory_iterator()) return std::optional<fs::directory_entry>{};
    return std::optional<fs::directory_entry>(*it);
  }
};

// Calls f for each entry of dir; false when dir cannot be listed, an error when an entry
// cannot be read or f fails.
template <typename F>
Result<bool> for_each_entry(const fs::path& dir, F&& f) {
  Listing listing(dir);
  if (!listing.ok) return false;
  bool first = true;
  for (;;) {
    auto entry = listing.next(first);
    if (!entry) return Err{entry.error()};
    if (!*entry) return true;
    if (auto done = f(**entry); !done) return Err{done.error()};
  }
}

// "%Y-%m-%d" as a day number since 1970-01-01, or none.
std::optional<std::int64_t> parse_day(std::string_view text) {
  auto read = [&](std::string_view& s, int min_digits, int max_digits) -> std::optional<int> {
    std::size_t n = 0;
    while (n < s.size() && n < static_cast<std::size_t>(max_digits) && s[n] >= '0' && s[n] <= '9')
      ++n;
    if (n < static_cast<std::size_t>(min_digits)) return std::nullopt;
    int v = 0;
    std::from_chars(s.data(), s.data() + n, v);
    s.remove_prefix(n);
    return v;
  };
  std::string_view s = text;
  auto y = read(s, 1, 9);
  if (!y || s.empty() || s.front() != '-') return std::nullopt;
  s.remove_prefix(1);
  auto m = read(s, 1, 2);
  if (!m || s.empty() || s.front() != '-') return std::nullopt;
  s.remove_prefix(1);
  auto d = read(s, 1, 2);
  if (!d || !s.empty()) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{*y},
                                        std::chrono::month{static_cast<unsigned>(*m)},
                                        std::chrono::day{static_cast<unsigned>(*d)}};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd).time_since_epoch().count();
}

std::int64_t unix_seconds_of(fs::file_time_type t) {
  const auto sys = fs::file_time_type::clock::to_sys(t);
  return std::chrono::floor<std::chrono::seconds>(sys.time_since_epoch()).count();
}

Result<fs::path> data_file(std::string_view name) {
  auto dir = device::get_data_dir();
  if (!dir) return Err{dir.error()};
  return *dir / name;
}

}  // namespace

Result<fs::path> get_archive_dir() { return data_file("archives"); }

Result<SyncStatus> load_sync_status() {
  auto file = data_file("sync_status.json");
  if (!file) return Err{file.error()};
  return read_sync_status(*file);
}

Status<> save_sync_status(const SyncStatus& status) {
  auto file = data_file("sync_status.json");
  if (!file) return Err{file.error()};
  return write_sync_status(*file, status);
}

Result<bool> is_session_synced(db::Pool& pool, std::string_view session_id) {
  auto flag = db::get_session_synced_flag(pool, session_id);
  if (!flag) return Err{fmt::format("{}", flag.error())};
  return flag->has_value() && **flag == 1;
}

Result<bool> is_session_archived(std::string_view session_id) {
  auto status = load_sync_status();
  if (!status) return Err{status.error()};
  auto it = status->synced_sessions.find(std::string(session_id));
  return it != status->synced_sessions.end() && it->second.archived;
}

std::optional<std::string> session_id_from_file_name(std::string_view name) {
  auto strip = [&](std::string_view prefix, std::string_view suffix) {
    std::string_view s = name;
    while (s.starts_with(prefix)) s.remove_prefix(prefix.size());
    while (s.ends_with(suffix)) s.remove_suffix(suffix.size());
    return std::string(s);
  };
  if (name.starts_with(kIntervalsPrefix)) return strip(kIntervalsPrefix, ".ndjson");
  if (name.starts_with(kBrowserEventsPrefix)) return strip(kBrowserEventsPrefix, ".ndjson");
  if (name.starts_with(kSummaryPrefix)) return strip(kSummaryPrefix, ".json");
  return std::nullopt;
}

Status<> archive_session(db::Pool& pool, std::string_view session_id) {
  auto archived = is_session_archived(session_id);
  if (!archived) return Err{archived.error()};
  if (*archived) return ok_unit;
  auto synced = is_session_synced(pool, session_id);
  if (!synced) return Err{synced.error()};
  if (!*synced) return Err{"Session not synced"};

  const std::string id_short = short_id(session_id);
  console::outf("📦 Archiving session {}...", id_short);
  auto data = device::get_data_dir();
  if (!data) return Err{data.error()};
  auto archive = get_archive_dir();
  if (!archive) return Err{archive.error()};
  if (auto made = make_dirs(*archive); !made) return made;
  std::int32_t moved = 0;

  // Log files, day folder by day folder.
  auto logs = for_each_entry(*data / "logs", [&](const fs::directory_entry& day) -> Status<> {
    if (!is_real_dir(day)) return ok_unit;
    const std::string day_name = entry_name(day, "unknown");
    const fs::path target = *archive / "logs" / day_name;
    if (auto made = make_dirs(target); !made) return made;
    auto files = for_each_entry(day.path(), [&](const fs::directory_entry& file) -> Status<> {
      const std::string name = entry_name(file, "");
      if (!names_session(name, kIntervalsPrefix, session_id) &&
          !names_session(name, kBrowserEventsPrefix, session_id))
        return ok_unit;
      if (auto m = move_into(file.path(), target / name); !m) return m;
      ++moved;
      console::outf("  📁 Moved logs/{}/{}", day_name, name);
      return ok_unit;
    });
    if (!files) return Err{files.error()};
    return ok_unit;
  });
  if (!logs) return Err{logs.error()};

  // Summary files.
  std::error_code ec;
  if (fs::exists(*data / "sessions", ec)) {
    const fs::path target = *archive / "sessions";
    if (auto made = make_dirs(target); !made) return made;
    auto summaries =
        for_each_entry(*data / "sessions", [&](const fs::directory_entry& file) -> Status<> {
          const std::string name = entry_name(file, "");
          if (!names_session(name, kSummaryPrefix, session_id)) return ok_unit;
          if (auto m = move_into(file.path(), target / name); !m) return m;
          ++moved;
          console::outf("  📁 Moved sessions/{}", name);
          return ok_unit;
        });
    if (!summaries) return Err{summaries.error()};
  }

  if (moved > 0) {
    auto status = load_sync_status();
    if (!status) return Err{status.error()};
    if (auto it = status->synced_sessions.find(std::string(session_id));
        it != status->synced_sessions.end())
      it->second.archived = true;
    if (auto saved = save_sync_status(*status); !saved) return saved;
    console::outf("✅ Archived {} files for session {}", moved, id_short);
  }
  return ok_unit;
}

Result<std::uint64_t> cleanup_old_archives() {
  auto archive = get_archive_dir();
  if (!archive) return Err{archive.error()};
  std::error_code ec;
  if (!fs::exists(*archive, ec)) return std::uint64_t{0};

  const std::int64_t now = platform::clock().now().seconds;
  const std::int64_t cutoff = now - kArchiveRetentionSeconds;
  std::uint64_t count = 0;
  std::vector<std::string> sessions;
  auto note_session = [&](std::string_view name) {
    if (auto id = session_id_from_file_name(name);
        id && std::find(sessions.begin(), sessions.end(), *id) == sessions.end())
      sessions.push_back(std::move(*id));
  };
  auto remove_tree = [](const fs::path& p) -> Status<> {
    // remove_all deletes links themselves and never what they point to.
    std::error_code rc;
    fs::remove_all(p, rc);
    if (rc) return Err{rc.message()};
    return ok_unit;
  };

  auto days = for_each_entry(*archive / "logs", [&](const fs::directory_entry& day) -> Status<> {
    if (!is_real_dir(day)) return ok_unit;
    auto number = parse_day(entry_name(day, "unknown"));
    if (!number || *number * 86'400 >= cutoff) return ok_unit;
    (void)for_each_entry(day.path(), [&](const fs::directory_entry& file) -> Status<> {
      note_session(base::to_valid_utf8(file.path().filename().string()));
      ++count;
      return ok_unit;
    });
    return remove_tree(day.path());
  });
  if (!days) return Err{days.error()};

  auto summaries =
      for_each_entry(*archive / "sessions", [&](const fs::directory_entry& file) -> Status<> {
        std::error_code mc;
        const auto modified = fs::last_write_time(file.path(), mc);
        if (mc) return Err{mc.message()};
        const std::int64_t age = now - unix_seconds_of(modified);
        if (age <= kArchiveRetentionSeconds) return ok_unit;
        note_session(base::to_valid_utf8(file.path().filename().string()));
        std::error_code rc;
        if (!fs::remove(file.path(), rc) || rc)
          return Err{rc ? rc.message() : std::string("cannot remove file")};
        ++count;
        return ok_unit;
      });
  if (!summaries) return Err{summaries.error()};

  if (!sessions.empty()) {
    auto status = load_sync_status();
    if (!status) return Err{status.error()};
    for (const auto& id : sessions) status->synced_sessions.erase(id);
    if (auto saved = save_sync_status(*status); !saved) return Err{saved.error()};
  }
  if (count > 0) console::outf("✅ Cleaned up {} files from {} sessions", count, sessions.size());
  return count;
}

Result<std::string> archive_synced_sessions(db::Pool& pool, std::string_view session_id) {
  std::string report;
  auto synced = is_session_synced(pool, session_id);
  if (!synced) return Err{synced.error()};
  if (*synced) {
    if (auto archived = archive_session(pool, session_id))
      report += fmt::format("✅ Archived session {}\n", short_id(session_id));
    else
      report += fmt::format("⚠️ Failed to archive: {}\n", archived.error());
  } else {
    report += "⏭️ Session not synced, skipping\n";
  }
  auto cleaned = cleanup_old_archives();
  if (!cleaned)
    report += fmt::format("⚠️ Cleanup failed: {}\n", cleaned.error());
  else if (*cleaned > 0)
    report += fmt::format("🧹 Cleaned {} files\n", *cleaned);
  return report;
}

rt::Task<Result<std::string>> archive_synced_sessions(std::string session_id) {
  // The job is made outside the co_await expression (g++ 12 destroys a capturing lambda
  // written inside one twice).
  auto job = rt::spawn_blocking([id = std::move(session_id)]() -> Result<std::string> {
    auto pool = db::db_pool();
    if (!pool) return Err{fmt::format("{}", pool.error())};
    return archive_synced_sessions(**pool, id);
  });
  auto joined = co_await job.join();
  if (!joined) co_return Err{std::string("background task failed")};
  co_return std::move(*joined);
}

}  // namespace vl::activity::logger
