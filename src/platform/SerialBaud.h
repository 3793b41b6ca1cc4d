#pragma once
// The kernel's arbitrary-rate interface (termios2). It lives in a translation
// unit of its own because its header redefines struct termios of <termios.h>.

namespace platform::serial_detail {

// Sets input and output speed of a tty to any rate. Returns 0, or the errno of
// the failed call.
int SetArbitraryBaud(int fd, int rate);
// The output speed the driver reports, or -1 when it cannot be read.
int ReadOutputBaud(int fd);

} // namespace platform::serial_detail
