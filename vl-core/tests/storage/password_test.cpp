#include "storage/password.h"

#include <gtest/gtest.h>

#include <string>

#include "rt/runtime.h"
#include "rt/task.h"

namespace vl::storage {
namespace {

// Hashes written elsewhere, at a cost of 5, in every version this program reads.
struct Vector {
  const char* password;
  const char* hash;
};
const Vector kVectors[] = {
    {"U*U", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
    {"U*U", "$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
    {"U*U", "$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
    {"U*U*", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.VGOzA784oUp/Z0DY336zx7pLYAy0lwK"},
    {"", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.7uG0VCzI2bS7j6ymqJi9CdcdxiRTWNy"},
    {"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789chars after 72 "
     "are ignored",
     "$2a$05$abcdefghijklmnopqrstuu5s2v8.iXieOjg/.AySBTTZIIVFJeBui"},
};

TEST(Password, HashesOfAnotherCostAndVersionVerify) {
  for (const Vector& v : kVectors) {
    auto right = verify_password(v.password, v.hash);
    ASSERT_TRUE(right.ok()) << v.hash << ": " << right.error();
    EXPECT_TRUE(*right) << v.hash;
    auto wrong = verify_password(std::string(v.password) + "!", v.hash);
    ASSERT_TRUE(wrong.ok());
    // Past 72 bytes nothing counts, so a longer password still matches.
    EXPECT_EQ(*wrong, std::string_view(v.password).size() >= 72) << v.hash;
  }
  auto changed_case = verify_password("u*u", kVectors[0].hash);
  ASSERT_TRUE(changed_case.ok());
  EXPECT_FALSE(*changed_case);
}

TEST(Password, NewHashIsVersion2bAtCost12AndVerifiesOnlyItsPassword) {
  const std::string password = "correct horse ✓ battery";
  auto hash = hash_password(password);
  ASSERT_TRUE(hash.ok()) << hash.error();
  EXPECT_EQ(hash->size(), 60u);
  EXPECT_TRUE(hash->starts_with("$2b$12$")) << *hash;
  EXPECT_EQ(hash->find(password), std::string::npos);

  auto right = verify_password(password, *hash);
  ASSERT_TRUE(right.ok()) << right.error();
  EXPECT_TRUE(*right);
  auto wrong = verify_password("correct horse ✓ batterY", *hash);
  ASSERT_TRUE(wrong.ok()) << wrong.error();
  EXPECT_FALSE(*wrong);
}

TEST(Password, UnusableHashesAreErrorsAndNulPasswordsNeverMatch) {
  for (const char* hash : {"", "plain text", "$2b$05$short",
                           "$6$saltsalt$qFmFH.bQmmtXzyBY0s9v7Oicd2z4XSIecDzlB5KiA2/"
                           "jctKu9YterLp8wwnSq.qc.eoxqOmSuNp2xS0ktL3nh/",
                           "$2z$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",
                           "$2b$99$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"}) {
    auto r = verify_password("U*U", hash);
    ASSERT_FALSE(r.ok()) << hash;
    EXPECT_EQ(r.error(), "invalid bcrypt hash");
  }
  // A NUL would end the password early: "U*U\0x" must not pass for "U*U".
  const std::string with_nul("U*U\0x", 5);
  auto r = verify_password(with_nul, kVectors[0].hash);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_FALSE(hash_password(with_nul).ok());
}

// The task forms answer what the blocking ones do, from a task of a runtime.
TEST(Password, TaskFormsAnswerLikeTheBlockingOnes) {
  rt::Runtime runtime("password-test", 1);
  auto verified =
      rt::spawn(runtime, verify_password_async(kVectors[3].password, kVectors[3].hash)).wait();
  ASSERT_TRUE(verified.ok()) << verified.error();
  ASSERT_TRUE(verified->ok()) << verified->error();
  EXPECT_TRUE(**verified);

  auto failed = rt::spawn(runtime, verify_password_async("x", "nonsense")).wait();
  ASSERT_TRUE(failed.ok());
  EXPECT_FALSE(failed->ok());

  auto hashed = rt::spawn(runtime, hash_password_async(std::string("a\0b", 3))).wait();
  ASSERT_TRUE(hashed.ok());
  EXPECT_FALSE(hashed->ok()) << "a password with a NUL is refused";
}

}  // namespace
}  // namespace vl::storage
