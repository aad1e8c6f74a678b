// Quantiles from counts: the order statistics either side of (n - 1) q
// are each found in their bin and the two joined linearly, as quantile()
// joins the exact ones.
#include "BandGatherer.h"

#include <algorithm>
#include <cmath>

namespace trace {

BandGatherer::BandGatherer(std::size_t elements)
    : elements_(elements), counts_(elements * kBins, 0), totals_(elements, 0), least_(std::nan("")),
      most_(std::nan("")) {}

void BandGatherer::add(std::size_t element, double amount, bool limit) {
    if (std::isnan(amount))
        return;
    if (amount > 0 && std::isfinite(amount)) {
        least_ = std::isnan(least_) ? amount : std::min(least_, amount);
        most_ = std::isnan(most_) ? amount : std::max(most_, amount);
    }
    if (limit)
        return;
    std::size_t bin = 0;
    if (amount > 0) {
        const double at = (std::log10(amount) - kLowest) * kPerDecade;
        bin = 1 + static_cast<std::size_t>(std::clamp(at, 0.0, static_cast<double>(kBins - 2)));
    }
    ++counts_[element * kBins + bin];
    ++totals_[element];
}

double BandGatherer::quantile(std::size_t element, double q) const {
    const long n = totals_[element];
    if (n == 0)
        return std::nan("");
    const std::uint32_t* counts = &counts_[element * kBins];
    const double h = static_cast<double>(n - 1) * q;
    const long lo = static_cast<long>(std::floor(h));
    // The k-th amount in order (from 0), placed within its bin.
    const auto orderStatistic = [&](long k) {
        long before = 0;
        for (std::size_t b = 0; b < kBins; ++b) {
            if (k < before + static_cast<long>(counts[b])) {
                if (b == 0)
                    return 0.0;
                const double within = (static_cast<double>(k - before) + 0.5) / counts[b];
                return std::pow(10.0, kLowest + (static_cast<double>(b - 1) + within) / kPerDecade);
            }
            before += counts[b];
        }
        return std::nan("");
    };
    const double a = orderStatistic(lo);
    if (lo + 1 >= n)
        return a;
    return a + (orderStatistic(lo + 1) - a) * (h - static_cast<double>(lo));
}

Band BandGatherer::band() const {
    Band b;
    for (std::size_t e = 0; e < elements_; ++e) {
        b.rows.push_back(totals_[e]);
        b.p10.push_back(quantile(e, 0.1));
        b.median.push_back(quantile(e, 0.5));
        b.p90.push_back(quantile(e, 0.9));
    }
    return b;
}

} // namespace trace
