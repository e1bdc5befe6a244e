// The bar height read exactly, from GNU MPFR: ln p and ln 20 each rounded to
// nearest to 64 bits, their quotient and 34 times it likewise, truncated
// toward zero. Nothing in it comes from the running processor's logarithm.
#pragma once

// <cstdint> first: MPFR declares its intmax_t functions only after it.
#include <cstdint>
#include <mpfr.h>

#include <cmath>
#include <functional>
#include <vector>

namespace bar_reference {

class TExact {
public:
    TExact()
    {
        mpfr_inits2(64, FLn20, FY, (mpfr_ptr) nullptr);
        mpfr_set_ui(FLn20, 20, MPFR_RNDN);
        mpfr_log(FLn20, FLn20, MPFR_RNDN);
    }
    ~TExact() { mpfr_clears(FLn20, FY, (mpfr_ptr) nullptr); }
    TExact(const TExact&) = delete;
    TExact& operator=(const TExact&) = delete;

    // y - n for p > 0, with y = 34 q.
    double OffsetFrom(double p, long n)
    {
        Y(p);
        mpfr_t d;
        mpfr_init2(d, 128);
        mpfr_sub_si(d, FY, n, MPFR_RNDN);  // exact at 128 bits
        const double r = mpfr_get_d(d, MPFR_RNDN);
        mpfr_clear(d);
        return r;
    }

    int Height(double p)
    {
        if (!(p > 0)) return 0;
        Y(p);
        return static_cast<int>(mpfr_get_si(FY, MPFR_RNDZ));
    }

    // ln x rounded to 64 bits, as sign, exponent and significand of the
    // form the portable type keeps (value = mant 2^(exp - 63)).
    void Log(double x, bool& sign, long& exp, unsigned long long& mant)
    {
        mpfr_t l;
        mpfr_init2(l, 64);
        mpfr_set_d(l, x, MPFR_RNDN);
        mpfr_log(l, l, MPFR_RNDN);
        sign = mpfr_sgn(l) < 0;
        mant = 0;
        exp = 0;
        if (!mpfr_zero_p(l)) {
            mpfr_abs(l, l, MPFR_RNDN);
            exp = mpfr_get_exp(l) - 1;
            mpfr_mul_2si(l, l, 63 - exp, MPFR_RNDN);
            mant = mpfr_get_uj(l, MPFR_RNDN);
        }
        mpfr_clear(l);
    }

    // The double nearest e^(n ln 20 / 34), where y crosses n.
    double Crossing(long n)
    {
        mpfr_t c;
        mpfr_init2(c, 128);
        mpfr_set_ui(c, 20, MPFR_RNDN);
        mpfr_log(c, c, MPFR_RNDN);
        mpfr_mul_si(c, c, n, MPFR_RNDN);
        mpfr_div_ui(c, c, 34, MPFR_RNDN);
        mpfr_exp(c, c, MPFR_RNDN);
        const double r = mpfr_get_d(c, MPFR_RNDN);
        mpfr_clear(c);
        return r;
    }

private:
    void Y(double p)
    {
        mpfr_set_d(FY, p, MPFR_RNDN);  // exact: 53 bits fit in 64
        mpfr_log(FY, FY, MPFR_RNDN);
        mpfr_div(FY, FY, FLn20, MPFR_RNDN);
        mpfr_mul_ui(FY, FY, 34, MPFR_RNDN);
    }

    mpfr_t FLn20, FY;
};

// Every positive double up to 4096 whose y lies within kBand of a whole
// number n other than 0, where the truncation jumps. Around each n they are
// `count` consecutive doubles from `first`; heights rise with p, so those
// from index `jump` on have height lower + 1 and the others `lower`.
constexpr double kBand = 2e-14;
struct TCrossing {
    long n;
    double first;
    int count;
    int jump;
    int lower;
};

// visit(n, p, exact height) for every such double; returns the crossings.
inline std::vector<TCrossing> ForEachDoubleNearAWholeHeight(TExact& exact,
                                                            const std::function<void(long, double, int)>& visit)
{
    std::vector<TCrossing> crossings;
    for (long n = -8450; n <= 94; ++n) {
        if (n == 0) continue;
        const double middle = exact.Crossing(n);
        if (!(middle > 0) || std::fabs(exact.OffsetFrom(middle, n)) > kBand) continue;
        double first = middle;
        for (double p = std::nextafter(first, 0.0); p > 0 && std::fabs(exact.OffsetFrom(p, n)) <= kBand; p = std::nextafter(p, 0.0))
            first = p;
        TCrossing c {n, first, 0, -1, exact.Height(first)};
        for (double p = first; p <= 4096 && std::fabs(exact.OffsetFrom(p, n)) <= kBand; p = std::nextafter(p, 1e300)) {
            const int h = exact.Height(p);
            if (h != c.lower && c.jump < 0) c.jump = c.count;
            visit(n, p, h);
            ++c.count;
        }
        if (c.jump < 0) c.jump = c.count;
        crossings.push_back(c);
    }
    return crossings;
}

}  // namespace bar_reference
