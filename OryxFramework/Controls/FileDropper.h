#pragma once
// LFileDropper ("Framework.FileDropper"): a place that accepts dropped
// files. The shell hands it a drop (DropFiles) and tells it while a drag is
// over it (SetDragOver: look slot 1, else 0). Of the dropped paths it keeps
// those whose extension is in "ACCEPTED_EXTENSIONS" (create parameter, a
// ";"-separated list such as ".wav;.aif", compared without regard to
// case; every file when absent), at most kMaxFiles, each at most
// kMaxPathLength UTF-16 units; then it sends "NID_FILES_DROPPED" (owners
// read GetDroppedFiles). The paths are only reported, never opened or run.
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"
#include "Utilities/Storage/StringArray.h"

namespace Oryx {

class LFileDropper : public LControl {
public:
    static constexpr std::int32_t kMaxFiles = 256;
    static constexpr std::int32_t kMaxPathLength = 4096;

    LFileDropper(const RCPtr<LControl>& parent, const String& name);
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LFileDropper>(result, parent, descriptor);
    }
    ORYXRESULT Initialize() override;

    // S_OK when some files were taken (and reported), S_FALSE when none.
    ORYXRESULT DropFiles(const StringArray& paths);
    const StringArray& GetDroppedFiles() const noexcept { return m_files; }
    bool Accepts(const String& path) const;
    void SetDragOver(bool over);
    bool IsDragOver() const noexcept { return m_dragOver; }

protected:
    void PaintContent(LRenderer& renderer, const RectT<long>& dirty) override { DrawLabel(renderer, dirty); }

private:
    StringArray m_extensions;
    StringArray m_files;
    bool m_dragOver = false;
};

} // namespace Oryx
