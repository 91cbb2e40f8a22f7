/*
 * Measures how well the automatic fit recovers known truths from generated profiles. RUNKIND makes
 * the profiles of one kind and passes each to EVALUATE, which fits it and judges the result;
 * SUMMARY then counts the outcomes into a row. CRITERION turns a row into a verdict, and TABLE,
 * SILENTLIST and OUTCOMELIST write rows as text. The outcomes travel inside their row, because the
 * lists and two columns of the table need more than the counts.
 */
#include "accuracy.h"

#include <QLocale>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "fit/fitresult.h"

namespace accuracy {

namespace {

using imperfectset::TCLASS;
using imperfectset::TKIND;
using imperfectset::TPATTERN;

// The aperture field, where the options have one (the first overload is
// chosen then), or nothing.
template <class T>
auto setAperture(T& o, double mm, int) -> decltype(o.apertureMm = mm, true) {
  o.apertureMm = mm;
  return true;
}
// Used only when T has no apertureMm. GIVEAPERTURE passes a literal 0, which is an exact match for
// int but needs a conversion to long, so the other overload wins whenever both are possible.
template <class T>
bool setAperture(T&, double, long) {
  return false;
}

// EVALUATE compares this text with fit::autofit::MODELNAME, so the two sets of names must be
// spelled alike.
std::string modelOf(TPATTERN p) { return imperfectset::PATTERNNAME(p); }

// The parameters compared with the truth: I0, k1, x0 (and k2) of a slit, I0,
// edge and w of a straight edge.
std::vector<int> comparedParams(TPATTERN p) {
  // The numbers index B and SIGMA, counted from 1. Index 4, the background A, is left out because
  // judgeParameters checks it apart into withinA.
  if (p == TPATTERN::EDGE) return {1, 2, 3};
  if (p == TPATTERN::DOUBLE) return {1, 2, 3, 5};
  return {1, 2, 3};
}

// |fit − truth| / σ of parameter k (infinite without a σ).
double deviation(const fit::fitresult::TRESULT& f, const imperfectset::TTRUTH& t, int k) {
  const double s = f.SIGMA[k];
  // Written as a negation so that a NaN σ is caught as well as zero; the infinite deviation then
  // fails every limit.
  if (!(s > 0)) return INFINITY;
  return std::fabs(f.B[k] - t.B[k]) / s;
}

// Needs o.truth and o.rightModel filled in beforehand, and a result that was accepted, since
// r.model is dereferenced below.
void judgeParameters(TOUTCOME& o, const fit::autofit::TRESULT& r) {
  const fit::fitresult::TRESULT& f = r.fit.result;
  const imperfectset::TTRUTH& t = o.truth;
  // Starting from rightModel means a wrong model can never count as within, though its worst
  // deviation is still recorded.
  o.within = o.rightModel;
  for (int k : comparedParams(t.pattern)) {
    const double z = deviation(f, t, k);
    // Deviations of 0.5, 3 and 1 for parameters 1, 2 and 3 leave worstZ at 3 and worstParam at 2.
    if (!(z <= o.worstZ)) {
      o.worstZ = z;
      o.worstParam = k;
    }
    // The negated test also rejects a NaN deviation, which z > 4 would let pass.
    if (!(z <= 4)) o.within = false;
  }
  o.withinA = deviation(f, t, 4) <= 4;
  if (t.pattern == TPATTERN::DOUBLE && *r.model == fit::TMODEL::DOUBLE) {
    // The spacing comes from the true k2: for k2 = 2 it is about 1.57, so x0 may be off by less
    // than about 0.39.
    o.rightFringe = std::fabs(f.B[3] - t.B[3]) < 0.25 * M_PI / t.B[5];
  }
}

// Sorts warnings by their English wording, so a changed phrase in the fit's messages must be
// changed here too, or the flags shift without any error.
void collectWarnings(TOUTCOME& o, const fit::autofit::TRESULT& r) {
  QStringList all = fit::fitresult::WARNINGS(r.fit.result, QLocale::c());
  all << r.warnings;
  for (const QString& w : all) {
    o.warnings.push_back(fit::fitresult::PLAINTEXT(w).toStdString());
    if (w.contains(QStringLiteral("saturated"))) o.saturationWarned = true;
    // The notes that the background A is not determined by the data (a few
    // tenths of a mV under 100 samples, a dark room an ADC reads as 0) say
    // nothing against the pattern's parameters, which are the ones judged.
    const bool aloneOnA = w.contains(QStringLiteral("the uncertainty of A is larger than A itself")) ||
                          w.contains(QStringLiteral("A ended on its lower limit")) ||
                          w.contains(QStringLiteral("A ended beyond its lower limit"));
    // A single warning that is not about A alone is enough to set the flag.
    if (!aloneOnA) o.warned = true;
  }
}

}  // namespace

bool GIVEAPERTURE(fit::autofit::TOPTIONS& options, double mm) { return setAperture(options, mm, 0); }

TOUTCOME EVALUATE(const imperfectset::TPROFILE& p, const fit::autofit::TOPTIONS& options) {
  TOUTCOME o;
  o.truth = p.truth;
  o.samples = static_cast<int32_t>(p.x.size());
  const fit::autofit::TRESULT r = fit::autofit::FIT(p.x, p.y, options);
  o.model = fit::autofit::MODELNAME(r.model).toStdString();
  o.message = r.message.toStdString();
  o.accepted = r.ok();
  // A refused profile keeps its model name and message, while all judgement flags stay false, so
  // silentWrong() is false for it.
  if (!o.accepted) return o;
  const fit::fitresult::TRESULT& f = r.fit.result;
  o.S = f.S;
  o.noise = f.NOISE;
  o.R2 = f.R2;
  o.runZ = f.RUNZ;
  o.runRatio = f.RUNRATIO;
  o.run = f.RUNLENGTH;
  // Must be set before judgeParameters, which reads it. For an edge the lit side has to agree as
  // well as the name.
  o.rightModel =
      o.model == modelOf(p.truth.pattern) && (p.truth.pattern != TPATTERN::EDGE || f.side == p.truth.side);
  judgeParameters(o, r);
  collectWarnings(o, r);
  return o;
}

std::vector<TOUTCOME> RUNKIND(TKIND kind, const TRUNPLAN& plan) {
  // A negative count is raised to 0 first, as converting it to size_t would ask for a huge vector.
  // The size is fixed before any thread starts, so the workers can write to their own elements
  // without a lock.
  std::vector<TOUTCOME> out(static_cast<size_t>(std::max(0, plan.countPerKind)));
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The atomic counter gives each index to one worker, and the result goes into the slot of that
    // index, so the order of the outcomes does not depend on which thread finishes first.
    for (size_t i = next++; i < out.size(); i = next++) {
      const imperfectset::TPROFILE p =
          imperfectset::MAKE(kind, static_cast<uint32_t>(i), plan.seedSet, plan.maxSamples);
      fit::autofit::TOPTIONS options;
      if (plan.apertureGiven) GIVEAPERTURE(options, p.truth.aperture);
      out[i] = EVALUATE(p, options);
    }
  };
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread works too: 4 jobs mean 3 extra threads, and 1 or fewer
  // means none.
  for (int j = 1; j < plan.jobs; ++j) threads.emplace_back(work);
  work();
  // The workers use next, plan and out by reference, so all must have ended before the function
  // returns.
  for (std::thread& t : threads) t.join();
  return out;
}

TROW SUMMARY(TKIND kind, bool apertureGiven, std::vector<TOUTCOME> outcomes) {
  TROW row;
  row.kind = kind;
  row.apertureGiven = apertureGiven;
  for (const TOUTCOME& o : outcomes) {
    ++row.n;
    row.right += o.rightModel ? 1 : 0;
    row.within += o.within ? 1 : 0;
    row.warned += o.warned ? 1 : 0;
    row.refused += o.accepted ? 0 : 1;
    row.silent += o.silentWrong() ? 1 : 0;
    row.saturation += o.saturationWarned ? 1 : 0;
    // Refused double slits are counted in fringeOf too, with rightFringe still false.
    if (o.truth.pattern == TPATTERN::DOUBLE) {
      ++row.fringeOf;
      row.fringe += o.rightFringe ? 1 : 0;
    }
  }
  // Moved only after the loop, which still reads the outcomes.
  row.outcomes = std::move(outcomes);
  return row;
}

// Collects every miss, separated by semicolons. An empty row misses nothing.
std::string CRITERION(const TROW& row) {
  std::string why;
  auto miss = [&why](const std::string& s) { why += (why.empty() ? "" : "; ") + s; };
  const TCLASS cls = row.apertureGiven ? TCLASS::EXACT : imperfectset::KINDCLASS(row.kind);
  const double n = row.n;
  if (cls == TCLASS::EXACT) {
    // The limits are not rounded: with 20 profiles 98 % is 19.6, so all 20 must be within, and 2 %
    // is 0.4, so one warned profile already misses.
    if (row.within < 0.98 * n) miss("within 4 sigma " + std::to_string(row.within) + " < 98 %");
    if (row.warned > 0.02 * n) miss("warned " + std::to_string(row.warned) + " > 2 %");
  }
  if (cls == TCLASS::IMPERFECT && row.silent > 0) miss(std::to_string(row.silent) + " silent wrong");
  if (cls == TCLASS::NOPATTERN && row.refused < row.n)
    miss(std::to_string(row.n - row.refused) + " not refused");
  // Checked on top of the class's own criteria, so such a row can miss for both reasons.
  const bool quantised = row.kind == TKIND::ADC05 || row.kind == TKIND::ADC244 ||
                         row.kind == TKIND::ADC05CLEAN || row.kind == TKIND::ADC244CLEAN;
  if (quantised && row.saturation > 0) miss(std::to_string(row.saturation) + " saturation warnings");
  if (row.kind == TKIND::CLIPPED90 && row.fringe < 0.9 * n)
    miss("right fringe " + std::to_string(row.fringe) + " < 90 %");
  return why;
}

std::string TABLE(const std::vector<TROW>& rows) {
  std::string t =
      "| kind | class | profiles | right model | within 4 σ | A within 4 σ | warned | refused | silent wrong "
      "| "
      "highest run z | criterion |\n|---|---|---|---|---|---|---|---|---|---|---|\n";
  for (const TROW& r : rows) {
    int withinA = 0;
    // Stays at minus infinity when no profile was accepted, and the column then keeps its dash.
    double z = -INFINITY;
    for (const TOUTCOME& o : r.outcomes) {
      // withinA is also set for a wrong model, so the right model is asked for here.
      withinA += o.rightModel && o.withinA ? 1 : 0;
      if (o.accepted && o.runZ > z) z = o.runZ;
    }
    const std::string name =
        std::string(imperfectset::KINDNAME(r.kind)) + (r.apertureGiven ? " (given)" : "");
    const std::string cls =
        r.apertureGiven ? "exact" : imperfectset::CLASSNAME(imperfectset::KINDCLASS(r.kind));
    const std::string why = CRITERION(r);
    char line[512];
    char zText[32] = "–";
    if (std::isfinite(z)) std::snprintf(zText, sizeof zText, "%.1f", z);
    // The temporary string behind the last c_str() lives until this whole statement ends, so it
    // must be built inside the call.
    std::snprintf(line, sizeof line, "| %s | %s | %d | %d | %d | %d | %d | %d | %d | %s | %s |\n",
                  name.c_str(), cls.c_str(), r.n, r.right, r.within, withinA, r.warned, r.refused, r.silent,
                  zText, why.empty() ? "met" : ("**not met**: " + why).c_str());
    t += line;
  }
  return t;
}

std::string SILENTLIST(const std::vector<TROW>& rows) {
  // The column is worstParam, so the order has to follow the indices in comparedParams. Column 0
  // is for an outcome without a worst parameter.
  static const char* names[2][6] = {{"", "I0", "k1", "x0", "A", "k2"}, {"", "I0", "edge", "w", "A", ""}};
  std::string t;
  for (const TROW& r : rows)
    for (const TOUTCOME& o : r.outcomes) {
      if (!o.silentWrong()) continue;
      const bool edge = o.truth.pattern == TPATTERN::EDGE;
      char line[512];
      std::snprintf(line, sizeof line,
                    "- %s %s #%u (%d samples): fitted %s, %s off by %.1f σ; s/noise %.3f (s %.4g mV, noise "
                    "%.4g mV), R² %.6f, run z %.1f (runs of %d)\n",
                    imperfectset::KINDNAME(r.kind), imperfectset::PATTERNNAME(o.truth.pattern), o.truth.index,
                    o.samples, o.model.c_str(), names[edge ? 1 : 0][o.worstParam], o.worstZ, o.S / o.noise,
                    o.S, o.noise, o.R2, o.runZ, o.run);
      t += line;
    }
  return t;
}

std::string OUTCOMELIST(const std::vector<TROW>& rows) {
  std::string t =
      "kind\tgiven\tmodel\tindex\tsamples\tfitted\taccepted\twithin\twarned\tworst_param\tworst_z\ts_over_"
      "noise\t"
      "R2\trun_z\trun\twarnings\n";
  for (const TROW& r : rows)
    for (const TOUTCOME& o : r.outcomes) {
      std::string warnings;
      for (const std::string& w : o.warnings) warnings += (warnings.empty() ? "" : " | ") + w;
      char line[256];
      std::snprintf(line, sizeof line, "%s\t%d\t%s\t%u\t%d\t%s\t%d\t%d\t%d\t%d\t%.3g\t%.4f\t%.6f\t%.2f\t%d\t",
                    imperfectset::KINDNAME(r.kind), r.apertureGiven ? 1 : 0,
                    imperfectset::PATTERNNAME(o.truth.pattern), o.truth.index, o.samples, o.model.c_str(),
                    o.accepted ? 1 : 0, o.within ? 1 : 0, o.warned ? 1 : 0, o.worstParam, o.worstZ,
                    o.S / o.noise, o.R2, o.runZ, o.run);
      // The warnings can be of any length, so they are appended to the string and kept out of the
      // fixed buffer, whose text ends with the tab before them.
      t += line + warnings + "\n";
    }
  return t;
}

}  // namespace accuracy
