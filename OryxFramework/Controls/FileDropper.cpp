// LFileDropper: filtering and reporting dropped files.
#include "Controls/FileDropper.h"

namespace Oryx {

namespace {

// Folds only the ASCII letters A to Z to lower case and leaves every other UTF-16 unit as it is,
// so the extension test ignores case for plain Latin letters only.
String Lower(const String& text) {
    String lower;
    for (std::int32_t i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        lower += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    }
    return lower;
}

} // namespace

LFileDropper::LFileDropper(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {
    LControl::SetNotFocusable(true);
}

ORYXRESULT LFileDropper::Initialize() {
    const ORYXRESULT result = LControl::Initialize();
    if (Failed(result))
        return result;
    if (const RCPtr<LControlDescriptor> descriptor = GetDescriptor()) {
        if (const String* list = descriptor->GetCreateParameter(String(u"ACCEPTED_EXTENSIONS"))) {
            std::int32_t start = 0;
            // Splits the list at each ";" and trims spaces. For " .WAV ; .aif;" this gives ".wav"
            // and ".aif". Empty pieces, such as the one after a trailing ";", are skipped. The
            // "<=" lets the last piece, which has no ";" after it, be read too.
            while (start <= list->GetLength()) {
                std::int32_t end = list->Find(u';', start);
                if (end < 0)
                    end = list->GetLength();
                String extension = Lower(list->Mid(start, end - start));
                while (!extension.IsEmpty() && extension[0] == u' ')
                    extension = extension.Mid(1);
                while (!extension.IsEmpty() && extension[extension.GetLength() - 1] == u' ')
                    extension = extension.Left(extension.GetLength() - 1);
                if (!extension.IsEmpty())
                    m_extensions.Append(extension);
                start = end + 1;
            }
        }
    }
    return result;
}

bool LFileDropper::Accepts(const String& path) const {
    // An entry is tested as a plain suffix. The path must be longer than the entry, so a path that
    // is only ".wav" is refused.
    if (path.IsEmpty() || path.GetLength() > kMaxPathLength)
        return false;
    if (m_extensions.IsEmpty())
        return true;
    const String lower = Lower(path);
    for (std::int32_t i = 0; i < m_extensions.GetCount(); ++i) {
        const String& extension = m_extensions[i];
        if (lower.GetLength() > extension.GetLength() && lower.Right(extension.GetLength()) == extension)
            return true;
    }
    return false;
}

ORYXRESULT LFileDropper::DropFiles(const StringArray& paths) {
    // Clears the drag-over look first, so it is reset whether or not anything is taken.
    SetDragOver(false);
    StringArray taken;
    // Stops looking once kMaxFiles paths are taken, so any paths after that are never tested.
    for (std::int32_t i = 0; i < paths.GetCount() && taken.GetCount() < kMaxFiles; ++i) {
        if (Accepts(paths[i]))
            taken.Append(paths[i]);
    }
    // When nothing is accepted, m_files keeps the previous drop and no notification is sent.
    if (taken.IsEmpty())
        return S_FALSE;
    // Stored before Send, so handlers that read GetDroppedFiles see this drop.
    m_files = taken;
    Send(u"NID_FILES_DROPPED");
    return S_OK;
}

void LFileDropper::SetDragOver(bool over) {
    if (over == m_dragOver)
        return;
    m_dragOver = over;
    // The look switches only when there is a second slot to show.
    if (GetLookCount() > 1)
        SetLookIndex(over ? 1 : 0);
}

} // namespace Oryx
