#include "fftU.h"

#include "fftDetail.h"

static_assert(TFFT::N == fft_detail::N);

// sin(pi / N) with pi and the sine each rounded to nearest to a 64-bit
// significand, then to a double where it is stored: a constant, so that no
// processor's sine decides the table (the tests check it against MPFR).
double TFFT::SinPiOverN() { return 0x1.921f8becca4bap-9; }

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
