// The configurator's menu: sixteen numbered items below a title line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/settings_block.h"

namespace kypcfg {

inline constexpr int kValueColumn = 48;
inline constexpr int kProgramColumn = 35;

// The text of the item lines (row = item + 3), values at their columns.
std::vector<std::string> MenuLines(const kyp::SettingsBlock& block, std::string_view path);

// Clears the screen in the block's colours and draws title and items.
void DrawMenu(const kyp::SettingsBlock& block, std::string_view path);

}  // namespace kypcfg
