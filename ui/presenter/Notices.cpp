// The notice table: resource and control ids and fixed texts of every
// variant, English and Japanese, the texts from Notices.texts.
#include "ui/presenter/Notices.h"

#include "cp932/ui/presenter/Notices.texts"
#include "platform/Text.h"
#include "ui/res/resource.h"

namespace fwu::ui {
namespace {

constexpr NoticeVariant kNotices[] = {
    {NoticeKind::Warning, false, IDD_NOTICE_WARNING_EN, IDT_NOTICE_WARNING,
     FWU_EN(FWU_NOTICE_WARNING), false},
    {NoticeKind::Warning, true, IDD_NOTICE_WARNING_JA, IDT_NOTICE_WARNING_JA,
     FWU_JA(FWU_NOTICE_WARNING), false},
    {NoticeKind::Reboot, false, IDD_NOTICE_REBOOT_EN, IDT_NOTICE_REBOOT, "", true},
    {NoticeKind::Reboot, true, IDD_NOTICE_REBOOT_JA, IDT_NOTICE_REBOOT_JA, "", true},
    {NoticeKind::Start, false, IDD_NOTICE_START_EN, IDT_NOTICE_START, FWU_EN(FWU_NOTICE_START),
     false},
    {NoticeKind::Start, true, IDD_NOTICE_START_JA, IDT_NOTICE_START_JA, FWU_JA(FWU_NOTICE_START),
     false},
    {NoticeKind::End, false, IDD_NOTICE_END_EN, IDT_NOTICE_END, FWU_EN(FWU_NOTICE_END), false},
    {NoticeKind::End, true, IDD_NOTICE_END_JA, IDT_NOTICE_END_JA, FWU_JA(FWU_NOTICE_END), false},
    {NoticeKind::Cancel, false, IDD_NOTICE_CANCEL_EN, IDT_NOTICE_CANCEL,
     FWU_EN(FWU_NOTICE_CANCEL), false},
    {NoticeKind::Cancel, true, IDD_NOTICE_CANCEL_JA, IDT_NOTICE_CANCEL_JA,
     FWU_JA(FWU_NOTICE_CANCEL), false},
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
