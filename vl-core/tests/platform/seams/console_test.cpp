#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"

namespace vl::console {
namespace {

TEST(Console, CaptureRecordsBothStreamsInOrder) {
  Capture capture;
  out("🔄 starting");
  errf("❌ {}: {}", "sync failed", 503);
  outf("✅ done in {} ms", 12);

  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].stream, Stream::Out);
  EXPECT_EQ(lines[1].stream, Stream::Err);
  EXPECT_EQ(lines[1].text, "❌ sync failed: 503");
  EXPECT_EQ(capture.out_lines(), (std::vector<std::string>{"🔄 starting", "✅ done in 12 ms"}));
  EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"❌ sync failed: 503"});
  EXPECT_TRUE(capture.contains("sync failed"));
  EXPECT_FALSE(capture.contains("nothing like it"));

  capture.clear();
  EXPECT_TRUE(capture.lines().empty());
}

TEST(Console, NestedCaptureHandsTheLinesBack) {
  Capture outer;
  {
    Capture inner;
    out("inner");
  }
  out("outer");
  EXPECT_EQ(outer.out_lines(), std::vector<std::string>{"outer"});
}

// Points a standard stream's descriptor at a file for the life of the object.
class Redirect {
 public:
  Redirect(int fd, const std::filesystem::path& file) : fd_(fd) {
    std::fflush(nullptr);
    saved_ = ::dup(fd);
    int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(target, fd);
    ::close(target);
  }
  ~Redirect() {
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
  }

 private:
  int fd_;
  int saved_;
};

TEST(Console, WritesWholeLinesToStandardOutputAndError) {
  testing::TempDir dir;
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  {
    Redirect to_out(STDOUT_FILENO, dir / "out.txt");
    Redirect to_err(STDERR_FILENO, dir / "err.txt");
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
      writers.emplace_back([t] {
        for (int i = 0; i < kLines; ++i) {
          outf("📊 writer {} line {} {}", t, i, std::string(100, 'o'));
          errf("⚠️ writer {} line {} {}", t, i, std::string(100, 'e'));
        }
      });
    for (auto& w : writers) w.join();
  }

  for (const auto& [file, mark, fill] :
       {std::tuple{"out.txt", "📊", 'o'}, std::tuple{"err.txt", "⚠️", 'e'}}) {
    SCOPED_TRACE(file);
    const std::string text = testing::TempDir::read(dir / file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::map<int, int> next_line;  // per writer, the line number expected next
    std::size_t start = 0;
    int count = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      int writer = -1, number = -1;
      const std::string prefix = std::string(mark) + " writer ";
      ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
      ASSERT_EQ(std::sscanf(line.c_str() + prefix.size(), "%d line %d", &writer, &number), 2)
          << line;
      EXPECT_EQ(line.substr(line.size() - 101), " " + std::string(100, fill)) << line;
      EXPECT_EQ(number, next_line[writer]++) << "lines of one writer stay in order";
      ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
  }
}

}  // namespace
}  // namespace vl::console
