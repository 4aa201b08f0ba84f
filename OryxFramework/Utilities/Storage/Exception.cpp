/*
 * Error texts are built in the form kind, description, " : method : source name : Line n", and
 * exceptions carrying them are thrown. The source name is the file path without its root folder
 * and extension, and type names are demangled for messages.
 */
#include "Utilities/Storage/Exception.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace Oryx {

std::string SourceNameFromFile(std::string_view file) {
    // The build names files relative to the repository; the first folder is
    // the source root of the framework or of the application.
    static constexpr std::string_view roots[] = {"OryxFramework/", "Panel/", "asio/", "tests/", "tools/",
                                                 "devsim/", "bench/"};
    for (std::string_view root : roots) {
        // Only the first matching root is stripped: "OryxFramework/Utilities/Storage/Buffer.h"
        // becomes "Utilities/Storage/Buffer".
        if (file.substr(0, root.size()) == root) {
            file.remove_prefix(root.size());
            break;
        }
    }
    const auto slash = file.find_last_of("/\\");
    const auto dot = file.find_last_of('.');
    // The dot must lie after the last separator, so "a.b/c" keeps its whole name.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        file = file.substr(0, dot);
    return std::string(file);
}

std::string FormatErrorText(std::string_view kind, std::string_view description, std::string_view method,
                            std::string_view file, int line) {
    std::string text;
    text.reserve(kind.size() + description.size() + method.size() + file.size() + 24);
    text += kind;
    // The kind is followed directly by the description, or by the method when there is no
    // description. The reserved 24 bytes cover the separators and the line digits.
    if (!description.empty()) {
        text += description;
        text += " : ";
    }
    text += method;
    text += " : ";
    text += SourceNameFromFile(file);
    text += " : Line ";
    text += std::to_string(line);
    return text;
}

std::string FailedResultDescription(ORYXRESULT result) {
    char digits[16];
    // Uppercase hex without leading zeros: a result of 0x1F gives "ORYXRESULT = 1F".
    std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(result));
    return std::string("ORYXRESULT = ") + digits;
}

void RaiseNullPointer(std::string_view description, std::string_view method, const char* file, int line) {
    std::string text("Null Pointer : ");
    text += description;
    throw RuntimeError(FormatErrorText(KindText<RuntimeError>(), text, method, file, line));
}

void RaiseFailedResult(ORYXRESULT result, std::string_view method, const char* file, int line) {
    throw FailedResultError(
        FormatErrorText(KindText<FailedResultError>(), FailedResultDescription(result), method, file, line));
}

void RaiseBadAlloc() { throw BadAllocError(); }

std::string TypeDisplayName(const std::type_info& type, bool isClass) {
    int status = 0;
    // __cxa_demangle returns a malloc'ed block, so it is released with std::free. A nonzero status
    // or a null result falls back to the raw type name.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // The messages write template arguments without blanks after commas.
    std::string compact;
    compact.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A blank is dropped only after a comma: "Foo<int, char>" becomes "Foo<int,char>".
        if (name[i] == ' ' && i > 0 && name[i - 1] == ',')
            continue;
        compact += name[i];
    }
    return isClass ? "class " + compact : compact;
}

} // namespace Oryx
