#pragma once
// The display settings both editions offer, one row each: the time scales
// of the two time displays (time units per pixel), their widths, and the
// delay between events; with their bounds, which the sliders and fields
// take and which a value given from outside is held to.
#include <cstdint>
#include <string_view>
#include <vector>

struct DisplaySetting {
    const char* key;  // as the page names it: "dsusec"
    int32_t low, high, start;
    int32_t ticks;    // a slider's tick interval (0: no slider)
};
const std::vector<DisplaySetting>& DisplaySettings();
// The row of a key, or null.
const DisplaySetting* DisplaySettingOf(std::string_view key);
// A value held to the row's bounds.
int32_t HeldToBounds(const DisplaySetting& setting, int64_t value);
