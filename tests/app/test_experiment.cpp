// The experiment settings without the window: a typed wavelength or distance
// as a number within its limits, the reason one is refused, and the stored
// values as the edits show them.
#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>

#include "app/experiment.h"

namespace {

// Each case in the limits of the wavelength, 200 to 2000 nm.
TEST(Experiment, TypedTextGivesANumberOrSaysWhyNot) {
  QLocale::setDefault(QLocale::c());
  const struct {
    const char* text;
    double value;  // 0: no number
    const char* refusal;
  } cases[] = {
      {"632.8", 632.8, ""},
      {"632,8", 632.8, ""},
      {" 532 ", 532, ""},
      {"", 0, ""},   // not set
      {"0", 0, ""},  // not set either, though outside the limits
      {"100", 0, "100 is outside 200 to 2000 nm"},
      {"1e9", 0, "1e9 is outside 200 to 2000 nm"},
      {"red", 0, "\u201Cred\u201D is not a number: enter one from 200 to 2000 nm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(app::experiment::VALUE(text, 200, 2000), c.value);
    EXPECT_EQ(app::experiment::REFUSAL(text, 200, 2000, QStringLiteral("nm")), QString::fromUtf8(c.refusal));
  }
  QLocale::setDefault(QLocale::system());
}

// A value above 0 is kept and comes back as the edit shows it, in the
// locale's way and without group separators; 0 removes the setting.
TEST(Experiment, StoredValuesComeBackAsTexts) {
  const struct {
    QLocale locale;
    double value;
    const char* text;
  } cases[] = {
      {QLocale::c(), 632.8, "632.8"},
      {QLocale(QLocale::German, QLocale::Germany), 632.8, "632,8"},
      {QLocale(QLocale::German, QLocale::Germany), 12500, "12500"},
      {QLocale::c(), 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QLocale::setDefault(c.locale);
    app::experiment::STORE(app::experiment::DISTANCEKEY, 1);  // something to replace or remove
    app::experiment::STORE(app::experiment::DISTANCEKEY, c.value);
    EXPECT_EQ(app::experiment::STOREDTEXT(app::experiment::DISTANCEKEY), QString::fromUtf8(c.text));
  }
  app::experiment::STORE(app::experiment::DISTANCEKEY, 0);
  QLocale::setDefault(QLocale::system());
}

}  // namespace
