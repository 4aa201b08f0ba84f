// Arbitrary bytes as a serialised value and as a list: every record is read
// through ReadRecord and every index up to count + 1 through GetElement, and
// each result is converted every way. The sanitizers report any read outside
// the input; the checks below report broken invariants.
#include "Utilities/Storage/String.h"
#include "Utilities/Storage/Variant.h"
#include "Utilities/Storage/VariantEx.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

volatile std::uint64_t g_sink;

void Exercise(const Oryx::Variant& v, int depth);

void ExerciseList(const Oryx::Variant& list, int depth, bool extended) {
    const std::size_t count = list.GetCount();
    for (std::size_t i = 0; i <= count + 1; ++i) {
        Oryx::VariantEx ex;
        Oryx::Variant plain;
        Oryx::Variant& element = extended ? static_cast<Oryx::Variant&>(ex) : plain;
        element.SetText("previous");
        const std::int32_t result = list.GetElement(i, element);
        Check(result == 0 || result == -1);
        Check(result == 0 || element.IsEmpty());
        Check(i < count || result == -1);
        Exercise(element, depth + 1);
    }
}

void Exercise(const Oryx::Variant& v, int depth) {
    std::uint64_t sum = 0;
    sum += v.ToBool();
    sum += v.ToUInt();
    sum += static_cast<std::uint64_t>(v.ToInt64());
    sum += static_cast<std::uint64_t>(v.ToFloat() != 0.0f);
    sum += static_cast<std::uint64_t>(v.ToDouble() != 0.0);

    std::size_t size = 0;
    if (const auto* raw = static_cast<const unsigned char*>(v.GetRawData(size)))
        for (std::size_t i = 0; i < size; ++i)
            sum += raw[i];
    std::size_t count = 0;
    v.GetArray(count);
    if (const char* text = v.AsString()) {
        // The text's NUL lies inside its data.
        Check(v.GetSize() >= 1 && text[v.GetSize() - 1] == '\0');
        sum += std::strlen(text);
    }
    if (const auto* ex = dynamic_cast<const Oryx::VariantEx*>(&v))
        sum += static_cast<std::uint64_t>(ex->ToString().GetLength());

    // A copy reads back the same, and so does its record.
    Oryx::Variant copy(v);
    Check(copy.GetType() == v.GetType() && copy.GetSize() == v.GetSize());
    std::vector<unsigned char> record(v.WriteRecord(nullptr, 0));
    if (!record.empty() && v.WriteRecord(record.data(), record.size()) == record.size()) {
        Oryx::Variant back;
        Check(back.ReadRecord(record.data(), record.size()) == 0);
        const bool borrowed =
            v.GetType() == Oryx::VariantType::BorrowedBytes || v.GetType() == Oryx::VariantType::BorrowedData;
        Check(borrowed ? back.GetType() == Oryx::VariantType::Bytes : back.GetType() == v.GetType());
        // A text's record may end early at an inner NUL only if one exists.
        if (v.GetType() != Oryx::VariantType::Text)
            Check(back.GetSize() == (v.GetType() <= Oryx::VariantType::Double ? 0 : v.GetSize()));
    }

    if (depth < 3 && v.GetType() == Oryx::VariantType::List)
        ExerciseList(v, depth, depth % 2 == 0);
    g_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        Oryx::Variant v;
        const std::int32_t result = v.ReadRecord(data, size);
        Check(result == 0 || v.IsEmpty());
        Exercise(v, 0);
    }
    {
        Oryx::VariantEx v;
        const std::int32_t result = v.ReadRecord(data, size);
        Check(result == 0 || v.IsEmpty());
        Exercise(v, 0);
    }
    {
        // The bytes as a list, in an exactly sized block of its own.
        Oryx::Variant list;
        list.SetList(data, size);
        ExerciseList(list, 0, false);
        Oryx::VariantEx exList;
        exList.Assign(list);
        ExerciseList(exList, 0, true);
    }
    {
        // The bytes as text and as a type code followed by data.
        Oryx::VariantEx text;
        text.SetFromTypeAndBytes(9, data, size);
        Exercise(text, 0);
        if (size >= 1) {
            Oryx::VariantEx typed;
            typed.SetFromTypeAndBytes(static_cast<std::int8_t>(data[0]), data + 1, size - 1);
            Exercise(typed, 0);
        }
    }
    return 0;
}
