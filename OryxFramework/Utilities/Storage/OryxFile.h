#pragma once
// OryxFile: a file over a descriptor, with framework errors. Copies of a
// file object share one open descriptor; the last copy to let go closes it
// (and deletes the file when it was opened with OryxFileFlags::DeleteOnClose).
//
// Also the path helpers of the storage layer: composing a folder and a file
// name, making sure a folder exists, and testing for a file.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/String.h"

#include <cstddef>
#include <cstdint>

namespace Oryx {

class LFileDescriptor;

// Open flags of OryxFile. Reading is always possible.
namespace OryxFileFlags {
inline constexpr std::uint32_t Read = 0x10000;
inline constexpr std::uint32_t Write = 0x20000;          // open read-write
inline constexpr std::uint32_t Exclusive = 0x40000;      // with Create: fail when the file exists
inline constexpr std::uint32_t Create = 0x80000;         // create the file when it is missing
inline constexpr std::uint32_t DeleteOnClose = 0x100000; // delete the file when the last copy closes
} // namespace OryxFileFlags

class OryxFile {
public:
    // Origins of Seek.
    static constexpr int SeekBegin = 0;
    static constexpr int SeekCurrent = 1;
    static constexpr int SeekEnd = 2;

    OryxFile() noexcept;
    OryxFile(const OryxFile& other);
    OryxFile& operator=(const OryxFile& other);
    OryxFile(OryxFile&& other) noexcept;
    OryxFile& operator=(OryxFile&& other) noexcept;

    // Slot order: destructor, Open, Close, Read, Write, Seek.
    virtual ~OryxFile();

    // Opens folder + separator + fileName (an empty fileName: the folder is
    // the path). Returns 0, or 1 when this object is open already (the first
    // file stays open). Raises a runtime error "invalid pathname" when there
    // is no path and "open" when the file cannot be opened.
    virtual ORYXRESULT Open(const String& folder, const String& fileName, std::uint32_t flags);
    // Lets go of the shared descriptor: the last copy closes it. Returns 0.
    virtual ORYXRESULT Close();
    // Reads up to `size` bytes at `offset` (-1: the current position);
    // returns the bytes read, 0 at the end of the file. Raises "lseek" or
    // "read".
    virtual std::int64_t Read(void* buffer, std::size_t size, std::int64_t offset = -1);
    // Writes `size` bytes at `offset` (-1: the current position); returns
    // the bytes written. Raises "file is read only", "lseek" or "write".
    virtual std::int64_t Write(const void* buffer, std::size_t size, std::int64_t offset = -1);
    // Moves the shared position; returns the new position. Raises "lseek".
    virtual std::int64_t Seek(std::int64_t offset, int origin);

    // Size in bytes. Raises "fstat".
    std::int64_t GetLength() const;

    bool IsOpen() const noexcept { return m_descriptor != nullptr; }
    std::uint32_t GetFlags() const noexcept { return m_flags; }
    const String& GetFileName() const noexcept { return m_fileName; }
    const String& GetPath() const noexcept { return m_path; }

private:
    RCPtr<LFileDescriptor> m_descriptor;
    std::uint32_t m_flags = 0;
    String m_fileName;
    String m_path;
};

// The platform's folder separator.
inline constexpr char16_t kPathSeparator = u'/';

// True for "\" and "/", both of which end a folder name.
constexpr bool IsPathSeparator(char16_t ch) noexcept {
    return ch == u'\\' || ch == u'/';
}

// folder + separator + name. The separator is left out when the folder
// ends with one; an empty folder gives the name alone.
String CombinePath(const String& folder, const String& name);

// 1 when the folder exists, E_FAIL when the path is something else;
// otherwise creates every folder along the path and returns 0 when the
// folder then exists, else E_FAIL.
ORYXRESULT EnsureDirectory(const String& path);

// True for an existing path that is not a folder.
bool FileExists(const String& path);

} // namespace Oryx
