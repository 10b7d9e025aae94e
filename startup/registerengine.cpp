#include "startup/registerengine.h"

#include "canvas/formatpainter.h"
#include "canvas/textformat.h"
#include "canvas/toolfactory.h"
#include "decompiler/segmentfront.h"
#include "editor/tooltable.h"
#include "text/text.h"
#include "timeline/timeline.h"

void RegisterEngine() {
    RegisterActionDecompiler();
    RegisterTimelineTypes();
    RegisterTextTypes();
    if (GetToolFactory() == nullptr) InstallStandardTools();
    InstallTextFormatSeams();
    InstallResourceFormatCapture();
}
