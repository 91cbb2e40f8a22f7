// Typing numbers into the window's number edits: "," and "." are both the
// decimal separator, in a point locale and in a comma locale alike; a text
// that is not a number within the edit's limits is refused where it was
// typed (marked, with the range said) and no handler takes anything from it.
// What reaches the instrument is checked end to end against the simulator.
#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>
#include <QTest>

#include "scripted_dialogs.h"

using testsupport::TScriptedDialogs;
using testsupport::TWindowFixture;

namespace {

// Replaces the edit's text by `text` as a user would (select all, type).
void typeInto(QWidget* w, const QString& text) {
  w->setFocus();
  QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(w, Qt::Key_Delete);
  QTest::keyClicks(w, text);
}

struct EditCase {
  const char* edit;  // which edit
  const char* typed;
  double taken;         // the value taken; NaN: refused
  const char* shownC;   // what the edit shows afterwards, point locale (refused: what was typed)
  const char* shownDe;  // comma locale
};

constexpr double REFUSED = std::numeric_limits<double>::quiet_NaN();

const EditCase EDITCASES[] = {
    {"Imax", "632,8", 632.8, "632.80", "632,80"},
    {"Imax", "632.8", 632.8, "632.80", "632,80"},
    {"Imax", "1.000,5", REFUSED, "1.000,5", "1.000,5"},
    {"Imax", "1,000", 1.0, "1.00", "1,00"},
    {"Imax", "1e9", REFUSED, "1e9", "1e9"},
    {"Imax", "1000,5", REFUSED, "1000,5", "1000,5"},
    {"Imax", "", REFUSED, "", ""},
    {"Imin", "12,5", 12.5, "12.50", "12,50"},
    {"Imin", "-1", REFUSED, "-1", "-1"},
    {"Xmin", "-12,25", -12.25, "-12.25", "-12,25"},
    {"Xmin", "632,8", REFUSED, "632,8", "632,8"},
    {"Xmax", "1e2", 100, "100.00", "100,00"},
    {"Xmax", "200,01", REFUSED, "200,01", "200,01"},
    {"Rate", "0,5", 0.5, "0.50", "0,50"},
    {"Rate", "5", REFUSED, "5", "5"},
    {"Stepsize", "0,25", 0.25, "0.250", "0,250"},
    {"Stepsize", "0", REFUSED, "0", "0"},
    {"Move", "12,5", 12.5, "12.50", "12,50"},
    {"Move", "-250.5", REFUSED, "-250.5", "-250.5"},
};

app::controls::TFloatSpinEdit* editOf(Tmain* w, const std::string& name) {
  if (name == "Imax") return w->ImaxEdit;
  if (name == "Imin") return w->IminEdit;
  if (name == "Xmin") return w->XminEdit;
  if (name == "Xmax") return w->XmaxEdit;
  if (name == "Rate") return w->RateEdit;
  if (name == "Stepsize") return w->StepsizeEdit;
  return w->MoveEdit;
}

// The axis end a range edit sets with Enter (NaN for the stage edits).
double axisOf(Tmain* w, const std::string& name) {
  chart::TIChart* c = w->IChart;
  if (name == "Imax") return c->iMax();
  if (name == "Imin") return c->iMin();
  if (name == "Xmin") return c->xMin();
  if (name == "Xmax") return c->xMax();
  return std::numeric_limits<double>::quiet_NaN();
}

TEST(NumberEntry, EachEditTakesEitherSeparatorAndRefusesWhatItCannotTake) {
  for (const bool comma : {false, true}) {
    QLocale::setDefault(comma ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
    TWindowFixture f;
    Tmain* w = f.window;
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    TScriptedDialogs d;
    for (const EditCase& c : EDITCASES) {
      SCOPED_TRACE(std::string(comma ? "de_DE " : "C ") + c.edit + " \"" + c.typed + "\"");
      app::controls::TFloatSpinEdit* e = editOf(w, c.edit);
      // A known start: the axes as the edits hold them.
      w->XminEdit->setNumber(-100);
      w->XmaxEdit->setNumber(100);
      w->IminEdit->setNumber(0);
      w->ImaxEdit->setNumber(50);
      w->SETXMAX();
      w->SETIMAX();
      const double before = e->number(), axisBefore = axisOf(w, c.edit);
      const QString hint = e->toolTip();  // what the edit does
      typeInto(e, QString::fromUtf8(c.typed));
      QTest::keyClick(e, Qt::Key_Return);
      EXPECT_EQ(e->edit()->text(), QString::fromUtf8(comma ? c.shownDe : c.shownC));
      if (std::isnan(c.taken)) {
        EXPECT_EQ(e->number(), before) << "no other number instead";
        EXPECT_FALSE(e->ACCEPTED());
        const QString range =
            QStringLiteral("%1 to %2")
                .arg(state::numtext::GENERAL(e->minValue(), 6), state::numtext::GENERAL(e->maxValue(), 6));
        EXPECT_TRUE(e->REFUSAL().contains(range)) << e->REFUSAL().toStdString();
        EXPECT_EQ(e->toolTip(), e->REFUSAL()) << "the edit says why";
        EXPECT_NE(e->edit()->palette().color(QPalette::Base), QPalette().color(QPalette::Base));
        // Leaving the edit keeps the refused text; it is not put back to the old number.
        w->RedrawButton->setFocus();
        EXPECT_EQ(e->edit()->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(e->number(), before);
        if (!std::isnan(axisBefore)) {
          EXPECT_EQ(axisOf(w, c.edit), axisBefore) << "the axis stays";
        }
        // Typing a number within the limits clears the mark.
        typeInto(e, state::numtext::GENERAL(before, 6));
        EXPECT_TRUE(e->REFUSAL().isEmpty());
        EXPECT_EQ(e->edit()->palette().color(QPalette::Base), QPalette().color(QPalette::Base));
        EXPECT_EQ(e->toolTip(), hint) << "the hint comes back";
        EXPECT_FALSE(hint.isEmpty());
      } else {
        EXPECT_DOUBLE_EQ(e->number(), c.taken);
        EXPECT_TRUE(e->REFUSAL().isEmpty());
        if (!std::isnan(axisBefore)) {
          EXPECT_DOUBLE_EQ(axisOf(w, c.edit), c.taken) << "the axis follows";
        }
      }
      QTest::keyClick(e, Qt::Key_Return);
    }
    // A value the program set keeps its hidden decimals when a handler takes it.
    w->RateEdit->setNumber(0.123456);
    EXPECT_TRUE(w->RateEdit->ACCEPTED());
    EXPECT_EQ(w->RateEdit->number(), 0.123456);
  }
  QLocale::setDefault(QLocale::c());
}

// λ and L: either separator, and physical limits (λ 200 to 2000 nm, L 10 to
// 20000 mm). Outside them, or not a number, no b or g is computed and the box
// says why; empty or 0 means not set, which is not refused.
TEST(NumberEntry, WavelengthAndDistanceHavePhysicalLimits) {
  const struct {
    const char* lambda;
    const char* distance;
    double lambdaNm, distanceMm;  // 0: no number
    const char* why;              // in the box's tip and the chart text; empty: none
  } cases[] = {
      {"632,8", "1000", 632.8, 1000, ""},
      {"632.8", "1.000,5", 632.8, 0, "Slit\u2013sensor L: \u201C1.000,5\u201D is not a number"},
      {"6328", "1000", 0, 1000, "Laser \u03BB: 6328 is outside 200 to 2000 nm"},
      {"1e9", "1000", 0, 1000, "Laser \u03BB: 1e9 is outside 200 to 2000 nm"},
      {"632,8", "5", 632.8, 0, "Slit\u2013sensor L: 5 is outside 10 to 20000 mm"},
      {"", "0", 0, 0, ""},
  };
  {
    QSettings s(QStringLiteral("Velmarisonde"), QStringLiteral("Velmarisonde"));
    s.clear();
  }
  for (const bool comma : {false, true}) {
    QLocale::setDefault(comma ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
    TWindowFixture f;
    Tmain* w = f.window;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(comma ? "de_DE " : "C ") + c.lambda + " / " + c.distance);
      typeInto(w->LambdaEdit, QString::fromUtf8(c.lambda));
      typeInto(w->DistanceEdit, QString::fromUtf8(c.distance));
      EXPECT_EQ(w->LambdaEdit->text(), QString::fromUtf8(c.lambda)) << "every character typed is kept";
      EXPECT_DOUBLE_EQ(w->LAMBDA(), c.lambdaNm);
      EXPECT_DOUBLE_EQ(w->DISTANCE(), c.distanceMm);
      const QString why = QString::fromUtf8(c.why);
      const QStringList refusals = w->EXPERIMENTREFUSALS();
      if (why.isEmpty()) {
        EXPECT_TRUE(refusals.isEmpty()) << refusals.join("; ").toStdString();
      } else {
        ASSERT_EQ(refusals.size(), 1);
        EXPECT_TRUE(refusals[0].startsWith(why)) << refusals[0].toStdString();
        const bool lambda = why.startsWith(QStringLiteral("Laser"));
        QLineEdit* box = lambda ? w->LambdaEdit : w->DistanceEdit;
        EXPECT_EQ(refusals[0],
                  (lambda ? QStringLiteral("Laser \u03BB: ") : QStringLiteral("Slit\u2013sensor L: ")) +
                      box->toolTip())
            << "the box says why";
        EXPECT_NE(box->palette().color(QPalette::Base), QPalette().color(QPalette::Base));
      }
    }
    // The boxes take no letters at all.
    typeInto(w->LambdaEdit, QStringLiteral("6x3y2"));
    EXPECT_EQ(w->LambdaEdit->text(), QStringLiteral("632"));
  }
  QLocale::setDefault(QLocale::c());
  QSettings s(QStringLiteral("Velmarisonde"), QStringLiteral("Velmarisonde"));
  s.clear();
}

}  // namespace
