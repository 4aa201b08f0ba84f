/*
 * Implements the two sides of the shared value layout. CallerValue writes into a caller's object
 * and releases or allocates its data only through that object's own FreeData and AllocateData.
 * LibraryValue is a value the library builds itself, backed by malloc and free. Both keep the same
 * rule for the fields: owned kinds hold a data pointer in the value bytes and its byte count in
 * size, scalars hold their bytes in value. Every reset zeroes all fields, so a released value
 * never keeps a stale pointer.
 */
#include "Hwlink/ValueAbi.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace hwlink {

namespace {

// The kinds whose value bytes hold a pointer this side must free; the borrowed kinds are not among
// them, so their data is never freed here.
bool IsOwnedKind(std::int32_t kind) noexcept {
    return kind == kBytes || kind == kText || kind == kList;
}

// Reads the pointer with memcpy, the same way SetOwned and Set store it, because value is a byte
// array and not a pointer field.
void* PointerOf(const ValueFields& fields) noexcept {
    void* p;
    std::memcpy(&p, fields.value, sizeof p);
    return p;
}

} // namespace

// ---- A caller's value ---------------------------------------------------------

void CallerValue::Release() noexcept {
    ValueFields& fields = m_value->fields;
    // Frees only through the caller's FreeData, since the buffer came from the caller's
    // AllocateData; a null pointer is skipped.
    if (IsOwnedKind(fields.kind)) {
        if (void* p = PointerOf(fields))
            m_value->FreeData(p); // the caller's own operation
    }
    // Zeroes value, size and kind together, which is what leaves SetEmpty and a failed SetOwned
    // with no data.
    std::memset(&fields, 0, sizeof fields);
}

void CallerValue::SetScalar(std::int32_t kind, const void* bytes, std::size_t size) noexcept {
    Release();
    // Copies size bytes into the low bytes of value; the remaining bytes stay zero after Release.
    std::memcpy(m_value->fields.value, bytes, size);
    m_value->fields.kind = kind;
}

void CallerValue::SetEmpty() noexcept {
    Release();
}

void CallerValue::SetBool(bool value) noexcept {
    // Stored as a single byte, 1 or 0, whatever the compiler's representation of bool.
    const unsigned char byte = value ? 1 : 0;
    SetScalar(kBool, &byte, 1);
}

void CallerValue::SetInt32(std::int32_t value) noexcept {
    SetScalar(kInt32, &value, sizeof value);
}

void CallerValue::SetDouble(double value) noexcept {
    SetScalar(kDouble, &value, sizeof value);
}

bool CallerValue::SetOwned(std::int32_t kind, const void* data, std::size_t size) noexcept {
    Release();
    // Release has already run, so when the allocation fails the value is left empty.
    void* p = m_value->AllocateData(size); // the caller's own operation
    if (p == nullptr)
        return false;
    // The copy is skipped for zero bytes, where data may be null.
    if (size != 0)
        std::memcpy(p, data, size);
    ValueFields& fields = m_value->fields;
    std::memcpy(fields.value, &p, sizeof p);
    fields.size = size;
    fields.kind = kind;
    return true;
}

// ---- The library's own values ----------------------------------------------------

LibraryValue::LibraryValue() noexcept {
    // Zeroes the fields so that the first Reset, from Set or the destructor, sees no owned kind
    // and frees nothing.
    std::memset(&fields, 0, sizeof fields);
}

LibraryValue::~LibraryValue() {
    Reset();
}

void LibraryValue::Reset() noexcept {
    if (IsOwnedKind(fields.kind)) {
        if (void* p = PointerOf(fields))
            FreeData(p);
    }
    std::memset(&fields, 0, sizeof fields);
}

const void* LibraryValue::Data() const noexcept {
    return PointerOf(fields);
}

Oryx::ValueConversion::Fields LibraryValue::Fields() const noexcept {
    return {fields.kind, fields.value, fields.size};
}

bool LibraryValue::Set(std::int32_t kind, const void* data, std::size_t size) noexcept {
    Reset();
    switch (kind) {
    case kEmpty:
        return true;
    case kBool:
    case kInt32:
    case kInt64:
    case kFloat:
    case kDouble:
        // A scalar wider than the 8 value bytes is refused; a narrower one fills the low bytes and
        // the rest stay zero from Reset.
        if (size > sizeof fields.value)
            return false;
        std::memcpy(fields.value, data, size);
        fields.kind = kind;
        return true;
    case kBytes:
    case kText:
    case kList: {
        // A text always ends in its zero (counted in the size), so that
        // AsString gives a terminated string.
        const bool terminate =
            kind == kText && (size == 0 || static_cast<const unsigned char*>(data)[size - 1] != 0);
        // For kText "ab" with size 2 this allocates 3 bytes, appends the zero and stores size 3;
        // "ab" with its zero and size 3 is copied as it is.
        void* p = AllocateData(size + (terminate ? 1 : 0));
        if (p == nullptr)
            return false;
        if (size != 0)
            std::memcpy(p, data, size);
        if (terminate)
            static_cast<unsigned char*>(p)[size++] = 0;
        std::memcpy(fields.value, &p, sizeof p);
        fields.size = size;
        fields.kind = kind;
        return true;
    }
    // Any other kind, the borrowed ones included, is refused and leaves the value empty after
    // Reset.
    default:
        return false;
    }
}

// The conversions every holder of the shared layout uses.
bool LibraryValue::ToBool() const {
    return Oryx::ValueConversion::ToBool(Fields());
}

std::uint32_t LibraryValue::ToUInt() const {
    return Oryx::ValueConversion::ToUInt(Fields());
}

std::int64_t LibraryValue::ToInt64() const {
    return Oryx::ValueConversion::ToInt64(Fields());
}

float LibraryValue::ToFloat() const {
    return Oryx::ValueConversion::ToFloat(Fields());
}

double LibraryValue::ToDouble() const {
    return Oryx::ValueConversion::ToDouble(Fields());
}

const void* LibraryValue::GetRawData(std::size_t& size) const {
    // Scalars report their natural width rather than the 8 bytes of value; pointer kinds report
    // size and the stored pointer.
    switch (fields.kind) {
    case kBool:
        size = 1;
        return fields.value;
    case kInt32:
    case kFloat:
        size = 4;
        return fields.value;
    case kInt64:
    case kDouble:
        size = 8;
        return fields.value;
    case kBorrowedBytes:
    case kBorrowedData:
    case kBytes:
    case kText:
    case kList:
        size = fields.size;
        return Data();
    default:
        size = 0;
        return nullptr;
    }
}

const void* LibraryValue::GetArray(std::size_t& count) const {
    // Unlike GetRawData, a scalar counts as one element, and kBorrowedData and kList give no
    // array.
    switch (fields.kind) {
    case kBool:
    case kInt32:
    case kInt64:
    case kFloat:
    case kDouble:
        count = 1;
        return fields.value;
    case kBorrowedBytes:
    case kBytes:
    case kText:
        count = fields.size;
        return Data();
    default:
        count = 0;
        return nullptr;
    }
}

const char* LibraryValue::AsString() const {
    return fields.kind == kText ? static_cast<const char*>(Data()) : nullptr;
}

void* LibraryValue::AllocateData(std::size_t bytes) {
    // Asks for at least one byte, so a zero-size owned value still gets a non-null buffer and is
    // not taken for a failed allocation.
    return std::malloc(bytes != 0 ? bytes : 1);
}

void LibraryValue::FreeData(void* data) {
    std::free(data);
}

} // namespace hwlink
