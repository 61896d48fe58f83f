#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "commands/auth.h"
#include "commands/mod.h"
#include "commands/table.h"
#include "config/capabilities.h"
#include "fake_app_handle.h"
#include "json/value.h"
#include "no_app.h"
#include "platform/desktop/fake/idle.h"
#include "platform/fake/env.h"
#include "rt/runtime.h"
#include "shell/invoke.h"
#include "state/managed_states.h"
#include "testing/fake_service.h"

namespace vl::commands {
namespace {

using namespace std::chrono_literals;

struct TaskState {
  std::optional<std::uint64_t> id;
  std::string name;
};

// A gate an async command waits at until the test opens it.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return open; });
  }
};

Gate* g_gate = nullptr;

rt::Task<Answer> gated(Call& call) {
  auto tag = call.arg<std::string>("tag");
  if (!tag) co_return Err{tag.error()};
  auto waiting = rt::spawn_blocking([] { g_gate->wait(); });
  co_await waiting.join();
  co_return json_text(*tag);
}

// The table the tests dispatch through: commands shaped like the application's.
CommandTable test_table() {
  CommandTable table;
  table.add_sync("save_task", [](Call& call) -> Answer {
    auto id = call.arg<std::uint64_t>("id");
    if (!id) return Err{id.error()};
    auto name = call.arg<std::string>("name");
    if (!name) return Err{name.error()};
    auto state = call.state<TaskState>("state");
    if (!state) return Err{state.error()};
    (*state)->id = *id;
    (*state)->name = *name;
    return json_text(std::string("Task saved"));
  });
  table.add_sync("get_me_cache", [](Call& call) -> Answer {
    auto user = call.arg<std::int64_t>("userId");
    if (!user) return Err{user.error()};
    return json_text(*user);
  });
  table.add_async("start_break_tracking", [](Call& call) -> rt::Task<Answer> {
    return [](Call& c) -> rt::Task<Answer> {
      auto project = c.optional_arg<std::int64_t>("projectId");
      if (!project) co_return Err{project.error()};
      auto task = c.optional_arg<std::int64_t>("taskId");
      if (!task) co_return Err{task.error()};
      auto seconds = c.arg<std::uint64_t>("intendedDurationSeconds");
      if (!seconds) co_return Err{seconds.error()};
      json::Value::Object out{{"project", project->has_value() ? json::Value(**project) : nullptr},
                              {"task", task->has_value() ? json::Value(**task) : nullptr},
                              {"seconds", *seconds}};
      co_return json_text(json::Value(std::move(out)));
    }(call);
  });
  table.add_async("gated", &gated);
  return table;
}

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest()
      : runtime_("dispatch-test", 2), dispatcher_(test_table(), managed_, app_, runtime_) {
    managed_.manage(std::make_shared<TaskState>());
  }

  // Dispatches and waits for the answer; nullopt when the name was not found.
  std::optional<Answer> call(std::string command, json::Value args) {
    std::promise<Answer> answered;
    auto future = answered.get_future();
    Invocation invocation{
        .command = std::move(command),
        .payload = {.args = std::move(args)},
        .window = "main",
        .reply = Reply([&answered](Answer a) { answered.set_value(std::move(a)); })};
    if (!dispatcher_.invoke_handler(invocation)) return std::nullopt;
    if (future.wait_for(10s) != std::future_status::ready) return Answer(Err{"no answer"});
    return future.get();
  }

  static json::Value parse(std::string_view text) { return *json::parse(text); }

  TaskState& task_state() { return *managed_.get<TaskState>(); }

  rt::Runtime runtime_;
  Managed managed_;
  NoApp app_;
  Dispatcher dispatcher_;
};

TEST_F(DispatchTest, NamesMatchExactly) {
  for (const char* name : {"Get_Settings", "save_task ", " save_task", "SAVE_TASK", "save", ""}) {
    bool replied = false;
    Invocation invocation{.command = name,
                          .payload = {.args = parse(R"({"id":1,"name":"x"})")},
                          .window = "main",
                          .reply = Reply([&](Answer) { replied = true; })};
    EXPECT_FALSE(dispatcher_.invoke_handler(invocation)) << name;
    EXPECT_EQ(invocation.command, name) << "left untouched";
    EXPECT_FALSE(replied);
  }
}

// The page's call goes through the permission check first, then the dispatcher.
TEST_F(DispatchTest, RouteChecksPermissionBeforeDispatch) {
  config::Capabilities caps;
  caps.grant("Get_Settings", {.local_only = true, .window_patterns = {"main"}});
  caps.grant("save_task", {.local_only = true, .window_patterns = {"main"}});
  int dispatched = 0;
  auto route = [&](std::string command, std::string window, bool local) {
    std::optional<Answer> answer;
    shell::route_invocation(
        caps,
        [&](Invocation& i) {
          ++dispatched;
          return dispatcher_.invoke_handler(i);
        },
        Invocation{.command = std::move(command),
                   .payload = {.args = parse(R"({"id":2,"name":"n"})")},
                   .window = std::move(window),
                   .reply = Reply([&](Answer a) { answer = std::move(a); })},
        local);
    return answer;
  };

  auto not_found = route("Get_Settings", "main", true);
  ASSERT_TRUE(not_found && !*not_found);
  EXPECT_EQ(not_found->error(), "Command Get_Settings not found");
  EXPECT_EQ(dispatched, 1);

  for (auto [window, local] : {std::pair{"countdown", true}, std::pair{"main", false}}) {
    auto refused = route("save_task", window, local);
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(refused->error(), "Command save_task not allowed by ACL");
  }
  EXPECT_EQ(dispatched, 1) << "a refused call never reaches the dispatcher";
  EXPECT_FALSE(task_state().id.has_value());

  auto saved = route("save_task", "main", true);
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ(task_state().id, 2u);
}

TEST_F(DispatchTest, SyncCommandDecodesAndAnswersCompactJson) {
  auto answer = call("save_task", parse(R"({"id":5,"name":"Review"})"));
  ASSERT_TRUE(answer && *answer) << (answer && !*answer ? answer->error() : "");
  EXPECT_EQ((*answer)->text, R"("Task saved")");
  EXPECT_EQ(task_state().id, 5u);
  EXPECT_EQ(task_state().name, "Review");
}

TEST_F(DispatchTest, InjectedKeysInThePayloadAreIgnored) {
  auto answer =
      call("save_task", parse(R"({"id":5,"name":"Review","state":{"id":9},"app":7,"extra":true})"));
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(task_state().id, 5u);
}

TEST_F(DispatchTest, ArgumentFailuresNameKeyCommandAndReason) {
  const std::string id_prefix = "invalid args `id` for command `save_task`: ";
  struct Case {
    const char* args;
    std::string expected;  // whole text, or a prefix when it ends with ": "
  };
  const Case cases[] = {
      {R"({"name":"Review"})", id_prefix + "command save_task missing required key id"},
      {R"({"id":5})",
       "invalid args `name` for command `save_task`: command save_task missing required key name"},
      {R"({"id":-1,"name":"Review"})", id_prefix},
      {R"({"id":1.5,"name":"Review"})", id_prefix},
      {R"({"id":"5","name":"Review"})", id_prefix},
      {R"({"id":null,"name":"Review"})", id_prefix},
      {R"({"id":true,"name":"Review"})", id_prefix},
      // the first failing key wins; later keys are never read
      {R"({"id":-1,"name":7})", id_prefix},
  };
  for (const Case& c : cases) {
    auto answer = call("save_task", parse(c.args));
    ASSERT_TRUE(answer) << c.args;
    ASSERT_FALSE(*answer) << c.args;
    if (c.expected.ends_with(": ")) {
      EXPECT_TRUE(answer->error().starts_with(c.expected)) << c.args << " -> " << answer->error();
      EXPECT_GT(answer->error().size(), c.expected.size()) << "the reader's reason follows";
    } else {
      EXPECT_EQ(answer->error(), c.expected) << c.args;
    }
    EXPECT_FALSE(task_state().id.has_value()) << "nothing stored for " << c.args;
  }
}

TEST_F(DispatchTest, SignedArgumentRange) {
  auto accepted = call("get_me_cache", parse(R"({"userId":-7})"));
  ASSERT_TRUE(accepted && *accepted);
  EXPECT_EQ((*accepted)->text, "-7");

  auto beyond = call("get_me_cache", parse(R"({"userId":9223372036854775808})"));
  ASSERT_TRUE(beyond && !*beyond);
  EXPECT_TRUE(beyond->error().starts_with("invalid args `userId` for command `get_me_cache`: "))
      << beyond->error();
}

TEST_F(DispatchTest, RawBytesPayloadIsRefusedPerKey) {
  std::optional<Answer> answer;
  Invocation invocation{.command = "get_me_cache",
                        .payload = {.args = json::Value::Object{}, .raw_bytes = true},
                        .window = "main",
                        .reply = Reply([&](Answer a) { answer = std::move(a); })};
  ASSERT_TRUE(dispatcher_.invoke_handler(invocation));
  ASSERT_TRUE(answer && !*answer);
  EXPECT_EQ(answer->error(),
            "invalid args `userId` for command `get_me_cache`: command get_me_cache expected a "
            "value for key userId but the IPC call used a bytes payload");
}

TEST_F(DispatchTest, UnregisteredStateFailsWithTheManageText) {
  Managed empty;
  Dispatcher bare(test_table(), empty, app_, runtime_);
  std::optional<Answer> answer;
  Invocation invocation{.command = "save_task",
                        .payload = {.args = parse(R"({"id":5,"name":"Review"})")},
                        .window = "main",
                        .reply = Reply([&](Answer a) { answer = std::move(a); })};
  ASSERT_TRUE(bare.invoke_handler(invocation));
  ASSERT_TRUE(answer && !*answer);
  EXPECT_EQ(answer->error(),
            "state not managed for field `state` on command `save_task`. You must call "
            "`.manage()` before using this command");
}

TEST_F(DispatchTest, OptionalArgumentsNullOrAbsentAreNone) {
  auto answer =
      call("start_break_tracking", parse(R"({"projectId":null,"intendedDurationSeconds":300})"));
  ASSERT_TRUE(answer && *answer) << (answer && !*answer ? answer->error() : "");
  EXPECT_EQ((*answer)->text, R"({"project":null,"seconds":300,"task":null})");

  auto given = call("start_break_tracking",
                    parse(R"({"projectId":-3,"taskId":4,"intendedDurationSeconds":1})"));
  ASSERT_TRUE(given && *given);
  EXPECT_EQ((*given)->text, R"({"project":-3,"seconds":1,"task":4})");

  auto wrong =
      call("start_break_tracking", parse(R"({"projectId":"3","intendedDurationSeconds":1})"));
  ASSERT_TRUE(wrong && !*wrong);
  EXPECT_TRUE(
      wrong->error().starts_with("invalid args `projectId` for command `start_break_tracking`: "));

  auto missing = call("start_break_tracking", parse(R"({"projectId":null})"));
  ASSERT_TRUE(missing && !*missing);
  EXPECT_EQ(missing->error(),
            "invalid args `intendedDurationSeconds` for command `start_break_tracking`: command "
            "start_break_tracking missing required key intendedDurationSeconds");
}

TEST_F(DispatchTest, SyncAnswersBeforeReturningAsyncAnswersLaterFromTheRuntime) {
  bool sync_answered = false;
  Invocation sync{.command = "save_task",
                  .payload = {.args = parse(R"({"id":1,"name":"a"})")},
                  .window = "main",
                  .reply = Reply([&](Answer) { sync_answered = true; })};
  ASSERT_TRUE(dispatcher_.invoke_handler(sync));
  EXPECT_TRUE(sync_answered);

  Gate gate;
  g_gate = &gate;
  std::promise<std::pair<Answer, bool>> first, second;
  auto make = [&](const char* tag, std::promise<std::pair<Answer, bool>>& done) {
    return Invocation{.command = "gated",
                      .payload = {.args = json::Value::Object{{"tag", tag}}},
                      .window = "main",
                      .reply = Reply([&done, this](Answer a) {
                        done.set_value({std::move(a), runtime_.is_current()});
                      })};
  };
  Invocation a = make("one", first), b = make("two", second);
  ASSERT_TRUE(dispatcher_.invoke_handler(a));
  ASSERT_TRUE(dispatcher_.invoke_handler(b));
  auto f1 = first.get_future(), f2 = second.get_future();
  EXPECT_EQ(f1.wait_for(100ms), std::future_status::timeout) << "handler did not wait for it";

  gate.release();
  ASSERT_EQ(f1.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(f2.wait_for(10s), std::future_status::ready);
  auto [answer1, on_runtime1] = f1.get();
  auto [answer2, on_runtime2] = f2.get();
  EXPECT_EQ(answer1->text, R"("one")");
  EXPECT_EQ(answer2->text, R"("two")");
  EXPECT_TRUE(on_runtime1 && on_runtime2);
  g_gate = nullptr;
}

TEST_F(DispatchTest, AsyncArgumentFailureIsAnsweredAfterReturn) {
  auto answer = call("gated", parse("{}"));
  ASSERT_TRUE(answer && !*answer);
  EXPECT_EQ(answer->error(),
            "invalid args `tag` for command `gated`: command gated missing required key tag");
}

TEST(AppCommandTable, SyncCommandsAnswerAtOnce) {
  platform::desktop::FakeIdleSource idle(90'900);
  rt::Runtime runtime("table-test", 1);
  Managed managed;
  NoApp app;
  Dispatcher dispatcher(app_command_table(), managed, app, runtime);
  const std::pair<const char*, const char*> cases[] = {
      {"get_app_version", R"("1.0.8")"},
      {"get_system_idle_seconds", "90"},
  };
  for (auto [command, expected] : cases) {
    std::optional<Answer> answer;
    Invocation invocation{.command = command,
                          .payload = {.args = *json::parse(R"({"app":1})")},
                          .window = "main",
                          .reply = Reply([&](Answer a) { answer = std::move(a); })};
    ASSERT_TRUE(dispatcher.invoke_handler(invocation)) << command;
    ASSERT_TRUE(answer && *answer) << command << ": a sync command answers at once";
    EXPECT_EQ((*answer)->text, expected) << command;
  }
}

// The connectivity commands, wired as async commands, against a local fake service.
TEST(AppCommandTable, ConnectivityCommandsAnswerFromTheRuntime) {
  testing::FakeService service;
  service.on("*", "/", testing::Reply{.status = 200});
  service.on("GET", "/health", testing::Reply{.status = 200, .body = "ok"});
  platform::FakeEnv env;
  CommandSettings settings;
  settings.network.default_api_base_url = service.url();
  settings.network.public_probe_endpoints = {service.url("/")};
  settings.network.ip_echo_url = service.url("/");

  rt::Runtime runtime("table-test", 2);
  Managed managed;
  NoApp app;
  Dispatcher dispatcher(app_command_table(settings), managed, app, runtime);
  auto ask = [&](const char* command) {
    std::promise<Answer> answered;
    auto future = answered.get_future();
    Invocation invocation{.command = command,
                          .payload = {},
                          .window = "main",
                          .reply = Reply([&](Answer a) { answered.set_value(std::move(a)); })};
    EXPECT_TRUE(dispatcher.invoke_handler(invocation)) << command;
    EXPECT_EQ(future.wait_for(20s), std::future_status::ready) << command;
    return future.get();
  };

  auto status = ask("test_network_status");
  ASSERT_TRUE(status) << status.error();
  auto parsed = json::parse(status->text);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(
      status->text.starts_with(R"({"is_online":true,"api_reachable":true,"response_time_ms":)"))
      << status->text;
  EXPECT_TRUE(status->text.ends_with(R"(,"error":null})")) << status->text;

  for (const char* command : {"test_is_online", "test_api_connectivity"}) {
    auto text = ask(command);
    ASSERT_TRUE(text) << command;
    EXPECT_TRUE(text->text.starts_with("\"")) << command << ": " << text->text;
  }
}

TEST(ConnectivityJson, KeysInRecordOrderAndNullsForAbsentFields) {
  auth::network::ConnectivityStatus offline{.is_online = false,
                                            .api_reachable = false,
                                            .response_time_ms = std::nullopt,
                                            .error = "No internet connection"};
  EXPECT_EQ(
      json_text(offline).text,
      R"({"is_online":false,"api_reachable":false,"response_time_ms":null,"error":"No internet connection"})");
  auth::network::ConnectivityStatus online{
      .is_online = true, .api_reachable = true, .response_time_ms = 42, .error = std::nullopt};
  EXPECT_EQ(json_text(online).text,
            R"({"is_online":true,"api_reachable":true,"response_time_ms":42,"error":null})");
}

TEST(BridgeMessages, ParseRepliesAndEvents) {
  auto message = shell::parse_message(R"({"cmd":"save_task","args":{"id":5}})");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->command, "save_task");
  EXPECT_EQ(json::dump(message->payload.args), R"({"id":5})");

  auto no_args = shell::parse_message(R"({"cmd":"get_app_version"})");
  ASSERT_TRUE(no_args);
  EXPECT_TRUE(no_args->payload.args.is_object());
  EXPECT_FALSE(no_args->payload.raw_bytes);

  // Arguments that were bytes arrive as a mark; the commands refuse them.
  auto bytes = shell::parse_message(R"({"cmd":"save_task","raw":true})");
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->payload.raw_bytes);
  EXPECT_TRUE(bytes->payload.args.is_object());
  EXPECT_FALSE(shell::parse_message(R"({"cmd":"save_task","raw":"yes"})")->payload.raw_bytes);

  EXPECT_FALSE(shell::parse_message(R"({"args":{}})"));
  EXPECT_FALSE(shell::parse_message(R"({"cmd":5})"));
  EXPECT_FALSE(shell::parse_message("not json"));

  EXPECT_EQ(shell::reply_json(Answer(JsonText{"null"})), R"({"ok":null})");
  EXPECT_EQ(shell::reply_json(Answer(Err{"Not \"tracking\""})), R"({"err":"Not \"tracking\""})");
  EXPECT_EQ(shell::event_script("tracking-status", JsonText{R"({"status":"active"})"}),
            R"(window.__vlDeliver?.("tracking-status",{"status":"active"});)");
}

TEST(BridgeMessages, OnlyTheApplicationOriginIsLocal) {
  EXPECT_TRUE(shell::is_app_page("vantrell://localhost/index.html"));
  EXPECT_TRUE(shell::is_app_page("vantrell://localhost"));
  EXPECT_FALSE(shell::is_app_page("vantrell://localhost.evil.example/index.html"));
  EXPECT_FALSE(shell::is_app_page("https://localhost/index.html"));
  EXPECT_FALSE(shell::is_app_page("about:blank"));

  for (const char* own :
       {"vantrell://localhost/index.html#/countdown", "vantrell://localhost", "about:blank",
        "about:srcdoc", "blob:vantrell://localhost/6f1c1a52-3d0e-4c0b-9d55-0a0a0a0a0a0a"}) {
    EXPECT_TRUE(shell::may_navigate_to(own)) << own;
  }
  for (const char* foreign :
       {"http://127.0.0.1:5000/", "https://vantrell.com/", "vantrell://localhost.evil.example/",
        "blob:https://evil.example/1", "data:text/html,<p>x</p>", "about:blank#x",
        "javascript:alert(1)", "file:///etc/passwd", ""}) {
    EXPECT_FALSE(shell::may_navigate_to(foreign)) << foreign;
  }
}

// The settings, project and task states are registered side by side; none replaces another.
TEST(ManagedStates, SettingsProjectAndTaskLiveSideBySide) {
  Managed managed;
  managed.manage(std::make_shared<state::SettingsState>());
  managed.manage(std::make_shared<state::ProjectState>());
  managed.manage(std::make_shared<state::TaskState>());
  *managed.get<state::ProjectState>()->lock() = state::Selection{3, "Apollo"};
  *managed.get<state::TaskState>()->lock() = state::Selection{9, "Review"};
  EXPECT_EQ(managed.get<state::ProjectState>()->lock()->value().name, "Apollo");
  EXPECT_EQ(managed.get<state::TaskState>()->lock()->value().name, "Review");
  EXPECT_EQ(managed.get<state::SettingsState>()->lock()->shift_length, 480u);
}

}  // namespace
}  // namespace vl::commands
