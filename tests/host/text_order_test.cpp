// Lines of right-to-left and joining scripts in the order a line shows them.
#include <gtest/gtest.h>

#include <string>

#include "host/text_order.h"

namespace {

TEST(TextOrder, LinesShowRightToLeftRunsReversedAndJoined) {
  struct Case {
    const char* what;
    std::u16string text, shown;
  } cases[] = {
      {"left-to-right text stays as it is", u"Quarterly report (draft) \u00C4rger",
       u"Quarterly report (draft) \u00C4rger"},
      {"a Hebrew word after Latin", u"Page: \u05E9\u05DC\u05D5\u05DD", u"Page: \u05DD\u05D5\u05DC\u05E9"},
      // Digits inside a right-to-left run keep their own order.
      {"Hebrew with a number", u"\u05E2\u05DE\u05D5\u05D3 12", u"12 \u05D3\u05D5\u05DE\u05E2"},
      // meem, reh, hah, beh, alef: initial, final, initial, medial, final.
      {"Arabic letters joined", u"\u0645\u0631\u062D\u0628\u0627", u"\uFE8E\uFE92\uFEA3\uFEAE\uFEE3"},
      {"lam with alef is one ligature", u"\u0644\u0627", u"\uFEFB"},
      // Brackets inside a right-to-left run are mirrored with it.
      {"brackets between Hebrew words", u"\u05D0 (\u05D1) \u05D2", u"\u05D2 (\u05D1) \u05D0"},
      {"a direction mark is not shown", u"a\u200F\u05D0b", u"a\u05D0b"},
      {"a character outside the basic plane keeps its pair", u"\U0001F600 \u05D0\u05D1", u"\U0001F600 \u05D1\u05D0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pkhost::DisplayOrder(c.text), c.shown);
  }
}

}  // namespace
