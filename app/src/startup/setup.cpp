#include "startup/setup.h"

#include <utility>

#include "activity/logger/mod.h"
#include "commands/invocation.h"
#include "db/database.h"
#include "db/startup_queries.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "rt/runtime.h"
#include "rt/timer.h"
#include "state/periods.h"
#include "sync/auto_sync.h"
#include "sync/service.h"

namespace vl::startup {

namespace {

template <typename T>
void emit(commands::AppHandle& app, std::string_view event, const T& payload) {
  app.emit_all(event, commands::json_text(payload));
}

// A row count from the blocking pool, however it failed as text.
Result<std::int64_t> counted(rt::Joined<Result<std::int64_t, db::SqlError>> joined) {
  if (!joined) return Err{joined.error()};
  if (!*joined) return Err{joined->error().message};
  return **joined;
}

}  // namespace

Status<> app_setup(commands::AppHandle& app, const StartupHooks& hooks) {
  if (app.has_window("main")) {
    if (auto shown = app.show_window("main"); shown) {
      console::out("🪟 Main window shown");
    } else {
      console::errf("⚠️ Failed to show main window: {}", shown.error());
    }
  }
  if (hooks.setup_tray) {
    if (auto tray = hooks.setup_tray(); !tray) return tray;
  }
  // Nothing waits for the start-up: its handle is dropped.
  (void)rt::spawn(rt::shell(), deferred_app_init(app, hooks));
  console::out("✅ Application setup completed (deferred initialization started)");
  return ok_unit;
}

rt::Task<void> deferred_app_init(commands::AppHandle& app, StartupHooks hooks) {
  co_await rt::sleep(state::periods().startup_db_delay);
  console::out("🔧 Starting deferred app initialization...");
  console::out("🗄️  Initializing SQLite database...");

  auto opened = co_await rt::spawn_blocking([] { return db::init_db(); }).join();
  if (opened && *opened) {
    console::out("✅ Database ready");
    emit(app, "db-ready", true);
  } else {
    const std::string text = opened ? opened->error().display() : opened.error();
    console::errf("❌ CRITICAL: Failed to initialise database: {}", text);
    console::err("   Time tracking and sync will not persist this session.");
    emit(app, "db-init-error", text);
  }

  if (db::Pool* pool = db::try_db_pool()) {
    auto deleted = counted(co_await rt::spawn_blocking([pool] {
                             return db::delete_malformed_intervals(*pool);
                           }).join());
    if (!deleted) {
      console::errf("⚠️ Failed to clean malformed intervals: {}", deleted.error());
    } else if (*deleted > 0) {
      console::outf("🧹 Deleted {} malformed intervals with empty session_id", *deleted);
    }
  }

  // Recovery retries parked intervals in the database: without one it has nothing to do.
  if (hooks.spawn_interval_recovery && db::try_db_pool()) hooks.spawn_interval_recovery();
  (void)rt::spawn(rt::shell(), cleanup_orphaned_browser_visits());

  co_await rt::sleep(state::periods().startup_phase1_delay);
  console::out("📋 Phase 1: Initializing lightweight services...");
  (void)rt::spawn_blocking(init_activity_logger_blocking);
  (void)rt::spawn(rt::shell(),
                  load_time_tracking_on_start(std::move(hooks.load_time_tracking_data)));
  emit(app, "app-init-phase", std::string("phase1-complete"));

  co_await rt::sleep(state::periods().startup_phase2_delay);
  console::out("📋 Phase 2: Initializing network services...");
  emit(app, "app-init-phase", std::string("phase2-complete"));

  co_await rt::sleep(state::periods().startup_phase3_delay);
  console::out("🔋 Phase 3: Initializing sync service...");
  (void)rt::spawn(rt::shell(), init_sync_service_task(app));
  emit(app, "app-init-phase", std::string("phase3-complete"));

  emit(app, "app-initialized", true);
  console::out("✅ All services initialized successfully");

  co_await rt::sleep(state::periods().startup_auto_sync_delay);
  // The auto-sync's loop runs on the runtime of the task that starts it.
  auto started = co_await rt::spawn(rt::shell(), sync::start_background_auto_sync()).join();
  if (started) {
    console::outf("✅ Auto-sync started: {}", *started);
    emit(app, "auto_sync_started", true);
  } else {
    console::errf("❌ Failed to start auto-sync: {}", started.error());
  }
  console::out("✅ App initialization completed");
}

rt::Task<void> cleanup_orphaned_browser_visits() {
  db::Pool* pool = db::try_db_pool();
  if (!pool) co_return;
  const auto now = static_cast<std::int64_t>(platform::unix_seconds());
  auto closed = counted(co_await rt::spawn_blocking([pool, now] {
                          return db::close_orphaned_browser_visits(*pool, now);
                        }).join());
  if (!closed) {
    console::errf("⚠️ Orphaned browser visit cleanup failed: {}", closed.error());
  } else if (*closed > 0) {
    console::outf("✅ Closed {} orphaned browser visit(s) from previous crash", *closed);
  }
}

void init_activity_logger_blocking() {
  if (auto r = activity::logger::init_activity_logger(); !r)
    console::errf("Failed to initialize logger: {}", r.error());
}

rt::Task<void> load_time_tracking_on_start(std::function<rt::Task<Status<>>()> load) {
  if (!load) co_return;
  if (auto r = co_await load(); !r)
    console::errf("Failed to load time tracking data: {}", r.error());
}

rt::Task<void> init_sync_service_task(commands::AppHandle& app) {
  auto created = co_await sync::initialize_sync_service();
  if (created) {
    console::out("📤 Sync service started successfully");
    emit(app, "sync-service-ready", true);
  } else {
    console::errf("📤 Failed to initialize sync service: {}", created.error());
    emit(app, "sync-service-error", created.error());
  }
}

}  // namespace vl::startup
