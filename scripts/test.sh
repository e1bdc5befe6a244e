#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: a bounded
# fuzz run of the WAVE import, the clipboard, the recovery copy, the bank
# reader, the wavetable import and the formula line, the threads (sound loop, instrument,
# recovery copy) under ThreadSanitizer, the portable extended arithmetic (on
# x86 and, under qemu, on 64-bit ARM), the suite under AddressSanitizer +
# UndefinedBehaviorSanitizer, then the suite as shipped.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test

export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
jobs=$(nproc)

cmake -S . -B build-test -G Ninja >/dev/null
cmake --build build-test -j "$jobs"

cmake -S . -B build-asan -G Ninja -DMORLIX_SANITIZE=ON -DMORLIX_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DMORLIX_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"

cmake -S . -B build-tsan -G Ninja -DMORLIX_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs"

cmake -S . -B build-soft -G Ninja -DMORLIX_SOFT_EXTENDED=ON -DMORLIX_NUMERIC_ONLY=ON >/dev/null
cmake --build build-soft -j "$jobs"
cmake -S . -B build-soft-programs -G Ninja -DMORLIX_SOFT_EXTENDED=ON -DMORLIX_TESTS=OFF -DMORLIX_BENCH=OFF >/dev/null
cmake --build build-soft-programs -j "$jobs" --target morlix morlix-cli

cmake -S . -B build-arm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DMORLIX_NUMERIC_ONLY=ON >/dev/null
cmake --build build-arm -j "$jobs"

echo "== fuzzing the WAVE import for 60 s"
corpus=build-fuzz/corpus
mkdir -p "$corpus"
build-fuzz/fuzz/make_seed_corpus "$corpus"
build-fuzz/fuzz/readwave_fuzz -max_total_time=60 -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus" 2>&1 | tail -n 12

echo "== fuzzing the clipboard's text and audio for 30 s"
mkdir -p build-fuzz/clipboard-corpus
cp "$corpus"/* build-fuzz/clipboard-corpus/ 2>/dev/null || true
printf '1 2 3' > build-fuzz/clipboard-corpus/text
build-fuzz/fuzz/clipboard_fuzz -max_total_time=30 -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 build-fuzz/clipboard-corpus 2>&1 | tail -n 12

echo "== fuzzing the recovery copy's reader for 30 s"
mkdir -p build-fuzz/recovery-corpus
build-fuzz/fuzz/make_recovery_seed build-fuzz/recovery-corpus
build-fuzz/fuzz/recovery_fuzz -max_total_time=30 -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 build-fuzz/recovery-corpus 2>&1 | tail -n 12

echo "== fuzzing the bank reader and the wavetable import for 30 s each"
mkdir -p build-fuzz/bank-corpus build-fuzz/wavetable-corpus
build-fuzz/fuzz/make_bank_seeds build-fuzz/bank-corpus
mv build-fuzz/bank-corpus/*.wav build-fuzz/wavetable-corpus/
build-fuzz/fuzz/bank_fuzz -max_total_time=30 -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 build-fuzz/bank-corpus 2>&1 | tail -n 12
build-fuzz/fuzz/wavetable_fuzz -max_total_time=30 -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 build-fuzz/wavetable-corpus 2>&1 | tail -n 12

echo "== fuzzing the formula line for 30 s"
mkdir -p build-fuzz/formula-corpus
printf 'sin(x) + saw(2*x) * t - square(x, 0.25) / w' > build-fuzz/formula-corpus/seed
build-fuzz/fuzz/formula_fuzz -max_total_time=30 -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/formula.dict -print_final_stats=1 build-fuzz/formula-corpus 2>&1 | tail -n 12

echo "== the sound loop's hand-over, the instrument's threads and the recovery copy's writer under ThreadSanitizer"
ctest --test-dir build-tsan --output-on-failure

echo "== the portable extended arithmetic: no x87 in it, its tests, the native build's very digests"
scripts/check-no-x87.sh build-soft/libmorlix_dsp.a build-soft/libmorlix_wave.a build-soft/libmorlix_preview.a build-soft/libmorlix_bank.a
scripts/check-no-x87.sh --ours "$PWD" build-soft-programs/morlix build-soft-programs/morlix-cli
if scripts/check-no-x87.sh --ours "$PWD" build-test/morlix-cli >/dev/null; then
  echo "the x87 check sees no x87 in the native build either: it is broken"; exit 1
fi
ctest --test-dir build-soft --output-on-failure -j "$jobs"
build-test/tests/numeric_digest > build-soft/native-digest.txt
build-soft/tests/numeric/numeric_digest > build-soft/portable-digest.txt
diff build-soft/native-digest.txt build-soft/portable-digest.txt
cat build-soft/portable-digest.txt

echo "== the numeric units on 64-bit ARM, under qemu: their tests and the native build's very digests"
ctest --test-dir build-arm --output-on-failure -j "$jobs"
qemu-aarch64 -L /usr/aarch64-linux-gnu build-arm/tests/numeric/numeric_digest > build-arm/arm-digest.txt
diff build-soft/native-digest.txt build-arm/arm-digest.txt

echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== tests"
ctest --test-dir build-test --output-on-failure -j "$jobs"
