#include "commands/update.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "commands/mod.h"
#include "commands/shutdown.h"
#include "commands/table.h"
#include "fake_app_handle.h"
#include "json/value.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "state/periods.h"
#include "sync_call.h"
#include "testing/fake_service.h"
#include "testing/temp_dir.h"
#include "updater/minisign.h"
#include "updater/restart.h"
#include "updater/updater.h"

namespace vl::commands {
namespace {

using namespace std::chrono_literals;
using updater::Release;
using updater::UpdaterSettings;

std::string fixture(std::string_view name) {
  std::ifstream in(std::filesystem::path(VL_UPDATE_FIXTURES) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Replaces the first occurrence of `from` in `text`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Minisign, VerifiesOnlyWhatTheKeySigned) {
  auto key = updater::parse_public_key(fixture("test.pub"));
  ASSERT_TRUE(key.ok()) << key.error();
  const std::string package = fixture("package.bin");
  const std::string prehashed = fixture("package.bin.minisig");
  ASSERT_NE(prehashed.find("\nRUQ"), std::string::npos) << "fixture is not prehashed (ED)";
  const std::string legacy = fixture("package.bin.legacy.minisig");
  ASSERT_NE(legacy.find("\nRWQ"), std::string::npos) << "fixture is not legacy (Ed)";

  struct Case {
    const char* what;
    std::string signature;
    std::string data;
    std::string outcome;  // the trusted comment, or a part of the error
  };
  const Case cases[] = {
      {"prehashed", prehashed, package, "vantrell 1.0.9 linux"},
      {"legacy", legacy, package, "vantrell 1.0.9 linux legacy"},
      {"tampered file", prehashed, package + "x", "does not match the file"},
      {"tampered file, legacy", legacy, replaced(package, "1.0.9", "1.0.8"),
       "does not match the file"},
      {"other key", fixture("package.bin.other.minisig"), package, "key id mismatch"},
      {"tampered trusted comment", replaced(prehashed, "linux", "linux-x"), package,
       "trusted comment does not match"},
      {"tampered trusted comment, legacy", replaced(legacy, "legacy", "legacz"), package,
       "trusted comment does not match"},
      {"not a signature file", "untrusted comment: x\n", package, "not a minisign signature"},
      {"line with CRLF ends",
       replaced(replaced(replaced(prehashed, "\n", "\r\n"), "\nRUQ", "\r\nRUQ"), "\ntrusted",
                "\r\ntrusted"),
       package, "vantrell 1.0.9 linux"},
  };
  for (const Case& c : cases) {
    auto verified = updater::verify(*key, c.signature, bytes_of(c.data));
    if (verified) {
      EXPECT_EQ(*verified, c.outcome) << c.what;
    } else {
      EXPECT_NE(verified.error().find(c.outcome), std::string::npos)
          << c.what << ": " << verified.error();
    }
  }
}

TEST(Minisign, PublicKeyErrorsNameThePubkey) {
  for (const std::string& text : {std::string("not base64!"), base64("just text"),
                                  base64("untrusted comment: x\nAAAA\n"), std::string("")}) {
    auto key = updater::parse_public_key_base64(text);
    ASSERT_FALSE(key.ok()) << text;
    EXPECT_NE(key.error().find("pubkey"), std::string::npos) << key.error();
  }
  EXPECT_TRUE(updater::parse_public_key_base64(base64(fixture("test.pub"))).ok());
}

TEST(UpdaterVersions, CompareAsReleases) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {{"1.0.9", "1.0.8", 1},
                        {"1.0.8", "1.0.8", 0},
                        {"v1.0.8", "1.0.8", 0},
                        {"1.0.10", "1.0.9", 1},
                        {"2.0.0", "1.99.99", 1},
                        {"1.1.0-beta", "1.1.0", -1},
                        {"1.1.0-beta", "1.0.8", 1},
                        // Pre-release identifiers: numbers as numbers, below words.
                        {"1.1.0-beta.10", "1.1.0-beta.9", 1},
                        {"1.1.0-beta.2", "1.1.0-beta.10", -1},
                        {"1.1.0-rc.1", "1.1.0-beta.11", 1},
                        {"1.1.0-alpha", "1.1.0-beta", -1},
                        {"1.1.0-1", "1.1.0-alpha", -1},
                        {"1.1.0-10", "1.1.0-9", 1},
                        {"1.1.0-beta", "1.1.0-beta.1", -1},
                        {"1.1.0-beta.1", "1.1.0-beta.1", 0}};
  for (const Case& c : cases) {
    auto a = updater::parse_release_version(c.a);
    auto b = updater::parse_release_version(c.b);
    ASSERT_TRUE(a.ok() && b.ok()) << c.a << " " << c.b;
    const int order = updater::compare_versions(*a, *b);
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
  }
  for (const char* bad :
       {"", "1.0", "1.0.8.1", "1..8", "1.0.x", "1.0.8-", "1.0.8-beta..1", "1.0.8-beta.", "latest"})
    EXPECT_FALSE(updater::parse_release_version(bad).ok()) << bad;
}

TEST(UpdaterVersions, TheSignedCommentNamesTheOfferedRelease) {
  auto current = updater::parse_release_version("1.0.8");
  ASSERT_TRUE(current.ok());
  struct Case {
    const char* comment;
    const char* offered;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"vantrell 1.0.9 linux", "1.0.9", nullptr},
      {"vantrell 1.0.9 linux-x86_64", "1.0.9", nullptr},
      {"vantrell 1.0.9 linux legacy", "1.0.9", nullptr},
      {"vantrell v1.0.9 linux", "1.0.9", nullptr},
      {"vantrell 1.1.0-beta.10 linux", "1.1.0-beta.10", nullptr},
      {"vantrell 1.0.7 linux", "1.0.9", "signed as \"vantrell 1.0.7 linux\""},
      {"vantrell 1.0.10 linux", "1.0.9", "not as vantrell 1.0.9 for linux-x86_64"},
      {"vantrell 1.1.0-beta.9 linux", "1.1.0-beta.10", "signed as"},
      {"vantrell 1.0.9 linux-aarch64", "1.0.9", "signed as"},
      {"vantrell 1.0.9 windows-x86_64", "1.0.9", "signed as"},
      {"vantrell 1.0.9", "1.0.9", "signed as"},
      {"other 1.0.9 linux", "1.0.9", "signed as"},
      {"timestamp:1765000000\tfile:package.bin\thashed", "1.0.9", "signed as"},
      {"", "1.0.9", "signed as"},
      // The description's version must be newer too, whatever it claims.
      {"vantrell 1.0.8 linux", "1.0.8", "not newer than the running program"},
      {"vantrell 1.0.7 linux", "1.0.7", "not newer than the running program"},
  };
  for (const Case& c : cases) {
    auto checked = updater::check_signed_release(c.comment, c.offered, *current);
    if (!c.error) {
      EXPECT_TRUE(checked.ok()) << c.comment << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked.ok()) << c.comment;
      EXPECT_NE(checked.error().find(c.error), std::string::npos)
          << c.comment << ": " << checked.error();
    }
  }
}

TEST(UpdateCommands, CheckErrorsAreReadInOrder) {
  constexpr const char* kNoReleases =
      "No releases found. This might be because no releases have been published yet, or the "
      "repository is private.";
  constexpr const char* kDenied =
      "Access denied to check for updates. The repository may be private.";
  constexpr const char* kNetwork = "Network error. Please check your internet connection.";
  struct Case {
    const char* error;
    bool is_error;
    const char* text;
  };
  const Case cases[] = {
      {"release description: 404 Not Found", true, kNoReleases},
      {"404 and timeout", true, kNoReleases},
      {"file not found", true, kNoReleases},
      {"Not Found", false, "Unable to check for updates at this time."},
      {"release description: 403 Forbidden", true, kDenied},
      {"forbidden", true, kDenied},
      {"network error: connection refused", true, kNetwork},
      {"timeout: no answer", true, kNetwork},
      {"Network down", false, "Unable to check for updates at this time."},
      {"release description: 500 Internal Server Error", false,
       "Unable to check for updates at this time."},
  };
  for (const Case& c : cases) {
    CheckFailure failure = classify_check_error(c.error);
    EXPECT_EQ(failure.is_error, c.is_error) << c.error;
    EXPECT_EQ(failure.text, c.text) << c.error;
  }
}

TEST(UpdateCommands, ProgressPercentage) {
  struct Case {
    std::uint64_t downloaded;
    std::optional<std::uint64_t> total;
    std::string json;
  };
  const Case cases[] = {
      {50, 200, R"({"downloaded":50,"total":200,"percentage":25.0})"},
      {200, 200, R"({"downloaded":200,"total":200,"percentage":100.0})"},
      {1, 3, R"({"downloaded":1,"total":3,"percentage":33.33333333333333})"},
      {10, std::nullopt, R"({"downloaded":10,"total":null,"percentage":0.0})"},
      {10, 0, R"({"downloaded":10,"total":0,"percentage":0.0})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_text(update_progress(c.downloaded, c.total)).text, c.json);
  }
}

// A download site on 127.0.0.1 with this build's release description and the test package.
class UpdateSite : public ::testing::Test {
 protected:
  UpdateSite() {
    target_ = dir_ / "bin" / "vantrell";
    std::filesystem::create_directories(target_.parent_path());
    std::ofstream(target_) << "old program\n";
    settings_.endpoints = {server_.url("/downloads/linux/latest.json")};
    settings_.pubkey = base64(fixture("test.pub"));
    settings_.current_version = "1.0.8";
    settings_.target = target_;
    settings_.description_timeout = 10s;
    scoped_.value().graceful_shutdown_limit = 20s;  // the scoped copy is the one in force
    app_.windows["main"] = {};
  }

  void publish(std::string version, std::string notes_json,
               std::string signature = fixture("package.bin.minisig"),
               std::string package = fixture("package.bin")) {
    server_.on(
        "GET", "/downloads/linux/latest.json",
        testing::Reply{
            .status = 200,
            .body = fmt::format(
                R"({{"version":"{}","notes":{},"pub_date":"2026-12-01T00:00:00Z",)"
                R"("platforms":{{"linux-x86_64":{{"url":"{}","signature":"{}"}}}}}})",
                version, notes_json, server_.url("/files/vantrell-1.0.9"), base64(signature)),
            .content_type = "application/json"});
    server_.on("GET", "/files/vantrell-1.0.9",
               testing::Reply{.status = 200,
                              .body = std::move(package),
                              .content_type = "application/octet-stream",
                              .piece_size = 7,
                              .piece_delay = 100ms});
  }

  Answer call(const std::string& command, UpdaterSettings settings) {
    CommandSettings all;
    all.updater = std::move(settings);
    Dispatcher dispatcher(app_command_table(all), managed_, app_, runtime_);
    return call_and_wait(dispatcher, command, "{}", std::chrono::seconds(60));
  }
  Answer call(const std::string& command) { return call(command, settings_); }

  // The answer's JSON, or "failed: " and the error.
  std::string text(const Answer& answer) {
    if (!answer) return "failed: " + answer.error();
    return answer->text;
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& e : app_.events()) names.push_back(e.name);
    return names;
  }

  testing::TempDir dir_;
  platform::FakePaths paths_{dir_ / "bin", dir_ / "share", dir_ / "tmp"};
  testing::FakeService server_;
  std::filesystem::path target_;
  UpdaterSettings settings_;
  state::Periods periods_ = state::fast_periods();
  state::ScopedPeriods scoped_{periods_};
  // The shutdown's own steps are not under test here.
  ScopedShutdownSteps steps_{{.stop_tracking = {}, .save_daily_totals = {}, .end_session = [] {}}};
  console::Capture console_;
  rt::Runtime runtime_{"update-test", 2};
  Managed managed_;
  FakeAppHandle app_;
};

TEST_F(UpdateSite, CheckAnswersTheNewerRelease) {
  publish("1.0.9", R"("Faster sync")");
  EXPECT_EQ(text(call("check_for_updates")),
            R"({"available":true,"current_version":"1.0.8","latest_version":"1.0.9",)"
            R"("release_notes":"Faster sync"})");
  EXPECT_TRUE(console_.contains("🎉 Update available!"));
  EXPECT_TRUE(console_.contains("   Latest: 1.0.9"));

  publish("1.0.9", "null");
  EXPECT_EQ(text(call("check_for_updates")),
            R"({"available":true,"current_version":"1.0.8","latest_version":"1.0.9",)"
            R"("release_notes":null})");

  for (const char* version : {"1.0.8", "1.0.7", "1.0.9-rc1"}) {
    settings_.current_version = version == std::string("1.0.9-rc1") ? "1.0.9" : "1.0.8";
    publish(version, R"("old")");
    EXPECT_EQ(text(call("check_for_updates")),
              fmt::format(R"({{"available":false,"current_version":"{}","latest_version":null,)"
                          R"("release_notes":null}})",
                          settings_.current_version))
        << version;
  }
  EXPECT_TRUE(console_.contains("✅ App is up to date"));
  EXPECT_TRUE(app_.events().empty());
}

TEST_F(UpdateSite, CheckFailuresAnswerAsThePageExpects) {
  constexpr const char* kUnavailable =
      R"({"available":false,"current_version":"1.0.8","latest_version":null,)"
      R"("release_notes":"Update checking is currently unavailable."})";
  struct Case {
    const char* what;
    int status;  // of the release description; 0: a server that never answers
    std::string expected;
  };
  const Case cases[] = {
      {"no description", 404,
       "failed: No releases found. This might be because no releases have been published yet, "
       "or the repository is private."},
      {"refused", 403,
       "failed: Access denied to check for updates. The repository may be private."},
      {"server error", 500,
       R"({"available":false,"current_version":"1.0.8","latest_version":null,)"
       R"("release_notes":"Unable to check for updates at this time."})"},
      {"no answer", 0, "failed: Network error. Please check your internet connection."},
  };
  for (const Case& c : cases) {
    UpdaterSettings settings = settings_;
    testing::BlackHole silent;
    if (c.status == 0) {
      settings.endpoints = {silent.url("/downloads/linux/latest.json")};
      settings.description_timeout = 300ms;
    } else {
      server_.on("GET", "/downloads/linux/latest.json", testing::Reply{.status = c.status});
    }
    EXPECT_EQ(text(call("check_for_updates", settings)), c.expected) << c.what;
  }

  UpdaterSettings bad_key = settings_;
  bad_key.pubkey = "not a key";
  EXPECT_EQ(text(call("check_for_updates", bad_key)),
            "failed: Update configuration error: Invalid signing key.");
  UpdaterSettings no_endpoint = settings_;
  no_endpoint.endpoints.clear();
  EXPECT_EQ(text(call("check_for_updates", no_endpoint)), kUnavailable);
  EXPECT_TRUE(console_.contains("❌ Failed to create updater: "));
  EXPECT_EQ(server_.requests_to("/files/vantrell-1.0.9").size(), 0u);
}

TEST_F(UpdateSite, InstallReplacesTheProgramAfterTheShutdown) {
  publish("1.0.9", R"("notes")");
  EXPECT_EQ(text(call("download_and_install_update")),
            R"("Update installed successfully. Please restart the application.")");

  EXPECT_EQ(read_file(target_), fixture("package.bin"));
  EXPECT_EQ(updater::pending_restart(), target_) << "the exit starts the new program";
  struct stat info {};
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // Nothing left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target_.parent_path()), {}), 1);

  const auto events = app_.events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), (FakeAppHandle::Event{"update-download-started", "null"}));
  const std::uint64_t size = fixture("package.bin").size();
  std::uint64_t last = 0;
  std::size_t progress = 0;
  for (std::size_t i = 1; i + 2 < events.size(); ++i) {
    ASSERT_EQ(events[i].name, "update-download-progress");
    auto payload = json::parse(events[i].payload);
    ASSERT_TRUE(payload.ok());
    const std::uint64_t downloaded = payload->find("downloaded")->as_unsigned();
    EXPECT_GT(downloaded, last);
    EXPECT_EQ(payload->find("total")->as_unsigned(), size);
    last = downloaded;
    ++progress;
  }
  EXPECT_GE(progress, 2u) << "the package came in pieces";
  EXPECT_EQ(events[events.size() - 3].payload,
            fmt::format(R"({{"downloaded":{0},"total":{0},"percentage":100.0}})", size));
  EXPECT_EQ(events[events.size() - 2], (FakeAppHandle::Event{"update-download-complete", "null"}));
  EXPECT_EQ(events.back(), (FakeAppHandle::Event{"update-installed", "null"}));

  // The graceful shutdown ran before the install, and the program then ends.
  EXPECT_TRUE(console_.contains("✅ Graceful shutdown sequence completed"));
  for (int i = 0; i < 400 && app_.exit_codes().empty(); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_EQ(app_.exit_codes(), std::vector<int>{0});
  const auto lines = console_.out_lines();
  auto at = [&](std::string_view text) {
    return std::find_if(lines.begin(), lines.end(),
                        [&](const std::string& l) { return l.find(text) != std::string::npos; }) -
           lines.begin();
  };
  EXPECT_LT(at("✅ Download complete, installing..."), at("🔄 Starting graceful shutdown"));
  EXPECT_LT(at("✅ Graceful shutdown sequence completed"),
            at("✅ Update installed successfully. Restart required."));
}

TEST_F(UpdateSite, AnUnverifiedPackageIsNeverInstalled) {
  struct Case {
    const char* what;
    std::string signature;
    const char* error;
  };
  const Case cases[] = {
      {"other key", fixture("package.bin.other.minisig"), "key id mismatch"},
      {"tampered comment", replaced(fixture("package.bin.minisig"), "linux", "linuz"),
       "trusted comment does not match"},
  };
  for (const Case& c : cases) {
    publish("1.0.9", "null", c.signature);
    const std::string answer = text(call("download_and_install_update"));
    EXPECT_TRUE(answer.starts_with("failed: Download/Install failed: invalid signature"))
        << c.what << ": " << answer;
    EXPECT_NE(answer.find(c.error), std::string::npos) << c.what << ": " << answer;
  }
  // A package changed on the site.
  publish("1.0.9", "null");
  server_.on("GET", "/files/vantrell-1.0.9",
             testing::Reply{.status = 200, .body = fixture("package.bin") + "evil"});
  EXPECT_EQ(text(call("download_and_install_update")),
            "failed: Download/Install failed: invalid signature: the signature does not match the "
            "file");
  server_.on("GET", "/files/vantrell-1.0.9", testing::Reply{.status = 404});
  EXPECT_EQ(text(call("download_and_install_update")),
            "failed: Download/Install failed: package download: 404 Not Found");

  // A program file where nothing can be written: refused before anything stops.
  publish("1.0.9", "null");
  UpdaterSettings read_only = settings_;
  read_only.target = dir_ / "gone" / "vantrell";
  const std::string refused = text(call("download_and_install_update", read_only));
  EXPECT_TRUE(refused.starts_with("failed: Download/Install failed: cannot write beside "))
      << refused;

  EXPECT_EQ(read_file(target_), "old program\n");
  for (const auto& e : app_.events()) EXPECT_NE(e.name, "update-installed");
  EXPECT_TRUE(app_.exit_codes().empty());
  EXPECT_FALSE(console_.contains("🔄 Starting graceful shutdown sequence..."));
}

TEST_F(UpdateSite, APackageSignedForAnotherReleaseIsRefused) {
  // The description offers 1.0.9 each time; the package and its signature are genuine.
  settings_.pubkey = base64(fixture("bound.pub"));
  struct Case {
    const char* what;
    std::string signature;
    std::string package;
    const char* comment;
  };
  const Case cases[] = {
      {"an older release", fixture("package-1.0.7.bin.bound.minisig"), fixture("package-1.0.7.bin"),
       "vantrell 1.0.7 linux"},
      {"another platform", fixture("package.bin.aarch64.minisig"), fixture("package.bin"),
       "vantrell 1.0.9 linux-aarch64"},
      {"another version", fixture("package.bin.1.0.10.minisig"), fixture("package.bin"),
       "vantrell 1.0.10 linux"},
  };
  const auto restart_before = updater::pending_restart();
  for (const Case& c : cases) {
    publish("1.0.9", "null", c.signature, c.package);
    EXPECT_EQ(text(call("download_and_install_update")),
              fmt::format("failed: Download/Install failed: the package is signed as \"{}\", not "
                          "as vantrell 1.0.9 for linux-x86_64: refused",
                          c.comment))
        << c.what;
  }
  EXPECT_EQ(read_file(target_), "old program\n");
  for (const auto& e : app_.events()) EXPECT_NE(e.name, "update-installed");
  EXPECT_TRUE(app_.exit_codes().empty());
  EXPECT_FALSE(console_.contains("🔄 Starting graceful shutdown sequence..."));
  EXPECT_EQ(updater::pending_restart(), restart_before);

  // The same key's signature for this release and platform is installed.
  publish("1.0.9", "null", fixture("package.bin.bound.minisig"));
  EXPECT_EQ(text(call("download_and_install_update")),
            R"("Update installed successfully. Please restart the application.")");
  EXPECT_EQ(read_file(target_), fixture("package.bin"));
  for (int i = 0; i < 400 && app_.exit_codes().empty(); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_EQ(app_.exit_codes(), std::vector<int>{0});
}

TEST_F(UpdateSite, NothingToInstall) {
  publish("1.0.8", "null");
  EXPECT_EQ(text(call("download_and_install_update")), "failed: No update available");
  server_.on("GET", "/downloads/linux/latest.json", testing::Reply{.status = 404});
  EXPECT_EQ(text(call("download_and_install_update")),
            "failed: Failed to check for update: release description: 404 Not Found");
  UpdaterSettings bad_key = settings_;
  bad_key.pubkey = "";
  const std::string answer = text(call("download_and_install_update", bad_key));
  EXPECT_TRUE(answer.starts_with("failed: Failed to create updater: invalid pubkey")) << answer;
  EXPECT_TRUE(app_.events().empty());
  EXPECT_EQ(read_file(target_), "old program\n");
}

TEST(UpdateInstall, ReplacingAMissingFolderFailsCleanly) {
  testing::TempDir dir;
  const std::string data = "x";
  auto replaced_file =
      updater::replace_file_atomically(dir / "missing" / "vantrell", bytes_of(data));
  ASSERT_FALSE(replaced_file.ok());
  EXPECT_NE(replaced_file.error().find("cannot write beside"), std::string::npos)
      << replaced_file.error();
}

// The exit's last step after an installed update starts a real process from the program file.
TEST(UpdateRestart, TheUpdatedProgramStartsWithThisRunsArguments) {
  testing::TempDir dir;
  console::Capture console;
  const std::filesystem::path program = dir / "bin" / "vantrell";
  const std::filesystem::path report = dir / "report";
  std::filesystem::create_directories(program.parent_path());
  // What the new process got: its arguments, its blocked signals and whether a file this
  // process left open (fd 50, not closed on exec) reached it.
  std::ofstream(program) << fmt::format(
      "#!/bin/sh\n"
      "{{ printf '%s\\n' \"$0\" \"$@\"; grep '^SigBlk' /proc/$$/status;\n"
      "  if [ -e /proc/$$/fd/50 ]; then echo 'fd 50 open'; else echo 'fd 50 closed'; fi; }}"
      " > '{0}.part' && mv '{0}.part' '{0}'\n",
      report.string());
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const int kept = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(kept, 0);
  ASSERT_EQ(::dup2(kept, 50), 50);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);

  updater::restart_after_exit(program);
  const char* args[] = {"/old/place/vantrell", "--minimized", "two words", nullptr};
  updater::start_updated_program(3, const_cast<char**>(args));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(50);
  ::close(kept);

  for (int i = 0; i < 800 && !std::filesystem::exists(report); ++i)
    std::this_thread::sleep_for(25ms);
  ASSERT_TRUE(std::filesystem::exists(report)) << "the updated program did not run";
  EXPECT_EQ(read_file(report), fmt::format("{}\n--minimized\ntwo words\nSigBlk:\t0000000000000000\n"
                                           "fd 50 closed\n",
                                           program.string()));
  EXPECT_TRUE(console.contains("🔄 Started the updated program: " + program.string()));

  // A program file that cannot be started leaves the user the manual way.
  updater::restart_after_exit(dir / "bin" / "missing");
  updater::start_updated_program(1, const_cast<char**>(args));
  EXPECT_TRUE(console.contains(fmt::format(
      "❌ The updated program did not start: cannot start {}: No such file or directory. Please "
      "restart the app manually.",
      (dir / "bin" / "missing").string())));
}

}  // namespace
}  // namespace vl::commands
