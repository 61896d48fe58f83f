#include "upload/media_queue.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "upload/fake/media_queue.h"

namespace vl::upload {
namespace {

// Counts what reaches it, as the upload worker's queue would take it.
class CountingQueue final : public MediaQueue {
 public:
  explicit CountingQueue(int* count) : count_(count) {}
  void enqueue_screenshot(std::string, std::string, std::string, std::string) override {
    ++*count_;
  }
  void enqueue_suspicious_screenshot(std::string, std::string, std::string, std::string,
                                     const std::vector<std::string>&) override {
    ++*count_;
  }
  void enqueue_recording(std::string, std::optional<std::string>, std::string_view,
                         std::string_view, std::string_view) override {
    ++*count_;
  }

 private:
  int* count_;
};

// One program, one process-wide queue: the creator is asked once, at the first use.
TEST(MediaQueue, TheCreatorMakesTheQueueOnceAndFakesStandInFront) {
  int made = 0, received = 0;
  set_upload_queue_creator([&] {
    ++made;
    return std::make_unique<CountingQueue>(&received);
  });
  init_upload_queue();
  init_upload_queue();
  EXPECT_EQ(made, 1);

  enqueue_screenshot("/m/a.webp", "a.webp", "code", "main.cpp");
  EXPECT_EQ(received, 1);
  {
    FakeMediaQueue fake;
    enqueue_suspicious_screenshot("/m/b.webp", "b.webp", "code", "t", {"rapid_clicking"});
    enqueue_recording("/m/c.h264", std::nullopt, "42", "1007", "3");
    {
      FakeMediaQueue inner;  // a fake made while another lives takes over until it goes
      enqueue_screenshot("/m/d.webp", "d.webp", "x", "y");
      EXPECT_EQ(inner.jobs().size(), 1u);
    }
    enqueue_recording("/m/e.h264", "/m/emetadata.json", "42", "1007", "3");
    const auto jobs = fake.jobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].kind, FakeMediaQueue::Kind::SuspiciousScreenshot);
    EXPECT_EQ(jobs[0].patterns, std::vector<std::string>{"rapid_clicking"});
    EXPECT_EQ(jobs[1].kind, FakeMediaQueue::Kind::Recording);
    EXPECT_EQ(jobs[1].metadata_path, std::nullopt);
    EXPECT_EQ(jobs[2].metadata_path, "/m/emetadata.json");
    EXPECT_EQ(jobs[2].session_id, "3");
  }
  enqueue_screenshot("/m/f.webp", "f.webp", "code", "main.cpp");
  EXPECT_EQ(received, 2);  // the process-wide queue is back
  EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace vl::upload
