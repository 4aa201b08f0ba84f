/*
 * Implements Variant, a tagged value whose m_data holds a kind code, eight value bytes and a size.
 * Scalars live in the value bytes. Bytes, Text and List own a malloc'd copy whose pointer sits in
 * the value bytes; the borrowed kinds store a pointer that is never freed here. Setters clear the
 * old value through Reset before storing, and first copy any source that lies inside the data
 * about to be freed. Conversions go through ValueConversion on a Fields view. ReadRecord and
 * WriteRecord move a value to and from a record (a header of total size, a reserved zero word and
 * the kind code, then the data), and a List is a run of such records walked by NextRecord.
 */
#include "Utilities/Storage/Variant.h"

#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/ValueConversion.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Oryx {

namespace {

constexpr std::int32_t Code(VariantType type) noexcept {
    return static_cast<std::int32_t>(type);
}

// Copies through memcpy so the field may sit at any alignment, as record fields inside a list do;
// the value is read in host byte order.
std::uint32_t ReadU32(const unsigned char* p) noexcept {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Half-open ranges overlap when each starts before the other ends. Example: data 0x1000 size 4 and
// block 0x1003 size 2 give 0x1000 < 0x1005 and 0x1003 < 0x1004, so they overlap. A null or empty
// range never overlaps.
bool Overlaps(const void* data, std::size_t size, const void* block, std::size_t blockSize) noexcept {
    if (data == nullptr || block == nullptr || size == 0 || blockSize == 0)
        return false;
    const auto a = reinterpret_cast<std::uintptr_t>(data);
    const auto b = reinterpret_cast<std::uintptr_t>(block);
    return a < b + blockSize && b < a + size;
}

// The kind codes are those of the shared layout.
static_assert(static_cast<std::int32_t>(VariantType::Empty) == ValueConversion::kEmpty &&
              static_cast<std::int32_t>(VariantType::Double) == ValueConversion::kDouble &&
              static_cast<std::int32_t>(VariantType::BorrowedBytes) == ValueConversion::kBorrowedBytes &&
              static_cast<std::int32_t>(VariantType::List) == ValueConversion::kList &&
              kVariantTypeCount == ValueConversion::kList + 1);

} // namespace

// All-zero data is the Empty kind, since Empty has code 0 by the assertion above.
Variant::Variant() noexcept : m_data{} {}

// Starts empty so that the Reset inside Assign has nothing to free.
Variant::Variant(const Variant& other) : m_data{} {
    Assign(other);
}

Variant& Variant::operator=(const Variant& other) {
    Assign(other);
    return *this;
}

Variant::~Variant() {
    Reset();
}

// ---- Access to the fields ---------------------------------------------------

const void* Variant::DataPointer() const noexcept {
    const void* p;
    std::memcpy(&p, m_data.value, sizeof p);
    return p;
}

std::uint64_t Variant::ValueBits() const noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, m_data.value, sizeof bits);
    return bits;
}

// Only these three kinds are freed by Reset; the borrowed kinds keep pointing at memory this
// object does not own.
bool Variant::OwnsData() const noexcept {
    return m_data.type == Code(VariantType::Bytes) || m_data.type == Code(VariantType::Text) ||
           m_data.type == Code(VariantType::List);
}

// `size` is at most the eight value bytes; the unused value bytes end up zero.
void Variant::SetScalar(VariantType type, const void* bytes, std::size_t size) {
    // Copied first: the bytes may lie inside the data that Reset frees.
    unsigned char value[sizeof m_data.value] = {};
    std::memcpy(value, bytes, size);
    Reset();
    std::memcpy(m_data.value, value, sizeof value);
    m_data.type = Code(type);
}

// Frees nothing, so callers Reset first; the pointer fills the low value bytes and the rest are
// zeroed.
void Variant::SetPointer(VariantType type, const void* data, std::size_t size) noexcept {
    std::memset(m_data.value, 0, sizeof m_data.value);
    std::memcpy(m_data.value, &data, sizeof data);
    m_data.size = size;
    m_data.type = Code(type);
}

// ---- Conversions ------------------------------------------------------------

// One conversion for every holder of the shared layout (ValueConversion.h).
bool Variant::ToBool() const {
    return ValueConversion::ToBool(ValueConversion::Fields{m_data.type, m_data.value, m_data.size});
}

std::uint32_t Variant::ToUInt() const {
    return ValueConversion::ToUInt(ValueConversion::Fields{m_data.type, m_data.value, m_data.size});
}

std::int64_t Variant::ToInt64() const {
    return ValueConversion::ToInt64(ValueConversion::Fields{m_data.type, m_data.value, m_data.size});
}

float Variant::ToFloat() const {
    return ValueConversion::ToFloat(ValueConversion::Fields{m_data.type, m_data.value, m_data.size});
}

double Variant::ToDouble() const {
    return ValueConversion::ToDouble(ValueConversion::Fields{m_data.type, m_data.value, m_data.size});
}

// Scalars report their width; data kinds report m_data.size, which for Text counts the terminating
// NUL.
const void* Variant::GetRawData(std::size_t& size) const {
    switch (static_cast<VariantType>(m_data.type)) {
    case VariantType::Bool:
        size = 1;
        return m_data.value;
    case VariantType::Int32:
    case VariantType::Float:
        size = 4;
        return m_data.value;
    case VariantType::Int64:
    case VariantType::Double:
        size = 8;
        return m_data.value;
    case VariantType::BorrowedBytes:
    case VariantType::BorrowedData:
    case VariantType::Bytes:
    case VariantType::Text:
    case VariantType::List:
        size = m_data.size;
        return DataPointer();
    default:
        size = 0;
        return nullptr;
    }
}

// Unlike GetRawData, BorrowedData and List give a count of 0 and null, and the data kinds count
// bytes.
const void* Variant::GetArray(std::size_t& count) const {
    switch (static_cast<VariantType>(m_data.type)) {
    case VariantType::Bool:
    case VariantType::Int32:
    case VariantType::Int64:
    case VariantType::Float:
    case VariantType::Double:
        count = 1;
        return m_data.value;
    case VariantType::BorrowedBytes:
    case VariantType::Bytes:
    case VariantType::Text:
        count = m_data.size;
        return DataPointer();
    default:
        count = 0;
        return nullptr;
    }
}

// Null for every kind but Text, even when borrowed bytes happen to hold text.
const char* Variant::AsString() const {
    return m_data.type == Code(VariantType::Text) ? static_cast<const char*>(DataPointer()) : nullptr;
}

// A zero request asks for one byte, so a successful allocation never returns null.
void* Variant::AllocateData(std::size_t bytes) {
    return std::malloc(bytes != 0 ? bytes : 1);
}

void Variant::FreeData(void* data) {
    std::free(data);
}

// ---- Setters ----------------------------------------------------------------

void Variant::Reset() {
    // Frees owned data at most once, then zeroes every field, leaving the Empty kind.
    if (OwnsData()) {
        void* p = const_cast<void*>(DataPointer());
        if (p != nullptr)
            FreeData(p);
    }
    m_data = VariantData{};
}

void Variant::SetBool(bool value) {
    const unsigned char byte = value ? 1 : 0;
    SetScalar(VariantType::Bool, &byte, 1);
}

void Variant::SetInt32(std::int32_t value) {
    SetScalar(VariantType::Int32, &value, sizeof value);
}

void Variant::SetInt64(std::int64_t value) {
    SetScalar(VariantType::Int64, &value, sizeof value);
}

void Variant::SetFloat(float value) {
    SetScalar(VariantType::Float, &value, sizeof value);
}

void Variant::SetDouble(double value) {
    SetScalar(VariantType::Double, &value, sizeof value);
}

void Variant::SetText(const char* text) {
    // A null text empties the value; an empty text gives Text of size 1, holding just the NUL.
    if (text == nullptr) {
        Reset();
        return;
    }
    SetOwnedCopy(VariantType::Text, text, std::strlen(text), true);
}

void Variant::SetText(const char* text, std::size_t maxLength) {
    if (text == nullptr) {
        Reset();
        return;
    }
    // The text stops at its first NUL within maxLength. Example: "abc\0de" with maxLength 6 gives
    // length 3 and a stored size of 4; maxLength 0 gives length 0.
    const void* nul = maxLength != 0 ? std::memchr(text, 0, maxLength) : nullptr;
    const std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : maxLength;
    SetOwnedCopy(VariantType::Text, text, length, true);
}

void Variant::SetBytes(const void* data, std::size_t size) {
    // Null data with size 0 is accepted and stored as Bytes with a null pointer and size 0.
    if (data == nullptr && size != 0) {
        Reset();
        return;
    }
    SetOwnedCopy(VariantType::Bytes, data, size, false);
}

// Stores the pointer as given; the data is neither copied nor freed by this value.
void Variant::SetBorrowedBytes(const void* data, std::size_t size) {
    Reset();
    SetPointer(VariantType::BorrowedBytes, data, size);
}

void Variant::SetBorrowedData(const void* data, std::size_t size) {
    Reset();
    SetPointer(VariantType::BorrowedData, data, size);
}

void Variant::SetList(const void* records, std::size_t size) {
    if (records == nullptr && size != 0) {
        Reset();
        return;
    }
    SetOwnedCopy(VariantType::List, records, size, false);
}

// Returns false when the size overflows or an allocation fails, and the value is then Empty. With
// `terminate` the stored size counts the added NUL.
bool Variant::SetOwnedCopy(VariantType type, const void* data, std::size_t size, bool terminate) {
    const std::size_t bytes = size + (terminate ? 1 : 0);
    if (bytes < size) { // overflow
        Reset();
        return false;
    }
    // A source inside the current data must survive the Reset below.
    void* temporary = nullptr;
    // Example: setting the text to AsString() + 1 reads from the owned buffer, which Reset would
    // free before the copy.
    if (OwnsData() && Overlaps(data, size, DataPointer(), m_data.size)) {
        temporary = std::malloc(size);
        if (temporary == nullptr) {
            Reset();
            return false;
        }
        std::memcpy(temporary, data, size);
        data = temporary;
    }
    Reset();
    bool ok = true;
    // Only size 0 without a terminator reaches here, stored as a null pointer with size 0.
    if (bytes == 0) {
        SetPointer(type, nullptr, 0);
    } else if (void* p = AllocateData(bytes)) {
        if (size != 0)
            std::memcpy(p, data, size);
        if (terminate)
            static_cast<char*>(p)[size] = '\0';
        SetPointer(type, p, bytes);
    } else {
        ok = false;
    }
    std::free(temporary);
    return ok;
}

// Scalar kinds need their exact width and data kinds take any size; Empty and unknown codes never
// fit.
bool Variant::SizeFitsType(std::int32_t type, std::size_t size) noexcept {
    switch (static_cast<VariantType>(type)) {
    case VariantType::Bool:
        return size == 1;
    case VariantType::Int32:
    case VariantType::Float:
        return size == 4;
    case VariantType::Int64:
    case VariantType::Double:
        return size == 8;
    case VariantType::BorrowedBytes:
    case VariantType::BorrowedData:
    case VariantType::Bytes:
    case VariantType::Text:
    case VariantType::List:
        return true;
    default:
        return false;
    }
}

// On success the borrowed kinds become owned Bytes, so the result never points into `data`.
bool Variant::SetFromTypeAndBytes(std::int32_t type, const void* data, std::size_t size) {
    if ((data == nullptr && size != 0) || !SizeFitsType(type, size)) {
        Reset();
        return false;
    }
    switch (static_cast<VariantType>(type)) {
    case VariantType::Bool:
    case VariantType::Int32:
    case VariantType::Float:
    case VariantType::Int64:
    case VariantType::Double:
        SetScalar(static_cast<VariantType>(type), data, size);
        return true;
    case VariantType::Text:
        // The text ends at its NUL or at the end of the data, whichever is first.
        SetText(static_cast<const char*>(data), size);
        // SetText empties the value when its allocation fails, so the kind tells whether the copy
        // was made.
        return m_data.type == type;
    case VariantType::BorrowedBytes:
    case VariantType::BorrowedData:
    case VariantType::Bytes:
        return SetOwnedCopy(VariantType::Bytes, data, size, false);
    case VariantType::List:
        return SetOwnedCopy(VariantType::List, data, size, false);
    default:
        break;
    }
    Reset();
    return false;
}

// Returns S_OK, E_FAIL for a malformed record, or E_OUTOFMEMORY; every failure leaves the value
// Empty. Example: a header-plus-four total with kind Int32 gives four data bytes stored by
// SetScalar.
std::int32_t Variant::ReadRecord(const void* record, std::size_t available) {
    if (record == nullptr || available < kVariantRecordHeaderSize) {
        Reset();
        return E_FAIL;
    }
    const auto* bytes = static_cast<const unsigned char*>(record);
    const std::uint32_t total = ReadU32(bytes);
    const std::uint32_t reserved = ReadU32(bytes + 4);
    const std::uint32_t type = ReadU32(bytes + 8);
    // A total below the header size would make the data size negative.
    if (total > available || total < kVariantRecordHeaderSize || reserved != 0 ||
        type >= static_cast<std::uint32_t>(kVariantTypeCount)) {
        Reset();
        return E_FAIL;
    }
    const std::size_t dataSize = total - kVariantRecordHeaderSize;
    if (dataSize == 0) {
        // Only an empty value and an empty list have no data.
        if (type == static_cast<std::uint32_t>(Code(VariantType::List))) {
            Reset();
            SetPointer(VariantType::List, nullptr, 0);
            return S_OK;
        }
        Reset();
        return type == static_cast<std::uint32_t>(Code(VariantType::Empty)) ? S_OK : E_FAIL;
    }
    // Data following an Empty kind makes the record malformed.
    if (type == static_cast<std::uint32_t>(Code(VariantType::Empty))) {
        Reset();
        return E_FAIL;
    }
    // A size that does not fit the type leaves the value empty but is not an
    // error of the record; a failed allocation is.
    const auto code = static_cast<std::int32_t>(type);
    // A failed set on a size that fits can only come from a failed copy. Example: Int32 with three
    // data bytes fails SizeFitsType, leaves the value Empty and still returns S_OK.
    if (!SetFromTypeAndBytes(code, bytes + kVariantRecordHeaderSize, dataSize) &&
        SizeFitsType(code, dataSize))
        return E_OUTOFMEMORY;
    return S_OK;
}

// Returns the bytes written, the bytes needed when `out` is null, or 0 when the value cannot be
// written or does not fit. Borrowed kinds keep their kind code here, but ReadRecord turns them
// into Bytes.
std::size_t Variant::WriteRecord(void* out, std::size_t available) const {
    std::size_t dataSize = 0;
    const void* data = m_data.type == Code(VariantType::Empty) ? nullptr : Variant::GetRawData(dataSize);
    if (data == nullptr && dataSize != 0)
        return 0;
    // Readers accept a record without data only for the empty value and lists.
    if (dataSize == 0 && m_data.type != Code(VariantType::Empty) && m_data.type != Code(VariantType::List))
        return 0;
    // The total must fit the 32-bit total field of the header.
    if (dataSize > std::numeric_limits<std::uint32_t>::max() - kVariantRecordHeaderSize)
        return 0;
    const std::size_t total = kVariantRecordHeaderSize + dataSize;
    if (out == nullptr)
        return total;
    if (total > available)
        return 0;
    // The header is copied in host layout, which matches the host-order reads of ReadU32.
    const VariantRecordHeader header{static_cast<std::uint32_t>(total), 0,
                                     static_cast<std::uint32_t>(m_data.type)};
    std::memcpy(out, &header, sizeof header);
    if (dataSize != 0)
        std::memcpy(static_cast<unsigned char*>(out) + kVariantRecordHeaderSize, data, dataSize);
    return total;
}

// Kinds that own nothing copy their fields, so a borrowed pointer is shared; owned data is copied.
// A failed allocation leaves this value Empty.
void Variant::Assign(const Variant& other) {
    if (&other == this)
        return;
    Reset();
    if (!other.OwnsData()) {
        m_data = other.m_data;
        return;
    }
    const std::size_t size = other.m_data.size;
    const void* source = other.DataPointer();
    if (size == 0 || source == nullptr) {
        SetPointer(static_cast<VariantType>(other.m_data.type), nullptr, 0);
        return;
    }
    void* p = AllocateData(size);
    if (p == nullptr)
        return;
    std::memcpy(p, source, size);
    SetPointer(static_cast<VariantType>(other.m_data.type), p, size);
}

// ---- Lists ------------------------------------------------------------------

std::size_t Variant::NextRecord(const unsigned char* list, std::size_t size, std::size_t offset) noexcept {
    // The caller leaves at least four bytes at `offset`. A total that reaches the end returns
    // `size` and ends the walk. Example: size 40, offset 20, total 20 gives 20 >= 20, so the
    // result is 40.
    const std::uint32_t total = ReadU32(list + offset);
    // A record of total size 0 cannot be stepped over: it ends the list.
    if (total == 0 || total >= size - offset)
        return size;
    return offset + total;
}

std::size_t Variant::GetCount() const {
    if (m_data.type != Code(VariantType::List))
        return 0;
    const auto* list = static_cast<const unsigned char*>(DataPointer());
    if (list == nullptr)
        return 0;
    const std::size_t size = m_data.size;
    std::size_t count = 0;
    // Counts every offset with at least four bytes left, even one too short for a full header,
    // which GetElement then rejects with -1.
    for (std::size_t offset = 0; size - offset >= 4; offset = NextRecord(list, size, offset))
        ++count;
    return count;
}

// Returns 0 with `out` holding the element, or -1 when this is not a list, the index is past the
// count, or the record is shorter than a header.
std::int32_t Variant::GetElement(std::size_t index, Variant& out) const {
    if (&out == this) {
        // Read from a copy: resetting the output frees this list.
        const Variant copy(*this);
        return copy.GetElement(index, out);
    }
    out.Reset();
    // A list of four bytes or fewer holds no readable record.
    if (m_data.type != Code(VariantType::List) || m_data.size <= 4 || index >= GetCount())
        return -1;
    const auto* list = static_cast<const unsigned char*>(DataPointer());
    const std::size_t size = m_data.size;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < index; ++i)
        offset = NextRecord(list, size, offset);
    if (size - offset < kVariantRecordHeaderSize)
        return -1;
    // The rest of the list is the limit, so a record whose total runs past the end is read as
    // malformed.
    out.ReadRecord(list + offset, size - offset); // a malformed record leaves it empty
    return 0;
}

} // namespace Oryx
