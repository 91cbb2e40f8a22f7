// The engine's batch path: objective and normal equations evaluated stretch
// by stretch through batch forms of the model, with the per-sample path as
// the reference; the cap and NaN rules of the objective; the fall-back to
// the per-sample callbacks; the thread split; engines side by side; the
// worker pool.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "line_data.h"
#include "nlfit/unlfit.h"
#include "nlfit/upool.h"

using namespace nlfit;

namespace {

// Same bit pattern (tells 0.0 from -0.0, and NaNs by payload).
bool SAMEBITS(double A, double B) {
  uint64_t UA = 0, UB = 0;
  std::memcpy(&UA, &A, sizeof A);
  std::memcpy(&UB, &B, sizeof B);
  return UA == UB;
}

int64_t REGCALLS = 0, DERIVCALLS = 0;

// y = B1·exp(B2·x) + B3, sample by sample and in batches.
double EXPM(double X, const TVECTOR& B) {
  ++REGCALLS;
  return B[1] * std::exp(B[2] * X) + B[3];
}
void EXPMD(double X, double, const TVECTOR& B, TVECTOR& DV) {
  ++DERIVCALLS;
  DV[1] = std::exp(B[2] * X);
  DV[2] = B[1] * X * std::exp(B[2] * X);
  DV[3] = 1.0;
}
void EXPMBATCH(const double* X, double* Y, int32_t N, const TVECTOR& B) {
  for (int32_t K = 0; K < N; ++K) Y[K] = B[1] * std::exp(B[2] * X[K]) + B[3];
}
// The fused sweep: model values, residuals and the sum of their squares as
// the engine forms it (eight running sums by index mod 8, added pairwise).
int64_t RESCALLS = 0;
double EXPMRESBATCH(const double* X, const double* Y, double* YC, double* R, int32_t N, const TVECTOR& B) {
  ++RESCALLS;
  EXPMBATCH(X, YC, N, B);
  double S[8] = {};
  for (int32_t K = 0; K < N; ++K) {
    R[K] = Y[K] - YC[K];
    S[K % 8] = S[K % 8] + R[K] * R[K];
  }
  return ((S[0] + S[1]) + (S[2] + S[3])) + ((S[4] + S[5]) + (S[6] + S[7]));
}
void EXPMDBATCH(const double* X, const double*, int32_t N, const TVECTOR& B, double* const* DV) {
  for (int32_t K = 0; K < N; ++K) {
    DV[1][K] = std::exp(B[2] * X[K]);
    DV[2][K] = B[1] * X[K] * std::exp(B[2] * X[K]);
    DV[3][K] = 1.0;
  }
}

class NlfitBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    REGCALLS = DERIVCALLS = 0;
    DIMVECTOR(B, 3);
    DIMVECTOR(G, 3);
    DIMMATRIX(H, 3, 3);
    DIMMATRIX(V, 3, 3);
  }

  // N points of a decay with a little deterministic ripple.
  void DATA(int32_t N) {
    DIMVECTOR(X, N);
    DIMVECTOR(Y, N);
    for (int32_t K = 1; K <= N; ++K) {
      X[K] = 4.0 * (K - 1) / (N - 1);
      Y[K] = 5.0 * std::exp(-0.7 * X[K]) + 0.3 + 0.01 * std::sin(37.0 * K);
    }
  }
  void START() {
    B[1] = 4.0;
    B[2] = -0.5;
    B[3] = 0.5;
  }
  // Takes the data over without fitting (a zero start is refused after the
  // set-up), then restores the start.
  void TAKEOVER(const nlfit::TBATCH& BATCH) {
    START();
    B[1] = 0.0;
    ENGINE.NLFIT(EXPM, EXPMD, X, Y, 1, X.size() - 1, 1000, 1e-8, B, 1, 3, V, BATCH);
    ASSERT_EQ(MATHERR(), NLNULLPAR);
    START();
  }

  nlfit::TENGINE ENGINE;
  TVECTOR X, Y, B, G;
  TMATRIX H, V;
};

const nlfit::TBATCH BOTH{EXPMBATCH, EXPMDBATCH};

// The objective's rules on data that drive it to the cap or to NaN: one
// residual of 1e16 (its square alone passes the cap), one NaN, at places in
// the same stretch or in different ones. The plain pass stops as soon as the
// sum passes the cap, so a NaN after that point leaves the capped result,
// one before it makes the result NaN. The batch pass, on one thread and on
// two, must give the same result.
TEST_F(NlfitBatch, CapAndNaNAsThePerSamplePass) {
  constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
  constexpr double INF = std::numeric_limits<double>::infinity();
  struct TCASE {
    const char* WHAT;
    int32_t AT1;
    double V1;
    int32_t AT2;
    double V2;
  };
  const TCASE CASES[] = {
      {"nothing special", 0, 0, 0, 0},
      {"huge, then NaN in the same stretch", 10, 1e16, 20, NAN_},
      {"NaN, then huge in the same stretch", 10, NAN_, 20, 1e16},
      {"huge, then NaN in a later stretch", 10, 1e16, 600, NAN_},
      {"NaN, then huge in a later stretch", 300, NAN_, 600, 1e16},
      {"huge in the last, short stretch", 700, 1e16, 0, 0},
      {"NaN alone", 555, NAN_, 0, 0},
      {"infinite residual, then NaN", 257, INF, 258, NAN_},
      {"two halves of the cap in different stretches", 5, 8e14, 650, 8e14},
  };
  for (const TCASE& C : CASES) {
    SCOPED_TRACE(C.WHAT);
    DATA(700);  // stretches 1..256, 257..512, 513..700
    if (C.AT1 > 0) Y[C.AT1] = C.V1;
    if (C.AT2 > 0) Y[C.AT2] = C.V2;
    TAKEOVER(nlfit::TBATCH());
    const double REF = ENGINE.OLS_OBJFUNC(B);
    for (const int32_t THREADS : {1, 2}) {
      ENGINE.SETTHREADS(THREADS);
      ENGINE.SETPARMIN(0);
      TAKEOVER(BOTH);
      const double GOT = ENGINE.OLS_OBJFUNC(B);
      if (std::isnan(REF)) {
        EXPECT_TRUE(std::isnan(GOT)) << THREADS << " threads: " << GOT;
      } else if (REF == nlfit::MAX_FUNC) {
        EXPECT_EQ(GOT, nlfit::MAX_FUNC) << THREADS << " threads";
      } else {
        EXPECT_NEAR(GOT, REF, 1e-13 * REF) << THREADS << " threads";
      }
    }
  }
}

// On one thread the batch pass stops after the stretch where the sum passed
// the cap: later stretches keep the values of the previous evaluation.
TEST_F(NlfitBatch, EarlyStopAtTheEndOfAStretch) {
  DATA(700);
  ENGINE.SETTHREADS(1);
  TAKEOVER(BOTH);
  ENGINE.OLS_OBJFUNC(B);
  const double KEPT = ENGINE.GYCALC[600];
  const double PREV = ENGINE.GYCALC[100];
  Y[10] = 1e16;
  B[1] = 4.5;  // new model values everywhere
  EXPECT_EQ(ENGINE.OLS_OBJFUNC(B), nlfit::MAX_FUNC);
  EXPECT_NE(ENGINE.GYCALC[100], PREV);  // same stretch as the huge point
  EXPECT_EQ(ENGINE.GYCALC[600], KEPT);  // not reached
  // Outside the bounds nothing is evaluated.
  ENGINE.SETPARAMBOUNDS(2, -0.6, 0.0);
  TAKEOVER(BOTH);
  B[2] = -0.61;
  const int64_t BEFORE = REGCALLS;
  const double Y100 = ENGINE.GYCALC[100];
  EXPECT_EQ(ENGINE.OLS_OBJFUNC(B), nlfit::MAX_FUNC);
  EXPECT_EQ(ENGINE.GYCALC[100], Y100);
  EXPECT_EQ(REGCALLS, BEFORE);
}

// G and H through the batch derivatives match the per-sample build, and
// each callback of a missing batch form is used sample by sample.
TEST_F(NlfitBatch, NormalEquationsAndFallBack) {
  DATA(1000);
  TAKEOVER(nlfit::TBATCH());
  ENGINE.OLS_OBJFUNC(B);
  ENGINE.OLS_HESSGRAD(B, G, H);
  double GREF[4], HREF[4][4];
  for (int I = 1; I <= 3; ++I) {
    GREF[I] = G[I];
    for (int J = 1; J <= 3; ++J) HREF[I][J] = H[I][J];
  }
  struct TPART {
    const char* WHAT;
    nlfit::TBATCH BATCH;
    bool REGPERSAMPLE, DERIVPERSAMPLE;
  };
  for (const TPART& P :
       {TPART{"both batch forms", BOTH, false, false}, TPART{"model only", {EXPMBATCH, nullptr}, false, true},
        TPART{"derivatives only", {nullptr, EXPMDBATCH}, true, false}}) {
    SCOPED_TRACE(P.WHAT);
    TAKEOVER(P.BATCH);
    REGCALLS = DERIVCALLS = 0;
    ENGINE.OLS_OBJFUNC(B);
    ENGINE.OLS_HESSGRAD(B, G, H);
    EXPECT_EQ(REGCALLS, P.REGPERSAMPLE ? 1000 : 0);
    EXPECT_EQ(DERIVCALLS, P.DERIVPERSAMPLE ? 1000 : 0);
    for (int I = 1; I <= 3; ++I) {
      EXPECT_NEAR(G[I], GREF[I], 1e-12 * std::fabs(HREF[I][I])) << I;
      for (int J = 1; J <= 3; ++J) EXPECT_NEAR(H[I][J], HREF[I][J], 1e-13 * std::fabs(HREF[I][J])) << I << J;
    }
    EXPECT_EQ(H[3][1], H[1][3]);
  }
}

// A whole fit through the batch forms: the same result as the per-sample
// fit, and the same bits on one thread and on two.
TEST_F(NlfitBatch, FitMatchesAndDoesNotDependOnTheThreads) {
  DATA(5000);
  START();
  ENGINE.NLFIT(EXPM, EXPMD, X, Y, 1, 5000, 1000, 1e-8, B, 1, 3, V);
  ASSERT_EQ(MATHERR(), OPTOK);
  const double REF[4] = {0, B[1], B[2], B[3]};
  ENGINE.SETPARMIN(0);
  double FIRST[4] = {0, 0, 0, 0}, VFIRST = 0;
  for (const int32_t THREADS : {1, 2}) {
    ENGINE.SETTHREADS(THREADS);
    START();
    ENGINE.NLFIT(EXPM, EXPMD, X, Y, 1, 5000, 1000, 1e-8, B, 1, 3, V, BOTH);
    ASSERT_EQ(MATHERR(), OPTOK);
    for (int I = 1; I <= 3; ++I) {
      EXPECT_NEAR(B[I], REF[I], 1e-7 * std::fabs(REF[I])) << I;
      if (THREADS == 1)
        FIRST[I] = B[I];
      else
        EXPECT_TRUE(SAMEBITS(B[I], FIRST[I])) << I;
    }
    if (THREADS == 1)
      VFIRST = V[2][3];
    else
      EXPECT_TRUE(SAMEBITS(V[2][3], VFIRST));
  }
}

// With the fused sweep in place of the batch model and the engine's own
// residual sweep, the fit is the same bit for bit.
TEST_F(NlfitBatch, FusedSweepGivesTheSameFit) {
  DATA(3000);
  START();
  ENGINE.NLFIT(EXPM, EXPMD, X, Y, 1, 3000, 1000, 1e-8, B, 1, 3, V, BOTH);
  ASSERT_EQ(MATHERR(), OPTOK);
  const double REF[4] = {0, B[1], B[2], B[3]};
  const double VREF = V[2][3];
  const int64_t EVALS = ENGINE.OBJCOUNT;
  ENGINE.RESET();
  RESCALLS = 0;
  START();
  ENGINE.NLFIT(EXPM, EXPMD, X, Y, 1, 3000, 1000, 1e-8, B, 1, 3, V, {nullptr, EXPMDBATCH, EXPMRESBATCH});
  ASSERT_EQ(MATHERR(), OPTOK);
  for (int I = 1; I <= 3; ++I) EXPECT_TRUE(SAMEBITS(B[I], REF[I])) << I;
  EXPECT_TRUE(SAMEBITS(V[2][3], VREF));
  EXPECT_EQ(ENGINE.OBJCOUNT, EVALS);
  EXPECT_GT(RESCALLS, 0);
}

// Two engines with different thread settings, fitting at the same time on
// two threads: each gives the bits of the fit alone, counts its own passes,
// and its observer sees the attempts of its own fit only.
TEST_F(NlfitBatch, EnginesKeepTheirOwnSettingsAndObservers) {
  DATA(5000);
  START();
  std::vector<linedata::TATTEMPT> REFATTEMPTS;
  {
    linedata::TATTEMPTRECORDER REC(ENGINE);
    ENGINE.NLFIT(EXPM, EXPMD, X, Y, 1, 5000, 1000, 1e-8, B, 1, 3, V, BOTH);
    ASSERT_EQ(MATHERR(), OPTOK);
    REFATTEMPTS = REC.ATTEMPTS();
  }
  const nlfit::TSUMMARY REF = ENGINE.SUMMARY();

  struct TRUN {
    nlfit::TENGINE E;
    TVECTOR B;
    TMATRIX V;
    int32_t ERR = -99;
  };
  TRUN RUNS[2];
  const int32_t THREADS[2] = {1, 2};
  for (int32_t R = 0; R < 2; ++R) {
    RUNS[R].E.SETTHREADS(THREADS[R]);
    RUNS[R].E.SETPARMIN(R == 0 ? nlfit::TENGINE::DEFAULTPARMIN : 0);
    DIMVECTOR(RUNS[R].B, 3);
    DIMMATRIX(RUNS[R].V, 3, 3);
    RUNS[R].B[1] = 4.0;
    RUNS[R].B[2] = -0.5;
    RUNS[R].B[3] = 0.5;
  }
  linedata::TATTEMPTRECORDER REC0(RUNS[0].E), REC1(RUNS[1].E);
  auto FIT = [&](TRUN& RUN) {
    RUN.E.NLFIT(EXPM, EXPMD, X, Y, 1, 5000, 1000, 1e-8, RUN.B, 1, 3, RUN.V, BOTH);
    RUN.ERR = MATHERR();
  };
  std::thread OTHER([&] { FIT(RUNS[1]); });
  FIT(RUNS[0]);
  OTHER.join();

  const linedata::TATTEMPTRECORDER* RECS[2] = {&REC0, &REC1};
  for (int32_t R = 0; R < 2; ++R) {
    SCOPED_TRACE(THREADS[R]);
    EXPECT_EQ(RUNS[R].ERR, OPTOK);
    for (int I = 1; I <= 3; ++I) EXPECT_TRUE(SAMEBITS(RUNS[R].B[I], B[I])) << I;
    EXPECT_TRUE(SAMEBITS(RUNS[R].V[2][3], V[2][3]));
    EXPECT_EQ(RUNS[R].E.SUMMARY().OBJPASSES, REF.OBJPASSES);
    EXPECT_EQ(RUNS[R].E.SUMMARY().HESSPASSES, REF.HESSPASSES);
    EXPECT_EQ(RUNS[R].E.OBJCOUNT, REF.OBJPASSES);
    ASSERT_EQ(RECS[R]->ATTEMPTS().size(), REFATTEMPTS.size());
    for (size_t K = 0; K < REFATTEMPTS.size(); ++K) {
      EXPECT_EQ(RECS[R]->ATTEMPTS()[K].ITER, REFATTEMPTS[K].ITER);
      EXPECT_TRUE(SAMEBITS(RECS[R]->ATTEMPTS()[K].F1, REFATTEMPTS[K].F1)) << K;
    }
  }
}

// ---------------------------------------------------------------------------
// The worker pool

struct TCOUNTS {
  std::vector<std::atomic<int32_t>> DONE;
  explicit TCOUNTS(int32_t N) : DONE(static_cast<size_t>(N)) {}
};

TEST(Upool, EveryPartRunsExactlyOnce) {
  for (const int32_t THREADS : {1, 2, 8}) {
    for (const int32_t NPARTS : {0, 1, 3, 100, 1000}) {
      TCOUNTS C(NPARTS);
      nlfit::RUN(
          NPARTS, THREADS, [](void* CTX, int32_t P) { static_cast<TCOUNTS*>(CTX)->DONE[P].fetch_add(1); },
          &C);
      for (int32_t P = 0; P < NPARTS; ++P)
        EXPECT_EQ(C.DONE[P].load(), 1) << THREADS << " " << NPARTS << " " << P;
    }
  }
}

// With more than one core the workers take part (checked over many jobs, so
// that a busy machine only makes it take longer).
TEST(Upool, WorkersShareTheJobs) {
  if (nlfit::MAXTHREADS() < 2) GTEST_SKIP() << "one core";
  const int64_t BEFORE = nlfit::WORKERPARTS();
  std::vector<double> OUT(64);
  for (int32_t JOB = 0; JOB < 20000 && nlfit::WORKERPARTS() == BEFORE; ++JOB) {
    nlfit::RUN(
        64, 2,
        [](void* CTX, int32_t P) {
          double S = 0.0;
          for (int K = 1; K < 2000; ++K) S += std::sqrt(static_cast<double>(K * (P + 1)));
          static_cast<std::vector<double>*>(CTX)->at(static_cast<size_t>(P)) = S;
        },
        &OUT);
  }
  EXPECT_GT(nlfit::WORKERPARTS(), BEFORE);
}

// A process allowed fewer processors than the machine has (taskset, a
// container) counts only those: the mask of this thread set to one, then
// to two processors, and put back.
TEST(Upool, CountsTheProcessorsThisProcessMayUse) {
  cpu_set_t ALL;
  CPU_ZERO(&ALL);
  ASSERT_EQ(sched_getaffinity(0, sizeof ALL, &ALL), 0);
  EXPECT_EQ(nlfit::USABLECPUS(), CPU_COUNT(&ALL));
  std::vector<int> CPUS;
  for (int C = 0; C < CPU_SETSIZE; ++C)
    if (CPU_ISSET(C, &ALL)) CPUS.push_back(C);
  for (size_t WANT = 1; WANT <= std::min<size_t>(2, CPUS.size()); ++WANT) {
    cpu_set_t SOME;
    CPU_ZERO(&SOME);
    for (size_t K = 0; K < WANT; ++K) CPU_SET(CPUS[K], &SOME);
    ASSERT_EQ(sched_setaffinity(0, sizeof SOME, &SOME), 0);
    EXPECT_EQ(nlfit::USABLECPUS(), static_cast<int32_t>(WANT));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof ALL, &ALL), 0);
}

}  // namespace
