// The five kinds of notice in their two language variants: which template
// and text control each variant uses, its fixed text and whether it has the
// CANCEL button of the reboot notices. The Win32 notice dialog and the
// resource check both read this one table.
#pragma once

#include <cstddef>

#include "app/Dialogs.h"

namespace fwu::ui {

struct NoticeVariant {
  NoticeKind kind;
  bool japanese;
  int resourceId;     // dialog template (1033 English, 1041 Japanese)
  int textControlId;  // the static text at the top
  const char* text;   // fixed text; empty for reboot, whose text the caller sets
  bool hasCancelButton;
};

// A notice's text is at most this many characters.
inline constexpr std::size_t kNoticeTextLimit = 2000;

// The variant of a kind in the language; never null.
const NoticeVariant& FindNotice(NoticeKind kind, bool japanese);

// All ten variants, for the resource check and the demonstration program.
const NoticeVariant* AllNotices(std::size_t* count);

}  // namespace fwu::ui
