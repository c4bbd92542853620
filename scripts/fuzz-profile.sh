#!/bin/sh
# Builds the profile layer's libFuzzer target with clang and runs it on the seed corpus.
#   scripts/fuzz-profile.sh [seconds]       (default 600)
# New inputs go to build-fuzz/corpus, crashing inputs to build-fuzz/artifacts; copy a crashing input
# into tests/store/fuzz-corpus once it is fixed, so that tst_profilefuzz replays it.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-600}
scripts/install-deps.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build build-fuzz --target profile_fuzzer
mkdir -p build-fuzz/corpus build-fuzz/artifacts
exec build-fuzz/tests/store/profile_fuzzer -max_total_time="$seconds" -print_final_stats=1 \
    -dict=tests/store/fuzz/profile.dict -artifact_prefix=build-fuzz/artifacts/ \
    build-fuzz/corpus tests/store/fuzz-corpus
