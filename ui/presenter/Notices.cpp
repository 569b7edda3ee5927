// The notice table: resource and control ids and fixed texts of every
// variant, English and Japanese side by side.
#include "ui/presenter/Notices.h"

#include "ui/res/resource.h"

namespace fwu::ui {
namespace {

constexpr NoticeVariant kNotices[] = {
    {NoticeKind::Warning, false, IDD_NOTICE_WARNING_EN, IDT_NOTICE_WARNING,
     "Close all applications before updating firmware.", false},
    {NoticeKind::Warning, true, IDD_NOTICE_WARNING_JA, IDT_NOTICE_WARNING_JA,
     "ファームウェアのアップデートを行う前にアプリケーションを全て終了して下さい。", false},
    {NoticeKind::Reboot, false, IDD_NOTICE_REBOOT_EN, IDT_NOTICE_REBOOT, "", true},
    {NoticeKind::Reboot, true, IDD_NOTICE_REBOOT_JA, IDT_NOTICE_REBOOT_JA, "", true},
    {NoticeKind::Start, false, IDD_NOTICE_START_EN, IDT_NOTICE_START,
     "The firmware update takes about 3 minutes.\r\n"
     "During the update, do NOT run other applications, shut down, or restart your PC.\r\n"
     "Doing so may permanently damage your CD drive.",
     false},
    {NoticeKind::Start, true, IDD_NOTICE_START_JA, IDT_NOTICE_START_JA,
     "ファームウェアのアップデートには約3 分かかります。\r\n"
     "アップデート中は他のアプリケーションの実行や、パソコンを終了・再起動させることは絶対に行わ"
     "ないでください。\r\n"
     "CD ドライブが故障するおそれがあります。",
     false},
    {NoticeKind::End, false, IDD_NOTICE_END_EN, IDT_NOTICE_END,
     "Firmware update complete. \r\nRetrieves setting and system restart now.", false},
    {NoticeKind::End, true, IDD_NOTICE_END_JA, IDT_NOTICE_END_JA,
     "ファームウェアのアップデートが終了しました。\r\n設定を元に戻し、再起動します。", false},
    {NoticeKind::Cancel, false, IDD_NOTICE_CANCEL_EN, IDT_NOTICE_CANCEL,
     "Retrieves setting and system restart now.", false},
    {NoticeKind::Cancel, true, IDD_NOTICE_CANCEL_JA, IDT_NOTICE_CANCEL_JA,
     "設定を元に戻しシステムを再起動します。", false},
};

}  // namespace

const NoticeVariant& FindNotice(NoticeKind kind, bool japanese) {
  for (const NoticeVariant& notice : kNotices) {
    if (notice.kind == kind && notice.japanese == japanese) return notice;
  }
  // Every kind has both variants in the table, so this is not reached; the
  // English warning is the harmless answer should the enumeration grow.
  return kNotices[0];
}

const NoticeVariant* AllNotices(std::size_t* count) {
  *count = sizeof kNotices / sizeof kNotices[0];
  return kNotices;
}

}  // namespace fwu::ui
