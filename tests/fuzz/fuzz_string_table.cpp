// String-table documents through the control factory's reader, as the
// control panel loads them: passes with a language taken from the input,
// its primary language and English, on one factory; then every table is
// looked up by its ID and every text by its ID.
// Input: the language (2 bytes, little-endian), then the document, copied
// into an exact-size heap block so that reads past it are reported.
#include "ControlBase/ControlFactory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace Oryx;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

volatile std::size_t g_sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::int32_t language = data[0] | data[1] << 8;
    const std::size_t length = size - 2;
    std::unique_ptr<char[]> text(new char[length + 1]);
    if (length != 0)
        std::memcpy(text.get(), data + 2, length);
    text[length] = '\0';

    RCPtr<LControlFactory> factory(new LControlFactory(u"Fuzz"));
    std::int32_t matches = 0;
    for (const std::int32_t pass : {language, language & 0x3FF, 0x0009}) {
        const std::int32_t before = factory->GetStringTableCount();
        const ORYXRESULT result = factory->ParseStringTables(text.get(), length, pass);
        Check(result == S_OK || result == E_FAIL);
        if (result == E_FAIL)
            Check(!factory->GetLastErrorText().IsEmpty() && factory->GetLastErrorLine() >= 0);
        Check(factory->GetStringTableMatchCount() >= 0);
        Check(factory->GetStringTableCount() >= before);
        matches += factory->GetStringTableMatchCount();
    }
    std::int32_t texts = 0;
    for (const auto& [id, table] : factory->GetStringTables()) {
        Check(!table.IsNull());
        Check(factory->GetStringTable(id).Get() == table.Get());
        for (const auto& [textId, value] : table->GetEntries()) {
            String found;
            Check(table->GetString(textId, found) && found == value);
            g_sink = g_sink + static_cast<std::size_t>(found.GetLength());
            ++texts;
        }
        // IDs "parent|control" as the control lookups build them.
        const std::int32_t bar = id.Find(u'|');
        if (bar >= 0) {
            const RCPtr<LStringTable> control = factory->GetControlStrings(id.Left(bar), id.Mid(bar + 1));
            Check(control.Get() == table.Get());
        }
    }
    Check(texts >= 0 && matches >= 0);
    g_sink = g_sink + (factory->GetFrameworkStrings() ? 1 : 0) + (factory->GetApplicationStrings() ? 1 : 0);
    Check(factory->GetTopLevelSkinCount() == 0);
    return 0;
}
