// The texts of the user interface, English and Japanese, from the tables of
// the user interface and the update layer in code page 932, which is what
// the Win32 A functions take. Titles, captions, the program name and the version
// stay English in both languages. The caption and the version come from
// product/Product.h, the language rule from platform/CodePage.h.
#pragma once

#include "cp932/ui/presenter/UiTexts.texts"
#include "cp932/update/UpdateTexts.texts"
#include "cp932/update/Verdicts.texts"
#include "platform/CodePage.h"
#include "platform/Text.h"
#include "product/Product.h"

namespace fwu::ui {

inline constexpr char kVersionText[] = "Ver." FWU_PRODUCT_VERSION;
// Printf form of the main window's title: the version text, then the model
// identification.
inline constexpr char kUpdateTitleFormat[] = FWU_PRODUCT_CAPTION " %s for  %s";
// The agreement's title is this followed by the model name.
inline constexpr char kAgreementTitlePrefix[] = FWU_PRODUCT_CAPTION " For  ";

// Main update window.
inline constexpr Text kDriveLabel = {FWU_UI_DRIVE_LABEL};
inline constexpr Text kAboutMenu = {FWU_UI_ABOUT_MENU};
inline constexpr Text kStartUpdateCaption = {FWU_UI_START_UPDATE};
inline constexpr Text kCloseWindowCaption = {FWU_UI_CLOSE_WINDOW};
inline constexpr Text kStatusScanComplete = {FWU_UI_SCAN_COMPLETE};
inline constexpr Text kStatusUpdating = {FWU_UPDATE_RUNNING};
inline constexpr Text kStatusUpdateComplete = {FWU_UPDATE_COMPLETE};
inline constexpr Text kStatusUpdateFailed = {FWU_UPDATE_FAILED_STATUS};
// Shown while a closing window waits for a download worker that may still be
// writing to the drive (after the window gave up watching it).
inline constexpr Text kStatusWaitingForWorker = {FWU_UI_WAITING_FOR_WORKER};
inline constexpr Text kMessageNotSupport = {FWU_VERDICT_NOT_SUPPORTED};
inline constexpr Text kMessageUpdateFailed = {FWU_UPDATE_FAILED};
// Put before the drive's error text in Japanese; English shows the text alone.
inline constexpr char kJapaneseErrorPrefix[] = FWU_JA(FWU_UI_ERROR_PREFIX);

// Agreement buttons on Japanese systems (English keeps the template's).
inline constexpr char kAgreeCaptionJapanese[] = FWU_JA(FWU_UI_AGREE);
inline constexpr char kDeclineCaptionJapanese[] = FWU_JA(FWU_UI_DECLINE);

}  // namespace fwu::ui
