#include "platform/FileDescriptor.h"

#include <unistd.h>

namespace km5 {

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void FileDescriptor::reset(int fd) {
    if (m_fd >= 0 && m_fd != fd)
        ::close(m_fd);
    m_fd = fd;
}

bool FileDescriptor::close() {
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
}

} // namespace km5
