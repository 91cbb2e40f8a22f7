// Two registers per step for the wide paths of fitvec: every operation is
// issued for both halves in turn, so that the processor always has two
// independent chains to work on. A model value is a long chain of dependent
// operations (reduction, polynomial, reciprocal), and with one register per
// step the scheduler fills up with operations that wait for their
// predecessors before the next step's can start; with two the same
// arithmetic runs about a third faster.
//
// TPAIR<ONE, P> makes the traits of a path (see fitkern.h) from those of
// one register, ONE (register type R, W lanes and the same operations on
// R), for the pair type P, a plain struct { R L, H; } (not a template over
// R, whose alignment attribute a template argument would drop). The path
// adds SQ, which depends on how it keeps its eight running sums.
//
// Included inside an unnamed namespace of each instruction-set file, like
// fitkern.h; includes nothing itself.

template <typename ONE, typename P>
struct TPAIR {
  using V = P;
  static constexpr bool EXACT = false;
  static constexpr int32_t W = 2 * ONE::W;
  static V LD(const double* A) { return {ONE::LD(A), ONE::LD(A + ONE::W)}; }
  static void ST(double* A, V X) {
    ONE::ST(A, X.L);
    ONE::ST(A + ONE::W, X.H);
  }
  static V S1(double A) { return {ONE::S1(A), ONE::S1(A)}; }
  static V ADD(V A, V B) { return {ONE::ADD(A.L, B.L), ONE::ADD(A.H, B.H)}; }
  static V SUB(V A, V B) { return {ONE::SUB(A.L, B.L), ONE::SUB(A.H, B.H)}; }
  static V MUL(V A, V B) { return {ONE::MUL(A.L, B.L), ONE::MUL(A.H, B.H)}; }
  static V DIV(V A, V B) { return {ONE::DIV(A.L, B.L), ONE::DIV(A.H, B.H)}; }
  static V FMA(V A, V B, V C) { return {ONE::FMA(A.L, B.L, C.L), ONE::FMA(A.H, B.H, C.H)}; }
  static V FNMA(V A, V B, V C) { return {ONE::FNMA(A.L, B.L, C.L), ONE::FNMA(A.H, B.H, C.H)}; }
  static V QUOT(V A, V B) { return {ONE::QUOT(A.L, B.L), ONE::QUOT(A.H, B.H)}; }
  static V GUARD(V U) { return {ONE::GUARD(U.L), ONE::GUARD(U.H)}; }
  static V ROUND(V A) { return {ONE::ROUND(A.L), ONE::ROUND(A.H)}; }
  static V FLOOR(V A) { return {ONE::FLOOR(A.L), ONE::FLOOR(A.H)}; }
  static bool ANYFROM(V A, double LIM) { return ONE::ANYFROM(A.L, LIM) | ONE::ANYFROM(A.H, LIM); }
  static V PICKFROM(V A, double LIM, V X, V Y) {
    return {ONE::PICKFROM(A.L, LIM, X.L, Y.L), ONE::PICKFROM(A.H, LIM, X.H, Y.H)};
  }
  static V SIN(V A) { return {ONE::SIN(A.L), ONE::SIN(A.H)}; }
  static V COS(V A) { return {ONE::COS(A.L), ONE::COS(A.H)}; }
  static void SINCOS(V A, V& S, V& C) {
    ONE::SINCOS(A.L, S.L, C.L);
    ONE::SINCOS(A.H, S.H, C.H);
  }
};
