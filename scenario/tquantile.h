#pragma once
#include <cstdint>

// The 0.975 quantile of Student's t distribution with dof degrees of freedom
// (dof >= 1): the factor of a 95 % two-sided confidence interval of a mean.
// Tabulated to 1e-9 up to 30 degrees; beyond, the Cornish-Fisher expansion
// in 1/dof, good to about 1e-6 there and exact in the limit (1.959964).
double StudentT975(uint64_t dof);
