/*
 * Splits a device number and joins major and minor with a colon.
 */
#include "platform/posix/device_number.h"

#include <sys/sysmacros.h>

namespace dos::host {

std::string DeviceNumberText(uint64_t device) {
  return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

}  // namespace dos::host
