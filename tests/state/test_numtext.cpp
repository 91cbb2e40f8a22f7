// The number texts: the reply syntax of the instrument and the files, and
// numbers as a user types them.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>
#include <string>

#include "state/numtext.h"

namespace {

// Drives state::numtext from three sides: reply texts that must parse the same under any locale,
// typed entries sorted into number, out of range, empty or not a number, and doubles turned into
// display text. The longer tests run tables of cases through the functions. The default QLocale is
// shared by the whole process, so each test that changes it sets the C locale again at its end.
// The EXPECT checks carry on after a failure, so that last step is still reached.
struct NumCase {
  const char* text;
  bool ok;
  double value;
};

TEST(ReplyNumbers, Syntax) {
  // Leading spaces are accepted, while a trailing space or a leading tab is not. An overflow such
  // as 1e400 still counts as a number and reads as infinity.
  const NumCase cases[] = {
      {"12.5", true, 12.5},  {"  -3", true, -3},        {"+4.25", true, 4.25}, {"1.5E+01", true, 15},
      {"2e-3", true, 0.002}, {"7.", true, 7},           {".5", true, 0.5},     {"0", true, 0},
      {"1.5 ", false, 0},    {"12abc", false, 0},       {"", false, 0},        {"   ", false, 0},
      {"timeout", false, 0}, {"1,5", false, 0},         {"1e", false, 0},      {"-", false, 0},
      {"\t1", false, 0},     {"1e400", true, HUGE_VAL}, {"1e-400", true, 0},
  };
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(state::numtext::PARSENUMBER(c.text, v), c.ok) << '"' << c.text << '"';
    // REPLYVALUE gives 0 for unreadable text, so "timeout" and "0" look alike through it; only
    // PARSENUMBER tells them apart.
    EXPECT_EQ(state::numtext::REPLYVALUE(c.text), c.value) << '"' << c.text << '"';
  }
}

// Typed numbers: "," and "." are both the decimal separator whatever the
// locale, never a group separator; the limits decide the rest.
TEST(TypedNumbers, EitherSeparatorNeverAGroupSeparator) {
  using state::numtext::TENTRY;
  // The value column is compared for Number and OutOfRange only; the zeros in the other rows are
  // placeholders.
  const struct {
    const char* text;
    TENTRY entry;
    double value;  // when read
  } cases[] = {
      {"632,8", TENTRY::Number, 632.8},
      {"632.8", TENTRY::Number, 632.8},
      {" 12,5 ", TENTRY::Number, 12.5},
      {",5", TENTRY::Number, 0.5},
      {"7,", TENTRY::Number, 7},
      {"2e2", TENTRY::Number, 200},
      {"1.000,5", TENTRY::NotANumber, 0},
      {"1,000.5", TENTRY::NotANumber, 0},
      {"1,000", TENTRY::Number, 1.0},  // one, never a thousand
      {"1e9", TENTRY::OutOfRange, 1e9},
      {"-1e400", TENTRY::OutOfRange, -HUGE_VAL},
      {"1000.5", TENTRY::OutOfRange, 1000.5},
      {"-0.01", TENTRY::OutOfRange, -0.01},
      {"", TENTRY::Empty, 0},
      {"   ", TENTRY::Empty, 0},
      {"abc", TENTRY::NotANumber, 0},
      {"12 5", TENTRY::NotANumber, 0},
      {"1e", TENTRY::NotANumber, 0},
      {"\u0662", TENTRY::NotANumber, 0},  // an Arabic-Indic digit
      {",", TENTRY::NotANumber, 0},
  };
  for (const QLocale& loc : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
    QLocale::setDefault(loc);
    for (const auto& c : cases) {
      SCOPED_TRACE(loc.name().toStdString() + " \"" + c.text + "\"");
      // -99 is no value in the table, so finding it afterwards shows that READENTRY did not write
      // to v.
      double v = -99;
      // With the limits 0 and 1000, -0.01 and 1000.5 fall just outside, yet the number read is
      // still handed back.
      const TENTRY e = state::numtext::READENTRY(QString::fromUtf8(c.text), 0, 1000, v);
      EXPECT_EQ(static_cast<int>(e), static_cast<int>(c.entry));
      if (e == TENTRY::Number || e == TENTRY::OutOfRange)
        EXPECT_EQ(v, c.value);
      else
        EXPECT_EQ(v, -99) << "left alone";
    }
  }
  QLocale::setDefault(QLocale::c());
}

TEST(ReplyNumbers, OutOfRangeWithoutExponent) {
  // These are 1e-401 and 1e400 written out in digits, both beyond what a double can hold.
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const std::string huge = "1" + std::string(400, '0');
  EXPECT_EQ(state::numtext::REPLYVALUE(tiny), 0.0);
  EXPECT_EQ(state::numtext::REPLYVALUE(huge), HUGE_VAL);
  EXPECT_EQ(state::numtext::REPLYVALUE("-" + huge), -HUGE_VAL);
  // The exponent has to count before the range is decided: 1e400 with e-800 is 1e-400 and reads as
  // 0, but with e-500 it is 1e-100, an ordinary double.
  EXPECT_EQ(state::numtext::REPLYVALUE(huge + "e-800"), 0.0);
  EXPECT_EQ(state::numtext::REPLYVALUE(huge + "e-500"), 1e-100);
}

TEST(ReplyNumbers, IndependentOfTheLocale) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(state::numtext::REPLYVALUE("3.25"), 3.25);
  // The comma makes the whole text unreadable even under a German locale; reading just the leading
  // 3 would fail here.
  EXPECT_EQ(state::numtext::REPLYVALUE("3,25"), 0);
  QLocale::setDefault(QLocale::c());
}

TEST(NumberTexts, ThreeDecimalsWithTheLocaleSeparator) {
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(state::numtext::FIXED3(2), QStringLiteral("2.000"));
  EXPECT_EQ(state::numtext::FIXED3(0.1), QStringLiteral("0.100"));
  EXPECT_EQ(state::numtext::FIXED3(-12.5), QStringLiteral("-12.500"));
  EXPECT_EQ(state::numtext::FIXED3(12345.6789), QStringLiteral("12345.679"));  // no group separator
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(state::numtext::FIXED3(2), QStringLiteral("2,000"));
  EXPECT_EQ(state::numtext::FIXED3(-0.5), QStringLiteral("-0,500"));
  QLocale::setDefault(QLocale::c());
}

TEST(NumberTexts, GeneralFormat) {
  QLocale::setDefault(QLocale::c());
  // The digits are significant digits, and trailing zeros are dropped. The exponent form starts
  // once the rounded value needs more digits before the separator than allowed: with 3 digits
  // 999.4 stays 999, but 999.6 rounds to 1000 and becomes 1E3. At the small end 1.234e-5 is still
  // written out and 1.234e-6 is not.
  struct {
    double v;
    int digits;
    const char* text;
  } cases[] = {
      {52.345, 3, "52.3"},
      {3.14159, 3, "3.14"},
      {M_PI / 3.14159, 3, "1"},
      {12.5, 3, "12.5"},
      {3000, 3, "3E3"},
      {999.4, 3, "999"},
      {999.6, 3, "1E3"},
      {0.00001234, 3, "0.0000123"},
      {0.000001234, 3, "1.23E-6"},
      {0, 3, "0"},
      {250, 3, "250"},
      {0.5, 3, "0.5"},
      {-3.5, 5, "-3.5"},
      {12.34567, 5, "12.346"},
      {100, 5, "100"},
      {-1234.5, 3, "-1.23E3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(state::numtext::GENERAL(c.v, c.digits), QString::fromLatin1(c.text)) << c.v;
  // The locale's separator must show up in the plain form and in the exponent form alike.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(state::numtext::GENERAL(52.345, 3), QStringLiteral("52,3"));
  EXPECT_EQ(state::numtext::GENERAL(0.000001234, 3), QStringLiteral("1,23E-6"));
  QLocale::setDefault(QLocale::c());
}

}  // namespace
