// utypes: containers, callback types, machine constants and the single error
// state shared by every routine of the least-squares engine.
//
// Containers are handles: copying a TVECTOR, TINTVECTOR or TMATRIX shares its
// elements (like a pointer), so a routine that receives one reads and writes
// the caller's storage in place. The handle's constness does not protect the
// elements, exactly as `double* const` does not. Elements live as long as any
// handle refers to them.
//
// Dimensioning (DIMVECTOR, DIMINTVECTOR, DIMMATRIX) acts on the shared
// elements: every handle to them sees the new size. Elements that existed keep
// their values, new ones read 0. A bound outside 0..MAXSIZE empties the
// container and reports nothing. Indexing is unchecked: every engine routine
// only touches the stretch its caller dimensioned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace nlfit {

// Largest upper bound the dimensioning routines accept (32768 elements).
constexpr int32_t MAXSIZE = 32767;

// 2^-52: smallest acceptable Gauss-Jordan pivot, floor of the per-element
// tolerance of the convergence test.
constexpr double MACHEP = 2.220446049250313e-16;
// Golden ratio: bracket expansion of the line search.
constexpr double GOLD = 1.618033988749895;
// 2 - GOLD: placement of the interior points of the golden-section search.
constexpr double CGOLD = 0.38196601125010515;

// Error codes left in the error state by the engine routines.
constexpr int32_t MATOK = 0;
constexpr int32_t OPTOK = 0;
constexpr int32_t OPTNONCONV = -1;    // iteration limit reached
constexpr int32_t MATSING = -2;       // pivot too small
constexpr int32_t OPTSING = -2;       // a linear solve of the minimizer failed
constexpr int32_t MATERRDIM = -3;     // inconsistent dimensions / too few points
constexpr int32_t OPTBIGLAMBDA = -5;  // damping factor grew beyond its limit
constexpr int32_t NLMAXPAR = -6;      // last parameter index above the limit
constexpr int32_t NLNULLPAR = -7;     // a starting parameter is exactly 0

// Handle to a shared array of T with indices 0..UB.
template <typename T>
class THANDLE {
 public:
  THANDLE() = default;

  // Unchecked element access; writes reach every handle sharing the elements.
  T& operator[](int32_t I) const noexcept { return (*ELEMS)[static_cast<size_t>(I)]; }

  // Raw pointer to element 0 (nullptr when empty). Valid until the shared
  // elements are re-dimensioned.
  T* data() const noexcept { return ELEMS ? ELEMS->data() : nullptr; }

  // Number of elements (UB + 1), 0 when empty.
  int32_t size() const noexcept { return ELEMS ? static_cast<int32_t>(ELEMS->size()) : 0; }
  bool empty() const noexcept { return size() == 0; }

  // True when both handles refer to the same elements.
  bool shares(const THANDLE& OTHER) const noexcept { return ELEMS && ELEMS == OTHER.ELEMS; }

  // Give the shared elements the indices 0..UB (UB within 0..MAXSIZE), or
  // empty them; see DIMVECTOR.
  void dim(int32_t UB) {
    if (UB < 0 || UB > MAXSIZE) {
      if (ELEMS) ELEMS->clear();
      return;
    }
    if (!ELEMS) ELEMS = std::make_shared<std::vector<T>>();
    ELEMS->resize(static_cast<size_t>(UB) + 1, T(0));
  }

 private:
  std::shared_ptr<std::vector<T>> ELEMS;
};

using TVECTOR = THANDLE<double>;
using TINTVECTOR = THANDLE<int32_t>;

// Matrix: a shared vector of rows, each row a TVECTOR; A[I][J] is row I,
// column J. Every row is a separate array.
class TMATRIX {
 public:
  TMATRIX() = default;

  TVECTOR& operator[](int32_t I) const noexcept { return (*ROWS)[static_cast<size_t>(I)]; }

  // Number of rows (UB1 + 1), 0 when empty.
  int32_t rows() const noexcept { return ROWS ? static_cast<int32_t>(ROWS->size()) : 0; }
  bool empty() const noexcept { return rows() == 0; }
  bool shares(const TMATRIX& OTHER) const noexcept { return ROWS && ROWS == OTHER.ROWS; }

  // Rows 0..UB1, each with columns 0..UB2; see DIMMATRIX.
  void dim(int32_t UB1, int32_t UB2) {
    if (UB1 < 0 || UB1 > MAXSIZE || UB2 < 0 || UB2 > MAXSIZE) {
      if (ROWS) ROWS->clear();
      return;
    }
    if (!ROWS) ROWS = std::make_shared<std::vector<TVECTOR>>();
    ROWS->resize(static_cast<size_t>(UB1) + 1);
    for (TVECTOR& ROW : *ROWS) ROW.dim(UB2);
  }

 private:
  std::shared_ptr<std::vector<TVECTOR>> ROWS;
};

// Reference to a callback of signature R(ARGS...): a plain function, or a
// member function of an object (the objective of one engine). It holds no
// state of its own and owns nothing: the object must outlive every call.
// Copying it copies the reference. A call is one indirect call, through a
// small forwarding routine that the compiler writes for each target.
template <typename SIG>
class TFUNCREF;

template <typename R, typename... ARGS>
class TFUNCREF<R(ARGS...)> {
 public:
  using TPLAIN = R (*)(ARGS...);

  // No target: false, never called.
  TFUNCREF() noexcept = default;
  TFUNCREF(std::nullptr_t) noexcept {}
  // A plain function (nullptr: no target). Implicit, so a routine taking a
  // TFUNCREF accepts a function name as it is.
  TFUNCREF(TPLAIN F) noexcept {
    if (!F) return;
    TARGET.PLAIN = F;
    THUNK = [](TTARGET T, ARGS... A) -> R { return T.PLAIN(A...); };
  }

  // MEMBER (a member function R (T::*)(ARGS...)) called on OBJ.
  template <auto MEMBER, typename T>
  static TFUNCREF BIND(T& OBJ) noexcept {
    TFUNCREF F;
    F.TARGET.OBJ = &OBJ;
    F.THUNK = [](TTARGET TT, ARGS... A) -> R { return (static_cast<T*>(TT.OBJ)->*MEMBER)(A...); };
    return F;
  }

  explicit operator bool() const noexcept { return THUNK != nullptr; }

  R operator()(ARGS... A) const { return THUNK(TARGET, A...); }

 private:
  union TTARGET {
    void* OBJ;
    TPLAIN PLAIN;
  };
  using TTHUNK = R (*)(TTARGET, ARGS...);

  TTHUNK THUNK = nullptr;
  TTARGET TARGET{nullptr};
};

// Callbacks from the engine into the objective and the model.
// Objective to be minimised at the parameter vector X.
using TFUNCNVAR = TFUNCREF<double(const TVECTOR& X)>;
// Fills the gradient vector G and the Hessian approximation H at X.
using THESSGRAD = TFUNCREF<void(const TVECTOR& X, TVECTOR& G, TMATRIX& H)>;
// Model value at abscissa X for the parameters B.
using TREGFUNC = double (*)(double X, const TVECTOR& B);
// Writes the partial derivatives of the model with respect to the parameters
// at abscissa X into D; Y is the model value there as the caller computed it.
using TDERIVPROC = void (*)(double X, double Y, const TVECTOR& B, TVECTOR& D);

// Indices 0..UB; a bound outside 0..MAXSIZE leaves V empty. Existing
// elements keep their values, new ones are 0.0.
void DIMVECTOR(TVECTOR& V, int32_t UB);
// The same for integers.
void DIMINTVECTOR(TINTVECTOR& V, int32_t UB);
// Rows 0..UB1 with columns 0..UB2; either bound outside 0..MAXSIZE leaves A
// empty.
void DIMMATRIX(TMATRIX& A, int32_t UB1, int32_t UB2);

// The error state (initially 0), set by the engine routines when they finish
// and read by their callers right after the call. Each thread has its own,
// so fits on several threads at once each read their own.
void SETERRCODE(int32_t ERRCODE);
int32_t MATHERR();

// Exchanges two doubles.
inline void FSWAP(double& X, double& Y) noexcept {
  const double T = X;
  X = Y;
  Y = T;
}

}  // namespace nlfit
