// What choosing a menu item does to the block in memory.
#pragma once

#include "common/settings_block.h"

namespace kypcfg {

inline constexpr int kSaveItem = 0;
inline constexpr int kLastItem = 15;

// Performs item 1 to 15 on the block (item 0 is the caller's).  Fields ask
// on the input row; Ctrl-C there calls onCancel.
void PerformItem(int item, kyp::SettingsBlock& block, void (*onCancel)());

// 0 becomes 1, anything else 0.
void Toggle(uint8_t& flag);

// Blank, then '*', then '=', then blank again; other values stay.
void CycleDefaultCommandLine(uint8_t& c);

}  // namespace kypcfg
