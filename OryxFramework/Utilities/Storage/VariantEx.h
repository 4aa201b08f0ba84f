#pragma once
// VariantEx: a Variant that keeps its owned data in a reference-counted
// buffer, reads numbers and truth values from text and writes itself as text.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Buffer.h"
#include "Utilities/Storage/StringFwd.h"
#include "Utilities/Storage/Variant.h"

#include <cstddef>
#include <cstdint>

namespace Oryx {

class VariantEx : public Variant, public IStringable {
public:
    VariantEx() noexcept;
    // Copies are made through this class's own allocation.
    VariantEx(const VariantEx& other);
    explicit VariantEx(const Variant& other);
    VariantEx& operator=(const VariantEx& other);
    VariantEx& operator=(const Variant& other);

    // Overrides in Variant's slot order. GetRawData, GetArray and AsString
    // are Variant's.
    ~VariantEx() override;
    // Kind 9: true exactly when the text is "True", ignoring case.
    bool ToBool() const override;
    // Kind 9: a decimal integer after optional blanks and a sign, up to the
    // first other character; no digits give 0.
    std::uint32_t ToUInt() const override;
    std::int64_t ToInt64() const override;
    // Kind 9: a floating-point number read the same way.
    float ToFloat() const override;
    double ToDouble() const override;
    // A new reference-counted buffer; the value holds one at a time.
    void* AllocateData(std::size_t bytes) override;
    void FreeData(void* data) override;

    using Variant::SetText;
    // Kind 9 sharing the string's buffer, which holds the text and its NUL.
    void SetText(const NarrowString& text);

    // "true"/"false", decimal integers, "%f" for the floating kinds, the
    // text, the 8 value bytes in upper-case hexadecimal for the byte kinds,
    // empty for the empty value and lists.
    String ToString() const override;

private:
    // The text of kind 9 up to its NUL, never beyond the data size.
    const char* TextBegin(std::size_t& length) const noexcept;

    // The buffer behind the owned data (kinds 8 to 10), or null. It may be a
    // string's buffer shared read-only.
    ConstRCPtr<LIBuffer> m_buffer;
};

} // namespace Oryx
