#include "time_tracking/reports.h"

#include <gtest/gtest.h>

#include <string>

#include "json/record.h"
#include "platform/fake/clock.h"
#include "state/cells.h"

namespace vl::time_tracking {
namespace {

// 2023-11-14 22:13:20 UTC, already 2023-11-15 two hours east.
constexpr platform::UnixTime kNow{1'700'000'000, 0};
constexpr const char* kToday = "2023-11-15";

class ReportsTest : public ::testing::Test {
 protected:
  ~ReportsTest() override {
    *state::TIME_TRACKING_DATA->lock() = {};
    state::set_daily_total_seconds(0);
  }

  platform::FakeClock clock_{kNow, 2 * 3600};
};

TEST_F(ReportsTest, EmptyStoreAnswersTheEmptyForms) {
  state::set_daily_total_seconds(5400);  // not what the breakdown reports without an entry

  EXPECT_EQ(get_task_time_today(7, 3), 0u);
  EXPECT_EQ(get_project_time_today(7), 0u);
  EXPECT_EQ(json::write_json(get_today_time_breakdown()),
            R"({"date":"2023-11-15","total_seconds":0,"projects":[]})");
  auto range = get_time_tracking_range("2023-01-01", "2023-12-31");
  ASSERT_TRUE(range) << range.error();
  EXPECT_EQ(json::write_json(*range),
            R"({"start_date":"2023-01-01","end_date":"2023-12-31","total_seconds":0,)"
            R"("daily_breakdown":{}})");
  EXPECT_EQ(json::write_json(get_all_time_stats()), R"({"grand_total_seconds":0,"projects":[]})");
}

TEST_F(ReportsTest, DatesAreCheckedStartFirstBeforeAnyLookup) {
  struct Case {
    const char* start;
    const char* end;
    const char* error;  // nullptr: the empty form
  };
  const Case cases[] = {
      {"2023-13-01", "2023-12-31", "Invalid start date: input is out of range"},
      {"2023-02-29", "2023-12-31", "Invalid start date: input is out of range"},
      {"2023-01-01", "yesterday", "Invalid end date: input contains invalid characters"},
      {"nonsense", "2023-13-45", "Invalid start date: input contains invalid characters"},
      {"2023-01-01", "2023-01-01T00:00", "Invalid end date: trailing input"},
      {"2023-01", "2023-12-31", "Invalid start date: premature end of input"},
      {"", "2023-12-31", "Invalid start date: premature end of input"},
      {"2023/01/01", "2023-12-31", "Invalid start date: input contains invalid characters"},
      {"2024-02-29", "2024-2-9", nullptr},    // a leap day; one-digit month and day
      {"2023-12-31", "2023-01-01", nullptr},  // start after end: nothing between
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " .. " + c.end);
    auto range = get_time_tracking_range(c.start, c.end);
    if (c.error) {
      ASSERT_FALSE(range);
      EXPECT_EQ(range.error(), c.error);
    } else {
      ASSERT_TRUE(range) << range.error();
      EXPECT_EQ(range->start_date, c.start);
      EXPECT_EQ(range->end_date, c.end);
      EXPECT_EQ(range->total_seconds, 0u);
      EXPECT_EQ(json::write_json(range->daily_breakdown), "{}");
    }
  }
}

// Nothing in the program fills the store; when something does, the readers answer from it.
TEST_F(ReportsTest, ReadersAnswerFromAFilledStore) {
  {
    auto data = state::TIME_TRACKING_DATA->lock();
    data->daily_project_task_times = {
        {kToday, {{9, {{0, 60}, {4, 100}}}, {10, {{2, 30}}}}},
        {"2023-11-14", {{9, {{4, 500}}}}},
        {"2023-11-01", {{9, {{4, 7}}}}},
        {"not a day", {{9, {{4, 1000}}}}},
    };
    data->total_project_times = {{9, 667}, {10, 30}, {11, 5}};
    data->total_task_times = {{9, {{0, 60}, {4, 607}}}, {10, {{2, 30}}}};
  }
  state::set_daily_total_seconds(999);

  EXPECT_EQ(get_task_time_today(9, 4), 100u);
  EXPECT_EQ(get_task_time_today(9, 5), 0u);
  EXPECT_EQ(get_task_time_today(11, 4), 0u);
  EXPECT_EQ(get_project_time_today(9), 160u);  // task 0 counts
  EXPECT_EQ(get_project_time_today(11), 0u);

  // The total is today's counter, not a sum; task 0 counts in its project but is not listed.
  EXPECT_EQ(json::write_json(get_today_time_breakdown()),
            R"({"date":"2023-11-15","total_seconds":999,"projects":[)"
            R"({"project_id":9,"total_seconds":160,"tasks":[{"task_id":4,"seconds":100}]},)"
            R"({"project_id":10,"total_seconds":30,"tasks":[{"task_id":2,"seconds":30}]}]})");

  // Both ends included; ids written as text in byte order ("10" before "9").
  auto range = get_time_tracking_range("2023-11-14", "2023-11-15");
  ASSERT_TRUE(range) << range.error();
  EXPECT_EQ(json::write_json(*range),
            R"({"start_date":"2023-11-14","end_date":"2023-11-15","total_seconds":690,)"
            R"("daily_breakdown":{"2023-11-14":{"9":{"4":500}},)"
            R"("2023-11-15":{"10":{"2":30},"9":{"0":60,"4":100}}}})");

  EXPECT_EQ(json::write_json(get_all_time_stats()),
            R"({"grand_total_seconds":702,"projects":[)"
            R"({"project_id":9,"total_seconds":667,"task_breakdown":{"0":60,"4":607}},)"
            R"({"project_id":10,"total_seconds":30,"task_breakdown":{"2":30}},)"
            R"({"project_id":11,"total_seconds":5,"task_breakdown":null}]})");
}

}  // namespace
}  // namespace vl::time_tracking
