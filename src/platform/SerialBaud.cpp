// Only <asm/termbits.h> may define struct termios here: never include <termios.h>.
#include "platform/SerialBaud.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace platform::serial_detail {

int SetArbitraryBaud(int fd, int rate) {
    if (rate <= 0) return EINVAL;
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return errno;
    // Clears the output speed code and, shifted by IBSHIFT, the input one, so only BOTHER remains
    // and the driver takes c_ispeed and c_ospeed as plain rates.
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(rate);
    tio.c_ospeed = static_cast<speed_t>(rate);
    if (::ioctl(fd, TCSETS2, &tio) != 0) return errno;
    return 0;
}

int ReadOutputBaud(int fd) {
    struct termios2 tio {};
    // Failure gives -1 rather than an errno; Configure checks a rate only when the result is above
    // 0.
    if (::ioctl(fd, TCGETS2, &tio) != 0) return -1;
    return static_cast<int>(tio.c_ospeed);
}

} // namespace platform::serial_detail
