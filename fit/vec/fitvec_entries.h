// The entry points of an instruction-set path (declared in fitvec_paths.h),
// on the kernels of fitkern.h and edgekern.h. Included by each path's file inside its own
// namespace fit::vec::<path>, after the unnamed namespace with TR, TE and the
// kernels; includes nothing itself.

void MODEL1(const double* X, double* Y, int32_t N, const double* B) { KMODEL<false>(X, Y, N, B); }
void MODEL2(const double* X, double* Y, int32_t N, const double* B) { KMODEL<true>(X, Y, N, B); }
double RESID1(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B) {
  return KRESID<false>(X, Y, YC, R, N, B);
}
double RESID2(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B) {
  return KRESID<true>(X, Y, YC, R, N, B);
}
void DERIV1(const double* X, int32_t N, const double* B, double* const* D) { KDERIV1(X, N, B, D); }
void DERIV2(const double* X, int32_t N, const double* B, double* const* D) { KDERIV2(X, N, B, D); }
void EDGEMODEL(const double* X, double* Y, int32_t N, const double* B, int32_t SIDE) {
  KEDGEMODEL(X, Y, N, B, SIDE);
}
double EDGERESID(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B,
                 int32_t SIDE) {
  return KEDGERESID(X, Y, YC, R, N, B, SIDE);
}
void EDGEDERIV(const double* X, int32_t N, const double* B, int32_t SIDE, double* const* D) {
  KEDGEDERIV(X, N, B, SIDE, D);
}
void EDGESCREEN(const double* X, const double* Y, int32_t N, int32_t SIDE, double EDGE, double W,
                const double* T, double* SUMS) {
  KEDGESCREEN(X, Y, N, SIDE, EDGE, W, T, SUMS);
}
void EDGEBOX(const double* X, int32_t N, const double* B, int32_t SIDE, const fit::vec::TBOXRULE& RULE,
             double* Y, double* const* D) {
  KEDGEBOX(X, N, B, SIDE, RULE, Y, D);
}
