// The fit workflows' controller on its own, without a window: click
// sequences and the steps, flags, captions, faces and offers they lead to;
// Esc from every step; Auto fit replacing a workflow and a workflow replacing
// it; and two measurements with controllers of their own fitted one after the
// other and interleaved, each giving what it gives alone.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fit/fitunit.h"
#include "fit/workflow.h"
#include "nlfit/unlfit.h"
#include "state/measurement.h"

using fit::workflow::TCHANGE;
using fit::workflow::TFACE;
using fit::workflow::TFit1Step;
using fit::workflow::TFit2Step;
using fit::workflow::TFitWorkflows;
using fit::workflow::TFresnelStep;
using fit::workflow::TPICKS;

namespace {

constexpr double PI = 3.14159265358979323846;

// A profile of the single slit (k2 = 0) or the double slit in M: samples
// from `from` to `to` mm, step mm apart, Gaussian noise sigma (seeded).
void fillProfile(state::TMeasurement& M, double from, double to, double step, const double (&b)[6],
                 bool doubleSlit, double sigma, unsigned seed) {
  nlfit::TVECTOR B;
  nlfit::DIMVECTOR(B, 5);
  for (int k = 1; k <= 5; ++k) B[k] = b[k];
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  const int n = static_cast<int>(std::lround((to - from) / step)) + 1;
  for (int k = 1; k <= n; ++k) {
    state::DATA_T d;
    d.X = from + step * (k - 1);
    d.I = (doubleSlit ? fit::fitunit::MODEL2(d.X, B) : fit::fitunit::MODEL1(d.X, B)) +
          (sigma > 0 ? noise(rng) : 0.0);
    d.MTIME = k;
    M.DATA_LIST[k] = d;
  }
  M.DATANUM = n;
}

// The pick lines of a chart that nobody drags: they stay where each click
// puts them, over the X range 2..20 mm (its ends' sum, 22, differs from its
// width, 18).
struct TUndraggedChart {
  TPICKS lines{0, 0, 0, 2, 20};
  TCHANGE take(const TCHANGE& ch) {
    double* at[3] = {&lines.line1, &lines.line2, &lines.line3};
    for (int k = 0; k < 3; ++k)
      if (ch.place[k]) *at[k] = *ch.place[k];
    return ch;
  }
};

enum class TCLICK { FIT1, FIT2, FRESNEL, ESC1, ESC2, ESCF, AUTO, RESET };

class Workflow : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale::c());
    const double slit[6] = {0, 40, 1.2, 11, 2, 0};
    fillProfile(M, 0, 20, 0.05, slit, false, 0.2, 1);
  }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  // One click; false when a guard refused it. Every transition leaves the
  // flags as the steps say.
  bool click(TCLICK what) {
    bool done = true;
    switch (what) {
      case TCLICK::FIT1: done = chart.take(W.Fit1Click(chart.lines)).done; break;
      case TCLICK::FIT2: done = chart.take(W.Fit2Click(chart.lines)).done; break;
      case TCLICK::FRESNEL: done = chart.take(W.FresnelClick(chart.lines)).done; break;
      case TCLICK::ESC1: W.fit1Esc(); break;
      case TCLICK::ESC2: W.fit2Esc(); break;
      case TCLICK::ESCF: W.fresnelEsc(); break;
      case TCLICK::AUTO: done = W.autoFit(chart.lines.xmin, chart.lines.xmax, {}); break;
      case TCLICK::RESET: W.reset(); break;
    }
    if (done) expectFlagsFollowSteps();
    return done;
  }
  void clicks(const std::vector<TCLICK>& list) {
    for (TCLICK c : list) click(c);
  }
  void expectFlagsFollowSteps() const {
    const fit::fitunit::TFitState& F = W.fitState();
    EXPECT_EQ(F.FIT1B, W.fit1Step() != TFit1Step::Idle);
    EXPECT_EQ(F.FIT2B, W.fit2Step() != TFit2Step::Idle);
    EXPECT_EQ(F.FRESNELB, W.fresnelStep() != TFresnelStep::Idle);
  }
  void expectAllIdle() const {
    EXPECT_EQ(W.fit1Step(), TFit1Step::Idle);
    EXPECT_EQ(W.fit2Step(), TFit2Step::Idle);
    EXPECT_EQ(W.fresnelStep(), TFresnelStep::Idle);
    const fit::fitunit::TFitState& F = W.fitState();
    EXPECT_FALSE(F.FIT1B || F.FIT2B || F.FRESNELB);
    EXPECT_EQ(W.shownResult(), nullptr);
    EXPECT_EQ(W.autoResult(), nullptr);
    const fit::workflow::TCURVES c = W.curves();
    EXPECT_FALSE(c.fit || c.envelope || c.fresnel || c.edge);
    for (const fit::workflow::TBUTTON& b : {W.fit1Button(), W.fit2Button(), W.FresnelButton()}) {
      EXPECT_EQ(b.face, TFACE::Silver);
      EXPECT_FALSE(b.escShown);
    }
    EXPECT_EQ(W.fit1Button().caption, QStringLiteral("Fit 1"));
    EXPECT_EQ(W.fit2Button().caption, QStringLiteral("Fit 2"));
    EXPECT_EQ(W.FresnelButton().caption, QStringLiteral("Fresnel"));
    EXPECT_TRUE(W.getPositionOffered());
    EXPECT_TRUE(W.autoFitOffered());
    EXPECT_TRUE(W.fitFolderOffered());
  }

  state::TMeasurement M;
  TFitWorkflows W{M};
  TUndraggedChart chart;
};

// ---------------------------------------------------------------------------

// Where a sequence of clicks leads. Clicks: 1 Fit 1, 2 Fit 2, F Fresnel,
// E Fit Esc., A Auto fit. Steps as their place in the step lists (0 Idle).
// Captions of Fit 1, Fit 2 and Fresnel apart by '|'. Look: the buttons'
// faces (R red, S silver), their Esc buttons (1 shown), then P while a pick
// dialogue withholds Auto fit and Fit folder, G while Get position is
// offered, A while the automatic fit is shown ('-' otherwise).
struct TSEQUENCE {
  const char* clicks;
  int fit1, fit2, fresnel;
  const char* captions;
  const char* look;
};

const TSEQUENCE SEQUENCES[] = {
    {"", 0, 0, 0, "Fit 1|Fit 2|Fresnel", "SSS 000 -G-"},
    {"1", 1, 0, 0, "Select interval|Fit 2|Fresnel", "RSS 100 P--"},
    {"11", 2, 0, 0, "Select maxpos|Fit 2|Fresnel", "RSS 100 P--"},
    {"111", 3, 0, 0, "Select maxvalue|Fit 2|Fresnel", "RSS 100 P--"},
    {"1111", 4, 0, 0, "Select minpos|Fit 2|Fresnel", "RSS 100 P--"},
    {"11111", 5, 0, 0, "Fit 1|Fit 2|Fresnel", "SSS 100 ---"},
    {"111111", 1, 0, 0, "Select interval|Fit 2|Fresnel", "RSS 100 P--"},
    {"2", 0, 1, 0, "Fit 1|Select interval|Fresnel", "SRS 010 P--"},
    {"22", 0, 2, 0, "Fit 1|Select maxpos|Fresnel", "SRS 010 P--"},
    {"222", 0, 3, 0, "Fit 1|Select min1|Fresnel", "SRS 010 P--"},
    {"2222", 0, 4, 0, "Fit 1|Select min2|Fresnel", "SRS 010 P--"},
    {"22222", 0, 5, 0, "Fit 1|Fit 2|Fresnel", "SSS 010 ---"},
    {"F", 0, 0, 1, "Fit 1|Fit 2|Select maxp1", "SSR 001 P--"},
    {"FF", 0, 0, 2, "Fit 1|Fit 2|Select maxp2", "SSR 001 P--"},
    {"FFF", 0, 0, 3, "Fit 1|Fit 2|Select bg.", "SSR 001 P--"},
    {"FFFF", 0, 0, 4, "Fit 1|Fit 2|Fresnel", "SSS 001 ---"},
    // A workflow that is on, picking or finished, blocks the other two.
    {"112F", 2, 0, 0, "Select maxpos|Fit 2|Fresnel", "RSS 100 P--"},
    {"111112F", 5, 0, 0, "Fit 1|Fit 2|Fresnel", "SSS 100 ---"},
    {"FFFF12", 0, 0, 4, "Fit 1|Fit 2|Fresnel", "SSS 001 ---"},
    {"11111E2", 0, 1, 0, "Fit 1|Select interval|Fresnel", "SRS 010 P--"},
    // The automatic fit: its Esc is Fit 1's; refused during a pick dialogue.
    {"A", 0, 0, 0, "Fit 1|Fit 2|Fresnel", "SSS 100 -GA"},
    {"22222A", 0, 0, 0, "Fit 1|Fit 2|Fresnel", "SSS 100 -GA"},
    {"FA", 0, 0, 1, "Fit 1|Fit 2|Select maxp1", "SSR 001 P--"},
    {"AF", 0, 0, 1, "Fit 1|Fit 2|Select maxp1", "SSR 001 P--"},
    {"AE", 0, 0, 0, "Fit 1|Fit 2|Fresnel", "SSS 000 -G-"},
};

TEST_F(Workflow, ClickSequencesLeadToTheirStepsCaptionsAndFaces) {
  for (const TSEQUENCE& s : SEQUENCES) {
    SCOPED_TRACE(std::string("clicks \"") + s.clicks + "\"");
    W.reset();
    chart = TUndraggedChart();
    for (const char* c = s.clicks; *c; ++c) {
      const TCLICK what = *c == '1'   ? TCLICK::FIT1
                          : *c == '2' ? TCLICK::FIT2
                          : *c == 'F' ? TCLICK::FRESNEL
                          : *c == 'E' ? TCLICK::ESC1
                                      : TCLICK::AUTO;
      click(what);
    }
    EXPECT_EQ(static_cast<int>(W.fit1Step()), s.fit1);
    EXPECT_EQ(static_cast<int>(W.fit2Step()), s.fit2);
    EXPECT_EQ(static_cast<int>(W.fresnelStep()), s.fresnel);
    const QStringList captions = QString::fromLatin1(s.captions).split(QLatin1Char('|'));
    const fit::workflow::TBUTTON buttons[3] = {W.fit1Button(), W.fit2Button(), W.FresnelButton()};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(buttons[k].caption, captions[k]) << k;
      EXPECT_EQ(buttons[k].face, s.look[k] == 'R' ? TFACE::Red : TFACE::Silver) << k;
      EXPECT_EQ(buttons[k].escShown, s.look[4 + k] == '1') << k;
    }
    const bool picking = s.look[8] == 'P';
    EXPECT_EQ(W.picking(), picking);
    EXPECT_EQ(W.autoFitOffered(), !picking);
    EXPECT_EQ(W.fitFolderOffered(), !picking);
    EXPECT_EQ(W.getPositionOffered(), s.look[9] == 'G');
    EXPECT_EQ(W.autoResult() != nullptr, s.look[10] == 'A');
  }
}

// The picks the clicks confirm when nobody drags: the lines where the
// controller put them, the values of the samples they pick.
TEST_F(Workflow, UndraggedPicksAndLinePlacements) {
  auto I = [this](double x) { return M.DATA_LIST[M.GETPOS_AT(x)].I; };
  const fit::fitunit::TFitState& F = W.fitState();
  TCHANGE ch = chart.take(W.Fit1Click(chart.lines));
  EXPECT_TRUE(ch.emptyCurves);
  EXPECT_TRUE(*ch.show[0] && *ch.show[1] && !*ch.show[2]);
  EXPECT_NEAR(chart.lines.line1, 2 + 1.8, 1e-12);
  EXPECT_NEAR(chart.lines.line2, 20 - 1.8, 1e-12);
  ch = chart.take(W.Fit1Click(chart.lines));
  EXPECT_NEAR(M.DATA_LIST[F.NN0].X, 3.8, 1e-9);
  EXPECT_NEAR(M.DATA_LIST[F.NN1].X, 18.2, 1e-9);
  EXPECT_EQ(chart.lines.line1, 11);
  ch = chart.take(W.Fit1Click(chart.lines));
  EXPECT_EQ(F.FITXMAX, 11);
  EXPECT_TRUE(!*ch.show[0] && !*ch.show[1] && *ch.show[2]);
  EXPECT_EQ(chart.lines.line3, I(11)) << "the level line at the intensity of the centre sample";
  ch = chart.take(W.Fit1Click(chart.lines));
  EXPECT_EQ(F.FITIMAX, I(11));
  EXPECT_NEAR(chart.lines.line1, 11 + 2.2, 1e-12) << "a tenth of the sum of the range ends further";
  ch = chart.take(W.Fit1Click(chart.lines));
  EXPECT_TRUE(ch.finished);
  EXPECT_EQ(F.FITIMAX, I(11) - I(13.2)) << "maximum less the background at the minimum";
  ASSERT_NE(W.shownResult(), nullptr);
  EXPECT_TRUE(W.curves().fit);
  EXPECT_FALSE(W.curves().envelope);
  EXPECT_EQ(F.FITERR, nlfit::OPTOK);
}

// Esc ends a workflow from every one of its steps, and so does a reset.
TEST_F(Workflow, EscFromEveryStep) {
  struct TWALK {
    TCLICK button, esc;
    int steps;  // clicks until the workflow has fitted
  };
  const TWALK walks[] = {{TCLICK::FIT1, TCLICK::ESC1, 5},    {TCLICK::FIT2, TCLICK::ESC2, 5},
                         {TCLICK::FRESNEL, TCLICK::ESCF, 4}, {TCLICK::FIT1, TCLICK::RESET, 5},
                         {TCLICK::FIT2, TCLICK::RESET, 5},   {TCLICK::FRESNEL, TCLICK::RESET, 4}};
  for (const TWALK& walk : walks)
    for (int k = 1; k <= walk.steps; ++k) {
      SCOPED_TRACE(std::to_string(static_cast<int>(walk.button)) + " after " + std::to_string(k) + " clicks");
      W.reset();
      chart = TUndraggedChart();
      for (int j = 0; j < k; ++j) ASSERT_TRUE(click(walk.button));
      click(walk.esc);
      expectAllIdle();
      // And the workflow starts again from its first step.
      ASSERT_TRUE(click(walk.button));
      EXPECT_TRUE(W.picking());
    }
}

// Without samples or during a run no click does anything; nor does one of
// a workflow blocked by another's flag (set here by hand).
TEST_F(Workflow, GuardedClicksChangeNothing) {
  struct TGUARD {
    const char* what;
    std::function<void()> setup;
    TCLICK click;
  };
  const TGUARD guards[] = {
      {"no samples", [this] { M.DATANUM = 0; }, TCLICK::FIT1},
      {"no samples", [this] { M.DATANUM = 0; }, TCLICK::AUTO},
      {"a run", [this] { W.RUNNING = [] { return true; }; }, TCLICK::FIT2},
      {"a run", [this] { W.RUNNING = [] { return true; }; }, TCLICK::FRESNEL},
      {"a run", [this] { W.RUNNING = [] { return true; }; }, TCLICK::AUTO},
      {"Fit 2 on", [this] { W.fitState().FIT2B = true; }, TCLICK::FIT1},
      {"Fresnel on", [this] { W.fitState().FRESNELB = true; }, TCLICK::FIT2},
      {"Fit 1 on", [this] { W.fitState().FIT1B = true; }, TCLICK::FRESNEL},
  };
  for (const TGUARD& g : guards) {
    SCOPED_TRACE(g.what);
    const int32_t n = M.DATANUM;
    g.setup();
    const bool flags[3] = {W.fitState().FIT1B, W.fitState().FIT2B, W.fitState().FRESNELB};
    EXPECT_FALSE(click(g.click));
    EXPECT_EQ(W.fit1Step(), TFit1Step::Idle);
    EXPECT_EQ(W.fit2Step(), TFit2Step::Idle);
    EXPECT_EQ(W.fresnelStep(), TFresnelStep::Idle);
    EXPECT_EQ(W.autoResult(), nullptr);
    EXPECT_EQ(W.fitState().FIT1B, flags[0]);
    EXPECT_EQ(W.fitState().FIT2B, flags[1]);
    EXPECT_EQ(W.fitState().FRESNELB, flags[2]);
    M.DATANUM = n;
    W.RUNNING = nullptr;
    W.reset();
  }
}

// Auto fit takes the place of a finished workflow, and a new dialogue takes
// the place of the automatic fit; the result shown is always the newest.
TEST_F(Workflow, AutoFitReplacesAWorkflowAndBack) {
  clicks({TCLICK::FIT1, TCLICK::FIT1, TCLICK::FIT1, TCLICK::FIT1, TCLICK::FIT1});
  ASSERT_EQ(W.fit1Step(), TFit1Step::Shown);
  ASSERT_NE(W.shownResult(), nullptr);
  ASSERT_TRUE(click(TCLICK::AUTO));
  EXPECT_EQ(W.fit1Step(), TFit1Step::Idle);
  ASSERT_NE(W.autoResult(), nullptr);
  EXPECT_EQ(W.autoResult()->model, fit::TMODEL::SINGLE);
  ASSERT_NE(W.shownResult(), nullptr);
  EXPECT_EQ(W.shownResult()->B[2], W.autoResult()->fit.result.B[2]);
  EXPECT_TRUE(W.curves().fit);
  EXPECT_TRUE(W.fit1Button().escShown) << "Fit Esc. removes the automatic fit";
  EXPECT_FALSE(W.residuals(2, 20).X.empty());
  // Fit 2 begins: the automatic fit and its result go.
  ASSERT_TRUE(click(TCLICK::FIT2));
  EXPECT_EQ(W.autoResult(), nullptr);
  EXPECT_EQ(W.shownResult(), nullptr);
  EXPECT_FALSE(W.curves().fit);
  EXPECT_TRUE(W.residuals(2, 20).X.empty());
  clicks({TCLICK::FIT2, TCLICK::FIT2, TCLICK::FIT2, TCLICK::FIT2});
  ASSERT_EQ(W.fit2Step(), TFit2Step::Shown);
  EXPECT_TRUE(W.curves().fit && W.curves().envelope);
  ASSERT_NE(W.shownResult(), nullptr);
  EXPECT_EQ(W.shownResult()->kind, fit::TMODEL::DOUBLE);
  // And Auto fit once more.
  ASSERT_TRUE(click(TCLICK::AUTO));
  EXPECT_EQ(W.fit2Step(), TFit2Step::Idle);
  ASSERT_NE(W.autoResult(), nullptr);
  EXPECT_FALSE(W.curves().envelope);
}

// ---------------------------------------------------------------------------
// Two measurements side by side, each with its controller: a single slit
// fitted by Fit 1 and a double slit fitted by Fit 2, the lines dragged to
// the given positions before each click.

struct TPROFILE {
  double b[6];
  bool doubleSlit;
  unsigned seed;
  std::vector<TPICKS> clicks;  // the lines as dragged before each click
};

TPROFILE singleSlit() {
  const double x0 = 1.5, k1 = 0.7, L = PI / k1;
  TPROFILE p{{0, 35, k1, x0, 1.2, 0}, false, 11, {}};
  const TPICKS range{0, 0, 0, -12, 15};
  p.clicks = {range, range, range, range, range};
  p.clicks[1].line1 = x0 - 1.5 * L;
  p.clicks[1].line2 = x0 + 1.5 * L;
  p.clicks[2].line1 = x0;
  p.clicks[3].line3 = 40;
  p.clicks[4].line1 = x0 + L;
  return p;
}

TPROFILE doubleSlit() {
  const double x0 = -2.0, k1 = 0.45, k2 = 2.1, L1 = PI / k1, D1 = PI / 2 / k2;
  TPROFILE p{{0, 30, k1, x0, 0.8, k2}, true, 23, {}};
  const TPICKS range{0, 0, 0, -20, 16};
  p.clicks = {range, range, range, range, range};
  p.clicks[1].line1 = x0 - L1;
  p.clicks[1].line2 = x0 + L1;
  p.clicks[2].line1 = x0;
  p.clicks[3].line1 = x0 + D1;
  p.clicks[4].line1 = x0 + L1;
  return p;
}

struct TSIDE {
  state::TMeasurement M;
  TFitWorkflows W{M};
  const TPROFILE& profile;
  explicit TSIDE(const TPROFILE& p) : profile(p) {
    fillProfile(M, -25, 25, 0.02, p.b, p.doubleSlit, 0.3, p.seed);
  }
  void click(size_t k) {
    const TCHANGE ch = profile.doubleSlit ? W.Fit2Click(profile.clicks[k]) : W.Fit1Click(profile.clicks[k]);
    ASSERT_TRUE(ch.done);
  }
  void fit() {
    for (size_t k = 0; k < profile.clicks.size(); ++k) click(k);
  }
};

// Everything a finished fit left: parameters, interval, error state, result.
void expectSameFit(const TFitWorkflows& a, const TFitWorkflows& b) {
  const fit::fitunit::TFitState& F = a.fitState();
  const fit::fitunit::TFitState& G = b.fitState();
  EXPECT_EQ(F.NN0, G.NN0);
  EXPECT_EQ(F.NN1, G.NN1);
  EXPECT_EQ(F.FITERR, G.FITERR);
  for (int j = 1; j <= 5; ++j) EXPECT_EQ(F.B[j], G.B[j]) << "B[" << j << "]";
  ASSERT_NE(a.shownResult(), nullptr);
  ASSERT_NE(b.shownResult(), nullptr);
  EXPECT_EQ(a.shownResult()->SSR, b.shownResult()->SSR);
  EXPECT_EQ(a.shownResult()->R2, b.shownResult()->R2);
  for (int j = 1; j <= 5; ++j) {
    const double sa = a.shownResult()->SIGMA[j], sb = b.shownResult()->SIGMA[j];
    // Not fitted (k2 of a single slit): NaN in both.
    EXPECT_TRUE(sa == sb || (std::isnan(sa) && std::isnan(sb))) << j << ": " << sa << " " << sb;
  }
}

TEST(WorkflowSideBySide, TwoMeasurementsFitAsEachAlone) {
  const TPROFILE one = singleSlit(), two = doubleSlit();
  // Each alone.
  auto aloneOne = std::make_unique<TSIDE>(one);
  aloneOne->fit();
  auto aloneTwo = std::make_unique<TSIDE>(two);
  aloneTwo->fit();
  ASSERT_EQ(aloneOne->W.fitState().FITERR, nlfit::OPTOK);
  ASSERT_EQ(aloneTwo->W.fitState().FITERR, nlfit::OPTOK);
  ASSERT_TRUE(aloneTwo->W.fitState().FIT2B);
  // The fits found the profiles: within a few per cent of what made them.
  EXPECT_NEAR(aloneOne->W.fitState().B[2], one.b[2], 0.03 * one.b[2]);
  EXPECT_NEAR(aloneTwo->W.fitState().B[5], two.b[5], 0.03 * two.b[5]);

  // One after the other, both alive.
  auto a = std::make_unique<TSIDE>(one), b = std::make_unique<TSIDE>(two);
  a->fit();
  b->fit();
  expectSameFit(a->W, aloneOne->W);
  expectSameFit(b->W, aloneTwo->W);

  // Interleaved click by click, the double slit first.
  auto c = std::make_unique<TSIDE>(one), d = std::make_unique<TSIDE>(two);
  for (size_t k = 0; k < one.clicks.size(); ++k) {
    d->click(k);
    c->click(k);
  }
  expectSameFit(c->W, aloneOne->W);
  expectSameFit(d->W, aloneTwo->W);
  // A third fit on one of them leaves the other as it was.
  a->W.reset();
  a->fit();
  expectSameFit(b->W, aloneTwo->W);
  expectSameFit(a->W, aloneOne->W);
}

}  // namespace
