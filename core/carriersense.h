#pragma once

// The settings of the carrier-sense protocols, scenario-wide.
// 1.25 ms is a = 0.01 for 8192-bit packets at 64 kbps.
inline constexpr double kDefaultPropagationMs = 1.25;
inline constexpr double kMaxPropagationMs = 10000;
inline constexpr double kDefaultPersistence = 0.1;
