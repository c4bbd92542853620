// libFuzzer entry for the profile layer.
#include "profilefuzz.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    const QString problem = fuzzProfileOnce(QByteArrayView(data, qsizetype(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "profile invariant broken: %s\n", problem.toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}
