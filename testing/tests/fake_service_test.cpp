#include "testing/fake_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vl::testing {
namespace {

// Two fakes on one port would share a client's requests between them, each seeing a part.
TEST(FakeServicePort, ATakenPortIsRefused) {
  FakeService first;
  EXPECT_THROW(FakeService second(first.port()), std::runtime_error);
}

}  // namespace
}  // namespace vl::testing
