#include "upload/api_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "testing/fake_service.h"
#include "testing/temp_dir.h"

namespace vl::upload {
namespace {

using testing::Reply;

constexpr std::string_view kAsset =
    R"({"success":true,"data":{"id":9,"url":"https://cdn.test/a.webp","type":"image",)"
    R"("fileName":"a.webp","uploadedAt":1700000000}})";

class ApiClientTest : public ::testing::Test {
 protected:
  Result<UploadResponse> upload(const std::string& path, std::optional<std::string> name,
                                std::optional<std::string> description,
                                std::vector<std::string> tags, std::string base = "") {
    auto api = build_api_client(base.empty() ? service_.url() : base, "tok-1");
    EXPECT_TRUE(api.ok());
    return upload_file(*api, path, name, description, tags);
  }

  testing::FakeService service_;
  testing::TempDir dir_;
  console::Capture console_;
};

TEST_F(ApiClientTest, SendsTheFileDescriptionAndTagsInOrderWithTheBearerToken) {
  service_.on("POST", "/api/v1/media/upload", Reply{.status = 201, .body = std::string(kAsset)});
  const auto file = dir_.write("shot.png", "PNGDATA");
  auto answer = upload(file.string(), "7/42/2025-03-04/shot.webp", "Screenshot - code - x",
                       {"screenshot", "desktop"});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->data.url, "https://cdn.test/a.webp");

  const auto sent = service_.requests_to("/api/v1/media/upload");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-1");
  const auto& parts = sent[0].parts;
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "file");
  // The structured name is sent whole and decides the type, not the path's ".png".
  EXPECT_EQ(parts[0].filename, "7/42/2025-03-04/shot.webp");
  EXPECT_EQ(parts[0].content_type, "image/webp");
  EXPECT_EQ(parts[0].content, "PNGDATA");
  EXPECT_EQ(parts[1].name, "description");
  EXPECT_EQ(parts[1].content, "Screenshot - code - x");
  EXPECT_EQ(parts[2].name, "tags");
  EXPECT_EQ(parts[2].content, R"(["screenshot","desktop"])");
  EXPECT_TRUE(console_.contains("📤 Uploading 7/42/2025-03-04/shot.webp (image/webp, 7 bytes)"));
}

TEST_F(ApiClientTest, OptionalPartsAndTheNameFallBack) {
  service_.on("POST", "/api/v1/media/upload", Reply{.status = 200, .body = std::string(kAsset)});
  const auto empty = dir_.write("clip_recording.h264", "");
  // No structured name, no description, no tags: only the file, under its own name.
  ASSERT_TRUE(upload(empty.string(), std::nullopt, std::nullopt, {}).ok());
  // An empty description is still sent.
  ASSERT_TRUE(upload(empty.string(), std::nullopt, "", {}).ok());
  const auto sent = service_.requests_to("/api/v1/media/upload");
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent[0].parts.size(), 1u);
  EXPECT_EQ(sent[0].parts[0].filename, "clip_recording.h264");
  EXPECT_EQ(sent[0].parts[0].content_type, "video/h264");
  EXPECT_EQ(sent[0].parts[0].content, "");
  ASSERT_EQ(sent[1].parts.size(), 2u);
  EXPECT_EQ(sent[1].parts[1].name, "description");
  EXPECT_EQ(sent[1].parts[1].content, "");
  EXPECT_TRUE(console_.contains("(video/h264, 0 bytes)"));
}

TEST(UploadNames, ContentTypeByTheLastComponentsExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a/b/shot.PNG", "image/png"},
      {"x.jpeg", "image/jpeg"},
      {"x.jpg", "image/jpeg"},
      {"1_2_3_20250304_101500_recording.h264", "video/h264"},
      {"c.Mp4", "video/mp4"},
      {"m.json", "application/json"},
      {"notes.txt", "application/octet-stream"},
      {"archive.gz", "application/octet-stream"},
      {"noextension", "application/octet-stream"},
      {".webp", "application/octet-stream"},  // a leading dot only: no extension
      {"dir.webp/file", "application/octet-stream"},
      {"dir\\shot.gif", "image/gif"},
      {"unknown", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(content_type_for(name), type) << name;

  EXPECT_EQ(upload_name("/m/a/shot.png", std::nullopt), "shot.png");
  EXPECT_EQ(upload_name("/m/a/shot.png", "1/2/2025-01-01/s.webp"), "1/2/2025-01-01/s.webp");
  EXPECT_EQ(upload_name("/m/a/\xff\xfe.png", std::nullopt), "unknown");
  EXPECT_EQ(upload_name("/m/a/", std::nullopt), "unknown");
}

TEST_F(ApiClientTest, EachAnswerIsWordedAsItsError) {
  const auto file = dir_.write("a.webp", "W");
  struct Case {
    int status;
    std::string body;
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {200, std::string(kAsset), ""},
      {201, std::string(kAsset), ""},
      {202, "later", "Upload failed with status 202 Accepted: later"},
      {204, "", "Upload failed with status 204 No Content: "},
      {401, "nope", "Authentication failed. Token may be expired."},
      {413, "too big", "413 Payload Too Large — server said: too big"},
      {429, "slow down", "Rate limit exceeded. Please try again later."},
      {500, "boom", "Upload failed with status 500 Internal Server Error: boom"},
      {599, "odd", "Upload failed with status 599 <unknown status code>: odd"},
  };
  for (const Case& c : cases) {
    service_.on("POST", "/api/v1/media/upload", Reply{.status = c.status, .body = c.body});
    auto answer = upload(file.string(), std::nullopt, std::nullopt, {});
    if (c.error.empty()) {
      EXPECT_TRUE(answer.ok()) << c.status << ": " << answer.error();
    } else {
      ASSERT_FALSE(answer.ok()) << c.status;
      EXPECT_EQ(answer.error(), c.error);
    }
  }
  service_.on("POST", "/api/v1/media/upload", Reply{.status = 200, .body = "ok"});
  auto unparsable = upload(file.string(), std::nullopt, std::nullopt, {});
  ASSERT_FALSE(unparsable.ok());
  EXPECT_EQ(unparsable.error().rfind("Failed to parse response: ", 0), 0u) << unparsable.error();
}

TEST_F(ApiClientTest, FailuresBeforeAnyAnswer) {
  auto missing = upload((dir_ / "gone.webp").string(), std::nullopt, std::nullopt, {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("Failed to open file " + (dir_ / "gone.webp").string() + ": ", 0),
            0u)
      << missing.error();

  const auto file = dir_.write("a.webp", "W");
  auto refused = upload(file.string(), std::nullopt, std::nullopt, {}, testing::closed_url());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("Request failed: ", 0), 0u) << refused.error();
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(ApiClientTest, TheEndpointIsAppendedToTheBaseUrlAsItStands) {
  service_.on("POST", "/api/v1/media/upload", Reply{.status = 200, .body = std::string(kAsset)});
  service_.on("POST", "//api/v1/media/upload", Reply{.status = 200, .body = std::string(kAsset)});
  const auto file = dir_.write("a.webp", "W");
  ASSERT_TRUE(upload(file.string(), std::nullopt, std::nullopt, {}, service_.url() + "/").ok());
  const auto sent = service_.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "//api/v1/media/upload");
}

}  // namespace
}  // namespace vl::upload
