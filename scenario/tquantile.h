#pragma once
#include <cstdint>

// The 0.975 quantile of Student's t distribution with dof degrees of freedom
// (dof >= 1): the factor of a 95 % two-sided confidence interval of a mean.
// Accurate to the last bits of a double: solved from the exact distribution
// function of an integer dof, and from the Cornish-Fisher expansion only where
// its neglected terms are far below a double's resolution.
double StudentT975(uint64_t dof);
