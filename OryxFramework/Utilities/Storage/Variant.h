#pragma once
// Variant: a tagged value of eleven kinds. It is also the value that crosses
// the boundary of the device interface library, which reads and fills values
// through their memory layout and their virtual operations, so both the
// layout and the order of the virtual operations are fixed.
//
// This header and Variant.cpp stand alone (standard headers only): the ASIO
// driver compiles them without the rest of the framework.
#include <cstddef>
#include <cstdint>

namespace Oryx {

// Type codes, as stored in the value and in serialised records.
enum class VariantType : std::int32_t {
    Empty = 0,
    Bool = 1,
    Int32 = 2,
    Int64 = 3,
    Float = 4,
    Double = 5,
    BorrowedBytes = 6, // pointer and size, not owned
    BorrowedData = 7,  // pointer and size, not owned
    Bytes = 8,         // owned copy
    Text = 9,          // owned NUL-terminated UTF-8; size counts the NUL
    List = 10,         // owned packed records
};

inline constexpr std::int32_t kVariantTypeCount = 11;

// The fields after the virtual table pointer. Kept in a standard-layout
// struct so that their offsets can be checked at compile time; the struct
// itself sits at offset 8 in both 32-bit and 64-bit builds.
struct VariantData {
    alignas(8) unsigned char value[8]; // a scalar in its low bytes, or a data pointer
    std::size_t size;                  // data size in bytes for the pointer kinds
    std::int32_t type;                 // VariantType
};

// A serialised value: this header, then (totalSize - 12) bytes of data.
struct VariantRecordHeader {
    std::uint32_t totalSize; // header included, at least 12
    std::uint32_t reserved;  // must be 0
    std::uint32_t type;      // type code, below kVariantTypeCount
};
inline constexpr std::size_t kVariantRecordHeaderSize = 12;

class Variant {
public:
    Variant() noexcept;
    // Copies go through Assign: owned data is copied into a buffer of the new
    // value's own allocation.
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);

    // Virtual operations in their fixed slot order. With the Itanium C++ ABI
    // (GCC, Clang) the destructor takes two slots, complete-object and
    // deleting destructor, so ToBool is slot 2 and FreeData slot 11; MSVC
    // gives the destructor one slot. Both sides of the library boundary are
    // built by one compiler, so only the relative order matters: never insert,
    // remove or reorder virtual functions here, and add new ones in derived
    // classes only.
    virtual ~Variant();
    virtual bool ToBool() const;
    virtual std::uint32_t ToUInt() const;
    virtual std::int64_t ToInt64() const;
    virtual float ToFloat() const;
    virtual double ToDouble() const;
    virtual const void* GetRawData(std::size_t& size) const;
    virtual const void* GetArray(std::size_t& count) const;
    virtual const char* AsString() const;
    virtual void* AllocateData(std::size_t bytes);
    virtual void FreeData(void* data);

    // Setters: each first frees owned data and resets the value to empty.
    void Reset();
    void SetBool(bool value);
    void SetInt32(std::int32_t value);
    void SetInt64(std::int64_t value);
    void SetFloat(float value);
    void SetDouble(double value);
    // Kind 9, copying the text and its NUL. A null text leaves the value empty.
    void SetText(const char* text);
    // Kind 9 from at most `maxLength` bytes (up to the first NUL among them).
    void SetText(const char* text, std::size_t maxLength);
    // Kind 8, copying the bytes.
    void SetBytes(const void* data, std::size_t size);
    // Kinds 6 and 7: refer to memory the caller keeps alive.
    void SetBorrowedBytes(const void* data, std::size_t size);
    void SetBorrowedData(const void* data, std::size_t size);
    // Kind 10 from packed records, copying them.
    void SetList(const void* records, std::size_t size);

    // Sets the value from a type code and its data. A type or a size that do
    // not fit leave the value empty. Returns true when the value was set.
    bool SetFromTypeAndBytes(std::int32_t type, const void* data, std::size_t size);
    // Whether SetFromTypeAndBytes accepts `size` data bytes for `type`.
    static bool SizeFitsType(std::int32_t type, std::size_t size) noexcept;
    // Reads one serialised record of at most `available` bytes. Returns 0
    // (also when the data size does not fit the type: the value is then
    // empty), E_FAIL for a malformed record (the value is then empty) or
    // E_OUTOFMEMORY when the data could not be copied.
    std::int32_t ReadRecord(const void* record, std::size_t available);
    // Serialises the value as one record into `out`. Returns the record's
    // size, or 0 when it does not fit into `available` bytes or cannot be
    // serialised (a pointer kind without data). With a null `out` only the
    // size is returned.
    std::size_t WriteRecord(void* out, std::size_t available) const;

    // Frees owned data, then copies the other value: the value bits for the
    // kinds below 8 (a borrowed pointer is shared), an owned copy made through
    // this value's AllocateData for kinds 8 to 10.
    void Assign(const Variant& other);

    // Lists (kind 10).
    std::size_t GetCount() const;
    // Reads element `index` into `out`: 0, or -1 when this is not a list, the
    // list holds no more than 4 bytes or the index is not below the count.
    std::int32_t GetElement(std::size_t index, Variant& out) const;

    VariantType GetType() const noexcept { return static_cast<VariantType>(m_data.type); }
    std::int32_t GetTypeCode() const noexcept { return m_data.type; }
    std::size_t GetSize() const noexcept { return m_data.size; }
    bool IsEmpty() const noexcept { return m_data.type == 0; }

protected:
    // The data pointer of the pointer kinds.
    const void* DataPointer() const noexcept;
    // The 8 value bytes.
    std::uint64_t ValueBits() const noexcept;
    bool OwnsData() const noexcept;
    // Copies `size` bytes into a buffer of this value's own allocation and
    // makes it the data of the given owned kind; with `terminate`, adds a NUL
    // after them. The source may lie inside the value's current data.
    bool SetOwnedCopy(VariantType type, const void* data, std::size_t size, bool terminate);
    // Stores a data pointer and size and the kind, without freeing what was
    // there. For the owned kinds the data must be something this value's
    // FreeData releases.
    void SetPointer(VariantType type, const void* data, std::size_t size) noexcept;

private:
    void SetScalar(VariantType type, const void* bytes, std::size_t size);
    // Steps over one record at `offset` of a list of `size` bytes.
    static std::size_t NextRecord(const unsigned char* list, std::size_t size, std::size_t offset) noexcept;

    VariantData m_data;
};

// Layout shared with the device interface library. The only other content of
// Variant is its virtual table pointer at offset 0, so with an 8-aligned
// VariantData and sizeof(Variant) == 8 + sizeof(VariantData) the fields
// start at offset 8 in both builds.
static_assert(alignof(VariantData) == 8 && alignof(Variant) == 8);
static_assert(sizeof(Variant) == 8 + sizeof(VariantData));
static_assert(offsetof(VariantData, value) == 0);
static_assert(offsetof(VariantData, size) == 8);
static_assert(sizeof(VariantRecordHeader) == kVariantRecordHeaderSize);
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8);
// 64-bit: value 8, 64-bit size 16, kind 24, 32 bytes in all.
static_assert(sizeof(void*) != 8 ||
              (sizeof(VariantData::size) == 8 && offsetof(VariantData, type) == 16 && sizeof(Variant) == 32));
// 32-bit: vptr 0, padding, value 8, 32-bit size 16, kind 20, 24 bytes in all.
static_assert(sizeof(void*) != 4 ||
              (sizeof(VariantData::size) == 4 && offsetof(VariantData, type) == 12 && sizeof(Variant) == 24));

} // namespace Oryx
