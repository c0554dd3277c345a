// How the host names a device.
#pragma once

#include <cstdint>
#include <string>

namespace dos::host {

// "8:1": the major and minor numbers of a PathStatus::device, as
// /sys/dev/block names the block device.
std::string DeviceNumberText(uint64_t device);

}  // namespace dos::host
