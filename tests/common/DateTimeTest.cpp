/*
 * Checks the conversion between calendar fields and a day number whose whole part counts days from
 * 30 December 1899 and whose fraction is the time of day.
 */
#include "common/DateTime.h"

#include <gtest/gtest.h>

#include "platform/SysExceptions.h"

TEST(DateTime, EncodesAgainstTheDay18991230) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2024, 3, 5), 45356.0);
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
}

TEST(DateTime, RefusesImpossibleFields) {
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
}

TEST(DateTime, DecodeGivesTheEncodedFieldsBack) {
  // Covers the last millisecond of a leap day, the far end of the years, where the fraction has
  // the fewest bits left, and day 0, where the value is nothing but a time.
  const TSystemTime Cases[] = {{1900, 1, 1, 0, 0, 0, 0},       {2024, 2, 29, 23, 59, 59, 999},
                               {9999, 12, 31, 12, 30, 15, 1}, {2000, 3, 1, 0, 0, 0, 1},
                               {1899, 12, 30, 14, 7, 9, 120}};
  for (const TSystemTime& C : Cases) {
    TDateTime Value = 0;
    ASSERT_TRUE(TryEncodeDateTime(C, Value));
    TSystemTime D = DecodeDateTime(Value);
    EXPECT_EQ(std::make_tuple(D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second, D.Millisecond),
              std::make_tuple(C.Year, C.Month, C.Day, C.Hour, C.Minute, C.Second, C.Millisecond));
  }
}
