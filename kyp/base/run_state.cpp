#include "kyp/base/run_state.h"

#include "kyp/base/settings_image.h"

namespace kyp {

RunState run;

namespace {
// Attribute of text colour t on background b, as the console facility sets it.
uint8_t Attribute(uint8_t text, uint8_t background) {
  uint8_t a = static_cast<uint8_t>(((background % 8) << 4) | (text % 16));
  if (text > 15) a |= 0x80;
  return a;
}
}  // namespace

uint8_t RunState::WindowColours() const {
  return Attribute(settings.ForegroundColor, settings.BackgroundColor);
}

uint8_t RunState::BarColours() const {
  return Attribute(settings.BackgroundColor, settings.ForegroundColor);
}

void ResetRunState() {
  run = RunState();
  run.settings = LoadedSettingsBlock();
  for (auto& e : run.DriveIdentityTable) e = " ";
}

std::string CutToCapacity(std::string_view s, size_t capacity) {
  return std::string(s.substr(0, capacity));
}

}  // namespace kyp
