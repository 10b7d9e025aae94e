#include "app/base/frametitle.h"

#include "app/base/stringids.h"
#include "app/base/strings.h"

std::string FrameTitle() { return std::string(StatusPart(LoadString(kStrDocumentStrings))); }

std::string MakeFrameTitle(std::string_view frameTitle, std::string_view path, std::string_view title, bool modified) {
    std::string out(frameTitle);
    out += " - [";
    out += path.empty() ? title : path;
    if (modified) out += '*';
    out += ']';
    return out;
}
