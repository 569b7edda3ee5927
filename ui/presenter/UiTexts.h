// The texts of the user interface, English and Japanese side by side. The
// Japanese literals are compiled to code page 932 bytes, which is what the
// Win32 A functions take. Titles, captions, the program name and the version
// stay English in both languages. The caption and the version come from
// product/Product.h, the language rule from platform/CodePage.h.
#pragma once

#include "platform/CodePage.h"
#include "product/Product.h"

namespace fwu::ui {

inline constexpr char kVersionText[] = "Ver." FWU_PRODUCT_VERSION;
// Printf form of the main window's title: the version text, then the model
// identification.
inline constexpr char kUpdateTitleFormat[] = FWU_PRODUCT_CAPTION " %s for  %s";
// The agreement's title is this followed by the model name.
inline constexpr char kAgreementTitlePrefix[] = FWU_PRODUCT_CAPTION " For  ";

// A text in both languages; Pick chooses by the language rule.
struct Texts {
  const char* english;
  const char* japanese;
  const char* Pick(bool japanese_) const { return japanese_ ? japanese : english; }
};

// Main update window.
inline constexpr Texts kDriveLabel = {"CD-Drive", "CD ドライブ"};
inline constexpr Texts kAboutMenu = {"About", "バージョン情報"};
inline constexpr Texts kStartUpdateCaption = {"Start Update", "アップデート開始"};
inline constexpr Texts kCloseWindowCaption = {"CANCEL", "中止"};
inline constexpr Texts kStatusScanComplete = {"Scan Complete.", "スキャン終了。"};
inline constexpr Texts kStatusUpdating = {"Now Updating...", "アップデート中…"};
inline constexpr Texts kStatusUpdateComplete = {"Update Complete.", "アップデート終了。"};
inline constexpr Texts kStatusUpdateFailed = {"Update Failed.", "アップデート失敗。"};
// Shown while a closing window waits for a download worker that may still be
// writing to the drive (after the window gave up watching it).
inline constexpr Texts kStatusWaitingForWorker = {"Please wait: the drive is still updating.",
                                                  "ドライブの書き込み終了を待っています…"};
inline constexpr Texts kMessageNotSupport = {"Not Support.", "サポートしないCD ドライブです。"};
inline constexpr Texts kMessageUpdateFailed = {"Update Failed.", "アップデートに失敗しました。"};
// Put before the drive's error text in Japanese; English shows the text alone.
inline constexpr char kJapaneseErrorPrefix[] = "エラー:";

// Agreement buttons on Japanese systems (English keeps the template's).
inline constexpr char kAgreeCaptionJapanese[] = "合意する";
inline constexpr char kDeclineCaptionJapanese[] = "合意しない";

}  // namespace fwu::ui
