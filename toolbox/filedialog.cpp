/*
 * Runs two modal dialogs: one that picks a file name and one that shows free resources and memory.
 * RunFileDialog turns its arguments into a platform request, then converts the answer to
 * Windows-1252 before touching the caller's name. The memory dialog takes its figures in the
 * constructor; Execute hands the object to MemoryInfoProc, which fills the two items from it.
 */
#include "toolbox/filedialog.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/cp1252.h"
#include "platform/dialog.h"
#include "platform/native_file_dialog.h"
#include "toolbox/files.h"
#include "toolbox/blocks.h"
#include "toolbox/services.h"

void RunFileDialog(const PString& prompt, PString& name, FileDialogReply* reply, FileDialogKind kind) {
  plat::FileDialogRequest request;
  request.owner = MainWindowHandle();
  request.title = std::string(prompt.view());
  request.name = std::string(name.view());
  request.save = kind != FileDialogKind::kOpen;
  request.historyBox = kind == FileDialogKind::kSaveWithHistory;
  request.history = gSaveHistoryOption != 0;
  plat::FileDialogAnswer answer = plat::RunFileDialog(request);
  // Cancelling leaves name and the history option as they were; only good is written in the reply.
  if (!answer.ok) {
    if (Services().clearQuitFlag) Services().clearQuitFlag();
    reply->good = 0;
    return;
  }
  // A plain save or open has no check box, so its answer must not overwrite the stored choice. The
  // choice is kept even if the name is refused below.
  if (request.historyBox) gSaveHistoryOption = answer.history ? 1 : 0;
  bool lossless = true;
  std::string bytes = plat::ToCp1252(answer.path, &lossless);
  // Both refusals raise before name and reply are written, so the caller still holds the proposed
  // name.
  if (!lossless) RaiseFailure(kNameCharsetErr, 0);
  if (bytes.size() > 255) RaiseFailure(kBadNameErr, 0);
  name = PString(bytes);
  reply->good = 1;
  reply->name = name;
  reply->fileType = GetFileTypeCode(name);
}

// ---- the memory information dialog ----

namespace {

constexpr int kResourcesItem = 1010, kMemoryItem = 1011;

plat::BOOL MemoryInfoProc(plat::HWND h, plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp) {
  if (msg == plat::WM_INITDIALOG) {
    // lp is the pointer Execute passed to DialogBoxParam; it arrives with this message only.
    const auto* dialog = reinterpret_cast<const TMemoryInfoDialog*>(lp);
    plat::SetDlgItemText(h, kResourcesItem, dialog->ResourcesText().c_str());
    plat::SetDlgItemText(h, kMemoryItem, dialog->MemoryText().c_str());
    return 1;
  }
  if (msg == plat::WM_COMMAND) {
    const int id = plat::LOWORD(uint32_t(wp));
    if (id == plat::IDOK || id == plat::IDCANCEL) {
      // The id given here becomes the result of Execute.
      plat::EndDialog(h, id);
      return 1;
    }
  }
  return 0;
}

}  // namespace

TMemoryInfoDialog::TMemoryInfoDialog(plat::HWND parent, const char* resourceName)
    : fParent(parent), fResourceName(resourceName ? resourceName : "") {
  const MemoryFigures figures = ReadMemoryFigures();
  // The cap applies before narrowing to 16 bits, so a larger figure shows as 100 instead of
  // wrapping.
  fFreeResources = static_cast<uint16_t>(std::min<uint32_t>(figures.freeResourcePercent, 100));
  // Thousands of bytes in a signed 32-bit number: a machine with more than 2 TB free shows
  // the largest.
  const uint64_t thousands = figures.freeBytes / 1000;
  // Compared while still 64 bits wide; 2,500,000 free bytes give 2500.
  fFreeMemoryK = thousands > INT32_MAX ? INT32_MAX : static_cast<int32_t>(thousands);
}

std::string TMemoryInfoDialog::ResourcesText() const {
  char text[64];
  std::snprintf(text, sizeof text, "    Free Resources   %u %%  ", static_cast<unsigned>(fFreeResources));
  return text;
}

std::string TMemoryInfoDialog::MemoryText() const {
  char text[64];
  std::snprintf(text, sizeof text, "    Free Memory      %ld K", static_cast<long>(fFreeMemoryK));
  return text;
}

int TMemoryInfoDialog::Execute() {
  // Passing this is sound because the call is modal: the object outlives the dialog.
  return plat::DialogBoxParam(GetResourceInstance(), fResourceName.c_str(), fParent, MemoryInfoProc,
                              reinterpret_cast<plat::LPARAM>(this));
}
