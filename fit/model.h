// The models the program fits: one name for them wherever a model is asked
// for, fitted or reported.
#pragma once

namespace fit {

// SINGLE: the single slit (Fit 1), DOUBLE: the double slit (Fit 2), EDGE: the
// straight edge's Fresnel pattern. Where no model is meant (the automatic
// fit's choice, or nothing found), the type is std::optional<TMODEL>.
enum class TMODEL { SINGLE, DOUBLE, EDGE };

}  // namespace fit
