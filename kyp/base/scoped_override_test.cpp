#include "kyp/base/scoped_override.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kyp {
namespace {

// Tests end runs by throwing: an override must give its value back then too,
// and nested overrides of one field unwind to the first value.
TEST(ScopedOverrideTest, GivesTheOldValueBackHoweverTheScopeEnds) {
  std::string field = "start";
  {
    const ScopedOverride outer(field, std::string("outer"));
    EXPECT_EQ(field, "outer");
    {
      const ScopedOverride inner(field, std::string("inner"));
      EXPECT_EQ(field, "inner");
    }
    EXPECT_EQ(field, "outer");
  }
  EXPECT_EQ(field, "start");

  EXPECT_THROW(
      {
        const ScopedOverride during(field, std::string("during"));
        field += " and changed";
        throw std::runtime_error("run ended");
      },
      std::runtime_error);
  EXPECT_EQ(field, "start");

  {
    const ScopedOverride kept(field);
    field = "changed in the scope";
  }
  EXPECT_EQ(field, "start");
}

}  // namespace
}  // namespace kyp
