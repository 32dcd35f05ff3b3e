// Arc to time: degrees, minutes and seconds of arc to hours, minutes and
// seconds of time, at 15 units of arc to one unit of time.
#pragma once

#include "runtime/arithmetic/real_arithmetic.h"

namespace archours {

struct ArcToTime {
    Single time_hours = 0;
    Single time_minutes = 0;
    Single time_seconds = 0;
    Single shown_seconds = 0;  // time_seconds cut to three decimals, for printing
};

// Every right-hand side is evaluated in Extended on the current arithmetic
// form and rounded to Single only where it is assigned, as the old program
// did; the precision lost at each store is part of the result.
// `mark_step` is told each step (1 to 8) before it is computed, so that the
// caller can name the step in an error report.
using StepMarker = void (*)(int step);
ArcToTime convert_arc_to_time(Single arc_degrees, Single arc_minutes, Single arc_seconds, StepMarker mark_step);

// The same one operation at a time, each one's faults raised as it ends: what
// runs where the form has no chain of its own (ArithmeticForm::arc_to_time)
// or its chain reports a fault, and what that chain is held against.
ArcToTime convert_arc_to_time_by_steps(Single arc_degrees, Single arc_minutes, Single arc_seconds,
                                       StepMarker mark_step);

}  // namespace archours
