// CPlindoriaDoc::ExportImage: the current frame drawn into a picture and written in one of the
// four formats. Effects the drawing had to leave out, and copies of placed things its walk had to
// leave out, are reported once the picture is written.
#include "app/base/stringids.h"
#include "app/document/document.h"
#include "app/document/exportimage.h"
#include "render/device.h"

bool CPlindoriaDoc::ExportImage(const std::string& path, int32_t format, int32_t width, int32_t height,
                                bool transparent, int32_t quality, int32_t dpi) {
    kepCharacterList* frame = m_editor.GetFrameCharacters();
    bool ok = false, leftOut = false, partsLeftOut = false;
    const CHostWaitCursor wait(m_host);
    if (frame != nullptr && m_settings != nullptr) {
        const int32_t stageColour = m_settings->background & 0xFFFFFF;
        CVGDevice device;
        ok = RenderExportPicture(*frame, m_settings->canvasWidth, stageColour, width, height, device) &&
             WriteExportPicture(path, format, device, stageColour, transparent, quality, dpi);
        leftOut = device.FrameFilters().LeftOut();
        partsLeftOut = device.FrameWalk().LeftOut();
    }
    if (!ok) {
        m_host.ShowMessage(kMsgSaveFailed, path, IDocumentHost::Icon::kWarning);
        return ok;
    }
    if (leftOut) m_host.ShowMessage(kStrEffectsLeftOutOfExport, path, IDocumentHost::Icon::kWarning);
    if (partsLeftOut) m_host.ShowMessage(kStrPartsLeftOutOfExport, path, IDocumentHost::Icon::kWarning);
    return ok;
}
