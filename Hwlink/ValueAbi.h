#pragma once
// The callers' value objects as this library sees them: the shared layout and
// the virtual operations in their fixed slot order, nothing else. The library
// never links the callers' implementation; it calls their operations through
// their own virtual table and writes the fields at their offsets.
#include "OryxFramework/Utilities/Storage/ValueConversion.h"

#include <cstddef>
#include <cstdint>

namespace hwlink {

// The kind codes of the shared layout.
using Oryx::ValueConversion::Kind;
using Oryx::ValueConversion::kBool;
using Oryx::ValueConversion::kBorrowedBytes;
using Oryx::ValueConversion::kBorrowedData;
using Oryx::ValueConversion::kBytes;
using Oryx::ValueConversion::kDouble;
using Oryx::ValueConversion::kEmpty;
using Oryx::ValueConversion::kFloat;
using Oryx::ValueConversion::kInt32;
using Oryx::ValueConversion::kInt64;
using Oryx::ValueConversion::kList;
using Oryx::ValueConversion::kText;

inline constexpr std::size_t kRecordHeaderSize = 12;

// The fields after the virtual table pointer; they start at offset 8 in
// 32-bit and 64-bit builds alike.
struct ValueFields {
    alignas(8) unsigned char value[8]; // a scalar in its low bytes, or a data pointer
    std::size_t size;                  // data size in bytes for the pointer kinds
    std::int32_t kind;
};

// Same virtual slot order as the callers' value class. Never instantiated for
// a caller's object: a pointer to one is only used to reach its operations.
class ValueAbi {
public:
    virtual ~ValueAbi() = default;
    virtual bool ToBool() const = 0;
    virtual std::uint32_t ToUInt() const = 0;
    virtual std::int64_t ToInt64() const = 0;
    virtual float ToFloat() const = 0;
    virtual double ToDouble() const = 0;
    virtual const void* GetRawData(std::size_t& size) const = 0;
    virtual const void* GetArray(std::size_t& count) const = 0;
    virtual const char* AsString() const = 0;
    virtual void* AllocateData(std::size_t bytes) = 0;
    virtual void FreeData(void* data) = 0;

    ValueFields fields;

protected:
    ValueAbi() = default;
    ValueAbi(const ValueAbi&) = default;
    ValueAbi& operator=(const ValueAbi&) = default;
};

// The layout every caller shares: the virtual table pointer, then the fields
// at 8 (value at 8, size at 16, kind at 20 in 32-bit and 24 in 64-bit builds).
static_assert(alignof(ValueFields) == 8 && alignof(ValueAbi) == 8);
static_assert(sizeof(ValueAbi) == 8 + sizeof(ValueFields));
static_assert(offsetof(ValueFields, value) == 0 && offsetof(ValueFields, size) == 8);
static_assert(offsetof(ValueFields, kind) == 8 + sizeof(std::size_t));
static_assert(sizeof(ValueAbi) == (sizeof(void*) == 8 ? 32 : 24));

// Access to a caller's value.
class CallerValue {
public:
    explicit CallerValue(ValueAbi* value) noexcept : m_value(value) {}

    std::int32_t Kind() const noexcept { return m_value->fields.kind; }
    std::size_t Size() const noexcept { return m_value->fields.size; }
    ValueAbi& Operations() const noexcept { return *m_value; }

    // Writers: each first releases owned data through the caller's FreeData.
    void SetEmpty() noexcept;
    void SetBool(bool value) noexcept;
    void SetInt32(std::int32_t value) noexcept;
    void SetDouble(double value) noexcept;
    // An owned copy (kind 8 or 10) in a buffer from the caller's AllocateData;
    // false (and the value empty) when that fails.
    bool SetOwned(std::int32_t kind, const void* data, std::size_t size) noexcept;

private:
    void Release() noexcept;
    void SetScalar(std::int32_t kind, const void* bytes, std::size_t size) noexcept;

    ValueAbi* m_value;
};

// A value of the library's own, handed to the callers' callbacks: same
// layout and virtual operations as theirs, with the conversions they expect.
class LibraryValue final : public ValueAbi {
public:
    LibraryValue() noexcept;
    ~LibraryValue() override;
    LibraryValue(const LibraryValue&) = delete;
    LibraryValue& operator=(const LibraryValue&) = delete;

    // From a kind and its data (scalars: their bytes; owned kinds: copied).
    bool Set(std::int32_t kind, const void* data, std::size_t size) noexcept;

    bool ToBool() const override;
    std::uint32_t ToUInt() const override;
    std::int64_t ToInt64() const override;
    float ToFloat() const override;
    double ToDouble() const override;
    const void* GetRawData(std::size_t& size) const override;
    const void* GetArray(std::size_t& count) const override;
    const char* AsString() const override;
    void* AllocateData(std::size_t bytes) override;
    void FreeData(void* data) override;

private:
    void Reset() noexcept;
    const void* Data() const noexcept;
    Oryx::ValueConversion::Fields Fields() const noexcept;
};

} // namespace hwlink
