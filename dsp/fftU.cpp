#include "fftU.h"

#include "fftDetail.h"

#include <cmath>

static_assert(TFFT::N == fft_detail::N);

// The one value the table takes from the mathematical library: sin(pi / N),
// rounded to a double where it is stored. The portable path has the very
// double that the x87's sine gives (a test compares the two on x86).
double TFFT::SinPiOverN()
{
#ifdef MORLIX_EXTENDED_IS_SOFT
    return 0x1.921f8becca4bap-9;
#else
    const long double pi = 3.141592653589793238462643383279502884L;
    return static_cast<double>(std::sin(pi / N));
#endif
}

TFFT::TFFT()
{
    MakeSinTable();
    MakeBitRev();
}

void TFFT::MakeSinTable() { fft_detail::MakeSinTable<TExtended>(FSinTable, SinPiOverN()); }

void TFFT::MakeBitRev()
{
    std::int32_t i = 0, j = 0;
    for (;;) {
        FBitRev[i] = j;
        ++i;
        if (i >= N) break;
        std::int32_t k = N / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

void TFFT::Transform(bool inverse) { fft_detail::Transform<TExtended>(Re, Im, FSinTable, FBitRev, inverse); }

void TFFT::CalcPower() { fft_detail::CalcPower<TExtended>(Re, Im, Power); }
