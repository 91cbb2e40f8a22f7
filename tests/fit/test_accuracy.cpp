// The automatic fit on the imperfect corpus (tools/make-examples/
// imperfect_set.h), judged as tools/accuracy judges it: each kind of
// profile against its class's criterion (exact kinds at least 98 % within
// 4 σ and at most 2 % warned, imperfect kinds no silent wrong answer, no
// pattern refused, quantised readings no saturation warning, double slits
// clipped at 90 % on the right fringe). Seed set 1, 15 profiles of at most
// 5000 samples per kind; fit-accuracy runs seed set 2 and larger sets.
//
// The kinds that miss their criterion today are instantiated as
// DISABLED_KnownMiss (run them with --gtest_also_run_disabled_tests): ADC
// steps of 2.44 mV over no noise at all (where the rounding erases an
// edge's far fringes, smaller than a step, the lowest minimum itself may lie
// many σ from the truth for every lattice the σ's refits try: one edge of
// the 15), coarse scans (a
// background of a few tenths of a mV is not determined by 100 samples and
// says so), a sensor aperture and laser drift (part of their misfit lies
// along the model's own parameters: x0 absorbs a drift, I0 and k1 an
// aperture, below any test of the residuals). A softly saturating sensor
// meets its criterion here; on seed set 1 of fit-accuracy one edge of 60
// still has I0 off unsaid (the plateau's compression looks like a lower I0).
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "accuracy.h"

namespace {

using imperfectset::TKIND;

std::string describe(const accuracy::TROW& row) {
  std::string s;
  for (const accuracy::TOUTCOME& o : row.outcomes) {
    if (o.within || (o.warned && imperfectset::KINDCLASS(row.kind) != imperfectset::TCLASS::EXACT)) continue;
    s += "\n  #" + std::to_string(o.truth.index) + " " + imperfectset::PATTERNNAME(o.truth.pattern) + ": " +
         o.model + ", parameter " + std::to_string(o.worstParam) + " off by " + std::to_string(o.worstZ) +
         " sigma, run z " + std::to_string(o.runZ) + (o.warned ? ", warned: " + o.warnings.front() : "") +
         (o.accepted ? "" : ", refused: " + o.message);
  }
  return s;
}

accuracy::TROW runKind(TKIND kind, bool apertureGiven = false) {
  accuracy::TRUNPLAN plan;
  plan.seedSet = 1;
  plan.countPerKind = 15;
  plan.maxSamples = 5000;
  plan.jobs = 2;
  plan.apertureGiven = apertureGiven;
  return accuracy::SUMMARY(kind, apertureGiven, accuracy::RUNKIND(kind, plan));
}

class Accuracy : public ::testing::TestWithParam<TKIND> {};

TEST_P(Accuracy, MeetsItsClassCriterion) {
  const accuracy::TROW row = runKind(GetParam());
  ASSERT_EQ(row.n, 15);
  EXPECT_EQ(accuracy::CRITERION(row), "") << accuracy::TABLE({row}) << describe(row);
}

std::string kindName(const ::testing::TestParamInfo<TKIND>& i) {
  std::string s;
  for (const char* p = imperfectset::KINDNAME(i.param); *p; ++p)
    s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Corpus, Accuracy,
                         ::testing::Values(TKIND::GAUSSIAN, TKIND::SHOT, TKIND::ADC05, TKIND::ADC244,
                                           TKIND::ADC05CLEAN, TKIND::JITTER, TKIND::DUPLICATED, TKIND::SPIKES,
                                           TKIND::SLOPE, TKIND::CLIPPED, TKIND::CLIPPED90, TKIND::SOFTSAT,
                                           TKIND::AIRY, TKIND::OUTSIDE, TKIND::NOISEONLY, TKIND::CONSTANT,
                                           TKIND::RAMP),
                         kindName);
INSTANTIATE_TEST_SUITE_P(DISABLED_KnownMiss, Accuracy,
                         ::testing::Values(TKIND::ADC244CLEAN, TKIND::COARSE, TKIND::APERTURE, TKIND::DRIFT),
                         kindName);

// Several readings at the top code of a quantised profile, with noise or
// without, are never taken for a saturated sensor.
TEST(AccuracyQuantised, NoSaturationWarning) {
  for (TKIND kind : {TKIND::ADC05, TKIND::ADC244, TKIND::ADC05CLEAN, TKIND::ADC244CLEAN}) {
    SCOPED_TRACE(imperfectset::KINDNAME(kind));
    const accuracy::TROW row = runKind(kind);
    EXPECT_EQ(row.saturation, 0);
  }
}

// With the sensor's window handed to the fit, the aperture kind is a kind
// the model describes exactly.
TEST(AccuracyAperture, ExactWhenTheApertureIsGiven) {
  fit::autofit::TOPTIONS probe;
  if (!accuracy::GIVEAPERTURE(probe, 1.0)) GTEST_SKIP() << "the automatic fit's options take no aperture yet";
  const accuracy::TROW row = runKind(TKIND::APERTURE, true);
  EXPECT_EQ(accuracy::CRITERION(row), "") << accuracy::TABLE({row}) << describe(row);
}

}  // namespace
