#pragma once
// Every name of a named subject the program uses, in one place. Code names a subject through these
// constants, never through a string of its own; in builds that check subject names (see
// editor/subject.h) a name that is not here and that no subject registered aborts the program.
//
// Thread safety: constants only.

#include <cstddef>
#include <string_view>

// The subjects registered at start-up (RegisterStandardSubjects), in registration order.
inline constexpr std::string_view kSubjectSelect = "Select";
inline constexpr std::string_view kSubjectTransform = "Transform";
inline constexpr std::string_view kSubjectZoom = "Zoom";
inline constexpr std::string_view kSubjectChangeMainMovie = "ChangeMainMovie";
inline constexpr std::string_view kSubjectChangeCurScene = "ChangeCurScene";
inline constexpr std::string_view kSubjectChangeCurObj = "ChangeCurObj";
inline constexpr std::string_view kSubjectChangeCurTime = "ChangeCurTime";
inline constexpr std::string_view kSubjectChangeCurLayer = "ChangeCurLayer";
inline constexpr std::string_view kSubjectModifyDocument = "ModifyDocument";
inline constexpr std::string_view kSubjectTextInplaceEdit = "TextInplaceEdit";
inline constexpr std::string_view kSubjectTextSelChange = "TextSelChange";
inline constexpr std::string_view kSubjectChangeFrameRate = "ChangeFrameRate";
inline constexpr std::string_view kSubjectChangeMovieBackground = "ChangeMovieBackground";
inline constexpr std::string_view kSubjectEditSymbol = "EditSymbol";
inline constexpr std::string_view kSubjectChangeTween = "ChangeTween";
inline constexpr std::string_view kSubjectChangeMovie = "ChangeMovie";
inline constexpr std::string_view kSubjectSwitchTool = "SwitchTool";
inline constexpr std::string_view kSubjectSetFocus = "SetFocus";
inline constexpr std::string_view kSubjectChangeMapMode = "ChangeMapMode";
inline constexpr std::string_view kSubjectInsertScene = "InsertScene";
inline constexpr std::string_view kSubjectDeleteScene = "DeleteScene";
inline constexpr std::string_view kSubjectChangeSceneName = "ChangeSceneName";
inline constexpr std::string_view kSubjectChangeSound = "ChangeSound";
inline constexpr std::string_view kSubjectRenameSymbol = "RenameSymbol";
inline constexpr std::string_view kSubjectChangeLinkage = "ChangeLinkage";
inline constexpr std::string_view kSubjectChangeEffect2 = "ChangeEffect2";
inline constexpr std::string_view kSubjectChangeCurFillStyle = "ChangeCurFillStyle";
inline constexpr std::string_view kSubjectChangeCurLineStyle = "ChangeCurLineStyle";
inline constexpr std::string_view kSubjectChangeMovieSize = "ChangeMovieSize";

inline constexpr std::string_view kStandardSubjects[] = {
    kSubjectSelect,          kSubjectTransform,          kSubjectZoom,
    kSubjectChangeMainMovie, kSubjectChangeCurScene,     kSubjectChangeCurObj,
    kSubjectChangeCurTime,   kSubjectChangeCurLayer,     kSubjectModifyDocument,
    kSubjectTextInplaceEdit, kSubjectTextSelChange,      kSubjectChangeFrameRate,
    kSubjectChangeMovieBackground, kSubjectEditSymbol,   kSubjectChangeTween,
    kSubjectChangeMovie,     kSubjectSwitchTool,         kSubjectSetFocus,
    kSubjectChangeMapMode,   kSubjectInsertScene,        kSubjectDeleteScene,
    kSubjectChangeSceneName, kSubjectChangeSound,        kSubjectRenameSymbol,
    kSubjectChangeLinkage,   kSubjectChangeEffect2,      kSubjectChangeCurFillStyle,
    kSubjectChangeCurLineStyle, kSubjectChangeMovieSize,
};
inline constexpr std::size_t kStandardSubjectCount = std::size(kStandardSubjects);

// Progress subjects that readers and writers look up and notify although nothing registers them
// (the lookup finds nothing and the notification is skipped).
inline constexpr std::string_view kSubjectImportSWF = "ImportSWF";
inline constexpr std::string_view kSubjectCreateMovie = "CreateMovie";

inline constexpr std::string_view kUnregisteredSubjects[] = {kSubjectImportSWF, kSubjectCreateMovie};
