#include "conversion/arc_to_time.h"

#include <bit>
#include <cstdint>

namespace archours {
namespace {

bool not_less_than(Single variable, Extended constant) {
    return compare_reals(load_single(variable), constant) != Ordering::less;
}

bool finite(Single x) { return (std::bit_cast<std::uint32_t>(x) & 0x7F800000u) != 0x7F800000u; }

}  // namespace

// The form's chain, where it has one, when it reports no fault: finite
// values never fault here, and a non-finite one takes the steps, whose
// faults and their order the chain need not follow.
ArcToTime convert_arc_to_time(Single arc_degrees, Single arc_minutes, Single arc_seconds, StepMarker mark_step) {
    const auto chain = current_arithmetic().arc_to_time;
    if (chain && finite(arc_degrees) && finite(arc_minutes) && finite(arc_seconds)) {
        const ArcToTimeChain c = chain(arc_degrees, arc_minutes, arc_seconds);
        if (c.faults == fault_none) {
            for (int step = 1; step <= 8; ++step) mark_step(step);  // as the steps leave them
            return {c.hours, c.minutes, c.seconds, c.shown};
        }
    }
    return convert_arc_to_time_by_steps(arc_degrees, arc_minutes, arc_seconds, mark_step);
}

ArcToTime convert_arc_to_time_by_steps(Single arc_degrees, Single arc_minutes, Single arc_seconds,
                                       StepMarker mark_step) {
    // The program's constants are Singles like every other value of it.
    const Extended fifteen = load_single(15.0f);
    const Extended sixty = load_single(60.0f);
    const Extended minus_sixty = load_single(-60.0f);
    const Extended one = load_single(1.0f);
    const Extended thousand = load_single(1000.0f);

    ArcToTime t;

    mark_step(1);
    t.time_hours = store_single(divide(load_single(arc_degrees), fifteen));
    t.time_minutes = store_single(divide(load_single(arc_minutes), fifteen));
    t.time_seconds = store_single(divide(load_single(arc_seconds), fifteen));

    mark_step(2);
    {
        const Extended hours = load_single(t.time_hours);
        const Extended fraction = subtract(hours, round_down(hours));
        t.time_minutes = store_single(add(multiply(fraction, sixty), load_single(t.time_minutes)));
    }

    mark_step(3);
    {
        const Extended minutes = load_single(t.time_minutes);
        const Extended fraction = subtract(minutes, round_down(minutes));
        t.time_seconds = store_single(add(multiply(fraction, sixty), load_single(t.time_seconds)));
    }

    mark_step(4);
    t.time_hours = store_single(round_down(load_single(t.time_hours)));
    t.time_minutes = store_single(round_down(load_single(t.time_minutes)));

    // One carry at each level, seconds first so that it can set off the
    // minutes carry; neither is repeated.
    mark_step(5);
    if (not_less_than(t.time_seconds, sixty)) {
        t.time_seconds = store_single(add(load_single(t.time_seconds), minus_sixty));
        t.time_minutes = store_single(add(load_single(t.time_minutes), one));
    }

    mark_step(6);
    if (not_less_than(t.time_minutes, sixty)) {
        t.time_minutes = store_single(add(load_single(t.time_minutes), minus_sixty));
        t.time_hours = store_single(add(load_single(t.time_hours), one));
    }

    // Hours are left as they are: no wrap at 24, negative hours stay.
    mark_step(7);

    // Cut, never rounded up: the product and the quotient stay Extended.
    mark_step(8);
    t.shown_seconds = store_single(divide(round_down(multiply(load_single(t.time_seconds), thousand)), thousand));

    return t;
}

}  // namespace archours
