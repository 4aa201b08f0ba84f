// A file's ownership: closed with its object, moved with its descriptor.
#include "Platform/File.h"

#include <utility>

namespace Oryx::Platform {

File::~File() {
    Close();
}

File::File(File&& other) noexcept : m_fd(other.m_fd), m_error(std::move(other.m_error)) {
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_error = std::move(other.m_error);
        other.m_fd = -1;
    }
    return *this;
}

} // namespace Oryx::Platform
