// How the roads read the modal runs of their dialogs: only OK (I Agree)
// goes on, so a dialog that could not be created never agrees to the terms
// or to a restart; a main window that could not be created leaves what
// closing it at once would.
#include <gtest/gtest.h>

#include "app/Dialogs.h"

namespace fwu::test {
namespace {

TEST(DialogAnswersTest, OnlyOkGoesOn) {
  struct Case {
    long modalResult;
    int answer;
  };
  const Case cases[] = {
      {1, kDialogAccepted},   // OK, I Agree
      {2, kDialogDeclined},   // CANCEL, I Disagree
      {-1, kDialogDeclined},  // the dialog could not be created
      {0, kDialogDeclined},   // no parent window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modalResult);
    EXPECT_EQ(AnswerOfModalRun(c.modalResult), c.answer);
  }
}

TEST(DialogAnswersTest, AnUnshownMainWindowRestoresOnlyWhatWasChanged) {
  EXPECT_EQ(ResultOfUnshownWindow(0), UpdateResult::Leave);
  EXPECT_EQ(ResultOfUnshownWindow(3), UpdateResult::RestoreAndRestart);
}

}  // namespace
}  // namespace fwu::test
