// Fuzz target: the reply number parser (state::numtext::PARSENUMBER, REPLYVALUE) on
// any text.
//
// Two independent oracles:
//  - the grammar, as a state table (a finite automaton, not the parser's
//    scan): optional leading blanks, optional sign, digits with an optional
//    point and fraction (at least one digit), optional exponent with at least
//    one digit, nothing after it;
//  - the value, from the C library's strtod (the fuzzer runs in the "C"
//    locale, so the point is the separator there too).
// Checked: accepted exactly when the grammar matches; an accepted text gives
// strtod's value (infinity on overflow, a sign-carrying zero on underflow);
// a refused text leaves the output alone and REPLYVALUE gives 0.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzzcheck.h"
#include "state/numtext.h"

namespace {

// States of the number automaton; DEAD refuses the text.
enum State { START, SIGN, INT, POINT_AFTER_INT, POINT_ALONE, FRACTION, EXP, EXP_SIGN, EXP_DIGITS, DEAD };

State next(State s, char c) {
  const bool digit = c >= '0' && c <= '9';
  const bool sign = c == '+' || c == '-';
  const bool point = c == '.';
  const bool exp = c == 'e' || c == 'E';
  switch (s) {
    case START: return c == ' ' ? START : sign ? SIGN : digit ? INT : point ? POINT_ALONE : DEAD;
    case SIGN: return digit ? INT : point ? POINT_ALONE : DEAD;
    case INT: return digit ? INT : point ? POINT_AFTER_INT : exp ? EXP : DEAD;
    case POINT_AFTER_INT: return digit ? FRACTION : exp ? EXP : DEAD;
    case POINT_ALONE: return digit ? FRACTION : DEAD;
    case FRACTION: return digit ? FRACTION : exp ? EXP : DEAD;
    case EXP: return sign ? EXP_SIGN : digit ? EXP_DIGITS : DEAD;
    case EXP_SIGN:
    case EXP_DIGITS: return digit ? EXP_DIGITS : DEAD;
    case DEAD: return DEAD;
  }
  return DEAD;
}

bool grammarAccepts(std::string_view text) {
  State s = START;
  for (const char c : text) s = next(s, c);
  return s == INT || s == POINT_AFTER_INT || s == FRACTION || s == EXP_DIGITS;
}

bool sameDouble(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string_view view(text);

  constexpr double untouched = -12345.25;
  double v = untouched;
  const bool accepted = state::numtext::PARSENUMBER(view, v);
  FUZZ_CHECK(accepted == grammarAccepts(view));

  const double reply = state::numtext::REPLYVALUE(view);
  if (!accepted) {
    FUZZ_CHECK(sameDouble(v, untouched));
    FUZZ_CHECK(sameDouble(reply, 0.0));
    return 0;
  }
  FUZZ_CHECK(!std::isnan(v));
  FUZZ_CHECK(sameDouble(reply, v));

  // strtod reads the same text (the grammar admits no NUL, so c_str() ends
  // where the text does). Below the smallest normal double strtod may give a
  // subnormal where the parser gives zero, or the reverse: both are within
  // the same tiny distance of the text's value.
  char* end = nullptr;
  const double ref = std::strtod(text.c_str(), &end);
  FUZZ_CHECK(end == text.c_str() + text.size());
  if (std::fabs(ref) < 2.2250738585072014e-308 || std::fabs(v) < 2.2250738585072014e-308) {
    FUZZ_CHECK(std::fabs(ref - v) < 2.2250738585072014e-308);
    FUZZ_CHECK(std::signbit(ref) == std::signbit(v));
  } else {
    FUZZ_CHECK(sameDouble(v, ref));
  }
  return 0;
}
