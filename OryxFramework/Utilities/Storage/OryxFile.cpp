/*
 * Opens a file through the platform layer and shares it between copies of OryxFile. Open builds
 * the path, maps the flags and wraps the opened Platform::File in a reference-counted
 * LFileDescriptor held through an RCPtr. Every copy of the object holds that same descriptor, so a
 * Seek, Read or Write through one copy moves the position that all copies see. Each I/O call
 * raises a RuntimeError when the object is closed or the platform returns a negative result. The
 * free path helpers convert String paths to UTF-8 and classify them with Platform::GetPathKind.
 */
#include "Utilities/Storage/OryxFile.h"

#include "Platform/File.h"
#include "Platform/FileSystem.h"
#include "Utilities/Storage/Exception.h"

#include <string>
#include <utility>

namespace Oryx {

// The descriptor shared by the copies of one OryxFile. It is closed, and
// the file deleted when asked for, when the last copy lets go.
class LFileDescriptor final : public virtual LRefCountedObject {
public:
    LFileDescriptor(Platform::File file, std::string path, bool deleteOnClose)
        : m_file(std::move(file)), m_path(std::move(path)), m_deleteOnClose(deleteOnClose) {}
    // Runs when the last RCPtr lets go. The file is closed before it is removed, and the path
    // removed is the one Open handed over.
    ~LFileDescriptor() override {
        m_file.Close();
        if (m_deleteOnClose)
            Platform::RemoveFile(m_path);
    }
    LFileDescriptor(const LFileDescriptor&) = delete;
    LFileDescriptor& operator=(const LFileDescriptor&) = delete;

    Platform::File& File() noexcept { return m_file; }

private:
    Platform::File m_file;
    std::string m_path;
    bool m_deleteOnClose;
};

namespace {

std::string ToPlatformPath(const String& path) {
    return path.ToUTF8().ToStd();
}

} // namespace

OryxFile::OryxFile() noexcept = default;
// Copying copies the RCPtr, so both objects name one descriptor and one file position, and neither
// closes the file while the other still holds it.
OryxFile::OryxFile(const OryxFile& other) = default;
OryxFile& OryxFile::operator=(const OryxFile& other) = default;
OryxFile::OryxFile(OryxFile&& other) noexcept = default;
OryxFile& OryxFile::operator=(OryxFile&& other) noexcept = default;
OryxFile::~OryxFile() = default;

ORYXRESULT OryxFile::Open(const String& folder, const String& fileName, std::uint32_t flags) {
    if (IsOpen())
        return S_FALSE;
    // Example: folder "/data" and name "a.txt" give "/data/a.txt"; an empty name makes the folder
    // the whole path.
    const String path = fileName.IsEmpty() ? folder : CombinePath(folder, fileName);
    if (path.IsEmpty())
        ORYX_RAISE(RuntimeError, "invalid pathname", "Oryx::OryxFile::Open");

    Platform::FileOpenMode mode;
    mode.write = (flags & OryxFileFlags::Write) != 0;
    mode.create = (flags & OryxFileFlags::Create) != 0;
    // Exclusive counts only together with Create; on its own it is dropped.
    mode.exclusive = mode.create && (flags & OryxFileFlags::Exclusive) != 0;
    const std::string platformPath = ToPlatformPath(path);
    Platform::File file;
    // Nothing in this object changes before the file is open, so a raise here leaves it closed
    // with its old fields.
    if (!file.Open(platformPath, mode))
        ORYX_RAISE(RuntimeError, "open", "Oryx::OryxFile::Open");

    m_descriptor =
        new LFileDescriptor(std::move(file), platformPath, (flags & OryxFileFlags::DeleteOnClose) != 0);
    m_flags = flags;
    m_fileName = fileName;
    m_path = path;
    return S_OK;
}

ORYXRESULT OryxFile::Close() {
    // Only this copy's reference is dropped; the flags, name and path stay as they were.
    m_descriptor = nullptr;
    return S_OK;
}

// Example: Read(buf, 10, 100) seeks to byte 100 and reads up to 10 bytes, which leaves the shared
// position at 100 plus the count read. With offset -1 on a closed object, done becomes -1 and the
// error is "read".
std::int64_t OryxFile::Read(void* buffer, std::size_t size, std::int64_t offset) {
    // A closed file fails as a closed descriptor would.
    if (offset != -1 && (!IsOpen() || m_descriptor->File().Seek(offset, Platform::SeekOrigin::Begin) < 0))
        ORYX_RAISE(RuntimeError, "lseek", "Oryx::OryxFile::Read");
    const std::int64_t done = IsOpen() ? m_descriptor->File().Read(buffer, size) : -1;
    if (done < 0)
        ORYX_RAISE(RuntimeError, "read", "Oryx::OryxFile::Read");
    return done;
}

std::int64_t OryxFile::Write(const void* buffer, std::size_t size, std::int64_t offset) {
    // The test uses the flags kept from Open, so a never-opened object (flags 0) raises "file is
    // read only" before anything else.
    if ((m_flags & OryxFileFlags::Write) == 0)
        ORYX_RAISE(RuntimeError, "file is read only", "Oryx::OryxFile::Write");
    if (offset != -1 && (!IsOpen() || m_descriptor->File().Seek(offset, Platform::SeekOrigin::Begin) < 0))
        ORYX_RAISE(RuntimeError, "lseek", "Oryx::OryxFile::Write");
    const std::int64_t done = IsOpen() ? m_descriptor->File().Write(buffer, size) : -1;
    if (done < 0)
        ORYX_RAISE(RuntimeError, "write", "Oryx::OryxFile::Write");
    return done;
}

std::int64_t OryxFile::Seek(std::int64_t offset, int origin) {
    std::int64_t position = -1;
    // A closed object, or an origin outside 0 to 2, leaves position at -1, and the check below
    // then raises.
    if (IsOpen() && origin >= SeekBegin && origin <= SeekEnd)
        position = m_descriptor->File().Seek(offset, static_cast<Platform::SeekOrigin>(origin));
    if (position < 0)
        ORYX_RAISE(RuntimeError, "lseek", "Oryx::OryxFile::Seek");
    return position;
}

std::int64_t OryxFile::GetLength() const {
    const std::int64_t length = IsOpen() ? m_descriptor->File().Length() : -1;
    if (length < 0)
        ORYX_RAISE(RuntimeError, "fstat", "Oryx::OryxFile::GetLength");
    return length;
}

String CombinePath(const String& folder, const String& name) {
    if (folder.IsEmpty())
        return name;
    String path(folder);
    // Only the last unit is tested, so "a/" plus "b" gives "a/b", and "a\" plus "b" keeps the
    // backslash and gives "a\b".
    if (!IsPathSeparator(folder[folder.GetLength() - 1]))
        path += kPathSeparator;
    path += name;
    return path;
}

ORYXRESULT EnsureDirectory(const String& path) {
    const std::string platformPath = ToPlatformPath(path);
    switch (Platform::GetPathKind(platformPath)) {
    case Platform::PathKind::Directory:
        return S_FALSE;
    case Platform::PathKind::Other:
        return E_FAIL;
    case Platform::PathKind::Missing:
        break;
    }
    // Every folder above, then the folder itself. The first character is
    // skipped, so that a leading separator names no empty folder; folders
    // that exist already simply fail to be made again.
    for (std::size_t i = 1; i < platformPath.size(); ++i) {
        // Example: "a/b/c" makes "a", then "a/b", then "a/b/c". The results of MakeDirectory are
        // ignored, and only the final GetPathKind decides the result.
        if (platformPath[i] == '/' || platformPath[i] == '\\')
            Platform::MakeDirectory(platformPath.substr(0, i));
    }
    Platform::MakeDirectory(platformPath);
    return Platform::GetPathKind(platformPath) == Platform::PathKind::Directory ? S_OK : E_FAIL;
}

bool FileExists(const String& path) {
    // Missing and Directory both give false.
    return Platform::GetPathKind(ToPlatformPath(path)) == Platform::PathKind::Other;
}

} // namespace Oryx
