/*
 * Checks the content of the error list dialog without opening a window. PrepareErrorDlg takes one
 * error or a list and gives the rows, the details and the server's response, from which the title,
 * the buttons, the open tabs and the text to copy are derived. An error's rows come from the list
 * in its XML response if there is one, otherwise from its message. One test also changes the
 * environment variable "developer" and clears it again.
 */
#include "ui/NErrorDlg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

using TRows = std::vector<std::pair<std::string, int>>;

// Pairs can be compared and printed by EXPECT_EQ as they are, so a whole list is checked at once.
TRows Rows(const TNErrorDlgContent& AContent) {
  TRows Result;
  for (const TNErrorDlgRow& Row : AContent.Rows) Result.emplace_back(Row.Text, Row.Flags);
  return Result;
}

// One entry that can be ignored and two that cannot: a missing or non-numeric flags attribute
// counts as 0.
const char* const ListDocument =
    "<ERROR><error-list>"
    "<E flags=\"1\"><MESSAGE><![CDATA[Можно пропустить]]></MESSAGE></E>"
    "<E><MESSAGE><![CDATA[Без флагов]]></MESSAGE></E>"
    "<E flags=\"x\"><MESSAGE><![CDATA[Флаги не число]]></MESSAGE></E>"
    "</error-list></ERROR>";

TEST(NErrorDlg, TitleButtonsAndIconFollowWhetherTheErrorsCanBeIgnored) {
  struct Case {
    const char* Name;
    TNErrorDlgData Error;
    std::string Title;
    bool Yes, YesToAll;
    std::string Cancel;
    int RowFlag;
  };
  // "Yes to all" needs both flags: the last case has the second one set, but it shows neither
  // button because the error itself cannot be ignored.
  const Case Cases[] = {
      {"ignorable, no ignore parameters", {"", "Ошибка", "", true, false},
       "Ошибки при выполнении операции. Игнорировать?", true, false, "Нет", 1},
      {"ignorable by code", {"", "Ошибка", "", true, true},
       "Ошибки при выполнении операции. Игнорировать?", true, true, "Нет", 1},
      {"not ignorable", {"", "Ошибка", "", false, true}, "Ошибки при выполнении операции.", false, false, "OK", 0},
  };
  for (const Case& C : Cases) {
    TNErrorDlgContent Content = PrepareErrorDlg(C.Error);
    EXPECT_EQ(Content.Title(), C.Title) << C.Name;
    EXPECT_EQ(Content.ShowYes(), C.Yes) << C.Name;
    EXPECT_EQ(Content.ShowYesToAll(), C.YesToAll) << C.Name;
    EXPECT_EQ(Content.CancelText(), C.Cancel) << C.Name;
    EXPECT_EQ(Rows(Content), (TRows{{"Ошибка", C.RowFlag}})) << C.Name;
  }
}

TEST(NErrorDlg, RowsComeFromTheErrorListOfTheDocumentElseFromTheMessage) {
  TNErrorDlgContent Listed = PrepareErrorDlg(TNErrorDlgData{ListDocument, "Общее", "", true, false});
  EXPECT_EQ(Rows(Listed), (TRows{{"Можно пропустить", 1}, {"Без флагов", 0}, {"Флаги не число", 0}}));
  // rfind from position 0 can match just at the start, so this asks whether the response begins
  // with that text.
  EXPECT_EQ(Listed.Response.rfind("<ERROR><error-list>", 0), 0u) << Listed.Response;

  // A response that is no document: one row, and the response shown as it came.
  TNErrorDlgContent Raw = PrepareErrorDlg(TNErrorDlgData{"NERIM-7 Нет доступа", "Нет доступа", "детали", false, false});
  EXPECT_EQ(Rows(Raw), (TRows{{"Нет доступа", 0}}));
  EXPECT_EQ(Raw.Response, "NERIM-7 Нет доступа");
  EXPECT_EQ(Raw.AltMsg, "детали");

  // A server error without a document ("exception:", "NERIM-"): nothing to show there.
  EXPECT_EQ(PrepareErrorDlg(TNErrorDlgData{"", "Сбой", "", true, false}).Response, "");
}

TEST(NErrorDlg, SeveralErrorsAreIgnorableOnlyWhenEachIsAndStandOneAfterTheOther) {
  TNErrorDlgList Errors = {{"", "Первая", "детали 1.", true, false},
                           {ListDocument, "Вторая", "детали 2.", false, true},
                           {"<ERROR><MESSAGE><![CDATA[Третья]]></MESSAGE></ERROR>", "Третья", "", true, false}};
  TNErrorDlgContent Content = PrepareErrorDlg(Errors);
  // The second error forbids ignoring, which settles it for the whole list, while its flag for
  // ignoring all is enough although the other two lack it.
  EXPECT_FALSE(Content.CanIgnore);
  EXPECT_TRUE(Content.CanIgnoreAll);
  EXPECT_EQ(Content.CancelText(), "OK");
  // The second error gives its three listed rows with their own flags, not its message "Вторая".
  // The third has a document without a list, so its message is used with flag 1.
  EXPECT_EQ(Rows(Content),
            (TRows{{"Первая", 1}, {"Можно пропустить", 1}, {"Без флагов", 0}, {"Флаги не число", 0}, {"Третья", 1}}));
  // Details are joined with nothing between them, documents with a line break.
  EXPECT_EQ(Content.AltMsg, "детали 1.детали 2.");
  EXPECT_NE(Content.Response.find("</ERROR>\r\n<ERROR><MESSAGE>"), std::string::npos) << Content.Response;
}

TEST(NErrorDlg, TheServerAnswerTabShowsOnlyForADeveloperAndOnlyWithDocuments) {
  TNErrorDlgContent Content = PrepareErrorDlg(TNErrorDlgData{ListDocument, "x", "детали", true, false});
  // The variable is read when the tabs are asked for, not when the content is prepared, so one
  // Content serves all the settings. An inherited value is cleared first.
  unsetenv("developer");
  EXPECT_TRUE(ErrorDlgOpenTabs(Content).Details);
  EXPECT_FALSE(ErrorDlgOpenTabs(Content).Response);
  setenv("developer", "1", 1);
  EXPECT_TRUE(ErrorDlgOpenTabs(Content).Response);
  EXPECT_FALSE(ErrorDlgOpenTabs(PrepareErrorDlg(TNErrorDlgData{"", "x", "", true, false})).Response);
  EXPECT_FALSE(ErrorDlgOpenTabs(PrepareErrorDlg(TNErrorDlgData{"", "x", "", true, false})).Details);
  // A value other than "1" does not count, even "yes".
  setenv("developer", "yes", 1);
  EXPECT_FALSE(ErrorDlgOpenTabs(Content).Response);
  unsetenv("developer");
}

TEST(NErrorDlg, CopyJoinsTheRowsAndTheDetailsWithTwoCarriageReturns) {
  // The empty second message adds neither a row nor a separator, and the first error's details
  // come after the last row.
  TNErrorDlgList Errors = {{"", "Первая", "детали", true, false}, {"", "", "", true, false}, {"", "Третья", "", true, false}};
  EXPECT_EQ(ErrorDlgCopyText(PrepareErrorDlg(Errors)), "Первая\r\rТретья\r\rдетали");
}

}  // namespace
