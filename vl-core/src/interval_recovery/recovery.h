#pragma once

// Intervals whose storing failed twice wait in failed_intervals. A background task looks for
// due ones every turn, stores them again and drops them once stored (or unreadable); one that
// still fails is tried again later, a little later each time, up to once an hour for ever.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "db/pool.h"
#include "rt/task.h"

namespace vl::interval_recovery {

// Rows handled per turn; further due rows wait for the next turn.
inline constexpr std::int64_t kBatchSize = 50;

// The wait after a failed retry of a row that had `attempt_count` attempts (a count below 0
// counts as 0).
std::chrono::milliseconds retry_delay(std::int64_t attempt_count);

// One turn at `now` (Unix seconds) on `pool`: the due rows, oldest first failure first, at
// most kBatchSize. Answers how many rows were due.
std::size_t recover_due_intervals(db::Pool& pool, std::int64_t now);

// The task: a turn every recovery period, for as long as the process runs. With no pool
// given it uses the process's database, looked up each turn.
rt::Task<void> run_interval_recovery(db::Pool* pool = nullptr);

// Starts the task, detached, on the caller's runtime (the shell's when the caller is on
// none). Called once, after the database is open.
void spawn_interval_recovery();

}  // namespace vl::interval_recovery
