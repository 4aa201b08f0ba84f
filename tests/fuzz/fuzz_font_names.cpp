// Font files' naming tables: any bytes, as a font file or a collection, must
// be read without a read outside the data.
#include "Renderer/FontRenderer/FontNameTable.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<Oryx::FontNamePair> names;
    std::string error;
    Oryx::ReadFontNames(data, size, names, error);
    return 0;
}
