// The program's failures name what happened, from its resource library: a text that is no
// number (typed under a locale with a decimal comma too), a folder, a pipe, a name the file
// system or the character set cannot take, and a damaged document.
#include <gtest/gtest.h>

#include <string>

#include "program/skdoc.h"
#include "tests/comma_locale.h"
#include "tests/session/program_session.h"
#include "toolbox/resources.h"
#include "world/equation.h"

namespace {

std::string ErrorText(int16_t code) {
  PString text;
  skLookupErrorStringOverride(code, kErrorTextTable, text);
  return std::string(text.view());
}

TEST(FailureTexts, ANumberTheFieldCannotReadSaysSo) {
  session::ProgramSession s;
  sk_test::CommaLocale locale;
  ASSERT_TRUE(locale.ok()) << locale.missing();
  for (const char* typed : {"2,5", "2.5.1", "abc+"}) {
    SCOPED_TRACE(typed);
    TEquation field;
    field.Initialize();
    field.SetText(PString(typed));
    UnitCode unit = 0;
    const int16_t code = field.ParseEquationText(&unit, 1);
    ASSERT_NE(code, 0);
    const std::string text = ErrorText(code);
    EXPECT_NE(text.find("neither a number nor a formula"), std::string::npos) << code << ": " << text;
    EXPECT_EQ(text.find("simulation"), std::string::npos) << text;
  }
}

TEST(FailureTexts, FilesAndDocumentsSayWhatStandsInTheWay) {
  session::ProgramSession s;
  struct Row {
    int16_t code;
    const char* words;
  } rows[] = {
      {kFolderErr, "folder"},
      {kNotPlainFileErr, "not a plain file"},
      {kNameCharsetErr, "character"},
      {kBadNameErr, "name cannot be used"},
      {kBadDocumentErr, "document cannot be read"},
  };
  for (const Row& r : rows) EXPECT_NE(ErrorText(r.code).find(r.words), std::string::npos) << r.code;
}

}  // namespace
