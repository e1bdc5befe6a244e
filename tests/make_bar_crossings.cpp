// Writes bar_crossings.inc: around every whole height, the doubles whose
// exact height a fast logarithm could miss, as MPFR gives them. Run once;
// the tests check the kept file against MPFR wherever they have it.
#include "BarReference.h"

#include <cstdio>

int main()
{
    bar_reference::TExact exact;
    const auto crossings = bar_reference::ForEachDoubleNearAWholeHeight(exact, [](long, double, int) {});
    std::printf("// Made by make_bar_crossings from MPFR: {n, first double, count, index of the\n"
                "// first at height lower + 1, lower}. Heights rise with the power.\n");
    for (const auto& c : crossings) std::printf("{%ld, %a, %d, %d, %d},\n", c.n, c.first, c.count, c.jump, c.lower);
    return 0;
}
