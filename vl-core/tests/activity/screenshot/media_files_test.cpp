#include "activity/screenshot/media_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <vector>

#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "testing/temp_dir.h"

namespace vl::activity::screenshot {
namespace {

namespace fs = std::filesystem;
using Vars = std::map<std::string, std::string, std::less<>>;

TEST(SanitizeFileNamePart, MapsEachCharacterToOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"chrome", "chrome"},
      {"Visual Studio Code", "Visual-Studio-Code"},
      {"python3.11", "python3_11"},
      {"my_app", "my_app"},
      {"a\"b*c/d:e<f>g?h\\i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"firefox-esr", "firefox-esr"},
      {"tab\there", "tab_here"},
      {"Größe Ω ٣ Ⅻ ½", "Größe-Ω-٣-Ⅻ-½"},  // letters and numbers of any script stay
      {"日本語", "日本語"},
      {"a😀b", "a_b"},  // a symbol is one character, one underscore
      {"a\xff"
       "b",
       "a_b"},  // a byte that is not UTF-8
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_file_name_part(in), out) << in;
}

TEST(ScreenshotFileName, SevenFieldsWithLocalTimeAndLowerCasedProcess) {
  // 2023-11-14 22:13:20 UTC, shown at +05:45.
  platform::FakeClock clock({1'700'000'000, 500'000'000}, 5 * 3600 + 45 * 60);
  EXPECT_EQ(screenshot_file_name("42", "1007", "0", "0b0e7c2a-1111-4222-8333-444455556666",
                                 "Visual Studio.Code", 2),
            "42_1007_0_0b0e7c2a-1111-4222-8333-444455556666_20231115_035820_"
            "visual-studio_code_2.webp");
  EXPECT_EQ(screenshot_file_name("1", "2", "3", "id", "ÉDITEUR", 1),
            "1_2_3_id_20231115_035820_éditeur_1.webp");
  EXPECT_EQ(screenshot_file_name("1", "2", "3", "id", "Unknown", 1),
            "1_2_3_id_20231115_035820_unknown_1.webp");
}

TEST(MediaFolder, RootKindOrganisationUserAndLocalDay) {
  platform::FakeClock clock({1'700'000'000, 0}, -23 * 3600);  // 2023-11-13 23:13:20 local
  {
    platform::FakeEnv env(Vars{{"VL_MEDIA_DIR", "/srv/media"}});
    EXPECT_EQ(media_folder("42", "1007", "screenshots"),
              fs::path("/srv/media/screenshots/42/1007/2023-11-13"));
    EXPECT_EQ(media_folder("42", "1007", "recordings"),
              fs::path("/srv/media/recordings/42/1007/2023-11-13"));
  }
  // Unset, or not valid Unicode: the folder "generated" of the current directory.
  for (const Vars& vars : {Vars{}, Vars{{"VL_MEDIA_DIR", "/srv/\xff"}}}) {
    platform::FakeEnv env(vars);
    EXPECT_EQ(media_folder("7", "8", "screenshots"),
              fs::path("generated/screenshots/7/8/2023-11-13"));
  }
}

TEST(WriteNewFile, NeverReplacesAFileAndTheNameStaysReadable) {
  testing::TempDir dir;
  const std::vector<std::uint8_t> a{'a'}, b{'b'}, c{'c'};
  auto first = write_new_file(dir.path(), "1_2_0_id_20240503_101500_app_1.webp", a);
  auto second = write_new_file(dir.path(), "1_2_0_id_20240503_101500_app_1.webp", b);
  auto third = write_new_file(dir.path(), "1_2_0_id_20240503_101500_app_1.webp", c);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(*first, "1_2_0_id_20240503_101500_app_1.webp");
  EXPECT_EQ(*second, "1_2_0_id_20240503_101500_app_1-2.webp");
  EXPECT_EQ(*third, "1_2_0_id_20240503_101500_app_1-3.webp");
  EXPECT_EQ(testing::TempDir::read(dir / *first), "a");
  EXPECT_EQ(testing::TempDir::read(dir / *second), "b");
  EXPECT_EQ(testing::TempDir::read(dir / *third), "c");
  EXPECT_EQ((fs::status(dir / *first).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(WriteNewFile, AFolderThatIsMissingFailsAndLeavesNothing) {
  testing::TempDir dir;
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  auto written = write_new_file(dir / "missing", "x.webp", bytes);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("No such file or directory"), std::string::npos)
      << written.error();
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(WriteNewFile, AWriteCutShortRemovesTheFile) {
  testing::TempDir dir;
  const std::vector<std::uint8_t> bytes(4096, 7);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 100;  // the write stops short of the file's size
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto written = write_new_file(dir.path(), "x.webp", bytes);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  ASSERT_FALSE(written);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace vl::activity::screenshot
