#include "workbench/displaysettings.h"

#include <algorithm>

#include "workbench/fieldreaders.h"

const std::vector<DisplaySetting>& DisplaySettings()
{
    static const std::vector<DisplaySetting> rows = {
        {"dsusec", 1, 100, 10, 5},
        {"bwusec", 1, 100, 10, 5},
        {"dswidth", 100, 500, 200, 20},
        {"bwwidth", 100, 500, 200, 20},
        {"delay", 0, static_cast<int32_t>(kMaxDelay), 0, 0},
    };
    return rows;
}

const DisplaySetting* DisplaySettingOf(std::string_view key)
{
    for (const DisplaySetting& s : DisplaySettings())
        if (key == s.key) return &s;
    return nullptr;
}

int32_t HeldToBounds(const DisplaySetting& s, int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, s.low, s.high));
}
