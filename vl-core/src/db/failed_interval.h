#pragma once

// An interval parked in failed_intervals for a later retry (read with json::read_row).

#include <cstdint>
#include <string>

#include "json/record.h"

namespace vl::db {

struct FailedInterval {
  std::string id;
  std::string interval_json;  // the interval's JSON text
  std::int64_t first_failed_at = 0;
  std::int64_t attempt_count = 0;
  std::int64_t next_retry_at = 0;
  std::int64_t created_at = 0;

  friend bool operator==(const FailedInterval&, const FailedInterval&) = default;
};

constexpr auto json_fields(json::Tag<FailedInterval>) {
  using R = FailedInterval;
  using json::field;
  return json::record(
      "FailedInterval", field("id", &R::id), field("interval_json", &R::interval_json),
      field("first_failed_at", &R::first_failed_at), field("attempt_count", &R::attempt_count),
      field("next_retry_at", &R::next_retry_at), field("created_at", &R::created_at));
}

}  // namespace vl::db
