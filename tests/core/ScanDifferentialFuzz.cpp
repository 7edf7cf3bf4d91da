// The scan road against the read road (ScanDifferential) as a fuzz target, with the toolkit's
// settings the router reads peers' datasets with. Built by tools/fuzz-scan.sh with clang and
// libFuzzer; built by CMake without it (scan_differential_replay), a program that replays the
// input files named on its command line, so that what the fuzzer found can be run again with the
// normal build. An input on which the roads differ aborts.

#include "ScanDifferential.h"

#include "Dicom/core/DcmBoundedParser.h"

#include <dcmtk/oflog/oflog.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The toolkit's warnings about broken input would drown the fuzzer's output.
    OFLog::configure(OFLogger::OFF_LOG_LEVEL);
    Dicom::UsePeerDatasetSettings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string difference = ScanDiff::Compare(ScanDiff::Decode(data, size));
    if (!difference.empty()) {
        std::fprintf(stderr, "the roads differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}

#ifndef QUENDRA_LIBFUZZER
int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        if (!in.eof() && !in.good()) {
            std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
            return 2;
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        std::printf("%s: the roads agree\n", argv[i]);
    }
    return 0;
}
#endif
