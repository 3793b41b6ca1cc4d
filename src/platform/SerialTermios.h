#pragma once
// How a port's settings become a termios record; apart from the port so that the
// settings a pseudo-terminal cannot hold (data bits, parity) can be checked too.
#include <string>
#include <termios.h>

#include "platform/SerialPort.h"

namespace platform::serial_detail {

// Makes t raw and puts the settings into it; t comes from the device, so that a
// parity of '\0' keeps the device's. False with the reason for a setting no
// device can take.
bool MakeRawTermios(const SerialSettings& s, struct termios& t, std::string* error);

} // namespace platform::serial_detail
