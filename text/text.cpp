#include "text/text.h"

#include "model/library.h"
#include "model/objfactory.h"
#include "text/effecttext.h"
#include "text/textobj.h"
#include "timeline/charkey.h"

namespace {
kepFont* AsFont(kepObj* obj) { return dynamic_cast<kepFont*>(obj); }
bool IsSameFace(const kepFont* font, const std::u16string& face, bool bold, bool italic) {
    return font->IsSameFace(face, bold, italic);
}
std::unique_ptr<kepObj> CreateFont(const std::u16string& face, bool bold, bool italic) {
    return std::make_unique<kepFont>(face, bold, italic);
}
std::unique_ptr<kepObj> CreateDefaultFont() { return std::make_unique<kepFont>(); }
std::unique_ptr<kepObj> CreateText() { return std::make_unique<kepText>(); }

// A placed text is hit where its display character (the clip of its drawn glyphs) is.
bool HitText(kepObj* object, const THitPoint& hit) {
    auto* text = dynamic_cast<kepText*>(object);
    if (!text) return false;
    kepCharacterList shown;
    text->AppendDisplayCharacter(shown);
    return shown.HitTest(hit) != nullptr;
}
}  // namespace

void RegisterTextTypes() {
    RegisterObjectType(kepObjFont, &CreateDefaultFont);
    RegisterObjectType(kepObjText, &CreateText);
    kepLibrary::s_fontHooks = kepFontHooks{&AsFont, &IsSameFace, &CreateFont};
    InstallTextEffectHooks();
    kepCharacter::s_objectHitTest = &HitText;
}
