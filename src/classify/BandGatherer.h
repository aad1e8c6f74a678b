#pragma once

#include "TracePattern.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trace {

// The median and 10-90 % band of more patterns than are worth keeping, in
// memory that does not grow with the rows: each element's amounts are
// counted in bins of 1/4096 of a decade from 1e-8 to 1e8 times the set's
// (amounts beyond go to the end bins; 0 and below to a bin of their own).
// A quantile is placed within its bin as if the bin's amounts were spread
// evenly over it, so it lies within 0.06 % of the exact figure (bandOf's),
// a twentieth of a pixel of the plot.
class BandGatherer {
public:
    explicit BandGatherer(std::size_t elements);

    // An amount of the element along the pattern (NaN: none); a limit
    // widens the range but is no amount of the band.
    void add(std::size_t element, double amount, bool limit);
    Band band() const;
    // The least and greatest amount above 0 added (limits too); NaN for none.
    double least() const { return least_; }
    double most() const { return most_; }

private:
    static constexpr int kPerDecade = 4096;
    static constexpr int kLowest = -8, kHighest = 8;
    static constexpr std::size_t kBins = std::size_t(kHighest - kLowest) * kPerDecade + 1;
    double quantile(std::size_t element, double q) const;

    std::size_t elements_;
    std::vector<std::uint32_t> counts_; // kBins per element; bin 0 holds 0 and below
    std::vector<long> totals_;
    double least_, most_;
};

} // namespace trace
