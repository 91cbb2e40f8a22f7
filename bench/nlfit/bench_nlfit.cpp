// Cost of the least-squares engine on diffraction profiles.
//
// Models (local to this benchmark), parameters B[1..5] = I0 (mV), k1 (1/mm),
// x0 (mm), A (mV), k2 (1/mm):
//   single slit  I0 * sin^2(u)/u^2 + A,               u = k1 (x - x0)
//   double slit  I0 * sin^2(u)/u^2 * cos^2(v) + A,    v = k2 (x - x0)
// with |u| < 1e-6 replaced by u = 1e-6, and analytic derivatives.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "nlfit/unlfit.h"

using namespace nlfit;

namespace {

inline double GUARDED(double U) { return std::fabs(U) < 1e-6 ? 1e-6 : U; }

double SINGLE(double X, const TVECTOR& B) {
  const double U = GUARDED(B[2] * (X - B[3]));
  const double S = std::sin(U);
  return B[1] * S * S / U / U + B[4];
}

void SINGLED(double X, double, const TVECTOR& B, TVECTOR& DV) {
  const double U = GUARDED(B[2] * (X - B[3]));
  const double S = std::sin(U);
  const double C = std::cos(U);
  const double SU = S * S / (U * U);
  const double DSU = 2.0 * S * C / (U * U) - 2.0 * S * S / (U * U * U);
  DV[1] = SU;
  DV[2] = (X - B[3]) * B[1] * DSU;
  DV[3] = -B[2] * B[1] * DSU;
  DV[4] = 1.0;
}

double DOUBLE(double X, const TVECTOR& B) {
  const double U = GUARDED(B[2] * (X - B[3]));
  const double S = std::sin(U);
  const double CV = std::cos(B[5] * (X - B[3]));
  return B[1] * S * S / U / U * CV * CV + B[4];
}

void DOUBLED(double X, double, const TVECTOR& B, TVECTOR& DV) {
  const double DX = X - B[3];
  const double U = GUARDED(B[2] * DX);
  const double V = B[5] * DX;
  const double S = std::sin(U);
  const double C = std::cos(U);
  const double SV = std::sin(V);
  const double CV = std::cos(V);
  const double Y1 = S * S / (U * U);
  const double DY1 = 2.0 * S * C / (U * U) - 2.0 * S * S / (U * U * U);
  const double Y2 = CV * CV;
  const double DY2 = -2.0 * SV * CV;
  DV[1] = Y1 * Y2;
  DV[2] = B[1] * DX * DY1 * Y2;
  DV[3] = -B[1] * (B[2] * DY1 * Y2 + B[5] * Y1 * DY2);
  DV[4] = 1.0;
  DV[5] = B[1] * DX * Y1 * DY2;
}

// A measured-looking profile: the model at the true parameters over
// 20..80 mm plus 1% noise, and starting values off by a few percent.
struct TPROFILE {
  nlfit::TENGINE ENGINE;
  TVECTOR X, Y, B0, B, G;
  TMATRIX V, H;
  int32_t LASTPAR = 4;

  TPROFILE(int32_t N, bool TWOSLITS) {
    LASTPAR = TWOSLITS ? 5 : 4;
    DIMVECTOR(X, N);
    DIMVECTOR(Y, N);
    DIMVECTOR(B0, 5);
    DIMVECTOR(B, 5);
    DIMVECTOR(G, 5);
    DIMMATRIX(V, 5, 5);
    DIMMATRIX(H, 5, 5);
    TVECTOR TRUE;
    DIMVECTOR(TRUE, 5);
    TRUE[1] = 2000.0;
    TRUE[2] = 0.5;
    TRUE[3] = 50.0;
    TRUE[4] = 20.0;
    TRUE[5] = 2.0;
    std::mt19937 GEN(2024);
    std::normal_distribution<double> NOISE(0.0, 0.01);
    for (int32_t K = 1; K <= N; ++K) {
      X[K] = 20.0 + 60.0 * (K - 1) / (N - 1);
      const double Y0 = TWOSLITS ? DOUBLE(X[K], TRUE) : SINGLE(X[K], TRUE);
      Y[K] = Y0 * (1.0 + NOISE(GEN)) + 2.0 * NOISE(GEN);
    }
    B0[1] = 2200.0;
    B0[2] = 0.48;
    B0[3] = 50.3;
    B0[4] = 25.0;
    B0[5] = 2.01;
    ENGINE.SETPARAMBOUNDS(1, 0.001, 10000);
    ENGINE.SETPARAMBOUNDS(2, 0, 100);
    ENGINE.SETPARAMBOUNDS(3, -250, 250);
    ENGINE.SETPARAMBOUNDS(4, 0, 10000);
    ENGINE.SETPARAMBOUNDS(5, 0, 100);
  }

  void RESTART() {
    for (int32_t I = 0; I <= 5; ++I) B[I] = B0[I];
  }

  // Sets up the driver's state for this profile without fitting: a zero
  // starting value makes NLFIT stop right after taking over the data.
  void TAKEOVER(bool TWOSLITS) {
    RESTART();
    B[1] = 0.0;
    ENGINE.NLFIT(TWOSLITS ? DOUBLE : SINGLE, TWOSLITS ? DOUBLED : SINGLED, X, Y, 1, X.size() - 1, 1000, 1e-8,
                 B, 1, LASTPAR, V);
    RESTART();
  }
};

void BM_OBJECTIVE(benchmark::State& STATE, bool TWOSLITS) {
  TPROFILE P(static_cast<int32_t>(STATE.range(0)), TWOSLITS);
  P.TAKEOVER(TWOSLITS);
  for (auto _ : STATE) benchmark::DoNotOptimize(P.ENGINE.OLS_OBJFUNC(P.B));
  STATE.SetItemsProcessed(STATE.iterations() * STATE.range(0));
}

void BM_HESSGRAD(benchmark::State& STATE, bool TWOSLITS) {
  TPROFILE P(static_cast<int32_t>(STATE.range(0)), TWOSLITS);
  P.TAKEOVER(TWOSLITS);
  P.ENGINE.OLS_OBJFUNC(P.B);
  for (auto _ : STATE) {
    P.ENGINE.OLS_HESSGRAD(P.B, P.G, P.H);
    benchmark::DoNotOptimize(P.G[1]);
  }
  STATE.SetItemsProcessed(STATE.iterations() * STATE.range(0));
}

void BM_FIT(benchmark::State& STATE, bool TWOSLITS) {
  const int32_t N = static_cast<int32_t>(STATE.range(0));
  TPROFILE P(N, TWOSLITS);
  int64_t EVALS = 0;
  int64_t HESS = 0;
  int32_t CODE = 0;
  for (auto _ : STATE) {
    P.RESTART();
    const int64_t E0 = P.ENGINE.OBJCOUNT;
    const int64_t H0 = P.ENGINE.HESSCOUNT;
    P.ENGINE.NLFIT(TWOSLITS ? DOUBLE : SINGLE, TWOSLITS ? DOUBLED : SINGLED, P.X, P.Y, 1, N, 1000, 1e-8, P.B,
                   1, P.LASTPAR, P.V);
    CODE = MATHERR();
    EVALS = P.ENGINE.OBJCOUNT - E0;
    HESS = P.ENGINE.HESSCOUNT - H0;
  }
  STATE.counters["evals"] = static_cast<double>(EVALS);
  STATE.counters["hessgrad"] = static_cast<double>(HESS);
  STATE.counters["code"] = CODE;
  STATE.counters["k1"] = P.B[2];
  STATE.counters["x0"] = P.B[3];
}

// The engine's own share of an evaluation: the same pass with a model that
// costs next to nothing (B[1]*x + B[4]).
double CHEAP(double X, const TVECTOR& B) { return B[1] * X + B[4]; }

void BM_OBJECTIVE_CHEAPMODEL(benchmark::State& STATE) {
  TPROFILE P(static_cast<int32_t>(STATE.range(0)), false);
  P.RESTART();
  P.B[1] = 0.0;
  P.ENGINE.NLFIT(CHEAP, SINGLED, P.X, P.Y, 1, P.X.size() - 1, 1000, 1e-8, P.B, 1, 4, P.V);
  P.RESTART();
  for (auto _ : STATE) benchmark::DoNotOptimize(P.ENGINE.OLS_OBJFUNC(P.B));
  STATE.SetItemsProcessed(STATE.iterations() * STATE.range(0));
}

}  // namespace

BENCHMARK(BM_OBJECTIVE_CHEAPMODEL)->Arg(20000);
BENCHMARK_CAPTURE(BM_OBJECTIVE, single_slit, false)->Arg(200)->Arg(2000)->Arg(20000);
BENCHMARK_CAPTURE(BM_OBJECTIVE, double_slit, true)->Arg(200)->Arg(2000)->Arg(20000);
BENCHMARK_CAPTURE(BM_HESSGRAD, single_slit, false)->Arg(200)->Arg(2000)->Arg(20000);
BENCHMARK_CAPTURE(BM_HESSGRAD, double_slit, true)->Arg(200)->Arg(2000)->Arg(20000);
BENCHMARK_CAPTURE(BM_FIT, single_slit, false)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FIT, double_slit, true)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
