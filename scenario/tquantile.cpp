#include "tquantile.h"

#include <cmath>

namespace {
using Real = long double;
const Real kPi = 3.141592653589793238462643383279502884L;

// P(|T| < t) for an integer dof, by the finite series of Abramowitz and
// Stegun 26.7.3 (odd dof) and 26.7.4 (even dof): all terms positive, so no
// cancellation however many there are.
Real CentralMass(Real t, uint64_t dof)
{
    const Real v = static_cast<Real>(dof);
    const Real theta = std::atan2(t, std::sqrt(v));
    const Real c2 = v / (v + t * t);
    const Real s = t / std::sqrt(v + t * t);
    if (dof % 2 == 1) {
        Real sum = 0;
        Real term = std::sqrt(c2);  // cos(theta)
        for (uint64_t k = 1; 2 * k + 1 <= dof; ++k) {
            sum += term;
            term *= static_cast<Real>(2 * k) / static_cast<Real>(2 * k + 1) * c2;
        }
        return 2 / kPi * (theta + s * sum);
    }
    Real sum = 0;
    Real term = 1;
    for (uint64_t k = 0; 2 * k + 2 <= dof; ++k) {
        sum += term;
        term *= static_cast<Real>(2 * k + 1) / static_cast<Real>(2 * k + 2) * c2;
    }
    return s * sum;
}

Real Density(Real t, uint64_t dof)
{
    const Real v = static_cast<Real>(dof);
    const Real lognorm = std::lgamma((v + 1) / 2) - std::lgamma(v / 2) - std::log(v * kPi) / 2;
    return std::exp(lognorm - (v + 1) / 2 * std::log1p(t * t / v));
}
}  // namespace

double StudentT975(uint64_t dof)
{
    if (dof == 0) return 0;
    const double z = 1.959963984540054;  // the normal quantile, below every t quantile
    if (dof > 5000) {
        // Abramowitz and Stegun 26.7.5; its next term is below 1e-19 here.
        const double z2 = z * z, z3 = z2 * z, z5 = z3 * z2, z7 = z5 * z2, z9 = z7 * z2;
        const double g1 = (z3 + z) / 4;
        const double g2 = (5 * z5 + 16 * z3 + 3 * z) / 96;
        const double g3 = (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / 384;
        const double g4 = (79 * z9 + 776 * z7 + 1482 * z5 - 1920 * z3 - 945 * z) / 92160;
        const double v = static_cast<double>(dof);
        return z + g1 / v + g2 / (v * v) + g3 / (v * v * v) + g4 / (v * v * v * v);
    }
    // Newton's method on a concave function from below the root climbs to it
    // without overshooting; the last steps only polish the rounding.
    Real t = z;
    for (int i = 0; i < 200; ++i) {
        const Real step = (0.95L - CentralMass(t, dof)) / (2 * Density(t, dof));
        t += step;
        if (!(std::fabs(step) > t * 1e-18L)) break;
    }
    return static_cast<double>(t);
}
