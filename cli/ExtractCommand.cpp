#include "CliCommon.h"

namespace cli {
namespace {
int Run(const Args&) { throw UsageError{"extract is not built yet"}; }
}  // namespace

extern const TCommand kExtract = {
    "extract",
    "extract   IN -o OUT.vrf [--at S] [--frequency HZ] [--normalize]  one cycle of a recording",
    "usage: morlix-cli extract IN -o OUT.vrf [--at SECONDS] [--frequency HZ] [--normalize]\n",
    {"-o", "--at", "--frequency"},
    {"--normalize"},
    Run,
};

}  // namespace cli
