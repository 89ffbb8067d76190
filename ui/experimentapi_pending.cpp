// Stand-in until the summary code lands in the scenario library; the real
// definition overrides this weak one.
#include "experimentapi.h"

__attribute__((weak)) bool SummarizeRaw(const Experiment&, const std::vector<std::string>&, std::ostream&,
                                        std::string& error)
{
    error = "raw lines cannot be summarised by this build";
    return false;
}
