#include "commands/update.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "commands/shutdown.h"
#include "commands_answers/update_info.h"
#include "platform/console.h"
#include "rt/runtime.h"
#include "rt/timer.h"
#include "state/periods.h"
#include "updater/restart.h"

namespace vl::commands {
namespace {

using commands_answers::UpdateInfo;

// Runs blocking updater work on the blocking pool; a lost pool is an error like the work's.
template <typename T, typename F>
rt::Task<Result<T>> on_blocking_pool(F job) {
  auto handle = rt::spawn_blocking(std::move(job));
  auto joined = co_await handle.join();
  if (!joined) co_return Err{joined.error()};
  co_return std::move(*joined);
}

UpdateInfo up_to_date(const std::string& version, std::optional<std::string> notes) {
  return UpdateInfo{.available = false,
                    .current_version = version,
                    .latest_version = std::nullopt,
                    .release_notes = std::move(notes)};
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

UpdateProgress update_progress(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  UpdateProgress progress{.downloaded = downloaded, .total = total, .percentage = 0};
  if (total && *total != 0)
    progress.percentage = static_cast<double>(downloaded) / static_cast<double>(*total) * 100.0;
  return progress;
}

CheckFailure classify_check_error(std::string_view error) {
  if (contains(error, "404") || contains(error, "not found"))
    return {true,
            "No releases found. This might be because no releases have been published yet, or "
            "the repository is private."};
  if (contains(error, "403") || contains(error, "forbidden"))
    return {true, "Access denied to check for updates. The repository may be private."};
  if (contains(error, "network") || contains(error, "timeout"))
    return {true, "Network error. Please check your internet connection."};
  return {false, "Unable to check for updates at this time."};
}

rt::Task<Answer> check_for_updates(Call&, updater::UpdaterSettings settings) {
  const std::string version = settings.current_version;
  console::out("🔍 Checking for updates using Shell updater...");
  console::outf("📱 Current version: {}", version);

  auto built = updater::Updater::build(std::move(settings));
  if (!built) {
    console::errf("❌ Failed to create updater: {}", built.error());
    if (contains(built.error(), "pubkey"))
      co_return Err{std::string("Update configuration error: Invalid signing key.")};
    co_return json_text(up_to_date(version, "Update checking is currently unavailable."));
  }
  console::out("✅ Updater created successfully");

  auto updater = std::make_shared<updater::Updater>(std::move(*built));
  // Jobs are made outside the co_await expressions (g++ 12 destroys a capturing lambda
  // written inside one twice).
  auto check = [updater] { return updater->check(); };
  auto checked = co_await on_blocking_pool<std::optional<updater::Release>>(std::move(check));
  if (!checked) {
    console::errf("❌ Update check failed: {}", checked.error());
    CheckFailure failure = classify_check_error(checked.error());
    if (failure.is_error) co_return Err{std::move(failure.text)};
    console::outf("⚠️ Update check failed, assuming up to date: {}", checked.error());
    co_return json_text(up_to_date(version, std::move(failure.text)));
  }
  if (!*checked) {
    console::out("✅ App is up to date");
    co_return json_text(up_to_date(version, std::nullopt));
  }
  const updater::Release& release = **checked;
  console::out("🎉 Update available!");
  console::outf("   Current: {}", version);
  console::outf("   Latest: {}", release.version);
  co_return json_text(UpdateInfo{.available = true,
                                 .current_version = version,
                                 .latest_version = release.version,
                                 .release_notes = release.notes});
}

rt::Task<Answer> download_and_install_update(Call& call, updater::UpdaterSettings settings) {
  AppHandle& app = call.app();
  console::out("🔥 Starting update download and installation...");

  auto built = updater::Updater::build(std::move(settings));
  if (!built) co_return Err{fmt::format("Failed to create updater: {}", built.error())};
  auto updater = std::make_shared<updater::Updater>(std::move(*built));

  auto check = [updater] { return updater->check(); };
  auto checked = co_await on_blocking_pool<std::optional<updater::Release>>(std::move(check));
  if (!checked) co_return Err{fmt::format("Failed to check for update: {}", checked.error())};
  if (!*checked) co_return Err{std::string("No update available")};
  auto release = std::make_shared<const updater::Release>(std::move(**checked));

  console::outf("📦 Downloading update: {}", release->version);
  app.emit_all("update-download-started", json_null());

  // Shared with the chunk callback, which runs on the blocking pool.
  auto downloaded = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto fetch = [updater, release, downloaded, &app]() -> Result<std::vector<std::uint8_t>> {
    auto on_chunk = [&](std::size_t length, std::optional<std::uint64_t> total) {
      const std::uint64_t sum = downloaded->fetch_add(length) + length;
      app.emit_all("update-download-progress", json_text(update_progress(sum, total)));
    };
    auto on_finish = [&] {
      console::out("✅ Download complete, installing...");
      app.emit_all("update-download-complete", json_null());
    };
    auto bytes = updater->download(*release, on_chunk, on_finish);
    if (!bytes) return bytes;
    if (auto verified = updater->verify(*release, *bytes); !verified) return Err{verified.error()};
    if (auto writable = updater->check_writable(); !writable) return Err{writable.error()};
    return bytes;
  };
  auto package = co_await on_blocking_pool<std::vector<std::uint8_t>>(std::move(fetch));
  if (!package) {
    console::errf("❌ Download/Install failed: {}", package.error());
    co_return Err{fmt::format("Download/Install failed: {}", package.error())};
  }

  // The program file is replaced under a stopped program: tracking, syncs and totals are
  // brought to rest first, and the program ends afterwards whatever the install's outcome.
  co_await rt::timeout(state::periods().graceful_shutdown_limit, graceful_shutdown(app));
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(*package));
  auto install = [updater, bytes] { return updater->install(*bytes); };
  auto installed = co_await on_blocking_pool<Unit>(std::move(install));

  Answer answer =
      json_text(std::string("Update installed successfully. Please restart the application."));
  if (installed) {
    console::out("✅ Update installed successfully. Restart required.");
    app.emit_all("update-installed", json_null());
    // The new program starts as the exit's last step.
    updater::restart_after_exit(updater->target());
  } else {
    console::errf("❌ Download/Install failed: {}", installed.error());
    answer = Err{fmt::format("Download/Install failed: {}", installed.error())};
  }
  // The answer goes out while the clean-up runs.
  rt::spawn(rt::shell(), clean_up_and_exit(app));
  co_return answer;
}

}  // namespace vl::commands
