// Form parameters: the body text, the setter that keeps names unique, and the date text.
#include <gtest/gtest.h>

#include <vector>

#include "common/DateTime.h"
#include "platform/SysExceptions.h"
#include "server/HTTPParams.h"

namespace {

// Entries go in through SetValue, so a repeated name here changes an earlier entry instead of
// adding a second one.
TfxHttpParams MakeParams(const std::vector<TfxHttpParam>& AEntries) {
  TfxHttpParams Params;
  for (const TfxHttpParam& Entry : AEntries) Params.SetValue(Entry.Name, Entry.Value);
  return Params;
}

// A function, not a constant: the date conversions may not be set up yet while
// constants of other files are initialised.
TDateTime Nov19() { return EncodeDate(2020, 11, 19); }

}  // namespace

TEST(HTTPParamsTest, FormBodyEncodesValuesOnly) {
  struct Case {
    std::vector<TfxHttpParam> Entries;
    std::string Expected;
  };
  // A null value writes the bare name ("b"), while an empty string keeps the equals sign
  // ("empty="), so the two stay apart in the body. The underscore in a value becomes %5F, and
  // Cyrillic bytes pass as they are.
  const Case Cases[] = {
      {{{"method", "job_get_status"}, {"job_id", 7}}, "method=job%5Fget%5Fstatus&job_id=7"},
      {{{"v", "a b&c"}}, "v=a%20b%26c"},
      {{{"v", "Привет, мир"}}, "v=Привет%2C%20мир"},
      {{{"a", 1}, {"b", Variant::Null()}, {"c", 2}}, "a=1&b&c=2"},
      {{{"d", TfxHttpValue::DateTime(Nov19() + EncodeTime(12, 30, 0, 0))}}, "d=2020-11-19T12:30:00.000"},
      {{{"d", TfxHttpValue::DateTime(Nov19())}}, "d=2020-11-19"},
      // Names go out as they are, also with characters that values would encode.
      {{{"a_b c", "x_y"}}, "a_b c=x%5Fy"},
      {{{"sessionid", int64_t{1234567890123}}, {"flag", true}, {"empty", ""}},
       "sessionid=1234567890123&flag=True&empty="},
      {{{"task", "<a b=\"1\"/>"}}, "task=%3Ca%20b%3D%221%22%2F%3E"},
      {{}, ""},
  };
  for (const Case& C : Cases) EXPECT_EQ(MakeParams(C.Entries).GetURLStr(), C.Expected);
}

TEST(HTTPParamsTest, EncodesExactlyThePrintablePunctuation) {
  const std::string Punctuation = " !\"#$%&'()*+,-./:;<=>?[\\]^_`{|}~";
  // The 95 printable ASCII characters less 62 letters and digits leave 33; without "@", which is
  // not encoded, that makes 32.
  ASSERT_EQ(Punctuation.size(), 32u);
  std::string Expected;
  // Room for "%", two hex digits and the terminating zero; a space, for example, gives "%20".
  char Hex[4];
  for (char Char : Punctuation) {
    std::snprintf(Hex, sizeof Hex, "%%%02X", static_cast<unsigned char>(Char));
    Expected += Hex;
  }
  EXPECT_EQ(URLEncodeValue(Punctuation), Expected);
  // "@", letters, digits, control characters and bytes above ASCII pass unchanged.
  const std::string Unchanged = "@AZaz09\t\r\n\x7F\xD0\xAF";
  EXPECT_EQ(URLEncodeValue(Unchanged), Unchanged);
}

TEST(HTTPParamsTest, SetterKeepsFirstPlaceAndSpelling) {
  // "Task" matches "task" without regard to case: the value becomes 3, but the entry keeps its
  // first position and its first spelling.
  TfxHttpParams Params = MakeParams({{"task", "1"}, {"x", "2"}, {"Task", "3"}});
  EXPECT_EQ(Params.Count(), 2);
  EXPECT_EQ(Params.GetURLStr(), "task=3&x=2");

  TfxHttpParams More = MakeParams({{"X", "4"}, {"y", "5"}});
  // Append follows the same rule as SetValue: "X" gives its value to the existing "x", and the
  // unknown "y" goes to the end.
  Params.Append(More);
  EXPECT_EQ(Params.GetURLStr(), "task=3&x=4&y=5");
}

TEST(HTTPParamsTest, ManyEntriesKeepTheirOrderAcrossGrowth) {
  TfxHttpParams Params;
  std::string Expected;
  for (int I = 0; I < 20; ++I) {
    Params.SetValue("p" + std::to_string(I), I);
    Expected += (I ? "&p" : "p") + std::to_string(I) + "=" + std::to_string(I);
  }
  Params.SetValue("P9", "nine");
  EXPECT_EQ(Params.Count(), 20);
  // The replacement works on a copy of Expected and swaps the four characters "p9=9". "p19=19"
  // does not contain that text, so the search finds the right entry.
  EXPECT_EQ(Params.GetURLStr(), std::string(Expected).replace(Expected.find("p9=9"), 4, "p9=nine"));
  Params.Clear();
  EXPECT_EQ(Params.Count(), 0);
  // The list must take new entries after Clear, with nothing left of the old ones.
  Params.SetValue("a", 1);
  EXPECT_EQ(Params.GetURLStr(), "a=1");
}

TEST(HTTPParamsTest, ArrayValueCannotBeWritten) {
  // The setter accepts an array; the error comes when the body text is built.
  TfxHttpParams Params = MakeParams({{"a", TVariantArray{1, 2}}});
  EXPECT_THROW(Params.GetURLStr(), EConvertError);
}

TEST(HTTPParamsTest, DateTimeText) {
  struct Case {
    TDateTime Value;
    std::string Expected;
  };
  // The text depends on which parts are nonzero: a day without a time gives the date alone, a time
  // without a day gives the time alone, and zero gives an empty text. One millisecond after
  // midnight is enough to bring the time part back.
  const Case Cases[] = {
      {0, ""},
      {Nov19(), "2020-11-19"},
      {EncodeTime(12, 0, 0, 0), "12:00:00.000"},
      {Nov19() + EncodeTime(23, 59, 59, 999), "2020-11-19T23:59:59.999"},
      {Nov19() + EncodeTime(0, 0, 0, 1), "2020-11-19T00:00:00.001"},
      {EncodeDate(1899, 12, 31), "1899-12-31"},
  };
  for (const Case& C : Cases) EXPECT_EQ(FormatParamDateTime(C.Value), C.Expected) << C.Value;
}
